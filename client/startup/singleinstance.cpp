/*
 * Carries the one-line notice between copies of the client over a local socket: the running copy
 * listens and emits noticeReceived for each correct line, and a second copy connects, writes it
 * and disconnects.
 */
#include "singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <unistd.h>

namespace {
// Ends in a newline because the receiver reads by line.
const QByteArray kNoticeLine = QByteArrayLiteral("5152\n");
}

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName()
{
    return QStringLiteral("Merivane2019-%1").arg(::getuid());
}

bool SingleInstance::listen(const QString& name)
{
    m_server = std::make_unique<QLocalServer>();
    // Restricts the socket to the user who runs the copy.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    if (m_server->listen(name))
        return true;
    // The single-instance check has already passed, so a name still on disk belongs to a copy
    // that ended without cleaning up (or to one that is closing for a change of user).
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

void SingleInstance::acceptConnections()
{
    // Drains every pending connection, not just one per signal.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto readNotice = [this, socket] {
            if (!socket->canReadLine())
                return;
            // At most 64 bytes; a line other than the notice is dropped, and either way the
            // connection is closed.
            const QByteArray line = socket->readLine(64);
            if (line == kNoticeLine)
                Q_EMIT noticeReceived();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, readNotice);
        // Run once at once: the line may have arrived before readyRead was connected.
        readNotice();
    }
}

bool SingleInstance::notifyRunningCopy(const QString& name, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kNoticeLine);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    // Waits only when the disconnect has not completed at once.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return sent;
}

void SingleInstance::bringToFront(QWidget* window)
{
    if (!window)
        return;
    // Clears only the minimised flag, keeping maximised or full-screen.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}
