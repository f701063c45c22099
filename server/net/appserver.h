#pragma once

#include "calls/callcontext.h"
#include "datapacket.h"
#include "frame.h"
#include "result.h"
#include "storage/database.h"

#include <QHostAddress>
#include <QList>
#include <QTcpServer>

#include <atomic>
#include <memory>
#include <vector>

class QThread;
class Worker;
class Writer;

struct NetSettings
{
    QHostAddress listen = QHostAddress::Any;
    quint16 port = 8081;
    int workers = 2;             // threads serving connections, each with its own database connection
    bool writer = true;          // one more thread and connection that runs every call that writes
    int maxConnections = 256;    // open connections beyond this are closed at once
    int idleTimeoutMs = 120'000; // a connection without traffic for this long is closed
    bool logCalls = true;        // one line per call on standard error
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

// The client port: accepts connections in the main thread and hands each to the least busy
// worker thread, which reads frames, serves the requests one after another and writes the
// replies. With a writer (SQLite), the workers pass it the calls that write.
class AppServer : public QTcpServer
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

    int openConnections() const { return m_open.load(); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    DbConfig m_dbConfig;
    ServiceSettings m_service;
    NetSettings m_net;
    std::atomic<int> m_open{0};
    std::vector<std::unique_ptr<QThread>> m_threads;
    QList<Worker*> m_workers;
    std::unique_ptr<QThread> m_writerThread;
    Writer* m_writer = nullptr;
    bool m_stopped = false;
};
