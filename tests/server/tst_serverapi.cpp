// The remote methods against the real server: sign-in, reads, writes, save conventions and the
// access rules.
#include "serverfixture.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

const QString Q = QStringLiteral("QuorixDPQuery.DPQuery");
const QString U = QStringLiteral("QuorixDPUpdate.DPUpdate");
const QString SQ = QStringLiteral("QuorixPub.StudentQry");
const QString SYSQ = QStringLiteral("QuorixPub.SysQry");
const QString SYSU = QStringLiteral("QuorixPub.SysUp");
const QString SES = QStringLiteral("QuorixPub.Session");

// Builds a by-reference argument that starts out null; the server writes a result into it, and the
// caller reads it back from its own argument list after the call, as args.at(1).value does in
// gradesFollowTheUser.
RemoteArg out()
{
    return RemoteArg::ref(QVariant());
}

// Wraps rows as inserts of one change packet with the evaluation-record fields, the form
// UpDPDetails takes as its first argument; the rows carry no fields of their own, so each Row must
// list its values in that field order.
Delta recordDelta(const QList<Row>& inserts)
{
    Delta d;
    d.fields = evaluationRecordFields();
    d.inserts = inserts;
    return d;
}

// One evaluation record as a positional Row: ID left null for the server to assign, school, grade
// 0701, class, year 2024 and a fixed item name at index 5, then kind, value, object type and code,
// teacher and time. makeReportWeek overwrites index 5 to vary the item.
Row record(const QString& cls, const QString& type, qint64 value, const QString& objType,
           const QString& objCode, const QString& teacher, const QDateTime& at = QDateTime::currentDateTime())
{
    // The null first value is the ID; recordsGetServerIdsAndMoveTotals checks that every stored
    // record comes back with a positive, distinct ID.
    return Row{QVariant(), seed::school, QStringLiteral("0701"),
               cls,        qint64(2024), QStringLiteral("认真听讲"),
               type,       value,        objType,
               objCode,    teacher,      at};
}

