/*
 * Queues sign-in requests for a fixed set of threads, each owning a Dispatcher over its own
 * database connection. submit asks the throttle first, then either appends to the bounded queue or
 * refuses at once. run takes tasks off the queue under m_mutex and hands them to serve. serve asks
 * the throttle again, dispatches, and reports a success or a wrong password back to the throttle.
 * stop sets m_stopping, answers what is still queued, and waits for the threads.
 */
#include "signinpool.h"

#include "net/calllog.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Failures are recognised by this exact reply text. Any other error, such as a database failure,
// is not counted by the throttle.
const QString kWrongPassword = QStringLiteral("用户名或密码错误");

RemoteReply errorReply(const QString& error)
{
    RemoteReply reply;
    reply.error = error;
    return reply;
}

} // namespace

SignInPool::SignInPool(DbConfig db, ServiceSettings service, ThrottleSettings throttle, int threads,
                       int queueLimit)
    : m_dbConfig(std::move(db))
    , m_service(std::move(service))
    , m_throttle(throttle)
    , m_threadCount(qMax(1, threads))
    , m_queueLimit(qMax(1, queueLimit))
{
}

SignInPool::~SignInPool()
{
    stop();
}

bool SignInPool::isSignIn(const RemoteRequest& request)
{
    return remote::Login.is(request.object, request.method);
}

Status SignInPool::start()
{
    for (int i = 0; i < m_threadCount; ++i) {
        // Each connection is opened in its own thread, which is the only one to use it.
        Status opened;
        // These locals are captured by reference. They stay valid because the loop below waits
        // until the thread has set started, after which the thread no longer touches opened or
        // started.
        std::mutex ready;
        std::condition_variable readyWake;
        bool started = false;
        auto thread = std::unique_ptr<QThread>(QThread::create([this, &opened, &ready, &readyWake, &started] {
            // Below the workers: a hash takes a processor only when they leave it one.
            ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 10);
            auto db = Database::open(m_dbConfig);
            std::unique_ptr<Dispatcher> dispatcher;
            {
                std::lock_guard lock(ready);
                if (!db) {
                    opened = Error{db.error()};
                } else {
                    dispatcher = std::make_unique<Dispatcher>(*db.value(), m_service);
                }
                started = true;
            }
            readyWake.notify_one();
            if (!dispatcher)
                return;
            run(dispatcher.get());
        }));
        thread->setObjectName(QStringLiteral("sign-in-%1").arg(i));
        thread->start();
        std::unique_lock lock(ready);
        // The predicate on started guards against spurious wakeups and against a notify that comes
        // before the wait.
        readyWake.wait(lock, [&] { return started; });
        m_threads.push_back(std::move(thread));
        // The failed thread is already in m_threads and has returned, so stop can wait for it
        // along with the threads started before it.
        if (!opened) {
            lock.unlock();
            stop();
            return opened;
        }
    }
    return {};
}

void SignInPool::stop()
{
    std::deque<Task> left;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // The queue is swapped out under the lock and refused outside it, so the done callbacks
        // never run while m_mutex is held.
        left.swap(m_queue);
    }
    m_wake.notify_all();
    for (Task& t : left)
        refuse(t, QStringLiteral("服务器正在停止"));
    for (auto& t : m_threads)
        t->wait();
    m_threads.clear();
}

void SignInPool::refuse(Task& task, const QString& error)
{
    CallOutcome outcome;
    outcome.object = task.request.object;
    outcome.method = task.request.method;
    outcome.error = error;
    task.done(errorReply(error), outcome);
}

void SignInPool::submit(RemoteRequest request, const QString& peer, Done done)
{
    Task task{std::move(request), peer, std::move(done)};
    // The account is the request's first argument; a missing argument gives an empty account key.
    const QString account = task.request.args.value(0).toString();
    if (const QString refused = m_throttle.refusal(account, peer); !refused.isEmpty()) {
        refuse(task, refused);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // Once stopping, or with m_queueLimit tasks waiting, the attempt is refused in the
        // caller's thread.
        if (!m_stopping && qsizetype(m_queue.size()) < m_queueLimit) {
            m_queue.push_back(std::move(task));
            m_wake.notify_one();
            return;
        }
    }
    refuse(task, QStringLiteral("服务器繁忙，请稍后再试"));
}

void SignInPool::run(Dispatcher* dispatcher)
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // A thread returns only when the queue is empty; while tasks are queued it keeps
            // serving them even if stopping is set.
            if (m_queue.empty())
                return; // stopping
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        serve(*dispatcher, task);
    }
}

void SignInPool::serve(Dispatcher& dispatcher, Task& task)
{
    const QString account = task.request.args.value(0).toString();
    // Attempts that queued together: the earlier ones may have locked the account meanwhile.
    if (const QString refused = m_throttle.refusal(account, task.peer); !refused.isEmpty()) {
        refuse(task, refused);
        return;
    }
    CallOutcome outcome;
    RemoteReply reply = dispatcher.handle(task.request, &outcome);
    // Success clears the account's failures and lock and remembers the peer as a known address.
    if (outcome.ok) {
        m_throttle.succeeded(account, task.peer);
    } else if (outcome.error == kWrongPassword) {
        if (const QString locked = m_throttle.failed(account, task.peer); !locked.isEmpty())
            for (const QString& line : locked.split(QLatin1Char('\n')))
                calllog::notice(line);
    }
    task.done(std::move(reply), std::move(outcome));
}
