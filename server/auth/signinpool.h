#pragma once

#include "auth/loginthrottle.h"
#include "calls/dispatcher.h"
#include "storage/database.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Runs sign-ins (the slow password hash) on a few threads of their own, each with its own
// database connection, at a lower scheduling priority than the workers, behind a bounded queue:
// however many clients guess passwords, no read or upload waits behind a hash. The throttle is
// asked before an attempt is queued and again before its hash.
class SignInPool
{
public:
    using Done = std::function<void(RemoteReply, CallOutcome)>;

    SignInPool(DbConfig db, ServiceSettings service, ThrottleSettings throttle, int threads, int queueLimit);
    ~SignInPool();

    // Starts the threads and opens their database connections.
    Status start();
    // Answers what is queued with an error, lets each thread finish its hash, ends the threads.
    void stop();

    // Whether the request is a sign-in (served here).
    static bool isSignIn(const RemoteRequest& request);
    // From any thread. `done` is called in a pool thread, or at once in the caller's thread when
    // the attempt is refused (throttled, queue full, stopped).
    void submit(RemoteRequest request, const QString& peer, Done done);

private:
    struct Task
    {
        RemoteRequest request;
        QString peer;
        Done done;
    };
    void run(Dispatcher* dispatcher);
    void serve(Dispatcher& dispatcher, Task& task);
    static void refuse(Task& task, const QString& error);

    DbConfig m_dbConfig;
    ServiceSettings m_service;
    LoginThrottle m_throttle;
    int m_threadCount;
    int m_queueLimit;
    std::vector<std::unique_ptr<QThread>> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    bool m_stopping = false;
};