QString today()
{
    // The yyyy-MM-dd form is the one the date arguments of QDPDetails and the attendance reads
    // take, and the one KqDate is compared with in attendanceRoundTrip.
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QString tomorrow()
{
    // Used as the end of a day range: the reads below show that a range from today to tomorrow
    // holds today's records, while one ending today holds none.
    return QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// Runs against one fixture backend. The private slots share one server and one set of signed-in
// clients, so what a test writes stays for the later ones, in declaration order:
// itemsAreTheTeachersOwn counts the item saved by saveItem, and the group tests build on each
// other's groups.
class TestServerApi : public QObject
{
    Q_OBJECT
public:
    explicit TestServerApi(ServerFixture::Backend backend)
        : m_backend(backend)
    {
    }

private:
    // Chosen by the entry point and used only in initTestCase to build the fixture and print its
    // name.
    ServerFixture::Backend m_backend;
    // Owns the running server; created in initTestCase and stopped and released in
    // cleanupTestCase.
    std::unique_ptr<ServerFixture> m_fx;
    // Signed in once in initTestCase and reused by every test; each client keeps the session token
    // it received, which every call sends.
    TestClient m_head, m_leader, m_a, m_b, m_outsider;

    // Signs in with the shared seed password and hands the client back even when login fails, only
    // logging a warning; initTestCase then checks a token only for teacher A, so a failed login
    // shows up later as refused calls.
    TestClient signedIn(const QString& login)
    {
        TestClient c(m_fx->port());
        const Status s = c.login(login, seed::password);
        if (!s)
            qWarning() << "login" << login << s.error();
        return c;
    }

    // Sends rows as one UpDPDetails upload and returns the number the server writes into the
    // third, by-reference argument, which the tests expect to be 0 when the upload succeeds; -1
    // means the call itself failed, and then the server's message goes to error if one was passed.
    qint64 uploadRecords(TestClient& c, const QList<Row>& rows, QString* error = nullptr)
    {
        // The two qint64 refs start at 0 and are filled by the server; only the second is read
        // back.
        QList<RemoteArg> args{RemoteArg(QVariant::fromValue(recordDelta(rows))), RemoteArg::ref(qint64(0)),
                              RemoteArg::ref(qint64(0))};
        auto r = c.call(U, QStringLiteral("UpDPDetails"), args);
        if (!r) {
            if (error)
                *error = r.error();
            return -1;
        }
        return args.at(2).value.toLongLong();
    }

    // Per-student totals of one class in grade 0701, year 2024, asked for under the caller's own
    // user code, since the server refuses other teachers' codes (see accessRules); a failed call
    // gives an empty packet, so a comparison fails rather than the test crashing.
    DataPacket scores(TestClient& c, const QString& cls)
    {
        auto r = c.call(Q, QStringLiteral("QDPScore"),
                        {seed::school, RemoteArg::ref(QStringLiteral("0701")), RemoteArg::ref(cls),
                         c.userCode(), qint64(2024)});
        return r ? packetOf(*r) : DataPacket();
    }

    // Reduces the score packet to student code -> (BYScore, PPScore), the two sums the evaluation
    // records move; QMap compares these whole, so a test can check that nothing changed by
    // comparing two maps.
    QMap<QString, QPair<qint64, qint64>> scoreMap(TestClient& c, const QString& cls)
    {
        QMap<QString, QPair<qint64, qint64>> m;
        for (const QVariantMap& row : rowsOf(scores(c, cls)))
            m.insert(row.value(QStringLiteral("StudentCode")).toString(),
                     {row.value(QStringLiteral("BYScore")).toLongLong(),
                      row.value(QStringLiteral("PPScore")).toLongLong()});
        return m;
    }

    // Records of a class from today on: the empty end date makes the range open, so every record
    // written during the run with the current time falls in it; a failed call gives an empty
    // packet.
    DataPacket weekRecords(TestClient& c, const QString& cls)
    {
        auto r = c.call(
            Q, QStringLiteral("QDPDetails"),
            {seed::school, QStringLiteral("0701"), cls, today(), QString(), c.userCode(), qint64(2024)});
        return r ? packetOf(*r) : DataPacket();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Prints the backend so a failure in the output shows whether SQLite or PostgreSQL ran.
        qInfo() << "backend:" << (m_backend == ServerFixture::Backend::Sqlite ? "SQLite" : "PostgreSQL");
        m_fx = std::make_unique<ServerFixture>(m_backend);
        QString error;
        // The school must be seeded before the server starts; a failed step stops the whole test
        // case, and its error text becomes the failure message.
        QVERIFY2(m_fx->seedSchool(&error), qPrintable(error));
        QVERIFY2(m_fx->start(&error), qPrintable(error));
        m_head = signedIn(QStringLiteral("head"));
        m_leader = signedIn(QStringLiteral("leader"));
        m_a = signedIn(QStringLiteral("teachera"));
        m_b = signedIn(QStringLiteral("teacherb"));
        m_outsider = signedIn(QStringLiteral("outsider"));
        // Only A's token is checked here; the other clients fail later through refused calls if
        // their logins went wrong.
        QVERIFY(!m_a.token().isEmpty());
    }

    void cleanupTestCase()
    {
        // stop() must return 0; it is only called when initTestCase got as far as creating the
        // fixture.
        if (m_fx)
            QCOMPARE(m_fx->stop(), 0);
        m_fx.reset();
    }

    // ---- sign-in ----

    void loginReturnsIdentity()
    {
        TestClient c(m_fx->port());
        // Signs in with mixed-case TeacherA while the stored UserID is teachera, so the comparison
        // shows that the login name is matched without regard to case.
        auto r = c.call(SES, QStringLiteral("Login"), {QStringLiteral("TeacherA"), seed::password});
        QVERIFY2(r.ok(), qPrintable(r.error()));
        const DataPacket p = packetOf(*r);
        QCOMPARE(p.rows.size(), 1);
        QCOMPARE(cell(p, 0, QStringLiteral("UserCode")).toString(), seed::codeA);
        QCOMPARE(cell(p, 0, QStringLiteral("UserID")).toString(), QStringLiteral("teachera"));
        QCOMPARE(cell(p, 0, QStringLiteral("UserName")).toString(), QStringLiteral("甲老师"));
        QCOMPARE(cell(p, 0, QStringLiteral("UserType")).toLongLong(), 0);
        QCOMPARE(cell(p, 0, QStringLiteral("SchoolCode")).toString(), seed::school);
        QCOMPARE(cell(p, 0, QStringLiteral("SchoolName")).toString(), QStringLiteral("第一中学"));
        // The session token is at least 32 characters long; callsNeedASession uses a made-up token
        // of exactly that length.
        QVERIFY(cell(p, 0, QStringLiteral("Session")).toString().size() >= 32);

        // The client only sends the token once it is set by hand, because this test calls Login
        // directly instead of going through TestClient::login.
        c.setToken(cell(p, 0, QStringLiteral("Session")).toString());
        auto who = c.call(SES, QStringLiteral("WhoAmI"), {});
        QVERIFY2(who.ok(), qPrintable(who.error()));
        QCOMPARE(cell(packetOf(*who), 0, QStringLiteral("UserCode")).toString(), seed::codeA);
        // Signing out ends the session for every later call.
        QVERIFY(c.call(SES, QStringLiteral("Logout"), {}).ok());
        auto after = c.call(SES, QStringLiteral("WhoAmI"), {});
        QVERIFY(!after.ok());
        // After Logout the same token gets the not-signed-in message that callsNeedASession
        // expects for a missing token.
        QCOMPARE(after.error(), QStringLiteral("未登录或登录已过期，请重新登录"));
    }

    void loginRefused_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // A wrong password, an unknown user and an empty name all give the same message, so the
        // reply does not show which user names exist.
        QTest::newRow("wrong password") << "teachera"
                                        << "nope-nope"
                                        << "用户名或密码错误";
        QTest::newRow("unknown user") << "nobody" << seed::password << "用户名或密码错误";
        QTest::newRow("empty user") << ""
                                    << ""
                                    << "用户名或密码错误";
        // A disabled account is the one case with its own message; the seeded user gone is also
        // counted among the teachers in classesByCodeAndStudents.
        QTest::newRow("disabled") << "gone" << seed::password << "帐号已停用";
    }

    void loginRefused()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        TestClient c(m_fx->port());
        auto r = c.call(SES, QStringLiteral("Login"), {user, password});
        QVERIFY(!r.ok());
        QCOMPARE(r.error(), message);
    }

    void noDemoHintOnASchoolsServer()
    {
        TestClient c(m_fx->port());
        // The empty list is written out as QList<RemoteArg>{} so the call has no arguments at all.
        auto r = c.call(SES, QStringLiteral("DemoHint"), QList<RemoteArg>{});
        QVERIFY2(r.ok(), qPrintable(r.error()));
        // The call succeeds but returns a null value on this server.
        QVERIFY(r->isNull());
        // RtxLogin is refused on this server whatever arguments it gets.
        auto rtx = c.call(SES, QStringLiteral("RtxLogin"),
                          {QStringLiteral("0"), QStringLiteral("wang"), QStringLiteral("x"), 51});
        QVERIFY(!rtx.ok());
    }

    void callsNeedASession_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("none") << QString();
        // Thirty-two hex digits, the length of a real token, so the server refuses it for being
        // unknown and not for its form.
        QTest::newRow("forged") << QStringLiteral("0123456789abcdef0123456789abcdef");
    }

    void callsNeedASession()
    {
        QFETCH(QString, token);
        TestClient c(m_fx->port());
        c.setToken(token);
        // Any call needing a session will do; QDPItems is given A's own code, so a refusal can
        // only come from the token.
        auto r = c.call(Q, QStringLiteral("QDPItems"), {seed::codeA});
        QVERIFY(!r.ok());
        QCOMPARE(r.error(), QStringLiteral("未登录或登录已过期，请重新登录"));
    }

    // ---- school structure ----

    void gradesFollowTheUser()
    {
        // The head sees every grade; a teacher only the grades linked to him or her.
        QList<RemoteArg> args{seed::school, out()};
        // The head's call names only the school and gets both seeded grades back in the out
        // argument.
        QVERIFY(m_head.call(SQ, QStringLiteral("QGrades"), args).ok());
        QCOMPARE(packetOf(args.at(1).value).rows.size(), 2);

        // B asks for the grades linked to B's own code and gets only 0701, year 2024, led by the
        // grade leader, marked as the current grade.
        QList<RemoteArg> own{seed::school, m_b.userCode(), out()};
        auto r = m_b.call(SQ, QStringLiteral("QGradeListByCode"), own);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        const DataPacket p = packetOf(own.at(2).value);
        QCOMPARE(p.rows.size(), 1);
        QCOMPARE(cell(p, 0, QStringLiteral("GradeCode")).toString(), QStringLiteral("0701"));
        QCOMPARE(cell(p, 0, QStringLiteral("InYear")).toLongLong(), 2024);
        QCOMPARE(cell(p, 0, QStringLiteral("TeacherCode")).toString(), seed::codeLeader);
        QCOMPARE(cell(p, 0, QStringLiteral("bCurGrade")).toString(), QStringLiteral("Y"));

        // GetGradeNames and GetClassNames are school-wide lookup lists; only their first rows are
        // checked.
        QList<RemoteArg> names{seed::school, out()};
        QVERIFY(m_b.call(SYSQ, QStringLiteral("GetGradeNames"), names).ok());
        QCOMPARE(rowsOf(packetOf(names.at(1).value)).first().value(QStringLiteral("sValue")).toString(),
                 QStringLiteral("七年级"));
        QList<RemoteArg> classNames{seed::school, out()};
        QVERIFY(m_b.call(SYSQ, QStringLiteral("GetClassNames"), classNames).ok());
        QCOMPARE(cell(packetOf(classNames.at(1).value), 0, QStringLiteral("ClassName")).toString(),
                 QStringLiteral("1班"));
    }

    void classesFollowTheGradeLeaderRule_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QStringList>("classes");
        // The grade leader and the head see both classes of 0701; teacher B sees only class 002.
        // The list order is checked too.
        QTest::newRow("grade leader sees all") << "leader" << QStringList{"001", "002"};
        QTest::newRow("head sees all") << "head" << QStringList{"001", "002"};
        QTest::newRow("teacher sees own") << "teacherb" << QStringList{"002"};
    }

    void classesFollowTheGradeLeaderRule()
    {
        QFETCH(QString, who);
        QFETCH(QStringList, classes);
        // Copies the chosen shared client; the copy keeps the same session token.
        TestClient c = who == u"leader" ? m_leader : who == u"head" ? m_head : m_b;
        QList<RemoteArg> args{seed::school, qint64(2024), QStringLiteral("0701"), out()};
        auto r = c.call(SQ, QStringLiteral("QGradeClasses"), args);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QStringList got;
        for (const auto& row : rowsOf(packetOf(args.at(3).value)))
            got << row.value(QStringLiteral("ClassCode")).toString();
        QCOMPARE(got, classes);

        // The student counts come back as one row per visible class, so their number matches the
        // class list above.
        QList<RemoteArg> counts{seed::school, QStringLiteral("0701"), QString(), qint64(2024)};
        auto n = c.call(SQ, QStringLiteral("QGradeStudCount"), counts);
        QVERIFY2(n.ok(), qPrintable(n.error()));
        QCOMPARE(packetOf(*n).rows.size(), classes.size());
    }

    void classesByCodeAndStudents()
    {
        // B's own classes by teacher code: one, with its alias name.
        QList<RemoteArg> args{seed::school, QStringLiteral("0701"), m_b.userCode(), qint64(2024), out()};
        QVERIFY(m_b.call(SQ, QStringLiteral("QGradeClassesByCode"), args).ok());
        const DataPacket classes = packetOf(args.at(4).value);
        QCOMPARE(classes.rows.size(), 1);
        QCOMPARE(cell(classes, 0, QStringLiteral("AliasName")).toString(), QStringLiteral("实验班"));

        // The students of class 001 in class-number order; the qint64 0 comes before the out
        // argument, which arrives at index 5.
        QList<RemoteArg> st{
            seed::school, QStringLiteral("0701"), QStringLiteral("001"), qint64(2024), qint64(0), out()};
        auto r = m_a.call(SQ, QStringLiteral("QPictListByClass"), st);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        const auto rows = rowsOf(packetOf(st.at(5).value));
        // Class 001 has four students, 24001 to 24004; recordsGetServerIdsAndMoveTotals relies on
        // that count.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0).value(QStringLiteral("sCode")).toString(), QStringLiteral("24001"));
        QCOMPARE(rows.at(0).value(QStringLiteral("sName")).toString(), QStringLiteral("李明"));
        QCOMPARE(rows.at(0).value(QStringLiteral("imgfile")).toString(), QStringLiteral("24001.jpg"));
        QCOMPARE(rows.at(1).value(QStringLiteral("sSex")).toString(), QStringLiteral("女"));
        QCOMPARE(rows.at(1).value(QStringLiteral("iClassNo")).toLongLong(), 2);

        QList<RemoteArg> teachers{seed::school, out()};
        QVERIFY(m_a.call(SQ, QStringLiteral("QTeachers"), teachers).ok());
        // Every teacher of the school, including the disabled account.
        QCOMPARE(packetOf(teachers.at(1).value).rows.size(), 5); // head, leader, A, B, gone
    }

    // A teacher naming another teacher, another school or a class out of reach is refused, and
    // nothing changes.
    void accessRules_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("message");
        // Three refusal messages: acting under another teacher's code, a class outside A's reach
        // (its year, grade and class in brackets), and another school (its code in brackets).
        const QString other = QStringLiteral("教师代码与登录用户不符，不能代替其他教师读写数据");
        const QString reach = QStringLiteral("无权访问该班级（2024,0701,002）");
        const QString school = QStringLiteral("无权访问其他学校的数据（学校代码 S0002）");
        // Stands in the place of an out argument; accessRules sends every value by reference, so a
        // null ref is what out() would make.
        const QVariant ref = QVariant();
        // A asks under B's code; the server refuses before it looks at the data.
        QTest::newRow("items of B") << Q << "QDPItems" << QVariantList{seed::codeB} << other;
        QTest::newRow("params of B") << Q << "QParams" << QVariantList{seed::codeB, ref} << other;
        QTest::newRow("set param of B")
            << U << "UpParams" << QVariantList{seed::codeB, "GroupRule", "1"} << other;
        QTest::newRow("students of class 002")
            << SQ << "QPictListByClass" << QVariantList{seed::school, "0701", "002", 2024, 0, ref} << reach;
        // The records, summary, detail, scores, group and attendance rows all aim at class 002,
        // which only B and the leaders reach; each must give the reach message, not a not-found or
        // empty result.
        QTest::newRow("records of class 002")
            << Q << "QDPDetails" << QVariantList{seed::school, "0701", "002", "", "", seed::codeA, 2024}
            << reach;
        QTest::newRow("summed records of class 002")
            << Q << "QDPSummary" << QVariantList{seed::school, "0701", "002", "", "", seed::codeA, 2024}
            << reach;
        QTest::newRow("item records of class 002")
            << Q << "QDPDetailsFor"
            << QVariantList{seed::school, "0701", "002", "", "", seed::codeA, 2024, "认真听讲", "", ""}
            << reach;
        // Here the class is A's own but the teacher code is B's, so the teacher-code check refuses
        // it.
        QTest::newRow("summed records with B's code")
            << Q << "QDPSummary" << QVariantList{seed::school, "0701", "001", "", "", seed::codeB, 2024}
            << other;
        // Class 002 and B's code are both wrong; the expected message shows that the teacher-code
        // check comes first.
        QTest::newRow("scores with B's code")
            << Q << "QDPScore" << QVariantList{seed::school, "0701", "002", seed::codeB, 2024} << other;
        // AddGroup for class 002 under A's own code is still refused by reach; groupLifecycle
        // makes the same call as B, and it succeeds.
        QTest::newRow("group in class 002")
            << U << "AddGroup" << QVariantList{"{11111111-2222-3333-4444-555555555555}",
                                               "组",
                                               seed::school,
                                               "0701",
                                               "002",
                                               seed::codeA,
                                               "group",
                                               2024}
            << reach;
        // Reads for another school are refused with that school's code in the message, even for a
        // grade and class that exist in A's school.
        QTest::newRow("other school grades")
            << SQ << "QGrades" << QVariantList{seed::otherSchool, ref} << school;
        QTest::newRow("other school class")
            << SQ << "QPictListByClass" << QVariantList{seed::otherSchool, "0701", "001", 2024, 0, ref}
            << school;
        QTest::newRow("attendance of class 002")
            << Q << "QKQInfos" << QVariantList{seed::school, "0701", "002", "", "", seed::codeA, 2024}
            << reach;
    }

    void accessRules()
    {
        QFETCH(QString, object);
        QFETCH(QString, method);
        QFETCH(QVariantList, args);
        QFETCH(QString, message);
        QList<RemoteArg> a;
        // The table holds plain int values; they are widened to qint64 so the server gets the same
        // integer type the other tests send. Every argument goes by reference, null ones included.
        for (const QVariant& v : args)
            a << RemoteArg::ref(v.typeId() == QMetaType::Int ? QVariant(qint64(v.toInt())) : v);
        auto r = m_a.call(object, method, a);
        QVERIFY(!r.ok());
        QCOMPARE(r.error(), message);
    }

    void writesForOthersChangeNothing()
    {
        // Teacher A uploads a record for class 002 (B's class), then one in his own class with B's code.
        QString error;
        // A record for class 002 is refused with the reach message and returns -1.
        QCOMPARE(uploadRecords(m_a,
                               {record(QStringLiteral("002"), QStringLiteral("+"), 2, QStringLiteral("S"),
                                       QStringLiteral("24011"), seed::codeA)},
                               &error),
                 -1);
        QCOMPARE(error, QStringLiteral("无权访问该班级（2024,0701,002）"));
        // One valid row for 24001 followed by one carrying B's teacher code: the whole upload is
        // refused.
        QCOMPARE(uploadRecords(m_a,
                               {record(QStringLiteral("001"), QStringLiteral("+"), 2, QStringLiteral("S"),
                                       QStringLiteral("24001"), seed::codeA),
                                record(QStringLiteral("001"), QStringLiteral("+"), 2, QStringLiteral("S"),
                                       QStringLiteral("24002"), seed::codeB)},
                               &error),
                 -1);
        // All or nothing: the first, valid row was not kept either.
        QCOMPARE(weekRecords(m_a, QStringLiteral("001")).rows.size(), 0);
        // B's class is untouched: 24011's totals are still 0 and 0.
        QCOMPARE(scoreMap(m_b, QStringLiteral("002")).value(QStringLiteral("24011")),
                 qMakePair(qint64(0), qint64(0)));
        // Deleting another teacher's record is refused.
        QCOMPARE(uploadRecords(m_b, {record(QStringLiteral("002"), QStringLiteral("+"), 3,
                                            QStringLiteral("S"), QStringLiteral("24011"), seed::codeB)}),
                 0);
        // B's own record for 24011 is stored first; its ID is the one row in B's week view of
        // class 002.
        const qint64 id = cell(weekRecords(m_b, QStringLiteral("002")), 0, QStringLiteral("ID")).toLongLong();
        // A tries to delete B's record by ID and is refused with the other-teacher message; the
        // row count afterwards shows nothing was removed.
        auto del = m_a.call(U, QStringLiteral("DelDPData"), {RemoteArg::ref(id)});
        QVERIFY(!del.ok());
        QCOMPARE(del.error(), QStringLiteral("无权删除其他教师的点评记录"));
        QCOMPARE(weekRecords(m_b, QStringLiteral("002")).rows.size(), 1);
        // B deleting its own record returns a count of 1.
        auto delOwn = m_b.call(U, QStringLiteral("DelDPData"), {RemoteArg::ref(id)});
        QCOMPARE(delOwn->toLongLong(), 1);
        // Deleting took back the +3, so 24011 is at 0 and 0 again.
        QCOMPARE(scoreMap(m_b, QStringLiteral("002")).value(QStringLiteral("24011")),
                 qMakePair(qint64(0), qint64(0)));
    }

    // ---- evaluation items ----

    void defaultItems()
    {
        // QDPItems lists A's items; each row's ItemType decides whether its image code goes to
        // praise or to improve.
        auto r = m_a.call(Q, QStringLiteral("QDPItems"), {seed::codeA});
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QStringList praise, improve;
        for (const auto& row : rowsOf(packetOf(*r))) {
            const QString image = row.value(QStringLiteral("ItemImage")).toString();
            (row.value(QStringLiteral("ItemType")).toString() == u"+" ? praise : improve) << image;
            QVERIFY(row.value(QStringLiteral("ItemValue")).toLongLong() > 0);
        }
        // The defaults: 22 praise items, images BY001 to BY022, and 8 improve items ending at
        // PP008, every one with a positive ItemValue.
        QCOMPARE(praise.size(), 22);
        QCOMPARE(improve.size(), 8);
        QCOMPARE(praise.first(), QStringLiteral("BY001"));
        QCOMPARE(praise.last(), QStringLiteral("BY022"));
        QCOMPARE(improve.last(), QStringLiteral("PP008"));
    }

    void saveItem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        const QString me = seed::codeB;
        // Each text is one comma-separated line: name, value, kind, image, teacher code, teacher
        // name and the old name; an empty old name adds an item, a filled one renames that item.
        QTest::newRow("new") << QStringLiteral("画画好,3,+,BY005,%1,乙老师,").arg(me) << true << QString();
        // Renames the item added by the previous row and sets its value to 4;
        // itemsAreTheTeachersOwn checks that result.
        QTest::newRow("rename") << QStringLiteral("画画很好,4,+,BY006,%1,乙老师,画画好").arg(me) << true
                                << QString();
        // Adding the name the rename just took is refused as a duplicate.
        QTest::newRow("duplicate") << QStringLiteral("画画很好,2,+,BY006,%1,乙老师,").arg(me) << false
                                   << QStringLiteral("点评项目“画画很好”已存在");
        // Values must be whole numbers from 1 to 100, so 0 is refused.
        QTest::newRow("value 0") << QStringLiteral("空,0,+,BY006,%1,乙老师,").arg(me) << false
                                 << QStringLiteral("点评分值必须是 1 到 100 之间的整数");
        // The kind must be + or -.
        QTest::newRow("bad type") << QStringLiteral("怪,1,*,BY006,%1,乙老师,").arg(me) << false
                                  << QStringLiteral("点评类型必须是“+”或“-”");
        // B sending A's teacher code is refused with the teacher-code message.
        QTest::newRow("other teacher") << QStringLiteral("借,1,+,BY006,%1,甲老师,").arg(seed::codeA) << false
                                       << QStringLiteral("教师代码与登录用户不符，不能代替其他教师读写数据");
    }

    void saveItem()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        // On success the call returns a positive number; on refusal its error text is compared
        // with the row's message.
        auto r = m_b.call(U, QStringLiteral("UpDPType"), {RemoteArg::ref(text)});
        QCOMPARE(r.ok(), ok);
        if (ok)
            QVERIFY(r->toLongLong() > 0);
        else
            QCOMPARE(r.error(), message);
    }

    void itemsAreTheTeachersOwn()
    {
        // B's edits (saveItem) are B's: 30 defaults + 1; A still has the 30 defaults.
        auto b = m_b.call(Q, QStringLiteral("QDPItems"), {seed::codeB});
        // B has 30 defaults plus the one item saveItem added and then renamed, so 31, and one of
        // them is the renamed item with value 4.
        QCOMPARE(packetOf(*b).rows.size(), 31);
        bool found = false;
        for (const auto& row : rowsOf(packetOf(*b)))
            found |= row.value(QStringLiteral("ItemName")).toString() == u"画画很好" &&
                     row.value(QStringLiteral("ItemValue")).toLongLong() == 4;
        QVERIFY(found);
        // A's list still has the 30 defaults, so items are kept per teacher.
        QCOMPARE(packetOf(*m_a.call(Q, QStringLiteral("QDPItems"), {seed::codeA})).rows.size(), 30);

        // Deleting by name returns how many items were removed: 1 the first time, then 0, and B is
        // back at 30.
        auto del = m_b.call(U, QStringLiteral("DelDPType"),
                            {seed::codeB, RemoteArg::ref(QStringLiteral("画画很好"))});
        QCOMPARE(del->toLongLong(), 1);
        auto again = m_b.call(U, QStringLiteral("DelDPType"),
                              {seed::codeB, RemoteArg::ref(QStringLiteral("画画很好"))});
        QCOMPARE(again->toLongLong(), 0);
        QCOMPARE(packetOf(*m_b.call(Q, QStringLiteral("QDPItems"), {seed::codeB})).rows.size(), 30);
    }

    // ---- evaluation records and totals ----

    void recordsGetServerIdsAndMoveTotals()
    {
        // A time five seconds ago, so the check below can tell a stored CreateDate from the
        // server's own clock.
        const QDateTime at = QDateTime::currentDateTime().addSecs(-5);
        // Records for 24001 worth +3 and -2, and one whole-class +1 (object C, code ALL).
        QCOMPARE(uploadRecords(m_a, {record(QStringLiteral("001"), QStringLiteral("+"), 3,
                                            QStringLiteral("S"), QStringLiteral("24001"), seed::codeA, at),
                                     record(QStringLiteral("001"), QStringLiteral("-"), -2,
                                            QStringLiteral("S"), QStringLiteral("24001"), seed::codeA, at),
                                     record(QStringLiteral("001"), QStringLiteral("+"), 1,
                                            QStringLiteral("C"), QStringLiteral("ALL"), seed::codeA, at)}),
                 0);
        const DataPacket week = weekRecords(m_a, QStringLiteral("001"));
        QCOMPARE(week.rows.size(), 3);
        QSet<qint64> ids;
        for (const auto& row : rowsOf(week)) {
            QVERIFY(row.value(QStringLiteral("ID")).toLongLong() > 0);
            ids.insert(row.value(QStringLiteral("ID")).toLongLong());
            // CreateDate keeps the client's time to the second.
            QCOMPARE(row.value(QStringLiteral("CreateDate")).toDateTime().toSecsSinceEpoch(),
                     at.toSecsSinceEpoch());
        }
        // Three distinct positive IDs: each record got an ID of its own from the server.
        QCOMPARE(ids.size(), 3);
        const auto totals = scoreMap(m_a, QStringLiteral("001"));
        // The class-wide record counts for every student, so all four students of class 001 have
        // totals.
        QCOMPARE(totals.size(), 4); // a row for every student of the class
        // 24001: BY = 3 + 1 (class-wide) = 4, PP = -2; 24004 only got the class-wide +1, so (1,
        // 0).
        QCOMPARE(totals.value(QStringLiteral("24001")), qMakePair(qint64(4), qint64(-2)));
        QCOMPARE(totals.value(QStringLiteral("24004")), qMakePair(qint64(1), qint64(0)));
        const DataPacket p = scores(m_a, QStringLiteral("001"));
        // Row 0 is 24001 here: TotalScore = 4 + (-2) = 2.
        QCOMPARE(cell(p, 0, QStringLiteral("TotalScore")).toLongLong(), 2);
        // The report's range: to the day after the last day shown; the week query has no end.
        auto report = m_a.call(Q, QStringLiteral("QDPDetails"),
                               {seed::school, QStringLiteral("0701"), QStringLiteral("001"),
                                QDate::currentDate().addDays(-7).toString(QStringLiteral("yyyy-MM-dd")),
                                today(), seed::codeA, qint64(2024)});
        // A range that ends today holds none of today's records, so the end date is not part of
        // the range.
        QCOMPARE(packetOf(*report).rows.size(), 0);
        report = m_a.call(Q, QStringLiteral("QDPDetails"),
                          {seed::school, QStringLiteral("0701"), QStringLiteral("001"), today(), tomorrow(),
                           seed::codeA, qint64(2024)});
        // Ending tomorrow takes in all three of today's records.
        QCOMPARE(packetOf(*report).rows.size(), 3);
        // Records of this class by teacher A are A's: the head sees none of them.
        QCOMPARE(weekRecords(m_head, QStringLiteral("001")).rows.size(), 0);
    }

    void badRecordsAreRefused_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("objType");
        QTest::addColumn<QString>("objCode");
        QTest::addColumn<QString>("message");
        // Each row breaks one rule of a single record: a value whose sign does not match its kind,
        // a student of another class, a group that does not exist, a class-wide record whose code
        // is not ALL, and an unknown object type.
        QTest::newRow("praise with minus") << "+" << qint64(-2) << "S"
                                           << "24001"
                                           << "点评分值 -2 与类型“+”不符";
        QTest::newRow("improve with plus") << "-" << qint64(2) << "S"
                                           << "24001"
                                           << "点评分值 2 与类型“-”不符";
        QTest::newRow("student of other class") << "+" << qint64(1) << "S"
                                                << "24011"
                                                << "学生 24011 不在该班级";
        QTest::newRow("unknown group") << "+" << qint64(1) << "G"
                                       << "{99999999-9999-9999-9999-999999999999}"
                                       << "小组 {99999999-9999-9999-9999-999999999999} 不存在或不属于该班级";
        QTest::newRow("class not ALL") << "+" << qint64(1) << "C"
                                       << "001"
                                       << "全班点评的对象代码必须是 ALL";
        QTest::newRow("unknown type") << "+" << qint64(1) << "X"
                                      << "24001"
                                      << "未知的点评对象类型“X”";
    }

    void badRecordsAreRefused()
    {
        QFETCH(QString, type);
        QFETCH(qint64, value);
        QFETCH(QString, objType);
        QFETCH(QString, objCode);
        QFETCH(QString, message);
        // The totals and record count before the upload, so it can be shown that the refused
        // upload changed neither.
        const auto before = scoreMap(m_a, QStringLiteral("001"));
        const int records = int(weekRecords(m_a, QStringLiteral("001")).rows.size());
        QString error;
        // Records go to A's own class 001 under A's own code, so only the record's own content can
        // be refused.
        QCOMPARE(uploadRecords(m_a,
                               {record(QStringLiteral("001"), type, value, objType, objCode, seed::codeA)},
                               &error),
                 -1);
        QCOMPARE(error, message);
        // The QMap comparison covers every student's BYScore and PPScore at once.
        QCOMPARE(scoreMap(m_a, QStringLiteral("001")), before);
        QCOMPARE(weekRecords(m_a, QStringLiteral("001")).rows.size(), records);
    }

    void deleteTakesBackAndRescoreSets()
    {
        const auto before = scoreMap(m_a, QStringLiteral("001"));
        // A whole-class +5 record added on top of whatever the earlier tests left.
        QCOMPARE(uploadRecords(m_a, {record(QStringLiteral("001"), QStringLiteral("+"), 5,
                                            QStringLiteral("C"), QStringLiteral("ALL"), seed::codeA)}),
                 0);
        // New IDs are not compared with known values; the record just added is taken to be the
        // largest ID in the week view.
        qint64 id = 0;
        for (const auto& row : rowsOf(weekRecords(m_a, QStringLiteral("001"))))
            id = qMax(id, row.value(QStringLiteral("ID")).toLongLong());
        // 24003 is used because it has no records of its own; its BYScore rises by exactly 5.
        QCOMPARE(scoreMap(m_a, QStringLiteral("001")).value(QStringLiteral("24003")).first,
                 before.value(QStringLiteral("24003")).first + 5);
        auto del = m_a.call(U, QStringLiteral("DelDPData"), {RemoteArg::ref(id)});
        QCOMPARE(del->toLongLong(), 1);
        // Deleting the record takes the 5 back from every student, so the whole score map equals
        // the one from before.
        QCOMPARE(scoreMap(m_a, QStringLiteral("001")), before);
        // A second delete of the same ID finds nothing and returns 0 instead of failing.
        QCOMPARE(m_a.call(U, QStringLiteral("DelDPData"), {RemoteArg::ref(id)})->toLongLong(), 0);

        // Re-score: the client clears BY and PP and leaves a stale TotalScore; the server keeps
        // TotalScore = BY + PP.
        DataPacket p = scores(m_a, QStringLiteral("001"));
        // A modification gives the old and new values of the first score row; BYScore and PPScore
        // are zeroed in the new values, but TotalScore keeps its old value.
        Delta d;
        d.fields = p.fields;
        Delta::Modification m;
        m.oldValues = p.rows.at(0);
        m.newValues = p.rows.at(0);
        m.newValues[p.fieldIndex(QStringLiteral("BYScore"))] = qint64(0);
        m.newValues[p.fieldIndex(QStringLiteral("PPScore"))] = qint64(0);
        d.modifications << m;
        // The two out arguments start at 0 and -1; the check below needs the server to write 0
        // into the second.
        QList<RemoteArg> args{RemoteArg(QVariant::fromValue(d)), RemoteArg::ref(qint64(0)),
                              RemoteArg::ref(qint64(-1))};
        auto r = m_a.call(U, QStringLiteral("UpDPScores"), args);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(args.at(2).value.toLongLong(), 0);
        const DataPacket after = scores(m_a, QStringLiteral("001"));
        QCOMPARE(cell(after, 0, QStringLiteral("BYScore")).toLongLong(), 0);
        // TotalScore comes back 0 although the client sent its old value, so the server derives it
        // from BY and PP (0 + 0).
        QCOMPARE(cell(after, 0, QStringLiteral("TotalScore")).toLongLong(), 0);
        // The records stay.
        QVERIFY(weekRecords(m_a, QStringLiteral("001")).rows.size() >= 3);
    }

    void concurrentDeletesTakeBackOnce()
    {
        // Several clients deleting the same record at once: one deletes it, the totals move back
        // exactly once.
        const auto before = scoreMap(m_a, QStringLiteral("001"));
        // Five rounds, each adding a +3 class-wide record and having six threads delete it at
        // once.
        for (int round = 0; round < 5; ++round) {
            QCOMPARE(uploadRecords(m_a, {record(QStringLiteral("001"), QStringLiteral("+"), 3,
                                                QStringLiteral("C"), QStringLiteral("ALL"), seed::codeA)}),
                     0);
            qint64 id = 0;
            for (const auto& row : rowsOf(weekRecords(m_a, QStringLiteral("001"))))
                id = qMax(id, row.value(QStringLiteral("ID")).toLongLong());
            // Atomic counters, because all six threads write them.
            std::atomic<int> deleted{0}, failed{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < 6; ++t)
                threads.emplace_back([&, client = m_a]() mutable {
                    auto r = client.call(U, QStringLiteral("DelDPData"), {RemoteArg::ref(id)});
                    if (!r)
                        ++failed;
                    else
                        deleted += int(r->toLongLong());
                });
            for (auto& t : threads)
                t.join();
            // No call fails: the deletes that lose the race return 0, and the returned counts add
            // up to 1, so exactly one delete is counted.
            QCOMPARE(failed.load(), 0);
            QCOMPARE(deleted.load(), 1);
            // The totals equal the ones from before the loop after every round, so the +3 was
            // taken back once and only once.
            QCOMPARE(scoreMap(m_a, QStringLiteral("001")), before);
        }
    }

    // ---- groups ----

    void groupLifecycle()
    {
        // The client chooses the group ID; AddGroup returns the ID it stored.
        const QString g1 = QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000001}");
        QList<RemoteArg> add{g1,
                             RemoteArg::ref(QStringLiteral("第1组")),
                             seed::school,
                             RemoteArg::ref(QStringLiteral("0701")),
                             RemoteArg::ref(QStringLiteral("002")),
                             seed::codeB,
                             RemoteArg::ref(QStringLiteral("group")),
                             RemoteArg::ref(qint64(2024))};
        auto r = m_b.call(U, QStringLiteral("AddGroup"), add);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(r->toString(), g1);
        // Sending the same AddGroup again is refused, because the ID already exists.
        QVERIFY(!m_b.call(U, QStringLiteral("AddGroup"), add).ok()); // the same ID twice

        // Memberships are packets of group ID, student code and time; the out argument of
        // UpGroupItems comes back as 0 when the call succeeds.
        Delta members;
        members.fields = {{QStringLiteral("GroupID"), FieldType::String},
                          {QStringLiteral("StudentCode"), FieldType::String},
                          {QStringLiteral("CreateDate"), FieldType::DateTime}};
        members.inserts = {Row{g1, QStringLiteral("24011"), QDateTime::currentDateTime()},
                           Row{g1, QStringLiteral("24012"), QDateTime::currentDateTime()}};
        QList<RemoteArg> up{RemoteArg(QVariant::fromValue(members)), RemoteArg::ref(qint64(0))};
        r = m_b.call(U, QStringLiteral("UpGroupItems"), up);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(r->toLongLong(), 0);

        // B renames the group and gets 0 back.
        QCOMPARE(m_b.call(U, QStringLiteral("UpGroup"),
                          {RemoteArg::ref(g1), RemoteArg::ref(QStringLiteral("星星组"))})
                     ->toLongLong(),
                 0);
        // Teacher A cannot rename B's group.
        auto renameOther =
            m_a.call(U, QStringLiteral("UpGroup"), {RemoteArg::ref(g1), RemoteArg::ref(QStringLiteral("x"))});
        QCOMPARE(renameOther.error(), QStringLiteral("无权修改其他教师的小组"));

        QList<RemoteArg> q{seed::school,
                           RemoteArg::ref(QStringLiteral("0701")),
                           RemoteArg::ref(QStringLiteral("002")),
                           seed::codeB,
                           qint64(2024),
                           out()};
        r = m_b.call(Q, QStringLiteral("QGroupAndItems"), q);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        // QGroupAndItems returns the memberships as its result and the groups in the out argument
        // at index 5.
        QCOMPARE(packetOf(*r).rows.size(), 2);
        const DataPacket groups = packetOf(q.at(5).value);
        QCOMPARE(groups.rows.size(), 1);
        QCOMPARE(cell(groups, 0, QStringLiteral("GroupName")).toString(), QStringLiteral("星星组"));
        QCOMPARE(cell(groups, 0, QStringLiteral("GroupImage")).toString(), QStringLiteral("group"));
        // The group packet has no TotalScore column; the group's total is left to the client.
        QCOMPARE(groups.fieldIndex(QStringLiteral("TotalScore")), -1); // calculated by the client

        // A student joins at most one group: moving 24012 to a second group leaves the first.
        const QString g2 = QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000002}");
        // Reuses B's AddGroup arguments with a second ID.
        add[0] = g2;
        QVERIFY(m_b.call(U, QStringLiteral("AddGroup"), add).ok());
        Delta move;
        move.fields = members.fields;
        // A modification with the old row (g1, 24012) and the new row (g2, 24012) moves a student;
        // the times are null because only the group and student are matched.
        move.modifications = {
            {Row{g1, QStringLiteral("24012"), QVariant()}, Row{g2, QStringLiteral("24012"), QVariant()}}};
        QVERIFY(m_b.call(U, QStringLiteral("UpGroupItems"),
                         {RemoteArg(QVariant::fromValue(move)), RemoteArg::ref(qint64(0))})
                    .ok());
        // Afterwards 24011 is still in g1 and 24012 is in g2, one group each.
        r = m_b.call(Q, QStringLiteral("QGroupAndItems"), q);
        QMap<QString, QString> groupOf;
        for (const auto& row : rowsOf(packetOf(*r)))
            groupOf.insert(row.value(QStringLiteral("StudentCode")).toString(),
                           row.value(QStringLiteral("GroupID")).toString());
        QCOMPARE(groupOf.value(QStringLiteral("24011")), g1);
        QCOMPARE(groupOf.value(QStringLiteral("24012")), g2);

        // A member from another class is refused.
        Delta stranger;
        stranger.fields = members.fields;
        // 24001 belongs to class 001, not the group's class 002.
        stranger.inserts = {Row{g1, QStringLiteral("24001"), QVariant()}};
        auto bad = m_b.call(U, QStringLiteral("UpGroupItems"),
                            {RemoteArg(QVariant::fromValue(stranger)), RemoteArg::ref(qint64(0))});
        QCOMPARE(bad.error(), QStringLiteral("学生 24001 不在该小组的班级"));

        // A cannot delete B's group.
        QCOMPARE(m_a.call(U, QStringLiteral("DelGroup"), {RemoteArg::ref(g2)}).error(),
                 QStringLiteral("无权修改其他教师的小组"));
        // Delete returns 1 and then 0 for the same group.
        QCOMPARE(m_b.call(U, QStringLiteral("DelGroup"), {RemoteArg::ref(g2)})->toLongLong(), 1);
        QCOMPARE(m_b.call(U, QStringLiteral("DelGroup"), {RemoteArg::ref(g2)})->toLongLong(), 0);
        // Only 24011's membership remains, so deleting g2 also removed 24012's membership.
        r = m_b.call(Q, QStringLiteral("QGroupAndItems"), q);
        QCOMPARE(packetOf(*r).rows.size(), 1);
    }

    void regroupingReplacesGroups()
    {
        QList<RemoteArg> q{seed::school,
                           RemoteArg::ref(QStringLiteral("0701")),
                           RemoteArg::ref(QStringLiteral("002")),
                           seed::codeB,
                           qint64(2024),
                           out()};
        auto r = m_b.call(Q, QStringLiteral("QGroupAndItems"), q);
        QVERIFY(r.ok());
        // The groups packet from the out argument supplies the field list for the new groups, so
        // the rows below are built by field name, not by position.
        const DataPacket old = packetOf(q.at(5).value);
        Delta groups;
        groups.fields = old.fields;
        // Every old group is sent as a deletion in the same packet as the new groups.
        groups.deletions = old.rows;
        const QStringList ids{QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000001}"),
                              QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000002}")};
        for (int i = 0; i < ids.size(); ++i) {
            // An empty row as wide as the group fields; set() writes each value into the column of
            // that name.
            Row row(old.fields.size());
            auto set = [&](const char* f, QVariant v) {
                row[old.fieldIndex(QString::fromLatin1(f))] = std::move(v);
            };
            set("ID", ids.at(i));
            set("GroupName", QStringLiteral("第%1组").arg(i + 1));
            set("GroupImage", QStringLiteral("group"));
            set("SchoolCode", seed::school);
            set("GradeCode", QStringLiteral("0701"));
            set("ClassCode", QStringLiteral("002"));
            set("TeacherCode", seed::codeB);
            set("InYear", qint64(2024));
            set("CreateDate", QDateTime(QDate(2025, 9, 1), QTime(8, 0)));
            groups.inserts << row;
        }
        // UpBatchGroups has two out arguments; the second must come back 0.
        QList<RemoteArg> batch{RemoteArg(QVariant::fromValue(groups)), RemoteArg::ref(qint64(0)),
                               RemoteArg::ref(qint64(0))};
        r = m_b.call(U, QStringLiteral("UpBatchGroups"), batch);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(batch.at(2).value.toLongLong(), 0);
        Delta members;
        members.fields = {{QStringLiteral("GroupID"), FieldType::String},
                          {QStringLiteral("StudentCode"), FieldType::String},
                          {QStringLiteral("CreateDate"), FieldType::DateTime}};
        // Takes 24011 out of g1, the one membership left from groupLifecycle, before placing it in
        // the first new group; 24013 joins the first group too, 24012 the second.
        members.deletions = {Row{QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000001}"),
                                 QStringLiteral("24011"), QVariant()}};
        members.inserts = {Row{ids.at(0), QStringLiteral("24011"), QVariant()},
                           Row{ids.at(1), QStringLiteral("24012"), QVariant()},
                           Row{ids.at(0), QStringLiteral("24013"), QVariant()}};
        r = m_b.call(U, QStringLiteral("UpGroupItems"),
                     {RemoteArg(QVariant::fromValue(members)), RemoteArg::ref(qint64(0))});
        QVERIFY2(r.ok(), qPrintable(r.error()));
        r = m_b.call(Q, QStringLiteral("QGroupAndItems"), q);
        // Three memberships in two groups, which regroupingIsOneTransaction then finds as its
        // starting state.
        QCOMPARE(packetOf(*r).rows.size(), 3);
        QCOMPARE(packetOf(q.at(5).value).rows.size(), 2);
    }

    // The groups and memberships of class 0701/002 as (group name -> sorted student codes).
    QMap<QString, QStringList> groupsOfB()
    {
        // Same arguments as the other QGroupAndItems calls for B's class 002; the groups arrive in
        // the out argument at index 5.
        QList<RemoteArg> q{seed::school,
                           RemoteArg::ref(QStringLiteral("0701")),
                           RemoteArg::ref(QStringLiteral("002")),
                           seed::codeB,
                           qint64(2024),
                           out()};
        auto r = m_b.call(Q, QStringLiteral("QGroupAndItems"), q);
        // A failed read gives an empty map, which differs from any expected state, so the
        // comparisons fail.
        if (!r.ok())
            return {};
        QMap<QString, QString> names;
        QMap<QString, QStringList> result;
        for (const auto& row : rowsOf(packetOf(q.at(5).value))) {
            names.insert(row.value(QStringLiteral("ID")).toString(),
                         row.value(QStringLiteral("GroupName")).toString());
            // Every group is entered first, so a group without members still shows up with an
            // empty list.
            result.insert(row.value(QStringLiteral("GroupName")).toString(), {});
        }
        // Maps each membership through its group ID to the group's name; a membership whose ID
        // matches no group is listed under an empty name.
        for (const auto& row : rowsOf(packetOf(*r)))
            result[names.value(row.value(QStringLiteral("GroupID")).toString())].append(
                row.value(QStringLiteral("StudentCode")).toString());
        // Sorted so the comparisons do not depend on the order the server returns rows in.
        for (QStringList& codes : result)
            codes.sort();
        return result;
    }

    // A regrouping is one call: a refused member leaves the old groups with their members, and
    // the same batch sent twice (a lost reply) stores the new groups once.
    void regroupingIsOneTransaction()
    {
        QList<RemoteArg> q{seed::school,
                           RemoteArg::ref(QStringLiteral("0701")),
                           RemoteArg::ref(QStringLiteral("002")),
                           seed::codeB,
                           qint64(2024),
                           out()};
        auto r = m_b.call(Q, QStringLiteral("QGroupAndItems"), q);
        QVERIFY(r.ok());
        const DataPacket oldGroups = packetOf(q.at(5).value);
        const DataPacket oldMembers = packetOf(*r);
        // Needs members to exist, so the deletions below have something to take away.
        QVERIFY(!oldMembers.rows.isEmpty());
        const QMap<QString, QStringList> before = groupsOfB();

        Delta groups;
        groups.fields = oldGroups.fields;
        // As in regroupingReplacesGroups: every old group goes out as a deletion and one new group
        // comes in.
        groups.deletions = oldGroups.rows;
        const QString newId = QStringLiteral("{cccccccc-0000-0000-0000-000000000001}");
        Row row(oldGroups.fields.size());
        auto set = [&](const char* f, QVariant v) {
            row[oldGroups.fieldIndex(QString::fromLatin1(f))] = std::move(v);
        };
        set("ID", newId);
        set("GroupName", QStringLiteral("新1组"));
        set("GroupImage", QStringLiteral("group"));
        set("SchoolCode", seed::school);
        set("GradeCode", QStringLiteral("0701"));
        set("ClassCode", QStringLiteral("002"));
        set("TeacherCode", seed::codeB);
        set("InYear", qint64(2024));
        set("CreateDate", QDateTime(QDate(2025, 9, 1), QTime(8, 0)));
        groups.inserts << row;

        Delta members;
        members.fields = oldMembers.fields;
        members.deletions = oldMembers.rows;
        // All old memberships are deleted; 24011 joins the new group together with 24001, who is
        // in another class.
        members.inserts = {Row{newId, QStringLiteral("24011"), QVariant()},
                           Row{newId, QStringLiteral("24001"), QVariant()}}; // 24001: another class
        QList<RemoteArg> args{RemoteArg(QVariant::fromValue(groups)), RemoteArg(QVariant::fromValue(members)),
                              RemoteArg::ref(qint64(0))};
        // UpRegrouping takes both packets at once; the out-of-class member refuses the whole call.
        QCOMPARE(m_b.call(U, QStringLiteral("UpRegrouping"), args).error(),
                 QStringLiteral("学生 24001 不在该小组的班级"));
        // Nothing changed: the old groups and their members are all still there, although the
        // group part of the call was valid.
        QCOMPARE(groupsOfB(), before);

        // Swaps 24001 for 24012 so the batch is accepted.
        members.inserts.removeLast();
        members.inserts << Row{newId, QStringLiteral("24012"), QVariant()};
        args = {RemoteArg(QVariant::fromValue(groups)), RemoteArg(QVariant::fromValue(members)),
                RemoteArg::ref(qint64(0))};
        const QMap<QString, QStringList> after{{QStringLiteral("新1组"), {"24011", "24012"}}};
        // The same arguments are sent twice, as when a reply is lost; both times the result is the
        // one new group with 24011 and 24012, and 24013 is in no group since every old membership
        // was deleted.
        for (int attempt = 0; attempt < 2; ++attempt) {
            r = m_b.call(U, QStringLiteral("UpRegrouping"), args);
            QVERIFY2(r.ok(), qPrintable(r.error()));
            QCOMPARE(groupsOfB(), after);
        }
        // Another teacher's class cannot take the ID over by sending it again.
        QList<RemoteArg> foreign{RemoteArg(QVariant::fromValue(groups)),
                                 RemoteArg(QVariant::fromValue(Delta{members.fields, {}, {}, {}})),
                                 RemoteArg::ref(qint64(0))};
        // A resends the same group packet with no memberships; it is refused and B's groups are as
        // before.
        QVERIFY(!m_a.call(U, QStringLiteral("UpRegrouping"), foreign).ok());
        QCOMPARE(groupsOfB(), after);
    }

    // A new group is stored with its members or not at all, and a resend stores it once.
    void addGroupWithItemsOnce()
    {
        const QString id = QStringLiteral("{cccccccc-0000-0000-0000-000000000002}");
        Delta members;
        members.fields = {{QStringLiteral("GroupID"), FieldType::String},
                          {QStringLiteral("StudentCode"), FieldType::String},
                          {QStringLiteral("CreateDate"), FieldType::DateTime}};
        // Calls AddGroupWithItems with the same ID, name and class every time; only the membership
        // packet differs.
        auto add = [&](const Delta& delta) {
            return m_b.call(U, QStringLiteral("AddGroupWithItems"),
                            {id, RemoteArg::ref(QStringLiteral("星组")), seed::school,
                             RemoteArg::ref(QStringLiteral("0701")), RemoteArg::ref(QStringLiteral("002")),
                             seed::codeB, RemoteArg::ref(QStringLiteral("group")),
                             RemoteArg::ref(qint64(2024)), RemoteArg(QVariant::fromValue(delta))});
        };
        const QMap<QString, QStringList> before = groupsOfB();
        // An empty membership packet is refused, because a group needs at least one member, and
        // nothing is stored.
        QCOMPARE(add(members).error(), QStringLiteral("小组至少需要一名成员"));
        QCOMPARE(groupsOfB(), before);

        // 24012 moves over from the group it is in; the empty GroupID names the new group.
        members.inserts = {Row{QString(), QStringLiteral("24013"), QVariant()}};
        // A modification from the group made in regroupingIsOneTransaction to the empty group ID
        // moves 24012 into the new group.
        members.modifications = {{Row{QStringLiteral("{cccccccc-0000-0000-0000-000000000001}"),
                                      QStringLiteral("24012"), QVariant()},
                                  Row{QString(), QStringLiteral("24012"), QVariant()}}};
        // Expected: 24012 leaves 新1组, leaving 24011 there, and the new group has 24012 and 24013.
        QMap<QString, QStringList> after = before;
        after[QStringLiteral("新1组")].removeAll(QStringLiteral("24012"));
        after.insert(QStringLiteral("星组"), {"24012", "24013"});
        // Both sends return the same ID and give the same groups, so the resend adds no second
        // group and moves no one twice.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto r = add(members);
            QVERIFY2(r.ok(), qPrintable(r.error()));
            QCOMPARE(r->toString(), id);
            QCOMPARE(groupsOfB(), after);
        }
    }

    // ---- attendance ----

    void attendanceRoundTrip()
    {
        Delta records;
        records.fields = {{QStringLiteral("ID"), FieldType::Integer},
                          {QStringLiteral("SchoolCode"), FieldType::String},
                          {QStringLiteral("GradeCode"), FieldType::String},
                          {QStringLiteral("ClassCode"), FieldType::String},
                          {QStringLiteral("InYear"), FieldType::Integer},
                          {QStringLiteral("TeacherCode"), FieldType::String},
                          {QStringLiteral("KqDate"), FieldType::String},
                          {QStringLiteral("CreateDate"), FieldType::DateTime}};
        // One attendance record for today in class 001 under A; the ID is left null for the
        // server. InYear is sent as a string here.
        records.inserts = {Row{QVariant(), seed::school, QStringLiteral("0701"), QStringLiteral("001"),
                               QStringLiteral("2024"), seed::codeA, today(), QDateTime::currentDateTime()}};
        Delta details;
        details.fields = {{QStringLiteral("KqID"), FieldType::Integer},
                          {QStringLiteral("StudentCode"), FieldType::String},
                          {QStringLiteral("KqState"), FieldType::Integer},
                          {QStringLiteral("CreateDate"), FieldType::DateTime}};
        // KqID 0 in each detail row ties it to the record sent in the same call; states 1 and 3
        // for 24002 and 24003.
        details.inserts = {Row{qint64(0), QStringLiteral("24002"), qint64(1), QDateTime::currentDateTime()},
                           Row{qint64(0), QStringLiteral("24003"), qint64(3), QDateTime::currentDateTime()}};
        QList<RemoteArg> up{RemoteArg(QVariant::fromValue(records)), RemoteArg(QVariant::fromValue(details)),
                            RemoteArg::ref(qint64(0))};
        auto r = m_a.call(U, QStringLiteral("UpKQData"), up);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        // The out argument comes back positive when the save succeeds.
        QVERIFY(up.at(2).value.toLongLong() > 0);

        auto infos =
            m_a.call(Q, QStringLiteral("QKQInfos"),
                     {seed::school, RemoteArg::ref(QStringLiteral("0701")),
                      RemoteArg::ref(QStringLiteral("001")), today(), QString(), seed::codeA, qint64(2024)});
        QVERIFY2(infos.ok(), qPrintable(infos.error()));
        const DataPacket recs = packetOf(*infos);
        QCOMPARE(recs.rows.size(), 1);
        const qint64 id = cell(recs, 0, QStringLiteral("ID")).toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(cell(recs, 0, QStringLiteral("KqDate")).toString(), today());

        // QKQDetail reads the details of one record by ID; both rows carry that ID as KqID.
        auto detail = m_a.call(Q, QStringLiteral("QKQDetail"), {RemoteArg::ref(id)});
        QCOMPARE(packetOf(*detail).rows.size(), 2);
        QCOMPARE(cell(packetOf(*detail), 0, QStringLiteral("KqID")).toLongLong(), id);
        // ID 0 names no record and gives an empty packet, not an error.
        QCOMPARE(packetOf(*m_a.call(Q, QStringLiteral("QKQDetail"), {RemoteArg::ref(qint64(0))})).rows.size(),
                 0);

        // A correction in the report, also back to present.
        QCOMPARE(
            m_a.call(U, QStringLiteral("UpKQPerson"),
                     {RemoteArg::ref(QStringLiteral("24002")), RemoteArg::ref(qint64(0)), RemoteArg::ref(id)})
                ->toLongLong(),
            1);
        QCOMPARE(
            m_a.call(U, QStringLiteral("UpKQPerson"),
                     {RemoteArg::ref(QStringLiteral("24004")), RemoteArg::ref(qint64(2)), RemoteArg::ref(id)})
                ->toLongLong(),
            1);
        // States outside 0 to 3 are refused; the message lists the valid ones.
        QCOMPARE(
            m_a.call(U, QStringLiteral("UpKQPerson"),
                     {RemoteArg::ref(QStringLiteral("24004")), RemoteArg::ref(qint64(7)), RemoteArg::ref(id)})
                .error(),
            QStringLiteral("考勤状态 7 无效（0 出勤，1 迟到，2 缺勤，3 请假）"));
        // Today to tomorrow covers today's record; the details arrive in the out argument at index
        // 7.
        QList<RemoteArg> report{seed::school,
                                QStringLiteral("0701"),
                                QStringLiteral("001"),
                                today(),
                                tomorrow(),
                                seed::codeA,
                                qint64(2024),
                                out()};
        r = m_a.call(Q, QStringLiteral("QKQInfoAndDetail"), report);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(packetOf(*r).rows.size(), 1);
        QMap<QString, qint64> states;
        for (const auto& row : rowsOf(packetOf(report.at(7).value)))
            states.insert(row.value(QStringLiteral("StudentCode")).toString(),
                          row.value(QStringLiteral("KqState")).toLongLong());
        // 24002 was changed to 0, 24003 kept its 3, and 24004 was added with 2.
        QCOMPARE(states, (QMap<QString, qint64>{{"24002", 0}, {"24003", 3}, {"24004", 2}}));

        // B cannot delete A's attendance record; A's delete returns 1 and then 0.
        QCOMPARE(m_b.call(U, QStringLiteral("DelKQData"), {RemoteArg::ref(id)}).error(),
                 QStringLiteral("无权操作其他教师的考勤记录"));
        QCOMPARE(m_a.call(U, QStringLiteral("DelKQData"), {RemoteArg::ref(id)})->toLongLong(), 1);
        QCOMPARE(m_a.call(U, QStringLiteral("DelKQData"), {RemoteArg::ref(id)})->toLongLong(), 0);
    }

    // One lesson's save sent again (its reply was lost, or it was pressed twice) keeps one
    // record, whose details are the last ones sent; another lesson the same day is a record of
    // its own, and so is every save without a key.
    void attendanceResendWithKeyStoresOnce()
    {
        // Saves one lesson of class 002 as B and returns the out count, -1 if refused. The record
        // packet has no school or teacher column, and an empty key is sent as null.
        auto save = [&](const QString& key, const QList<std::pair<QString, qint64>>& states) -> qint64 {
            Delta records;
            records.fields = {{QStringLiteral("ID"), FieldType::Integer},
                              {QStringLiteral("GradeCode"), FieldType::String},
                              {QStringLiteral("ClassCode"), FieldType::String},
                              {QStringLiteral("InYear"), FieldType::Integer},
                              {QStringLiteral("KqDate"), FieldType::String},
                              {QStringLiteral("RecordKey"), FieldType::String}};
            // The detail rows below are built from the states given, with KqID 0 linking them to
            // this record.
            records.inserts = {Row{QVariant(), QStringLiteral("0701"), QStringLiteral("002"), qint64(2024),
                                   today(), key.isEmpty() ? QVariant() : QVariant(key)}};
            Delta details;
            details.fields = {{QStringLiteral("KqID"), FieldType::Integer},
                              {QStringLiteral("StudentCode"), FieldType::String},
                              {QStringLiteral("KqState"), FieldType::Integer}};
            for (const auto& [code, state] : states)
                details.inserts.append(Row{qint64(0), code, state});
            QList<RemoteArg> up{RemoteArg(QVariant::fromValue(records)),
                                RemoteArg(QVariant::fromValue(details)), RemoteArg::ref(qint64(0))};
            auto r = m_b.call(U, QStringLiteral("UpKQData"), up);
            // The count is 1 for each accepted save in this test.
            return r ? up.at(2).value.toLongLong() : -1; // -1: refused
        };
        // Reads today's attendance of class 002 as record -> student -> state, naming each record
        // by its key or, when it has none, by its ID.
        auto lessons = [&]() {
            QList<RemoteArg> report{seed::school,
                                    QStringLiteral("0701"),
                                    QStringLiteral("002"),
                                    today(),
                                    tomorrow(),
                                    seed::codeB,
                                    qint64(2024),
                                    out()};
            auto r = m_b.call(Q, QStringLiteral("QKQInfoAndDetail"), report);
            QMap<QString, QMap<QString, qint64>> byKey; // key (or ID) -> student -> state
            if (!r)
                return byKey;
            QMap<qint64, QString> keyOf;
            for (const auto& row : rowsOf(packetOf(*r))) {
                const QString key = row.value(QStringLiteral("RecordKey")).toString();
                const qint64 id = row.value(QStringLiteral("ID")).toLongLong();
                // Two keyless records get different IDs, so each counts as a lesson of its own in
                // the map size.
                keyOf.insert(id, key.isEmpty() ? QString::number(id) : key);
                // Entered before the details so a record without details still counts.
                byKey.insert(keyOf.value(id), {});
            }
            // The details come from the out argument at index 7 and are filed under their record's
            // name through KqID.
            for (const auto& row : rowsOf(packetOf(report.at(7).value)))
                byKey[keyOf.value(row.value(QStringLiteral("KqID")).toLongLong())].insert(
                    row.value(QStringLiteral("StudentCode")).toString(),
                    row.value(QStringLiteral("KqState")).toLongLong());
            return byKey;
        };
        const QString first = QStringLiteral("{lesson-1}");
        const QString second = QStringLiteral("{lesson-2}");
        // First lesson: 24011 late (1), 24012 on leave (3).
        QCOMPARE(save(first, {{"24011", 1}, {"24012", 3}}), 1);
        // The resend: one record still, with what the teacher sent last (24012 is present again).
        QCOMPARE(save(first, {{"24011", 2}}), 1);
        // A different key on the same day is a second record.
        QCOMPARE(save(second, {{"24012", 1}}), 1);
        auto seen = lessons();
        // The resend replaced the first lesson's details: only 24011 with 2 remains and 24012 has
        // no detail row.
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.value(first), (QMap<QString, qint64>{{"24011", 2}}));
        QCOMPARE(seen.value(second), (QMap<QString, qint64>{{"24012", 1}}));
        // Without a key every save is a record of its own, as older clients expect.
        QCOMPARE(save(QString(), {{"24011", 1}}), 1);
        // Two saves without a key add two records, so four lessons in all.
        QCOMPARE(save(QString(), {{"24011", 1}}), 1);
        QCOMPARE(lessons().size(), 4);
        // A key is at most 64 characters.
        QCOMPARE(save(QString(65, QLatin1Char('k')), {{"24011", 1}}), -1);
    }

    void detailsWithoutRecordAreRefused()
    {
        Delta details;
        details.fields = {{QStringLiteral("KqID"), FieldType::Integer},
                          {QStringLiteral("StudentCode"), FieldType::String},
                          {QStringLiteral("KqState"), FieldType::Integer}};
        details.inserts = {Row{qint64(0), QStringLiteral("24002"), qint64(1)}};
        // The record packet is empty, so the detail row with KqID 0 has nothing to belong to and
        // the call is refused.
        QList<RemoteArg> up{RemoteArg(QVariant::fromValue(Delta())), RemoteArg(QVariant::fromValue(details)),
                            RemoteArg::ref(qint64(0))};
        auto r = m_a.call(U, QStringLiteral("UpKQData"), up);
        QCOMPARE(r.error(), QStringLiteral("考勤明细没有对应的考勤记录"));
    }

    // ---- parameters and system objects ----

    void parametersFallBackToSystem()
    {
        QList<RemoteArg> args{seed::codeA, out()};
        QVERIFY(m_a.call(Q, QStringLiteral("QParams"), args).ok());
        QMap<QString, QString> system;
        // The parameters come back in the out argument; rows whose UserCode is SYSTEM hold the
        // defaults.
        for (const auto& row : rowsOf(packetOf(args.at(1).value)))
            if (row.value(QStringLiteral("UserCode")).toString() == u"SYSTEM")
                system.insert(row.value(QStringLiteral("ParamID")).toString(),
                              row.value(QStringLiteral("ParamValue")).toString());
        // The three system defaults.
        QCOMPARE(system,
                 (QMap<QString, QString>{{"GroupRule", "0"}, {"RangeSpeed", "5"}, {"ShowScore", "0"}}));
        // UpParams stores A's own ShowScore of 1 and returns 1.
        QCOMPARE(m_a.call(U, QStringLiteral("UpParams"),
                          {seed::codeA, RemoteArg::ref(QStringLiteral("ShowScore")),
                           RemoteArg::ref(QStringLiteral("1"))})
                     ->toLongLong(),
                 1);
        QVERIFY(m_a.call(Q, QStringLiteral("QParams"), args).ok());
        bool own = false;
        // After the update a row with A's code and value 1 is returned; the check does not say
        // whether the system row is still there too.
        for (const auto& row : rowsOf(packetOf(args.at(1).value)))
            own |= row.value(QStringLiteral("UserCode")).toString() == seed::codeA &&
                   row.value(QStringLiteral("ParamValue")).toString() == u"1";
        QVERIFY(own);
    }

    void photoDownload()
    {
        // Photo paths are backslash-separated: StudentPics, school code, a 0 part and the file
        // name. A stored file comes back as its exact bytes.
        auto r = m_a.call(SYSQ, QStringLiteral("SFileToVar"),
                          {RemoteArg::ref(QStringLiteral("StudentPics\\S0001\\0\\24001.jpg"))});
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(r->toByteArray(), QByteArray("\xFF\xD8\xFF\xE0 fake jpeg bytes \xFF\xD9"));
        // A missing file in a valid path is not an error: the result is null.
        r = m_a.call(SYSQ, QStringLiteral("SFileToVar"),
                     {RemoteArg::ref(QStringLiteral("StudentPics\\S0001\\0\\none.jpg"))});
        QVERIFY(r.ok());
        QVERIFY(r->isNull());
    }

    void photoPathsThatLeaveTheStore_data()
    {
        // Every path is refused with a message starting with the invalid-path text: parent steps,
        // an absolute or drive path, forward slashes, an empty part, a first part other than
        // StudentPics, or a control character.
        QTest::addColumn<QString>("path");
        QTest::newRow("dot dot") << "StudentPics\\S0001\\0\\..\\..\\quorix.db";
        QTest::newRow("dot dot school") << "StudentPics\\..\\0\\quorix.db";
        QTest::newRow("absolute") << "\\etc\\passwd";
        QTest::newRow("drive") << "C:\\StudentPics\\S0001\\0\\24001.jpg";
        QTest::newRow("slash") << "StudentPics/S0001/0/24001.jpg";
        QTest::newRow("mixed") << "StudentPics\\S0001\\0\\a/../../x";
        QTest::newRow("empty part") << "StudentPics\\S0001\\\\24001.jpg";
        QTest::newRow("not photos") << "Other\\S0001\\0\\24001.jpg";
        // The control character goes in through QStringLiteral because the data rows here are
        // QString.
        QTest::newRow("control char") << QStringLiteral("StudentPics\\S0001\\0\\a\u0001.jpg");
    }

    void photoPathsThatLeaveTheStore()
    {
        QFETCH(QString, path);
        auto r = m_a.call(SYSQ, QStringLiteral("SFileToVar"), {RemoteArg::ref(path)});
        QVERIFY(!r.ok());
        // Only the start of the message is compared, so the detail after it can vary per case.
        QVERIFY2(r.error().startsWith(QStringLiteral("照片路径无效")), qPrintable(r.error()));
    }

    void photoOfOtherSchool()
    {
        // outsider belongs to another school; a valid path under school S0001 is refused with that
        // school's code.
        auto r = m_outsider.call(SYSQ, QStringLiteral("SFileToVar"),
                                 {RemoteArg::ref(QStringLiteral("StudentPics\\S0001\\0\\24001.jpg"))});
        QCOMPARE(r.error(), QStringLiteral("无权访问其他学校的数据（学校代码 S0001）"));
    }

    void systemUpdates()
    {
        // UpClassLogin takes school, grade, class, a key=value string and year; only success is
        // checked.
        auto r = m_a.call(SYSU, QStringLiteral("UpClassLogin"),
                          {seed::school, RemoteArg::ref(QStringLiteral("0701")),
                           RemoteArg::ref(QStringLiteral("001")), QStringLiteral("UserName=甲老师"),
                           qint64(2024)});
        QVERIFY2(r.ok(), qPrintable(r.error()));
        // AddLogs succeeds and returns null.
        r = m_a.call(SYSU, QStringLiteral("AddLogs"),
                     {seed::school, QStringLiteral("teachera"), QStringLiteral("甲老师"),
                      RemoteArg::ref(QStringLiteral("PC-1")),
                      RemoteArg::ref(QStringLiteral("退出 班级点评"))});
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QVERIFY(r->isNull());
        // UpAllClientInfo takes school, teacher code and a comma-separated key=value string.
        r = m_a.call(SYSU, QStringLiteral("UpAllClientInfo"),
                     {seed::school, seed::codeA, QStringLiteral("AppName=LMVDP,MacAddr=00-1A-2B-3C-4D-5E")});
        QVERIFY2(r.ok(), qPrintable(r.error()));
    }

    void wrongCallsAreClear_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("argc");
        QTest::addColumn<QString>("message");
        // Each row gets argc string arguments; the error names the unknown object, the missing
        // method, the expected and received argument counts, or the argument that should have been
        // a change packet.
        QTest::newRow("unknown object") << "Nope.Nope"
                                        << "QDPItems" << 1 << "服务器没有远程对象 Nope.Nope";
        QTest::newRow("unknown method")
            << Q << "DropAll" << 0 << "远程对象 QuorixDPQuery.DPQuery 没有方法 DropAll";
        QTest::newRow("too few args")
            << Q << "QDPScore" << 2 << "参数个数错误：QDPScore 需要 5 个参数，收到 2 个";
        // Three arguments is the right count for UpDPDetails, so the refusal comes from the first
        // argument being a string instead of a change packet.
        QTest::newRow("wrong kind") << U << "UpDPDetails" << 3
                                    << "参数错误：UpDPDetails 的第 1 个参数应为变更包";
    }

    void wrongCallsAreClear()
    {
        QFETCH(QString, object);
        QFETCH(QString, method);
        QFETCH(int, argc);
        QFETCH(QString, message);
        QList<RemoteArg> args;
        // Plain values, not refs; each row's message is decided before the values are looked at.
        for (int i = 0; i < argc; ++i)
            args << RemoteArg(QStringLiteral("x"));
        auto r = m_a.call(object, method, args);
        QVERIFY(!r.ok());
        QCOMPARE(r.error(), message);
    }

    // ---- the report's reads: the period summed, and the records of one item or one student ----

    // One row per item, kind and object with the sum and the count of the period's records and the
    // date of the first; the days outside the period count nothing.
    void periodSummedPerItemAndObject()
    {
        // Writes the report week once; later calls return at once.
        makeReportWeek();
        auto r = m_a.call(Q, QStringLiteral("QDPSummary"), reportWeek());
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QStringList rows;
        // Each row as "item kind object-type code sum xcount first day hour", so the whole packet
        // is compared in one list.
        for (const QVariantMap& row : rowsOf(packetOf(*r)))
            rows << QStringLiteral("%1 %2 %3 %4 %5 x%6 first %7")
                        .arg(row.value(QStringLiteral("ItemName")).toString(),
                             row.value(QStringLiteral("ItemType")).toString(),
                             row.value(QStringLiteral("DPObjectType")).toString(),
                             row.value(QStringLiteral("DPObjectCode")).toString())
                        .arg(row.value(QStringLiteral("ItemValue")).toLongLong())
                        .arg(row.value(QStringLiteral("RecordCount")).toLongLong())
                        .arg(row.value(QStringLiteral("CreateDate"))
                                 .toDateTime()
                                 .toString(QStringLiteral("d H")));
        // Sorted because the summary's row order is not part of what this test checks.
        rows.sort();
        // 积极发言 for 24001: day 3 (2) + day 4 (1) = 3 in 2 records, the first at day 3, 9 o'clock.
        // The day-1 record before the range and the day-9 record at 9 o'clock, on the end day, are
        // not counted.
        QCOMPARE(rows, (QStringList{QStringLiteral("上课讲话 - S 24001 -2 x1 first 5 9"),
                                    QStringLiteral("团结合作 + G ") + m_reportGroup +
                                        QStringLiteral(" 2 x1 first 6 9"),
                                    QStringLiteral("积极发言 + C ALL 1 x1 first 5 10"),
                                    QStringLiteral("积极发言 + S 24001 3 x2 first 3 9"),
                                    QStringLiteral("积极发言 + S 24002 3 x1 first 4 10")}));
        // Another teacher's view of the class holds none of A's records.
        auto head = m_head.call(Q, QStringLiteral("QDPSummary"), reportWeek(seed::codeHead));
        QVERIFY2(head.ok(), qPrintable(head.error()));
        QCOMPARE(packetOf(*head).rows.size(), 0);
    }

    // The records of one item and/or those that count for one student (own, whole-class, and the
    // group given), in the order QDPDetails gives them, with its columns.
    void periodRecordsOfItemOrStudent_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("student");
        QTest::addColumn<bool>("withGroup");
        QTest::addColumn<QStringList>("records"); // value and day
        // "value@day" in the order QDPDetailsFor returns them; the six records from day 3 to day
        // 6, never the ones on day 1 or 9.
        QTest::newRow("every record")
            << ""
            << "" << false << QStringList{"2@3", "1@4", "3@4", "-2@5", "1@5", "2@6"};
        // Only 积极发言: the three student records and the class-wide +1.
        QTest::newRow("one item") << "积极发言"
                                  << "" << false << QStringList{"2@3", "1@4", "3@4", "1@5"};
        // A student's records are his or her own and the whole-class ones; the group record at day
        // 6 only comes in when the group is given.
        QTest::newRow("student without group")
            << ""
            << "24001" << false << QStringList{"2@3", "1@4", "-2@5", "1@5"};
        QTest::newRow("student with group")
            << ""
            << "24001" << true << QStringList{"2@3", "1@4", "-2@5", "1@5", "2@6"};
        // Item and student together: 24001's own 积极发言 and the class-wide one, without the group
        // record of another item.
        QTest::newRow("student's item") << "积极发言"
                                        << "24001" << true << QStringList{"2@3", "1@4", "1@5"};
        // 24003 has no records of its own, so only the class-wide one and the group given are
        // returned.
        QTest::newRow("student without own records") << ""
                                                     << "24003" << true << QStringList{"1@5", "2@6"};
        // An item with no records in the period gives an empty list, not an error.
        QTest::newRow("item nobody had") << "迟到"
                                         << "" << false << QStringList{};
    }

    void periodRecordsOfItemOrStudent()
    {
        QFETCH(QString, item);
        QFETCH(QString, student);
        QFETCH(bool, withGroup);
        QFETCH(QStringList, records);
        makeReportWeek();
        QList<RemoteArg> args = reportWeek();
        // The item, student and group follow the seven range arguments; an empty string leaves
        // that filter out.
        args << item << student << (withGroup ? m_reportGroup : QString());
        auto r = m_a.call(Q, QStringLiteral("QDPDetailsFor"), args);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        const DataPacket packet = packetOf(*r);
        // QDPDetailsFor returns the same 12 columns as QDPDetails, so a client can show both with
        // the same code.
        QCOMPARE(packet.fields.size(), 12); // QDPDetails' columns
        QStringList got;
        for (const QVariantMap& row : rowsOf(packet)) {
            QVERIFY(row.value(QStringLiteral("ID")).toLongLong() > 0);
            got << QStringLiteral("%1@%2")
                       .arg(row.value(QStringLiteral("ItemValue")).toLongLong())
                       .arg(row.value(QStringLiteral("CreateDate")).toDateTime().date().day());
        }
        QCOMPARE(got, records);
    }

