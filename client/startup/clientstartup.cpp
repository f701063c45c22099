/*
 * Runs the client's start-up through a StartupEnvironment, so the process count, the account
 * lookup and the window factory can be replaced. start() keeps a fixed order: second-copy check,
 * application identity and folder, account decision, sign-in, then the main window and the
 * listener for later copies, which both live as long as the ClientStartup.
 */
#include "clientstartup.h"

#include "accountsession.h"
#include "inifile.h"
#include "quorixpub.h"
#include "singleinstance.h"
#include "SysHardWareInfo.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QWidget>

StartupEnvironment StartupEnvironment::real(std::function<std::unique_ptr<QWidget>()> createMainWindow)
{
    StartupEnvironment env;
    env.instanceName = SingleInstance::defaultName();
    env.countProcesses = FindTask;
    env.lookupRtxAccount = ReadRTXAccount;
    env.createMainWindow = std::move(createMainWindow);
    env.appPath = qEnvironmentVariable("QUORIX_APP_DIR");
    return env;
}

ClientStartup::ClientStartup(StartupEnvironment environment)
    : m_env(std::move(environment))
{
}

ClientStartup::~ClientStartup() = default;

ClientStartup::Outcome ClientStartup::start(const QStringList& arguments)
{
    // Compared exactly: "CHGUSER" is an ordinary start.
    const bool changeUser = arguments.value(1) == QLatin1String("chguser");
    // The count includes this process, so above 1 means another copy runs; a change of user skips
    // the check and starts beside the closing copy.
    if (!changeUser && m_env.countProcesses(QString::fromLatin1(kExecutable)) > 1) {
        SingleInstance::notifyRunningCopy(m_env.instanceName);
        return Outcome::SecondCopy;
    }

    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kAppTitle));
    QuorixInstallFonts();

    // Must come before decideRtxAccount, which reads the user settings file under GetAppPath().
    SetAppPath(m_env.appPath.isEmpty() ? QCoreApplication::applicationDirPath() : m_env.appPath);
    SetAppName(QString::fromLatin1(kAppName));

    decideRtxAccount(changeUser);
    bool signedIn = false;
    // "0" and empty both mean no automatic sign-in; a failed silent sign-in falls back to the
    // dialog.
    if (!m_rtxAccount.isEmpty() && m_rtxAccount != QLatin1String("0"))
        signedIn = QuorixLogin(m_rtxTrunk, m_rtxAccount, QString::fromLatin1(kAppId), kLoginFlag);
    if (!signedIn)
        QuorixLoginShow(nullptr);

    // The dialog may end without a sign-in, so the state is asked afresh.
    if (!IsLogined())
        return Outcome::NotSignedIn;

    m_mainWindow = m_env.createMainWindow();
    if (!m_mainWindow)
        return Outcome::NotSignedIn;
    // The start-up owns the window for the whole run; it must not delete itself on close.
    m_mainWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    m_mainWindow->show();
    // Listening starts only after the window is up; a copy started earlier finds no listener and
    // leaves without handing over.
    m_instance = std::make_unique<SingleInstance>();
    connect(m_instance.get(), &SingleInstance::noticeReceived, this, &ClientStartup::onSecondCopy);
    if (!m_instance->listen(m_env.instanceName))
        WriteLogs(QStringLiteral("无法接收其他副本的启动通知：") + m_env.instanceName);
    return Outcome::SignedIn;
}

void ClientStartup::decideRtxAccount(bool changeUser)
{
    m_rtxTrunk.clear();
    if (changeUser) {
        m_rtxAccount = QStringLiteral("0");
        return;
    }
    // Stays empty unless the settings file exists, loads, and marks the last sign-in as the
    // messaging client's.
    m_rtxAccount.clear();
    const QString iniPath = GetAppPath() + userini::kFile;
    if (!QFileInfo::exists(iniPath))
        return;
    const Result<IniFile> ini = IniFile::load(iniPath);
    if (ini && ini->readBool(userini::kLastLogin, userini::kRtxUser, false))
        m_rtxAccount = m_env.lookupRtxAccount(m_rtxTrunk);
}

void ClientStartup::onSecondCopy()
{
    // The main window gets the notice as an event of its own number, and is brought forward:
    // the user who started the client again wants to see it.
    QCoreApplication::postEvent(m_mainWindow.get(), new QEvent(QEvent::Type(SingleInstance::kNotice)));
    SingleInstance::bringToFront(m_mainWindow.get());
}

int RunClient(QApplication& app, std::function<std::unique_ptr<QWidget>()> createMainWindow)
{
    ClientStartup startup(StartupEnvironment::real(std::move(createMainWindow)));
    if (startup.start(QCoreApplication::arguments()) != ClientStartup::Outcome::SignedIn)
        return 0;
    return app.exec();
}
