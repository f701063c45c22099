#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QWidget;

// The notice between a second copy of the client and the running one: the running copy listens
// on a local socket named after its main window's caption; a second copy connects, sends 5152
// and leaves.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr int kNotice = 5152;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket name for this user: "Merivane2019" and the user's id, so that two people signed
    // in to one machine do not reach each other's copy.
    static QString defaultName();

    // Starts listening, taking over a name left behind by a copy that crashed.
    bool listen(const QString& name);
    bool isListening() const;

    // Sends the notice to the running copy. False when none listens (its main window is not up
    // yet, for example); the caller exits either way.
    static bool notifyRunningCopy(const QString& name, int timeoutMs = 1000);

    // Brings a top-level window to the front: out of the minimised state or the tray, raised and
    // activated.
    static void bringToFront(QWidget* window);

Q_SIGNALS:
    void noticeReceived();

private:
    void acceptConnections();

    std::unique_ptr<QLocalServer> m_server;
};
