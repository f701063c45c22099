#include "updateserver.h"

#include "frame.h"
#include "net/calllog.h"
#include "remoteprotocol.h"
#include "updateservice.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <zlib.h>

namespace updateframes {

Result<QByteArray> encodeReply(const QCborValue& reply, bool bulk)
{
    const QByteArray payload = reply.toCbor();
    int level = Z_DEFAULT_COMPRESSION;
    if (bulk && qEnvironmentVariableIsSet("QUORIX_UPDATE_STORE_ALL")) {
        level = 0;
    } else if (bulk) {
        // A sample from the middle tells whether the chunk compresses at all.
        const qsizetype sampleSize = std::min<qsizetype>(payload.size(), 32768);
        const qsizetype from = (payload.size() - sampleSize) / 2;
        uLongf sampleOut = compressBound(uLong(sampleSize));
        QByteArray sample(qsizetype(sampleOut), Qt::Uninitialized);
        level = 1;
        if (compress2(reinterpret_cast<Bytef*>(sample.data()), &sampleOut,
                      reinterpret_cast<const Bytef*>(payload.constData() + from), uLong(sampleSize),
                      1) == Z_OK &&
            qsizetype(sampleOut) > sampleSize * 9 / 10)
            level = 0;
    }
    uLongf outSize = compressBound(uLong(payload.size()));
    QByteArray frameBytes(frame::HeaderBytes + qsizetype(outSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(frameBytes.data() + frame::HeaderBytes), &outSize,
                  reinterpret_cast<const Bytef*>(payload.constData()), uLong(payload.size()), level) != Z_OK)
        return Error{QStringLiteral("cannot compress the reply")};
    if (qint64(outSize) > FrameLimits{}.maxFrameBytes)
        return Error{QStringLiteral("reply too large")};
    frameBytes.resize(frame::HeaderBytes + qsizetype(outSize));
    qToBigEndian(quint32(outSize), frameBytes.data());
    return frameBytes;
}

} // namespace updateframes

// One updater connection: frames in, replies out, closed after a malformed frame or when idle.
class UpdateConnection : public QObject
{
public:
    UpdateConnection(QTcpSocket* socket, const UpdateService& service, int idleTimeoutMs)
        : QObject(socket)
        , m_socket(socket)
        , m_service(service)
    {
        m_idle.setSingleShot(true);
        m_idle.setInterval(idleTimeoutMs);
        connect(&m_idle, &QTimer::timeout, m_socket, &QTcpSocket::abort);
        connect(m_socket, &QTcpSocket::readyRead, this, &UpdateConnection::onReadyRead);
        connect(m_socket, &QTcpSocket::disconnected, m_socket, &QObject::deleteLater);
        connect(m_socket, &QTcpSocket::errorOccurred, m_socket, [s = m_socket] {
            if (s->state() == QAbstractSocket::UnconnectedState)
                s->deleteLater();
        });
        m_peer = m_socket->peerAddress().toString();
        m_idle.start();
    }

private:
    void onReadyRead()
    {
        m_idle.start();
        m_reader.feed(m_socket->readAll());
        for (;;) {
            QCborValue item;
            const FrameReader::State state = m_reader.next(&item);
            if (state == FrameReader::State::NeedMore)
                return;
            if (state == FrameReader::State::Failed) {
                reject(m_reader.error());
                return;
            }
            auto request = remoteprotocol::requestFromCbor(item);
            if (!request) {
                reject(request.error());
                return;
            }
            QElapsedTimer timer;
            timer.start();
            const RemoteReply reply = m_service.handle(*request);
            const bool bulk = reply.ok && reply.result.typeId() == QMetaType::QByteArray;
            auto bytes = updateframes::encodeReply(remoteprotocol::toCbor(reply), bulk);
            if (!bytes) {
                m_socket->abort();
                return;
            }
            m_socket->write(*bytes);
            calllog::call(m_peer, request->object, request->method, QString(),
                          double(timer.nsecsElapsed()) / 1e6, reply.ok, reply.error);
        }
    }

