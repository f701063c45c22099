#pragma once

#include "appserver.h"
#include "calls/dispatcher.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

#include <atomic>
#include <memory>

class QTcpSocket;
class QTimer;
class Connection;
class Writer;

// Serves connections in one thread with one database connection. Calls on its connections run
// one at a time, so a queued stop() runs only after the call in progress has been answered.
class Worker : public QObject
{
    Q_OBJECT
public:
    // `writer`, when given, runs the calls that write (it must outlive the worker's connections).
    Worker(DbConfig db, ServiceSettings service, NetSettings net, std::atomic<int>* openCount,
           Writer* writer = nullptr);
    ~Worker() override;

    Status start();
    void accept(qintptr descriptor);
    void stop();
    int load() const { return m_load.load(); }
    // Counted in the accepting thread, before the connection reaches this worker.
    void noteAccepted() { ++m_load; }

    Dispatcher& dispatcher() { return *m_dispatcher; }
    const NetSettings& net() const { return m_net; }
    void connectionClosed(Connection* connection);
    // Sends the request to the writer when it writes and there is one; the reply comes back to
    // the connection in this thread, unless the connection has closed meanwhile.
    bool handOver(Connection* connection, const RemoteRequest& request);

private:
    DbConfig m_dbConfig;
    ServiceSettings m_service;
    NetSettings m_net;
    std::atomic<int>* m_openCount;
    std::atomic<int> m_load{0};
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Dispatcher> m_dispatcher;
    Writer* m_writer = nullptr;
    quint64 m_nextId = 0;
    QHash<quint64, Connection*> m_connections; // by id: a reply from the writer finds its connection
};

// One client connection: frames in, requests served, replies out.
class Connection : public QObject
{
    Q_OBJECT
public:
    Connection(Worker* worker, QTcpSocket* socket, quint64 id);
    quint64 id() const { return m_id; }
    void closeNow(bool flush);
    // The writer's reply to the request this connection handed over.
    void finishCall(const RemoteReply& reply, const CallOutcome& outcome);

private:
    void onReadyRead();
    void serveFrames();
    void serve(const QCborValue& item);
    void fail(const QString& reason);
    void send(const RemoteReply& reply);

    Worker* m_worker;
    QTcpSocket* m_socket;
    QTimer* m_idle;
    FrameReader m_reader;
    quint64 m_id;
    bool m_closing = false;
    bool m_waiting = false;  // a request is with the writer: later frames wait for its reply
    QElapsedTimer m_callTimer;
    QString m_peer;
};
