#pragma once

#include "appserver.h"
#include "calls/dispatcher.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Runs every call that writes, on one thread with one database connection. For SQLite: it takes
// one writer at a time anyway, and a connection keeps its page cache only while no other
// connection writes, so writes from several connections would queue on the lock and read their
// pages again each time. The workers keep reading, framing and signing in (its slow password
// hash) in parallel.
//
// Calls that queue up while one runs are then run together in one transaction, each in its own
// savepoint (one failing leaves the others), and answered after the one commit: under load the
// commit, the costliest step of a small write, is shared.
class Writer : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(RemoteReply, CallOutcome)>;

    Writer(DbConfig db, ServiceSettings service);
    ~Writer() override;

    Status start();
    void stop();

    // From any thread. `done` is called in the writer's thread with the reply and must hand it
    // back to the caller's thread.
    void submit(RemoteRequest request, Done done);

private:
    struct Task
    {
        RemoteRequest request;
        Done done;
    };
    void drain();
    void runBatch(std::vector<Task>& batch);
    // All of the batch in one transaction; false when it must run again call by call.
    bool runTogether(const std::vector<Task>& batch, std::vector<RemoteReply>& replies,
                     std::vector<CallOutcome>& outcomes);

    DbConfig m_dbConfig;
    ServiceSettings m_service;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::mutex m_mutex;
    std::vector<Task> m_queue;
    bool m_drainQueued = false;
};