    void reject(const QString& why)
    {
        RemoteReply reply;
        reply.error = QStringLiteral("请求格式错误：") + why;
        if (auto bytes = updateframes::encodeReply(remoteprotocol::toCbor(reply), false))
            m_socket->write(*bytes);
        calllog::notice(QStringLiteral("update service: closing the connection of %1: %2").arg(m_peer, why));
        m_socket->disconnectFromHost();
    }

    QTcpSocket* m_socket;
    const UpdateService& m_service;
    FrameReader m_reader;
    QTimer m_idle;
    QString m_peer;
};

// A thread's share of the connections: each is served where it was adopted.
class UpdateWorker : public QObject
{
public:
    UpdateWorker(const UpdateService& service, int idleTimeoutMs)
        : m_service(service)
        , m_idleTimeoutMs(idleTimeoutMs)
    {
    }

    void adopt(qintptr descriptor)
    {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(int(descriptor));
            socket->deleteLater();
            return;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // A whole chunk reply fits the kernel's buffer at once: the thread hands it over in one
        // write instead of waking for every few hundred kilobytes.
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4 << 20);
        new UpdateConnection(socket, m_service, m_idleTimeoutMs);
    }

private:
    const UpdateService& m_service;
    int m_idleTimeoutMs;
};

// Accepts on its own thread and deals the connections out to the workers in turn.
class UpdateListener : public QTcpServer
{
public:
    explicit UpdateListener(std::vector<UpdateWorker*> workers)
        : m_workers(std::move(workers))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        UpdateWorker* worker = m_workers.at(m_next++ % m_workers.size());
        QMetaObject::invokeMethod(
            worker, [worker, descriptor] { worker->adopt(descriptor); }, Qt::QueuedConnection);
    }

private:
    std::vector<UpdateWorker*> m_workers;
    size_t m_next = 0;
};

UpdateServer::UpdateServer(QString storeRoot, QHostAddress listen, quint16 port, int idleTimeoutMs,
                           int workers)
    : m_store(std::move(storeRoot))
    , m_service(std::make_unique<UpdateService>(m_store))
    , m_listen(std::move(listen))
    , m_port(port)
    , m_idleTimeoutMs(idleTimeoutMs)
    , m_workerCount(std::max(1, workers))
{
}

UpdateServer::~UpdateServer()
{
    stop();
}

Status UpdateServer::start()
{
    std::vector<UpdateWorker*> workers;
    for (int i = 0; i < m_workerCount; ++i) {
        auto thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("update-worker-%1").arg(i + 1));
        auto* worker = new UpdateWorker(*m_service, m_idleTimeoutMs);
        worker->moveToThread(thread.get());
        QObject::connect(thread.get(), &QThread::finished, worker, &QObject::deleteLater);
        thread->start();
        workers.push_back(worker);
        m_threads.push_back(std::move(thread));
    }
    auto listenThread = std::make_unique<QThread>();
    listenThread->setObjectName(QStringLiteral("update-service"));
    m_listener = new UpdateListener(workers);
    m_listener->moveToThread(listenThread.get());
    QObject::connect(listenThread.get(), &QThread::finished, m_listener, &QObject::deleteLater);
    listenThread->start();
    m_threads.insert(m_threads.begin(), std::move(listenThread));
    QString error;
    QMetaObject::invokeMethod(
        m_listener,
        [&] {
            if (m_listener->listen(m_listen, m_port))
                m_boundPort = m_listener->serverPort();
            else
                error = m_listener->errorString();
        },
        Qt::BlockingQueuedConnection);
    if (m_boundPort == 0) {
        stop();
        return Error{QStringLiteral("update service: cannot listen on %1:%2: %3")
                         .arg(m_listen.toString())
                         .arg(m_port)
                         .arg(error)};
    }
    return {};
}

void UpdateServer::stop()
{
    if (m_threads.empty())
        return;
    if (m_listener) {
        QMetaObject::invokeMethod(
            m_listener, [l = m_listener] { l->close(); }, Qt::BlockingQueuedConnection);
        m_listener = nullptr; // deleted when its thread finishes
    }
    // The listener first, so that no connection is dealt to a worker that has gone; each worker
    // takes its connections with it.
    for (auto& thread : m_threads) {
        thread->quit();
        thread->wait();
    }
    m_threads.clear();
}
