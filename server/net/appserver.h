#pragma once

#include "auth/loginthrottle.h"
#include "calls/callcontext.h"
#include "datapacket.h"
#include "frame.h"
#include "result.h"
#include "storage/database.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>

#include <atomic>
#include <memory>
#include <vector>

class ConnectionSlots;
class Listener;
class QThread;
class SignInPool;
class Worker;
class Writer;

struct NetSettings
{
    QHostAddress listen = QHostAddress::Any;
    quint16 port = 8081;
    int workers = 2;          // threads serving connections, each with its own database connection
    bool writer = true;       // one more thread and connection that runs every call that writes
    int maxConnections = 256; // open connections at most; more wait in the listen backlog
    int maxPerAddress = 32;   // open connections from one peer address at most (0: no limit); more are closed
    int listenBacklog = 1024; // connections the kernel queues while every slot is taken
    int firstRequestTimeoutMs = 10'000; // a new connection that has sent nothing for this long is closed
    int requestTimeoutMs = 5'000;       // a request must arrive whole this long after its first byte
    int idleTimeoutMs = 120'000;        // a connection between calls without traffic for this long is closed
    // While every slot is taken and connections wait in the backlog, a connection that is not in
    // a call (new, between calls, or still sending its request) gives way after this long.
    int busyGraceMs = 1'000;
    int signInThreads = 1; // threads that check passwords (their own, below the workers' priority)
    int signInQueue = 256; // sign-ins waiting for them at most; more are answered "busy"
    ThrottleSettings throttle;
    // With a certificate and key: every connection must speak TLS (the same frames inside).
    bool tlsEnabled = false;
    QSslConfiguration tls;
    bool logCalls = true; // one line per call on standard error
    // What one request may cost. A client's largest request is a delta of a few thousand
    // records (a few MiB decoded); replies are written with the client's own, larger limits.
    FrameLimits limits = requestFrameLimits();
    packetcodec::Limits packetLimits = requestPacketLimits();

    static FrameLimits requestFrameLimits()
    {
        FrameLimits l;
        l.maxFrameBytes = 16 << 20;
        l.maxPayloadBytes = 32 << 20;
        l.maxDecodedBytes = 64 << 20;
        return l;
    }
    static packetcodec::Limits requestPacketLimits()
    {
        packetcodec::Limits l;
        l.maxRows = 200'000;
        l.maxCells = 2'000'000;
        return l;
    }
};

// The client port: accepts connections in the main thread while there is a slot for them and
// hands each to the least busy worker thread, which reads frames, serves the requests one after
// another and writes the replies. With a writer (SQLite), the workers pass it the calls that write.
class AppServer : public QObject
{
    Q_OBJECT
public:
    AppServer(DbConfig db, ServiceSettings service, NetSettings net);
    ~AppServer() override;

    // Opens the workers' database connections and starts listening.
    Status start();
    // Stops listening, lets each worker finish the call it is serving, closes every connection
    // and database connection. Safe to call twice.
    void stop();

    int openConnections() const;
    QHostAddress serverAddress() const;
    quint16 serverPort() const;

private:
    void admit(int descriptor);
    void updateAccepting();

    DbConfig m_dbConfig;
    ServiceSettings m_service;
    NetSettings m_net;
    std::unique_ptr<ConnectionSlots> m_slots;
    std::unique_ptr<Listener> m_listener;
    std::vector<std::unique_ptr<QThread>> m_threads;
    QList<Worker*> m_workers;
    std::unique_ptr<QThread> m_writerThread;
    Writer* m_writer = nullptr;
    std::unique_ptr<SignInPool> m_signIn;
    bool m_stopped = false;
};
