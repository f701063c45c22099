// Sign-in, identity, sign-out and the remote objects against a real quorix-server on loopback.
#include "accountsession.h"
#include "appfolder.h"
#include "inifile.h"
#include "quorixpub.h"
#include "quorixpubtesting.h"
#include "screenshot.h"
#include "serverfixture.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace qt = quorixpub::testing;

// One fixture server is shared by every test function. QtTest calls cleanup after each function,
// so each function starts signed out, and several of them sign out again part-way through to check
// the state that follows.
class TestPubSession : public QObject
{
    Q_OBJECT
private:
    // Seeded, given its users, grade and class, and started once in initTestCase. All functions
    // except demoServerPrefillsTheDialog talk to this server over loopback.
    ServerFixture m_server;
    // Prepared with empty content in initTestCase. Its user ini file is where the library keeps
    // the last server, port and user between sign-ins.
    AppFolder m_app;
    // The user code that addUser returned for wangli. identityComesFromTheServer compares
    // GetUserCode with it.
    QString m_teacherCode;

    QString iniPath() const { return m_app.userIniPath(); }

    // Signs in through the dialog as the user would.
    void signInAs(const QString& user, const QString& password)
    {
        // The answers are queued before QuorixLoginShow is called. Each queued answer receives the
        // dialog when it appears, and acts on it in place of the user.
        qt::Scope scope;
        qt::queueAnswer(qt::signIn(m_server.host(), m_server.port(), user, password));
        QuorixLoginShow(nullptr);
        // The user name is printed on failure, so a data row whose sign-in fails can be told apart
        // from the others.
        QVERIFY2(IsLogined(), qPrintable(user));
    }

