#pragma once

#include "appserver.h"
#include "calls/dispatcher.h"

#include <QObject>

#include <functional>
#include <memory>

// Runs every call that writes, one after another, on one thread with one database connection.
// For SQLite: it takes one writer at a time anyway, and a connection keeps its page cache only
// while no other connection writes, so writes from several connections would queue on the lock
// and read their pages again each time. The workers keep reading, framing and signing in (its
// slow password hash) in parallel.
class Writer : public QObject
{
    Q_OBJECT
public:
    Writer(DbConfig db, ServiceSettings service);
    ~Writer() override;

    Status start();
    void stop();

    // Called in the writer's thread (queued by a worker); `done` is called there too, with the
    // reply, and must hand it back to the worker's thread.
    void run(const RemoteRequest& request, const std::function<void(RemoteReply, CallOutcome)>& done);

private:
    DbConfig m_dbConfig;
    ServiceSettings m_service;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Dispatcher> m_dispatcher;
};
