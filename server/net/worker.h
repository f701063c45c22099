#pragma once

#include "appserver.h"
#include "calls/dispatcher.h"

#include <QByteArray>
#include <QHash>
#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>

class QSocketNotifier;
class QSslSocket;
class QTimer;
class Connection;
class ConnectionSlots;
class SignInPool;
class Writer;

// Serves connections in one thread with one database connection. It watches its connections'
// sockets through one epoll set and reads and writes them directly: a client opens a connection
// for every call, and a socket object, its notifiers and a timer for each would cost more than
// the call. Calls on its connections run one at a time, so a queued stop() runs only after the
// call in progress has been answered.
class Worker : public QObject
{
    Q_OBJECT
public:
    // `writer`, when given, runs the calls that write (it must outlive the worker's connections).
    // `connectionSlots` gets back the slot of every connection this worker closes.
    // `signIn`, when given, checks the passwords of sign-ins (it must outlive the connections too).
    Worker(DbConfig db, ServiceSettings service, NetSettings net, ConnectionSlots* connectionSlots,
           Writer* writer = nullptr, SignInPool* signIn = nullptr);
    ~Worker() override;

    Status start();
    // Takes over a connection accepted in another thread.
    void accept(qintptr descriptor, const QString& peer);
    void stop();
    int load() const { return m_load.load(); }
    // Counted in the accepting thread, before the connection reaches this worker.
    void noteAccepted() { ++m_load; }

    Dispatcher& dispatcher() { return *m_dispatcher; }
    const NetSettings& net() const { return m_net; }
    void connectionClosed(Connection* connection);
    // Sends the request to the writer when it writes and there is one, a sign-in to the sign-in
    // pool; the reply comes back to the connection in this thread, unless it has closed meanwhile.
    bool handOver(Connection* connection, const RemoteRequest& request);
    // Which events of the connection's socket to watch (EPOLLIN, EPOLLOUT).
    void watch(Connection* connection, quint32 events);
    // Takes the connection's socket out of the epoll sets (a TLS socket watches itself).
    void unwatch(Connection* connection);
    // Closes the connections between calls whose peer has closed since the last look: called
    // after every call, so that under load a closed client's socket does not wait in CLOSE-WAIT
    // for the next round of socket events.
    void closeHungUp();

private:
    void onEvents();
    void closeExpired();

    DbConfig m_dbConfig;
    ServiceSettings m_service;
    NetSettings m_net;
    ConnectionSlots* m_slots;
    std::atomic<int> m_load{0};
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Dispatcher> m_dispatcher;
    Writer* m_writer = nullptr;
    SignInPool* m_signIn = nullptr;
    int m_epoll = -1;
    // The same sockets, watched only for their peer's close, each reported once: looked at
    // between calls, not only once per round of events.
    int m_hangups = -1;
    bool m_closingHungUp = false;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_sweep = nullptr;
    quint64 m_nextId = 0;
    QHash<quint64, Connection*> m_connections; // by id: epoll events and the writer's replies find it
};

// One client connection: frames in, requests served, replies out.
class Connection : public QObject
{
    Q_OBJECT
public:
    Connection(Worker* worker, int descriptor, quint64 id, QString peer);
    ~Connection() override;
    quint64 id() const { return m_id; }
    int descriptor() const { return m_fd; }
    quint32 watched() const { return m_watched; }
    void setWatched(quint32 events) { m_watched = events; }
    // Closes the socket; with `flush`, after sending what is left of the replies (up to 1 s).
    void closeNow(bool flush);
    // The writer's reply to the request this connection handed over.
    void finishCall(const RemoteReply& reply, const CallOutcome& outcome);
    void onEvents(quint32 events);
    const QString& peer() const { return m_peer; }
    // The peer must open TLS before anything else (decided on its first byte).
    void expectTls() { m_tlsPending = true; }
    // Between calls with nothing received, buffered or unsent: closing it loses nothing.
    bool betweenCalls() const;
    // Why the connection should be closed now, by the timeouts of `net` (shorter ones while the
    // server is under pressure); empty while it may stay. A connection in a call never expires.
    QString expiry(const NetSettings& net, bool pressure, std::chrono::steady_clock::time_point now) const;

private:
    void serveFrames();
    void serve(const QCborValue& item);
    void fail(const QString& reason);
    void send(const RemoteReply& reply);
    void onReadable();
    void onTlsReadable();
    // Decides on the first byte of a connection that must speak TLS; false when it was closed.
    bool startTlsOrRefuse();
    bool mayRead() const;
    qint64 unsent() const;
    void writeOut();
    void updateWatch();
    void touch() { m_lastActivity = std::chrono::steady_clock::now(); }

    Worker* m_worker;
    int m_fd;
    quint64 m_id;
    QString m_peer;
    FrameReader m_reader;
    QByteArray m_out;                  // reply bytes the socket has not taken yet
    std::unique_ptr<QSslSocket> m_tls; // once the TLS handshake began: all traffic goes through it
    bool m_tlsPending = false;
    quint32 m_watched = 0;
    bool m_closing = false;
    bool m_waiting = false; // a request is with the writer: later frames wait for its reply
    bool m_receivedAny = false;
    std::chrono::steady_clock::time_point m_accepted;
    std::chrono::steady_clock::time_point m_requestStart; // first byte of the request being received
    std::chrono::steady_clock::time_point m_lastActivity;
    std::chrono::steady_clock::time_point m_callStart;
};