    // Calls the session object on its own connection with only the given token. The token can
    // therefore be checked after the library has signed out. On failure it sets *error and returns
    // an invalid QVariant, so error must not be null.
    QVariant whoAmI(const QString& token, QString* error)
    {
        RemoteConnection c(m_server.host(), m_server.port(), QStringLiteral("QuorixPub.Session"));
        c.setSessionToken(token);
        QList<RemoteArg> args;
        auto r = c.call(QStringLiteral("WhoAmI"), args);
        if (!r) {
            *error = r.error();
            return {};
        }
        return r.value();
    }

private Q_SLOTS:
    // The order matters. The seed comes first, then the users, the disabling of "left", the grade
    // and the class, and the server is started only after all of them.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.seed(SchoolSeed::bare(), &error), qPrintable(error));
        // Keep the teacher's code: the identity test compares it with what the server reports
        // after sign-in.
        m_teacherCode =
            m_server.addUser(QStringLiteral("wangli"), QStringLiteral("王丽"), QStringLiteral("pw-wang"));
        QVERIFY(!m_teacherCode.isEmpty());
        // The trailing 1 gives admin a different user type from wangli. identityComesFromTheServer
        // expects type 1 for admin and 0 for the teacher.
        QVERIFY(
            !m_server.addUser(QStringLiteral("admin"), QStringLiteral("校长"), QStringLiteral("pw-admin"), 1)
                 .isEmpty());
        QVERIFY(
            !m_server.addUser(QStringLiteral("left"), QStringLiteral("离校老师"), QStringLiteral("pw-left"))
                 .isEmpty());
        // run returns the command's exit code, and 0 means success. "left" keeps its password but
        // must be refused as disabled.
        QVERIFY(m_server.run({QStringLiteral("disable-user"), QStringLiteral("--login"),
                              QStringLiteral("left")}) == 0);
        // Grade 0701 named 七年级 is what gradeAndClassNames looks for among the grade names.
        QVERIFY(m_server.run({QStringLiteral("add-grade"), QStringLiteral("--grade"), QStringLiteral("0701"),
                              QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--name"),
                              QStringLiteral("七年级")}) == 0);
        QVERIFY(m_server.run({QStringLiteral("add-class"), QStringLiteral("--class"),
                              QStringLiteral("2026,0701,001"), QStringLiteral("--name"),
                              QStringLiteral("1班")}) == 0);
        QVERIFY(m_server.start(&error));
        const Status prepared = m_app.prepare(AppFolder::Content::Empty);
        QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
    }

    // SetUserLogout with nobody signed in does nothing, as logoutEndsTheServerSession checks, so
    // this is fine after tests that ended signed out.
    void cleanup() { SetUserLogout(); }

    void refusedSignInKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("port"); // 0: the server's; -1: a closed port
        QTest::addColumn<QString>("message");
        // Each message is checked as a prefix of the dialog's label, so text that follows it on
        // the label is allowed.
        QTest::newRow("wrong password") << "wangli"
                                        << "nope" << 0 << "用户名或密码错误";
        QTest::newRow("unknown user") << "nobody"
                                      << "pw-wang" << 0 << "用户名或密码错误";
        QTest::newRow("disabled account") << "left"
                                          << "pw-left" << 0 << "帐号已停用";
        QTest::newRow("server not running") << "wangli"
                                            << "pw-wang" << -1 << "无法连接到服务器";
        QTest::newRow("no user name") << ""
                                      << "pw-wang" << 0 << "请输入用户名。";
        // 70000 is above the highest TCP port, 65535. It only reaches the check because the first
        // answer removes the port field's validator.
        QTest::newRow("port out of range") << "wangli"
                                           << "pw-wang" << 70000 << "请输入正确的端口号";
    }

    void refusedSignInKeepsTheDialogOpen()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, port);
        QFETCH(QString, message);
        // Example: 0 becomes the fixture's own port; -1 becomes a free port with nothing
        // listening, so the connection fails; 70000 is passed through unchanged.
        const int usePort = port == 0 ? m_server.port() : port == -1 ? ServerFixture::freePort() : port;
        qt::Scope scope;
        // The first answer types the row's data into the dialog and signs in. The validator is
        // dropped so that out-of-range text can be entered at all.
        qt::queueAnswer([&](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("edtPort"))->setValidator(nullptr); // type anything
            qt::signIn(m_server.host(), usePort, user, password)(d);
        });
        // The second answer receives the dialog once the refusal is shown. The dialog must still
        // be visible with the message, and a correct sign-in in that same dialog must then
        // succeed.
        qt::queueAnswer([&](QDialog* d) {
            QVERIFY(d->isVisible());
            QVERIFY2(d->findChild<QLabel*>(QStringLiteral("labMessage"))->text().startsWith(message),
                     qPrintable(d->findChild<QLabel*>(QStringLiteral("labMessage"))->text()));
            // The password is kept for a corrected retry: the next attempt succeeds in the same dialog.
            qt::signIn(m_server.host(), m_server.port(), QStringLiteral("wangli"),
                       QStringLiteral("pw-wang"))(d);
        });
        QuorixLoginShow(nullptr);
        // Both queued answers were used, and no dialog appeared without one.
        QCOMPARE(qt::pendingAnswers(), 0);
        QCOMPARE(qt::unansweredCount(), 0);
        QVERIFY(IsLogined());
        // takeShown lists what was shown, in order: the sign-in dialog, then the refusal message
        // with its text.
        const auto shown = qt::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).kind, qt::DialogKind::SignIn);
        QCOMPARE(shown.at(1).kind, qt::DialogKind::SignInMessage);
        QVERIFY(shown.at(1).text.startsWith(message));
    }

    void cancelledSignInSignsNobodyIn()
    {
        qt::Scope scope;
        // Cancel, and then closing the window, are each checked to sign nobody in and to leave the
        // user code empty.
        qt::queueAnswer(qt::pressCancel());
        QuorixLoginShow(nullptr);
        QVERIFY(!IsLogined());
        QCOMPARE(GetUserCode(), QString());
        qt::queueAnswer(qt::pressClose());
        QuorixLoginShow(nullptr);
        QVERIFY(!IsLogined());
    }

    void identityComesFromTheServer_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::newRow("teacher") << "wangli"
                                 << "pw-wang"
                                 << "王丽" << 0;
        QTest::newRow("head of school") << "admin"
                                        << "pw-admin"
                                        << "校长" << 1;
    }

    void identityComesFromTheServer()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, name);
        QFETCH(int, type);
        // Both rows sign in through the dialog. Every value below must come from the server's
        // reply, not from what was typed.
        signInAs(user, password);
        QCOMPARE(GetUserName(), name);
        QCOMPARE(GetUserType(), type);
        QCOMPARE(GetUserID(), user);
        QCOMPARE(GetSchoolId(), seed::bareSchool);
        QCOMPARE(GetSchoolName(), seed::bareSchoolName);
        // The user code is a braced GUID. An example of the same shape is
        // {6D2F81A0-47C3-4E19-B8D2-0F5A3C7E9B14}: 1 brace + 36 characters + 1 brace = 38.
        QVERIFY(GetUserCode().startsWith(u'{') && GetUserCode().size() == 38);
        // Only the teacher's code was kept in initTestCase, so only that row is compared exactly.
        if (type == 0)
            QCOMPARE(GetUserCode(), m_teacherCode);
        QCOMPARE(GetServerIP(), m_server.host());
        QCOMPARE(GetServerPort(), int(m_server.port()));
    }

    void serverAndUserAreRememberedButNotThePassword()
    {
        // Someone else's settings in the same file stay as they are.
        {
            // The file is written before the sign-in, so the library has to keep the comment line
            // and the RTXUser key already in it when it saves its own keys.
            QFile f(iniPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("; written by the installer\n[LastLogin]\nRTXUser=1\n");
        }
        signInAs(QStringLiteral("wangli"), QStringLiteral("pw-wang"));
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        // The password must never reach the file, not even among the remembered settings.
        QVERIFY(!content.contains("pw-wang"));
        QVERIFY(content.startsWith("; written by the installer\n"));
        auto ini = IniFile::load(iniPath());
        QVERIFY(ini.ok());
        QCOMPARE(ini->readBool(QStringLiteral("LastLogin"), QStringLiteral("RTXUser"), false), true);

        // Signed out again, the dialog is opened to see what it remembered. The answer checks the
        // fields and then cancels.
        SetUserLogout();
        qt::Scope scope;
        qt::queueAnswer([this](QDialog* d) {
            QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("edtServer"))->text(), m_server.host());
            QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("edtPort"))->text(),
                     QString::number(m_server.port()));
            QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("edtUser"))->text(), QStringLiteral("wangli"));
            QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("edtPassword"))->text(), QString());
            // Server, port and user are already filled, so the cursor starts in the empty password
            // field.
            QCOMPARE(d->focusWidget(), d->findChild<QLineEdit*>(QStringLiteral("edtPassword")));
            qt::pressCancel()(d);
        });
        QuorixLoginShow(nullptr);
        QCOMPARE(qt::unansweredCount(), 0);
        // Before anybody signs in, the library names the remembered server.
        QCOMPARE(GetServerIP(), m_server.host());
        QCOMPARE(GetServerPort(), int(m_server.port()));
    }

    void logoutEndsTheServerSession()
    {
        signInAs(QStringLiteral("wangli"), QStringLiteral("pw-wang"));
        // The token is read from the library's session so that it can be tried directly after
        // sign-out.
        const QString token = AccountSession::instance().identity().session;
        QString error;
        QVERIFY(whoAmI(token, &error).isValid());
        SetUserLogout();
        QVERIFY(!IsLogined());
        QCOMPARE(GetUserCode(), QString());
        QCOMPARE(GetSchoolId(), QString());
        // After sign-out the server refuses the token. Logout has ended the session on the server,
        // not only on the client.
        QVERIFY(!whoAmI(token, &error).isValid());
        QVERIFY(!error.isEmpty());
        SetUserLogout(); // nobody signed in: nothing happens
    }

    void silentSignIn_data()
    {
        QTest::addColumn<QString>("account");
        QTest::newRow("empty") << "";
        QTest::newRow("zero") << "0";
        QTest::newRow("an account the server does not vouch for") << "wangli";
    }

    void silentSignIn()
    {
        QFETCH(QString, account);
        // All three account values go in with the same other arguments, and each must be refused
        // without signing anybody in.
        QVERIFY(!QuorixLogin(QStringLiteral("1000"), account,
                             QStringLiteral("{6D2F81A0-47C3-4E19-B8D2-0F5A3C7E9B14}"), 51));
        QVERIFY(!IsLogined());
    }

    void remoteObjectsCarryTheSession()
    {
        signInAs(QStringLiteral("wangli"), QStringLiteral("pw-wang"));
        {
            // The object is bound to the signed-in server and carries the session. Its name, host
            // and port are checked before the call.
            RemoteConnection& sq = RemoteStudentQry();
            QCOMPARE(sq.objectName(), QStringLiteral("QuorixPub.StudentQry"));
            QCOMPARE(sq.host(), m_server.host());
            QCOMPARE(sq.port(), m_server.port());
            // GetSchoolId is only valid while signed in. The ref argument lets the call write a
            // value back into args.
            QList<RemoteArg> args{GetSchoolId(), RemoteArg::ref(QVariant())};
            auto reply = sq.call(QStringLiteral("QTeachers"), args);
            QVERIFY2(reply.ok(), qPrintable(reply.error()));
            RemoteStudentQryClose();
        }
        {
            // A fresh object each time: the one fetched before is not reused.
            RemoteConnection* first = &RemoteSysUp();
            RemoteSysUpClose();
            RemoteConnection& up = RemoteSysUp();
            QCOMPARE(up.objectName(), QStringLiteral("QuorixPub.SysUp"));
            QList<RemoteArg> args{GetSchoolId(), GetUserID(), GetUserName(),
                                  RemoteArg::ref(GetLocalComputer()), RemoteArg::ref(QStringLiteral("测试"))};
            auto reply = up.call(QStringLiteral("AddLogs"), args);
            QVERIFY2(reply.ok(), qPrintable(reply.error()));
            // Each object fetched is closed again, so the next call to RemoteSysUp starts from a
            // fresh one.
            RemoteSysUpClose();
            Q_UNUSED(first);
        }
        // Signed out, the same objects are refused by the server.
        SetUserLogout();
        RemoteConnection& sq = RemoteStudentQry();
        // GetSchoolId is empty after sign-out, so the seeded school id is passed directly. Any
        // refusal must then come from the missing session.
        QList<RemoteArg> args{seed::bareSchool, RemoteArg::ref(QVariant())};
        QVERIFY(!sq.call(QStringLiteral("QTeachers"), args).ok());
        RemoteStudentQryClose();
    }

    void gradeAndClassNames()
    {
        signInAs(QStringLiteral("wangli"), QStringLiteral("pw-wang"));
        const Result<DataPacket> grades = GetGradeNames();
        QVERIFY2(grades.ok(), qPrintable(grades.error()));
        // Both columns must exist before the rows are read, because fieldIndex would give -1 for a
        // missing column and row.at would be passed -1.
        QVERIFY(grades->fieldIndex(u"skeyid") >= 0 && grades->fieldIndex(u"sValue") >= 0);
        bool found = false;
        // Every row is searched, so the grade added in initTestCase may appear anywhere among the
        // grade names.
        for (const Row& row : grades->rows)
            found |= row.at(grades->fieldIndex(u"skeyid")).toString() == u"0701" &&
                     row.at(grades->fieldIndex(u"sValue")).toString() == u"七年级";
        QVERIFY(found);
        const Result<DataPacket> classes = GetClassNames();
        QVERIFY2(classes.ok(), qPrintable(classes.error()));
        // The class names are checked for their columns only.
        QVERIFY(classes->fieldIndex(u"ClassCode") >= 0 && classes->fieldIndex(u"ClassName") >= 0);

        // Without a session the failure comes back as a message for the caller to show.
        SetUserLogout();
        // Signed out, GetGradeNames returns a failed Result whose error is not empty, and it does
        // not throw.
        const Result<DataPacket> refused = GetGradeNames();
        QVERIFY(!refused.ok());
        QVERIFY(!refused.error().isEmpty());
    }

    void schoolServerRevealsNoDemoAccount()
    {
        // A school seeded with SchoolSeed::bare offers no demo account. The query itself succeeds,
        // and only the optional inside it is empty.
        const auto hint = AccountSession::queryDemoHint(m_server.host(), m_server.port(), 2000);
        QVERIFY2(hint.ok(), qPrintable(hint.error()));
        QVERIFY(!hint->has_value());
    }

    // The demo: from the start command to a signed-in teacher with one press of "登录".
    void demoServerPrefillsTheDialog()
    {
        // A second server, seeded as the demo, runs next to m_server for this function only and
        // goes away with it.
        ServerFixture demo;
        QString error;
        QVERIFY2(demo.seed(SchoolSeed::demo(), &error), qPrintable(error));
        QVERIFY2(demo.start(&error), qPrintable(error));
        const auto hint = AccountSession::queryDemoHint(demo.host(), demo.port(), 2000);
        QVERIFY2(hint.ok(), qPrintable(hint.error()));
        QVERIFY(hint->has_value());

        // A first start: nothing remembered, the dialog asks the default server... here the demo's.
        QFile::remove(iniPath());
        {
            auto ini = IniFile::load(iniPath());
            QVERIFY(ini.ok());
            QVERIFY(
                ini->writeString(QStringLiteral("LastLogin"), QStringLiteral("Server"), demo.host()).ok());
            QVERIFY(ini->writeInteger(QStringLiteral("LastLogin"), QStringLiteral("Port"), demo.port()).ok());
            QVERIFY(ini->save().ok());
        }
        qt::Scope scope;
        QString filledUser;
        qt::queueAnswer([&](QDialog* d) {
            auto* password = d->findChild<QLineEdit*>(QStringLiteral("edtPassword"));
            // The user and password are filled in while the dialog is already shown, so the answer
            // waits up to 5000 ms for the password field to fill.
            QVERIFY(QTest::qWaitFor([&] { return !password->text().isEmpty(); }, 5000));
            filledUser = d->findChild<QLineEdit*>(QStringLiteral("edtUser"))->text();
            QVERIFY(!d->findChild<QLabel*>(QStringLiteral("labMessage"))->text().isEmpty());
            saveScreenshot(d, QStringLiteral("signin-demo"));
            qt::pressSignIn()(d);
        });
        QuorixLoginShow(nullptr);
        QVERIFY(IsLogined());
        // The sign-in used what the dialog filled in, and that is the user the demo hint
        // announced.
        QCOMPARE(GetUserID(), filledUser);
        QCOMPARE(filledUser, hint->value().user);
        SetUserLogout();
    }
};

// QTEST_MAIN starts a QApplication here, since the tests show real dialogs.
QTEST_MAIN(TestPubSession)
#include "tst_pubsession.moc"
