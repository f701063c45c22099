// The client's entry: single instance, the first parameter, the automatic sign-in choice, and
// the main window only for a signed-in user. The last tests run the real QuorixDP program.
#include "appfolder.h"
#include "inifile.h"
#include "quorixpub.h"
#include "quorixpubtesting.h"
#include "serverfixture.h"
#include "startup/clientstartup.h"
#include "startup/singleinstance.h"

#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <QUuid>

namespace qt = quorixpub::testing;

namespace {

// Counts events whose type is SingleInstance::kNotice. A test can then see that a second copy
// reached the running copy's window.
class FakeMainWindow : public QWidget
{
public:
    int notices = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Type(SingleInstance::kNotice))
            ++notices;
        // Every event, counted or not, still goes to QWidget::event.
        return QWidget::event(e);
    }
};

// What the start-up asked of the world.
struct Probe
{
    int running = 1; // copies of the client that FindTask reports
    // Each process name that countProcesses was asked about, in call order.
    QStringList counted;
    // What the messaging-client lookup returns as the account. The default is "0".
    QString rtxAnswer = QStringLiteral("0");
    // Written into the caller's trunk argument on each lookup.
    QString rtxTrunk;
    int rtxLookups = 0;
    int windowsCreated = 0;
};

// A fresh random name on each call, as 32 hex digits, so separate tests or runs never share a
// single-instance channel.
QString uniqueName()
{
    return QStringLiteral("quorix-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// The lambdas capture the probe by reference, so the probe must outlive every call ClientStartup
// makes. Tests that pair a listener with a startup pass the same name. Otherwise the default gives
// each startup a new one.
StartupEnvironment environment(Probe& probe, const QString& appPath,
                               const QString& instanceName = uniqueName())
{
    StartupEnvironment env;
    env.instanceName = instanceName;
    env.appPath = appPath;
    env.countProcesses = [&probe](const QString& name) {
        probe.counted << name;
        return probe.running;
    };
    env.lookupRtxAccount = [&probe](QString& trunk) {
        ++probe.rtxLookups;
        trunk = probe.rtxTrunk;
        return probe.rtxAnswer;
    };
    // Returns a FakeMainWindow, so notices sent to the main window can be counted. windowsCreated
    // shows whether start-up got this far.
    env.createMainWindow = [&probe]() -> std::unique_ptr<QWidget> {
        ++probe.windowsCreated;
        auto w = std::make_unique<FakeMainWindow>();
        w->setWindowTitle(QStringLiteral("Merivane2019"));
        w->resize(640, 480);
        return w;
    };
    return env;
}

// Truncates any earlier content. A failed open fails the current test through QVERIFY and returns
// from this helper only.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Only the program name, as argv[0] would be, with no parameters.
const QStringList kProgram{QStringLiteral("QuorixDP")};

} // namespace

class TestClientStartup : public QObject
{
    Q_OBJECT
private:
    // Not prepared: the start-up under test makes it the application folder itself.
    AppFolder m_app;

private Q_SLOTS:
    // Removes the user ini and the log before every test, so a preference or log line from one
    // test never reaches the next.
    void init()
    {
        QFile::remove(m_app.userIniPath());
        QFile::remove(GetLogFilePath());
    }

    // A listener on the same name plays the running copy, and running = 2 makes the process count
    // report another copy. The second copy must send one notice and stop before any lookup, window
    // or dialog.
    void secondCopyNotifiesTheRunningOneAndLeaves()
    {
        Probe probe;
        probe.running = 2;
        const QString name = uniqueName();
        SingleInstance running;
        QVERIFY(running.listen(name));
        QSignalSpy notices(&running, &SingleInstance::noticeReceived);
        qt::Scope scope;
        ClientStartup second(environment(probe, m_app.path(), name));
        QCOMPARE(second.start(kProgram), ClientStartup::Outcome::SecondCopy);
        QTRY_COMPARE(notices.count(), 1);
        // The check counts processes by the executable name with ".exe" appended to the program
        // name.
        QCOMPARE(probe.counted, QStringList{QStringLiteral("QuorixDP.exe")});
        QCOMPARE(probe.windowsCreated, 0);
        QCOMPARE(probe.rtxLookups, 0);
        QVERIFY(qt::takeShown().isEmpty()); // no dialog, no box
        QCOMPARE(qt::unansweredCount(), 0);
    }

    // running = 3, and nobody listens on the fresh name. Start-up must still give up as a second
    // copy, and within 3 seconds.
    void secondCopyLeavesAlsoWhenTheFirstHasNoWindowYet()
    {
        Probe probe;
        probe.running = 3;
        qt::Scope scope;
        QElapsedTimer timer;
        timer.start();
        ClientStartup second(environment(probe, m_app.path()));
        QCOMPARE(second.start(kProgram), ClientStartup::Outcome::SecondCopy);
        QVERIFY(timer.elapsed() < 3000);
        QVERIFY(qt::takeShown().isEmpty());
    }

    // Only an exact, lowercase "chguser" as the first parameter skips the copy check. Other cases,
    // or "chguser" in a later position, still check.
    void firstParameter_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("checksForACopy");
        QTest::newRow("none") << kProgram << true;
        QTest::newRow("chguser") << (kProgram + QStringList{"chguser"}) << false;
        QTest::newRow("CHGUSER is not chguser") << (kProgram + QStringList{"CHGUSER"}) << true;
        QTest::newRow("Chguser") << (kProgram + QStringList{"Chguser"}) << true;
        QTest::newRow("chguser as second parameter") << (kProgram + QStringList{"x", "chguser"}) << true;
    }

    void firstParameter()
    {
        // Another copy runs. Only "chguser" skips the check and goes straight to the dialog.
        QFETCH(QStringList, arguments);
        QFETCH(bool, checksForACopy);
        Probe probe;
        probe.running = 2;
        // RTXUser=1 is written so the chguser rows can show that this preference is ignored when
        // changing user.
        writeFile(m_app.userIniPath(), "[LastLogin]\nRTXUser=1\n");
        qt::Scope scope;
        // In the rows that stop as a second copy, no dialog opens, so this cancel answer stays
        // pending. That is what the pendingAnswers check counts.
        qt::queueAnswer(qt::pressCancel());
        ClientStartup startup(environment(probe, m_app.path()));
        const auto outcome = startup.start(arguments);
        QCOMPARE(outcome,
                 checksForACopy ? ClientStartup::Outcome::SecondCopy : ClientStartup::Outcome::NotSignedIn);
        // One process count when the copy check runs, none when chguser skips it.
        QCOMPARE(probe.counted.size(), checksForACopy ? 1 : 0);
        QCOMPARE(qt::pendingAnswers(), checksForACopy ? 1 : 0);
        if (!checksForACopy) {
            // Changing the user never signs in silently, whatever the preference says.
            QCOMPARE(probe.rtxLookups, 0);
            // Even without a lookup, the account reads "0" in the chguser case.
            QCOMPARE(startup.rtxAccount(), QStringLiteral("0"));
        }
    }

    // An empty ini in a row means no file is written at all.
    void automaticSignInPreference_data()
    {
        QTest::addColumn<QByteArray>("ini"); // empty: no file
        QTest::addColumn<bool>("looksUp");
        QTest::newRow("no QuorixUser.ini") << QByteArray() << false;
        QTest::newRow("RTXUser=1") << QByteArray("[LastLogin]\nRTXUser=1\n") << true;
        QTest::newRow("RTXUser=0") << QByteArray("[LastLogin]\nRTXUser=0\n") << false;
        // Section and key names match in any letter case. A value that is not a number, or the key
        // in another section, leaves the preference off.
        QTest::newRow("names in any case") << QByteArray("[lastlogin]\nrtxuser=1\n") << true;
        QTest::newRow("not a number") << QByteArray("[LastLogin]\nRTXUser=yes\n") << false;
        QTest::newRow("other section") << QByteArray("[Other]\nRTXUser=1\n") << false;
    }

    void automaticSignInPreference()
    {
        // The messaging client is absent here: whatever the preference, the dialog comes, no box.
        QFETCH(QByteArray, ini);
        QFETCH(bool, looksUp);
        if (!ini.isEmpty())
            writeFile(m_app.userIniPath(), ini);
        Probe probe;
        probe.rtxTrunk = QStringLiteral("should not be used");
        qt::Scope scope;
        qt::queueAnswer(qt::pressCancel());
        ClientStartup startup(environment(probe, m_app.path()));
        QCOMPARE(startup.start(kProgram), ClientStartup::Outcome::NotSignedIn);
        // The lookup runs only when the preference is on. Its "0" answer is kept as the account;
        // otherwise the account stays empty. Either way, one sign-in dialog is the only thing
        // shown.
        QCOMPARE(probe.rtxLookups, looksUp ? 1 : 0);
        QCOMPARE(startup.rtxAccount(), looksUp ? QStringLiteral("0") : QString());
        const auto shown = qt::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, qt::DialogKind::SignIn);
    }

    void refusedSilentSignInFallsBackToTheDialog()
    {
        // An account from the messaging client, but the remembered server does not take it.
        auto ini = IniFile::load(m_app.userIniPath());
        QVERIFY(ini.ok());
        QVERIFY(ini->writeBool(QStringLiteral("LastLogin"), QStringLiteral("RTXUser"), true).ok());
        QVERIFY(ini->writeString(QStringLiteral("LastLogin"), QStringLiteral("Server"),
                                 QStringLiteral("127.0.0.1"))
                    .ok());
        QVERIFY(
            ini->writeInteger(QStringLiteral("LastLogin"), QStringLiteral("Port"), ServerFixture::freePort())
                .ok());
        QVERIFY(ini->save().ok());
        Probe probe;
        probe.rtxAnswer = QStringLiteral("wangli");
        probe.rtxTrunk = QStringLiteral("8000");
        qt::Scope scope;
        qt::queueAnswer(qt::pressCancel());
        ClientStartup startup(environment(probe, m_app.path()));
        QCOMPARE(startup.start(kProgram), ClientStartup::Outcome::NotSignedIn);
        QCOMPARE(startup.rtxTrunk(), QStringLiteral("8000"));
        const auto shown = qt::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, qt::DialogKind::SignIn);
        QCOMPARE(probe.windowsCreated, 0);
    }

    // Closing the dialog ends start-up without a main window. The application names and path are
    // set anyway, and no top-level widget is left behind.
    void cancelledSignInEndsWithoutAWindow()
    {
        Probe probe;
        qt::Scope scope;
        qt::queueAnswer(qt::pressClose());
        ClientStartup startup(environment(probe, m_app.path()));
        QCOMPARE(startup.start(kProgram), ClientStartup::Outcome::NotSignedIn);
        QCOMPARE(probe.windowsCreated, 0);
        QVERIFY(!startup.mainWindow());
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Merivane"));
        QCOMPARE(GetAppName(), QStringLiteral("LMVDP"));
        QCOMPARE(GetAppPath(), m_app.path() + u'/');
        QCOMPARE(QApplication::topLevelWidgets().count(), 0);
    }

    // A real seeded server and user let the queued signIn answer pass through the dialog. This is
    // the only test here that reaches SignedIn and a created window.
    void signedInUserGetsTheMainWindowWhichASecondCopyBringsForward()
    {
        ServerFixture server;
        QString error;
        QVERIFY2(server.seed(SchoolSeed::bare(), &error), qPrintable(error));
        QVERIFY(!server.addUser(QStringLiteral("wangli"), QStringLiteral("王丽"), QStringLiteral("pw-wang"))
                     .isEmpty());
        QVERIFY2(server.start(&error), qPrintable(error));

        Probe probe;
        const QString name = uniqueName();
        qt::Scope scope;
        qt::queueAnswer(
            qt::signIn(server.host(), server.port(), QStringLiteral("wangli"), QStringLiteral("pw-wang")));
        ClientStartup first(environment(probe, m_app.path(), name));
        QCOMPARE(first.start(kProgram), ClientStartup::Outcome::SignedIn);
        QCOMPARE(probe.windowsCreated, 1);
        auto* window = static_cast<FakeMainWindow*>(first.mainWindow());
        QVERIFY(window && window->isVisible());
        QCOMPARE(GetUserName(), QStringLiteral("王丽"));
        // The closed sign-in dialog was the last window for a moment: the loop must still run.
        QElapsedTimer loop;
        loop.start();
        // The timer quits the loop after 400 ms. If closing the dialog had already stopped the
        // application, exec would return at once. 350 leaves room for timer slack.
        QTimer::singleShot(400, qApp, &QCoreApplication::quit);
        qApp->exec();
        QVERIFY(loop.elapsed() >= 350);

        // Something else in front, the main window minimised; then the user starts the client again.
        window->showMinimized();
        // Another active window and the minimised main window set up the case where a notice must
        // restore the window and bring it to the front.
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        Probe secondProbe;
        secondProbe.running = 2;
        // Same name as the first copy, so its notice reaches the first copy's listener and the
        // FakeMainWindow.
        ClientStartup second(environment(secondProbe, m_app.path(), name));
        QCOMPARE(second.start(kProgram), ClientStartup::Outcome::SecondCopy);
        QTRY_COMPARE(window->notices, 1);
        QTRY_VERIFY(window->isActiveWindow());
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
        // Ends the session so later tests start signed out.
        SetUserLogout();
    }

    void realProgramSecondCopyExitsZero_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no parameter") << QStringList();
        // Uppercase "CHGUSER" is not "chguser", so the real program still checks for a copy and
        // leaves.
        QTest::newRow("CHGUSER") << QStringList{QStringLiteral("CHGUSER")};
    }

    void realProgramSecondCopyExitsZero()
    {
        QFETCH(QStringList, arguments);
        // The path of the built client comes from the environment. Without it the test is skipped.
        const QString client = qEnvironmentVariable("QUORIX_CLIENT_BIN");
        if (client.isEmpty())
            QSKIP("QUORIX_CLIENT_BIN is not set");
        // A process named like the client stands for the running copy, this test for its window.
        QTemporaryDir dir;
        const QString standIn = dir.filePath(QStringLiteral("QuorixDP"));
        // A copy of /bin/sleep named QuorixDP, kept alive for 60 seconds, is the process the real
        // program counts as the running copy.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), standIn));
        QProcess running;
        running.start(standIn, {QStringLiteral("60")});
        QVERIFY(running.waitForStarted());
        // The program looks for the running copy's socket in its temporary folder: a private one
        // keeps other runs of this test on the machine apart.
        SingleInstance window;
        // The listener uses a full path inside the temporary folder. The child gets TMPDIR pointed
        // there, so it finds this socket under the default name.
        QVERIFY(window.listen(dir.filePath(SingleInstance::defaultName())));
        QSignalSpy notices(&window, &SingleInstance::noticeReceived);

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), dir.path());
        second.setProcessEnvironment(env);
        second.start(client, arguments);
        QVERIFY(second.waitForStarted());
        // Up to 20 seconds for the second copy to exit. It must end normally, with code 0, and
        // send exactly one notice.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(notices.count(), 1);
        running.kill();
        running.waitForFinished();
    }
};

QTEST_MAIN(TestClientStartup)
#include "tst_clientstartup.moc"
