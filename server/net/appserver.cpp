#include "appserver.h"

#include "auth/signinpool.h"
#include "calllog.h"
#include "connectionslots.h"
#include "listener.h"
#include "memorytrim.h"
#include "worker.h"
#include "writer.h"

#include <QThread>
#include <QTimer>

#include <unistd.h>

namespace {

// Moves `object` to `thread` (which deletes it when it finishes), starts the thread and runs the
// object's start() there, waiting for its outcome.
template<typename T>
Status startInThread(T* object, QThread* thread)
{
    object->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, object, &QObject::deleteLater);
    thread->start();
    Status status;
    QMetaObject::invokeMethod(
        object, [&] { status = object->start(); }, Qt::BlockingQueuedConnection);
    return status;
}

} // namespace

AppServer::AppServer(DbConfig db, ServiceSettings service, NetSettings net)
    : m_dbConfig(std::move(db))
    , m_service(std::move(service))
    , m_net(std::move(net))
    , m_slots(std::make_unique<ConnectionSlots>(m_net.maxConnections, m_net.maxPerAddress))
    , m_listener(std::make_unique<Listener>())
{
    memorytrim::configureAllocator();
    auto* trim = new QTimer(this);
    trim->setInterval(1000);
    connect(trim, &QTimer::timeout, this, &memorytrim::trimIfNoted);
    trim->start();
    m_listener->setHandler([this](int fd) { admit(fd); });
    // A worker that frees a slot while all were taken: accept again (in this thread).
    m_slots->setOnFreed(
        [this] { QMetaObject::invokeMethod(this, &AppServer::updateAccepting, Qt::QueuedConnection); });
    // While the server is full, whether connections wait in the backlog (they make idle and slow
    // connections give way sooner).
    auto* pressure = new QTimer(this);
    pressure->setInterval(100);
    connect(pressure, &QTimer::timeout, this, &AppServer::updateAccepting);
    pressure->start();
}

AppServer::~AppServer()
{
    stop();
}

int AppServer::openConnections() const
{
    return m_slots->open();
}

QHostAddress AppServer::serverAddress() const
{
    return m_listener->address();
}

quint16 AppServer::serverPort() const
{
    return m_listener->port();
}

Status AppServer::start()
{
    calllog::setEnabled(m_net.logCalls);
    if (m_net.writer) {
        m_writerThread = std::make_unique<QThread>();
        m_writerThread->setObjectName(QStringLiteral("writer"));
        m_writer = new Writer(m_dbConfig, m_service);
        if (const Status status = startInThread(m_writer, m_writerThread.get()); !status) {
            stop();
            return status;
        }
    }
    m_signIn = std::make_unique<SignInPool>(m_dbConfig, m_service, m_net.throttle, m_net.signInThreads,
                                            m_net.signInQueue);
    if (const Status status = m_signIn->start(); !status) {
        stop();
        return status;
    }
    for (int i = 0; i < qMax(1, m_net.workers); ++i) {
        auto owned = std::make_unique<QThread>();
        QThread* thread = owned.get();
        thread->setObjectName(QStringLiteral("worker-%1").arg(i));
        auto* worker = new Worker(m_dbConfig, m_service, m_net, m_slots.get(), m_writer, m_signIn.get());
        m_threads.push_back(std::move(owned));
        m_workers.append(worker);
        if (const Status status = startInThread(worker, thread); !status) {
            stop();
            return status;
        }
    }
    if (const Status listening = m_listener->listen(m_net.listen, m_net.port, m_net.listenBacklog);
        !listening) {
        const QString text = listening.error();
        stop();
        return Error{QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(m_net.listen.toString())
                         .arg(m_net.port)
                         .arg(text)};
    }
    return {};
}

void AppServer::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_listener->close();
    // The writer first: it finishes the calls handed to it (their replies go to workers that are
    // still running) and answers any later one with an error. Its thread ends before the
    // workers' so that it never posts to a worker that is gone.
    if (m_writer)
        QMetaObject::invokeMethod(
            m_writer, [w = m_writer] { w->stop(); }, Qt::BlockingQueuedConnection);
    // Then the sign-ins, whose replies also go to the workers.
    if (m_signIn)
        m_signIn->stop();
    for (Worker* w : std::as_const(m_workers))
        QMetaObject::invokeMethod(
            w, [w] { w->stop(); }, Qt::BlockingQueuedConnection);
    if (m_writerThread) {
        m_writerThread->quit();
        m_writerThread->wait();
    }
    for (const auto& t : m_threads) {
        t->quit();
        t->wait();
    }
    m_threads.clear();
    m_workers.clear();
    m_writerThread.reset();
    m_writer = nullptr;
    m_signIn.reset();
}

void AppServer::admit(int descriptor)
{
    const QString peer = peerAddressOf(descriptor);
    const ConnectionSlots::Taken taken =
        m_workers.isEmpty() ? ConnectionSlots::Taken::Full : m_slots->take(peer);
    if (taken != ConnectionSlots::Taken::Yes) {
        ::close(descriptor);
        calllog::notice(taken == ConnectionSlots::Taken::AddressFull
                            ? QStringLiteral("connection refused: %1 connections open from %2")
                                  .arg(m_slots->perAddress())
                                  .arg(peer)
                            : QStringLiteral("connection refused: %1 connections open").arg(m_slots->open()));
        return;
    }
    Worker* target = m_workers.first();
    for (Worker* w : std::as_const(m_workers))
        if (w->load() < target->load())
            target = w;
    target->noteAccepted();
    QMetaObject::invokeMethod(
        target, [target, descriptor, peer] { target->accept(descriptor, peer); }, Qt::QueuedConnection);
    updateAccepting();
}

void AppServer::updateAccepting()
{
    if (m_stopped)
        return;
    const bool full = m_slots->full();
    m_listener->setPaused(full);
    m_slots->setUnderPressure(full && m_listener->hasWaiting());
}