private:
    // Teacher A's records of class 001 in the week of 2 to 8 March 2025 (one before and one after
    // it), with a group record; made once, in days no other test writes.
    void makeReportWeek()
    {
        // Data-driven tests call this once per row; the stored group ID marks that the week was
        // made already.
        if (!m_reportGroup.isEmpty())
            return;
        // Reuses a group ID that regroupingIsOneTransaction deletes, as a group of class 001,
        // which those tests run before.
        m_reportGroup = QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000001}");
        QList<RemoteArg> add{m_reportGroup,
                             RemoteArg::ref(QStringLiteral("第1组")),
                             seed::school,
                             RemoteArg::ref(QStringLiteral("0701")),
                             RemoteArg::ref(QStringLiteral("001")),
                             seed::codeA,
                             RemoteArg::ref(QStringLiteral("group")),
                             RemoteArg::ref(qint64(2024))};
        auto added = m_a.call(U, QStringLiteral("AddGroup"), add);
        QVERIFY2(added.ok(), qPrintable(added.error()));
        // Fixed days of one month at the given hour, all far from the current date, so weekRecords
        // in other tests never sees them.
        auto at = [](int day, int hour) { return QDateTime(QDate(2025, 3, day), QTime(hour, 0)); };
        auto rec = [&](const QString& item, const QString& type, qint64 value, const QString& objType,
                       const QString& objCode, const QDateTime& when) {
            Row row = record(QStringLiteral("001"), type, value, objType, objCode, seed::codeA, when);
            // Index 5 is the item name; record() puts a fixed item there.
            row[5] = item;
            return row;
        };
        const QString speak = QStringLiteral("积极发言");
        const QString talk = QStringLiteral("上课讲话");
        QString error;
        // Eight records: six in the report range from day 3 to 6, including one class-wide and one
        // group record, one on day 9 and one on day 1 outside it. Expected summary rows and lists
        // come from these.
        QCOMPARE(uploadRecords(
                     m_a,
                     {rec(speak, "+", 2, "S", "24001", at(3, 9)), rec(speak, "+", 1, "S", "24001", at(4, 9)),
                      rec(speak, "+", 3, "S", "24002", at(4, 10)), rec(talk, "-", -2, "S", "24001", at(5, 9)),
                      rec(speak, "+", 1, "C", "ALL", at(5, 10)),
                      rec(QStringLiteral("团结合作"), "+", 2, "G", m_reportGroup, at(6, 9)),
                      rec(talk, "-", -1, "S", "24002", at(9, 9)), rec(speak, "+", 1, "S", "24001", at(1, 9))},
                     &error),
                 0);
    }

    // The seven range arguments of QDPSummary and QDPDetailsFor for class 001: start day 2, end
    // day 9, which the results show lies outside the range; the teacher code can be swapped for
    // another viewer.
    QList<RemoteArg> reportWeek(const QString& teacher = seed::codeA)
    {
        return {seed::school,
                QStringLiteral("0701"),
                QStringLiteral("001"),
                QStringLiteral("2025-03-02"),
                QStringLiteral("2025-03-09"),
                teacher,
                qint64(2024)};
    }

    // Empty until makeReportWeek runs; then the group ID used by the group record and by the
    // withGroup rows.
    QString m_reportGroup;
};

QUORIX_SERVER_TEST_MAIN(TestServerApi)
#include "tst_serverapi.moc"
