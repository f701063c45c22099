#pragma once

#include "appserver.h"
#include "calls/dispatcher.h"

#include <QObject>
#include <QSet>

#include <atomic>
#include <memory>

class QTcpSocket;
class QTimer;
class Connection;

// Serves connections in one thread with one database connection. Calls on its connections run
// one at a time, so a queued stop() runs only after the call in progress has been answered.
class Worker : public QObject
{
    Q_OBJECT
public:
    Worker(DbConfig db, ServiceSettings service, NetSettings net, std::atomic<int>* openCount);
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

private:
    DbConfig m_dbConfig;
    ServiceSettings m_service;
    NetSettings m_net;
    std::atomic<int>* m_openCount;
    std::atomic<int> m_load{0};
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Dispatcher> m_dispatcher;
    QSet<Connection*> m_connections;
};

// One client connection: frames in, requests served, replies out.
class Connection : public QObject
{
    Q_OBJECT
public:
    Connection(Worker* worker, QTcpSocket* socket);
    void closeNow(bool flush);

private:
    void onReadyRead();
    void serve(const QCborValue& item);
    void fail(const QString& reason);
    void send(const RemoteReply& reply);

    Worker* m_worker;
    QTcpSocket* m_socket;
    QTimer* m_idle;
    FrameReader m_reader;
    bool m_closing = false;
};
