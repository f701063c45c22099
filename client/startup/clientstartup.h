#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QApplication;
class QWidget;
class SingleInstance;

// What the start-up reaches outside itself. The defaults are the real ones; tests replace them.
struct StartupEnvironment
{
    // Local socket of the running copy (SingleInstance::defaultName()).
    QString instanceName;
    // Running processes of an executable (FindTask).
    std::function<int(const QString&)> countProcesses;
    // The account of the local messaging client; fills the trunk number (ReadRTXAccount).
    std::function<QString(QString&)> lookupRtxAccount;
    // The main window, created only once a user is signed in.
    std::function<std::unique_ptr<QWidget>()> createMainWindow;
    // The application folder; empty: the folder of the executable. The real one is
    // $QUORIX_APP_DIR when set: an installed client runs from a read-only system folder and keeps
    // its settings, caches and logs in a folder of the user's (see the quorix-client launcher).
    QString appPath;

    static StartupEnvironment real(std::function<std::unique_ptr<QWidget>()> createMainWindow);
};

// The client's start: a second copy hands over to the running one and leaves; otherwise the
// application's identity goes to the account library, the user signs in (silently with the
// messaging client's account when chosen, else in the sign-in dialog), and only a signed-in user
// gets the main window.
class ClientStartup : public QObject
{
    Q_OBJECT
public:
    enum class Outcome
    {
        SecondCopy,
        NotSignedIn,
        SignedIn
    };

    static constexpr const char* kExecutable = "QuorixDP.exe";
    static constexpr const char* kAppTitle = "Merivane";
    static constexpr const char* kAppName = "LMVDP";
    static constexpr const char* kAppId = "{6D2F81A0-47C3-4E19-B8D2-0F5A3C7E9B14}";
    static constexpr int kLoginFlag = 51;

    explicit ClientStartup(StartupEnvironment environment);
    ~ClientStartup() override;

    // Everything before the message loop. arguments: the full command line, program first.
    Outcome start(const QStringList& arguments);

    QWidget* mainWindow() const { return m_mainWindow.get(); }
    QString rtxAccount() const { return m_rtxAccount; }
    QString rtxTrunk() const { return m_rtxTrunk; }

private:
    void decideRtxAccount(bool changeUser);
    void onSecondCopy();

    StartupEnvironment m_env;
    QString m_rtxTrunk;
    QString m_rtxAccount;
    std::unique_ptr<QWidget> m_mainWindow;
    std::unique_ptr<SingleInstance> m_instance;
};

// The whole client run: start, then the message loop while the main window lives. Exit code.
int RunClient(QApplication& app, std::function<std::unique_ptr<QWidget>()> createMainWindow);
