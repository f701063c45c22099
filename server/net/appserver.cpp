#include "appserver.h"

#include "calllog.h"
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
{
    setMaxPendingConnections(qMax(30, m_net.maxConnections));
    memorytrim::configureAllocator();
    auto* trim = new QTimer(this);
    trim->setInterval(1000);
    connect(trim, &QTimer::timeout, this, &memorytrim::trimIfNoted);
    trim->start();
}

AppServer::~AppServer()
{
    stop();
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
    for (int i = 0; i < qMax(1, m_net.workers); ++i) {
        auto owned = std::make_unique<QThread>();
        QThread* thread = owned.get();
        thread->setObjectName(QStringLiteral("worker-%1").arg(i));
        auto* worker = new Worker(m_dbConfig, m_service, m_net, &m_open, m_writer);
        m_threads.push_back(std::move(owned));
        m_workers.append(worker);
        if (const Status status = startInThread(worker, thread); !status) {
            stop();
            return status;
        }
    }
    if (!listen(m_net.listen, m_net.port)) {
        const QString text = errorString();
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
    close();
    // The writer first: it finishes the calls handed to it (their replies go to workers that are
    // still running) and answers any later one with an error. Its thread ends before the
    // workers' so that it never posts to a worker that is gone.
    if (m_writer)
        QMetaObject::invokeMethod(
            m_writer, [w = m_writer] { w->stop(); }, Qt::BlockingQueuedConnection);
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
}

void AppServer::incomingConnection(qintptr descriptor)
{
    if (m_open.load() >= m_net.maxConnections || m_workers.isEmpty()) {
        ::close(int(descriptor));
        calllog::notice(QStringLiteral("connection refused: %1 connections open").arg(m_open.load()));
        return;
    }
    Worker* target = m_workers.first();
    for (Worker* w : std::as_const(m_workers))
        if (w->load() < target->load())
            target = w;
    ++m_open;
    target->noteAccepted();
    QMetaObject::invokeMethod(
        target, [target, descriptor] { target->accept(descriptor); }, Qt::QueuedConnection);
}
