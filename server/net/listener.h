#pragma once

#include "result.h"

#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// The peer's address of a connected socket as the call log shows it: IPv4 clients of a
// dual-stack listener plainly; "?" when unknown.
QString peerAddressOf(int descriptor);

// The listening socket of the client port. Unlike QTcpServer, which accepts everything the
// kernel has queued as soon as it can, it accepts only while the server has room: while paused,
// new connections wait in the kernel's listen backlog (completed handshakes, answered as soon
// as a slot frees) instead of being accepted and closed.
class Listener : public QObject
{
    Q_OBJECT
public:
    using Accepted = std::function<void(int descriptor)>;

    explicit Listener(QObject* parent = nullptr);
    ~Listener() override;

    Status listen(const QHostAddress& address, quint16 port, int backlog);
    void close();
    bool isListening() const { return m_fd >= 0; }
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }

    // Called for each accepted connection; the callee owns the descriptor (non-blocking).
    void setHandler(Accepted handler) { m_handler = std::move(handler); }
    // While paused, nothing is accepted. Resuming accepts what waited meanwhile.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // Whether connections are waiting in the backlog (without accepting them).
    bool hasWaiting() const;

private:
    void acceptAll();
    void updateNotifier();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_backingOff = false; // out of descriptors: accepting waits a moment
    Accepted m_handler;
    bool m_paused = false;
    QHostAddress m_address;
    quint16 m_port = 0;
};
