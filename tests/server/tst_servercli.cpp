// The IT person's commands: CSV import (all or nothing, errors with line numbers), users and
// passwords, and the demo school served to a signed-in teacher.
#include "serverfixture.h"

#include <QFile>
#include <QtTest>

namespace {

// The student query object; its methods fill an out-argument rather than returning a value.
const QString SQ = QStringLiteral("QuorixPub.StudentQry");
const QString Q = QStringLiteral("QuorixDPQuery.DPQuery");

} // namespace

class TestServerCli : public QObject
{
    Q_OBJECT
public:
    explicit TestServerCli(ServerFixture::Backend backend)
        : m_backend(backend)
    {
    }

private:
    // Passed to every ServerFixture the tests create, so each test runs against the same storage
    // backend.
    ServerFixture::Backend m_backend;

    // Every call writes to the same path in the fixture's data directory, so a later call replaces
    // the file an earlier one wrote.
    QString writeCsv(ServerFixture& fx, const QByteArray& text)
    {
        const QString path = fx.dataDir() + QStringLiteral("/import.csv");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }

private Q_SLOTS:
    void importRefusesBadFilesWhole_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("bad rows") << QByteArray("code,name,sex,no,photo,year,grade,class\n"
                                                "25001,好学生,男,1,,2025,0701,001\n"
                                                "25002,,女,2,,2025,0701,001\n"
                                                "25003,坏序号,男,x,,2025,0701,001\n"
                                                "25001,重复,男,3,,2025,0701,001\n")
                                  << QStringList{"第 3 行：姓名不能为空", "第 4 行：班内序号“x”无效",
                                                 "第 5 行：学号“25001”在文件中重复"};
        QTest::newRow("missing photo and columns")
            << QByteArray("25001,甲,男,1,nope.jpg,2025,0701,001\n25002,乙,女,2\n")
            << QStringList{"第 1 行：照片文件“nope.jpg”不存在", "第 2 行：应有 8 列"};
        // The quoted field "乙, 二" holds a comma but is still one field, so the second line has
        // eight columns and only its year and class are reported.
        QTest::newRow("bad codes and sex")
            << QByteArray("25001,甲,X,1,,2025,07011,001\n\"25002\",\"乙, 二\",女,2,,1800,0701,0001\n")
            << QStringList{"第 1 行：性别“X”无效", "第 1 行：年级代码“07011”无效",
                           "第 2 行：入学年份“1800”无效", "第 2 行：班级代码“0001”无效"};
        QTest::newRow("open quote") << QByteArray("25001,\"甲,男,1,,2025,0701,001\n")
                                    << QStringList{"第 1 行：引号没有结束"};
    }

    void importRefusesBadFilesWhole()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, messages);
        ServerFixture fx(m_backend);
        QString out, err;
        // The import needs a school to exist, so init creates one first.
        QCOMPARE(fx.run({QStringLiteral("init"), QStringLiteral("--school"), QStringLiteral("S9"),
                         QStringLiteral("--school-name"), QStringLiteral("九中")}),
                 0);
        QCOMPARE(fx.run({QStringLiteral("import-students"), writeCsv(fx, csv)}, &out, &err), 1);
        for (const QString& m : messages)
            QVERIFY2(err.contains(m), qPrintable(err));
        // Nothing was imported: a good file afterwards adds exactly its own rows.
        QCOMPARE(fx.run({QStringLiteral("import-students"), writeCsv(fx, "25009,好,男,1,,2025,0701,001\n")},
                        &out, &err),
                 0);
        QVERIFY2(out.contains(QStringLiteral("imported: 1 added, 0 updated, 1 classes created")),
                 qPrintable(out + err));
    }

    void usersAndPasswords()
    {
        ServerFixture fx(m_backend);
        QString error;
        // The seeded school includes the login teachera with seed::password; the commands below
        // act on that account.
        QVERIFY2(fx.seedSchool(&error), qPrintable(error));
        QCOMPARE(
            fx.run({QStringLiteral("set-password"), QStringLiteral("--login"), QStringLiteral("teachera"),
                    QStringLiteral("--password"), QStringLiteral("brand-new")}),
            0);
        // The login already exists, so adding it again fails with exit code 1 rather than creating
        // a second account.
        QCOMPARE(fx.run({QStringLiteral("add-user"), QStringLiteral("--login"), QStringLiteral("teachera"),
                         QStringLiteral("--name"), QStringLiteral("重名"), QStringLiteral("--password"),
                         QStringLiteral("whatever")}),
                 1);
        // The password was changed before the server started. The old seeded password is refused
        // and only the new one signs in.
        QVERIFY2(fx.start(&error), qPrintable(error));
        TestClient c(fx.port());
        QCOMPARE(c.login(QStringLiteral("teachera"), seed::password).error(),
                 QStringLiteral("用户名或密码错误"));
        QVERIFY(c.login(QStringLiteral("teachera"), QStringLiteral("brand-new")).ok());
        // Disabling ends the running session as well.
        QCOMPARE(
            fx.run({QStringLiteral("disable-user"), QStringLiteral("--login"), QStringLiteral("teachera")}),
            0);
        // The client keeps its earlier session. Once disable-user has run against the live server,
        // the same client's call fails.
        auto r = c.call(Q, QStringLiteral("QDPItems"), {c.userCode()});
        QVERIFY(!r.ok());
        QCOMPARE(fx.stop(), 0);
    }

    void demoSchoolIsServed()
    {
        ServerFixture fx(m_backend);
        QString out, err;
        // A fixed date makes the demo's data the same on every run. The second run exits with 1
        // because the school already exists.
        QCOMPARE(fx.run({QStringLiteral("demo"), QStringLiteral("--today"), QStringLiteral("2026-03-12")},
                        &out, &err),
                 0);
        QVERIFY2(out.contains(QStringLiteral("admin / demo1234")), qPrintable(out + err));
        QCOMPARE(fx.run({QStringLiteral("demo"), QStringLiteral("--today"), QStringLiteral("2026-03-12")},
                        &out, &err),
                 1);
        QVERIFY(err.contains(QStringLiteral("exists already")));
        QString error;
        QVERIFY2(fx.start(&error), qPrintable(error));
        // The sign-in dialog may offer a demo teacher without a session.
        TestClient anonymous(fx.port());
        // No login happens first: this call needs no session, and its first row gives the user and
        // password to sign in with.
        auto hint = anonymous.call(QStringLiteral("QuorixPub.Session"), QStringLiteral("DemoHint"),
                                   QList<RemoteArg>{});
        QVERIFY2(hint.ok(), qPrintable(hint.error()));
        const QString demoUser = cell(packetOf(*hint), 0, QStringLiteral("User")).toString();
        QVERIFY(
            anonymous.login(demoUser, cell(packetOf(*hint), 0, QStringLiteral("Password")).toString()).ok());
        TestClient admin(fx.port());
        QVERIFY(admin.login(QStringLiteral("admin"), QStringLiteral("demo1234")).ok());
        QList<RemoteArg> who;
        const DataPacket me =
            packetOf(*admin.call(QStringLiteral("QuorixPub.Session"), QStringLiteral("WhoAmI"), who));
        const QString school = cell(me, 0, QStringLiteral("SchoolCode")).toString();
        // The second argument is passed by reference. The server fills it, and the result is read
        // from grades.at(1) after the call.
        QList<RemoteArg> grades{school, RemoteArg::ref(QVariant())};
        QVERIFY(admin.call(SQ, QStringLiteral("QGrades"), grades).ok());
        const DataPacket g = packetOf(grades.at(1).value);
        QCOMPARE(g.rows.size(), 3);
        const QString grade = cell(g, 0, QStringLiteral("GradeCode")).toString();
        const qint64 year = cell(g, 0, QStringLiteral("InYear")).toLongLong();
        // The year and grade come from the first of the three grade rows. The class list comes
        // back in the fourth argument, and the student list in the sixth (index 5) below.
        QList<RemoteArg> classes{school, year, grade, RemoteArg::ref(QVariant())};
        QVERIFY(admin.call(SQ, QStringLiteral("QGradeClasses"), classes).ok());
        const QString cls = cell(packetOf(classes.at(3).value), 0, QStringLiteral("ClassCode")).toString();
        QList<RemoteArg> students{school, grade, cls, year, qint64(0), RemoteArg::ref(QVariant())};
        QVERIFY(admin.call(SQ, QStringLiteral("QPictListByClass"), students).ok());
        const DataPacket st = packetOf(students.at(5).value);
        QVERIFY(st.rows.size() >= 40 && st.rows.size() <= 50);
        // A photo of the class comes back as JPEG bytes.
        QString img;
        // Keeps the image file name of the first student row that has one.
        for (const auto& row : rowsOf(st))
            if (img.isEmpty())
                img = row.value(QStringLiteral("imgfile")).toString();
        // The path is school-relative with backslash separators: StudentPics, the school code, 0,
        // then the file name.
        auto photo = admin.call(QStringLiteral("QuorixPub.SysQry"), QStringLiteral("SFileToVar"),
                                {RemoteArg::ref(QStringLiteral("StudentPics\\%1\\0\\%2").arg(school, img))});
        QVERIFY2(photo.ok(), qPrintable(photo.error()));
        QVERIFY(photo->toByteArray().startsWith("\xFF\xD8"));
        QCOMPARE(fx.stop(), 0);
    }
};

QUORIX_SERVER_TEST_MAIN(TestServerCli)
#include "tst_servercli.moc"
