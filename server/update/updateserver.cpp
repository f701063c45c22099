/*
 * Serves the updater's remote calls from the release store over TCP, optionally TLS only.
 * UpdateServer::start puts an UpdateListener on its own thread and UpdateWorkers on theirs; the
 * listener deals each accepted descriptor to a worker in turn. A worker serves it at once or,
 * under TLS, lets a TlsGate wait for the first byte. Each served socket gets an UpdateConnection,
 * which decodes request frames and answers from the shared ChunkFrameCache, a prepared frame or
 * UpdateService, encoding new replies with encodeReply. One service and one cache are shared by
 * all workers.
 */
#include "updateserver.h"

#include "chunkframecache.h"
#include "frame.h"
#include "net/calllog.h"
#include "net/tlsgate.h"
#include "remoteprotocol.h"
#include "updateservice.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QThread>
#include <QTimer>

#include <functional>

#include <unistd.h>

#include <zlib.h>

namespace updateframes {

// Non-bulk replies use zlib's default level; bulk ones use level 0 (stored) when
// QUORIX_UPDATE_STORE_ALL is set, otherwise level 1 unless the sample test picks 0.
Result<QByteArray> encodeReply(const QCborValue& reply, bool bulk)
{
    const QByteArray payload = reply.toCbor();
    int level = Z_DEFAULT_COMPRESSION;
    if (bulk && qEnvironmentVariableIsSet("QUORIX_UPDATE_STORE_ALL")) {
        level = 0;
    } else if (bulk) {
        // A sample from the middle tells whether the chunk compresses at all.
        const qsizetype sampleSize = std::min<qsizetype>(payload.size(), 32768);
        // The sample is centred: a 100000-byte payload is sampled for 32768 bytes from offset
        // 33616; a payload under 32768 bytes is sampled whole from 0.
        const qsizetype from = (payload.size() - sampleSize) / 2;
        uLongf sampleOut = compressBound(uLong(sampleSize));
        QByteArray sample(qsizetype(sampleOut), Qt::Uninitialized);
        level = 1;
        // If level 1 shrinks the sample by a tenth or less, the payload goes stored: a 32768-byte
        // sample that compresses to more than 29491 bytes gives level 0.
        if (compress2(reinterpret_cast<Bytef*>(sample.data()), &sampleOut,
                      reinterpret_cast<const Bytef*>(payload.constData() + from), uLong(sampleSize),
                      1) == Z_OK &&
            qsizetype(sampleOut) > sampleSize * 9 / 10)
            level = 0;
    }
    // compressBound is the worst-case deflate size, so one buffer holds header and output; it is
    // cut to the real size only after the frame limit check.
    uLongf outSize = compressBound(uLong(payload.size()));
    QByteArray frameBytes(frame::HeaderBytes + qsizetype(outSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(frameBytes.data() + frame::HeaderBytes), &outSize,
                  reinterpret_cast<const Bytef*>(payload.constData()), uLong(payload.size()), level) != Z_OK)
        return Error{QStringLiteral("cannot compress the reply")};
    if (qint64(outSize) > FrameLimits{}.maxFrameBytes)
        return Error{QStringLiteral("reply too large")};
    frameBytes.resize(frame::HeaderBytes + qsizetype(outSize));
    // The first four header bytes carry the compressed size in big-endian order, header excluded.
    qToBigEndian(quint32(outSize), frameBytes.data());
    return frameBytes;
}

} // namespace updateframes

// One updater connection: frames in, replies out, closed after a malformed frame or when idle.
class UpdateConnection : public QObject
{
public:
    // Parented to the socket, so it goes with it; the socket deletes itself on disconnect or on an
    // error that leaves it unconnected. The idle timer aborts the socket after idleTimeoutMs
    // without incoming data.
    UpdateConnection(QTcpSocket* socket, const UpdateService& service, ChunkFrameCache& cache,
                     int idleTimeoutMs)
        : QObject(socket)
        , m_socket(socket)
        , m_service(service)
        , m_cache(cache)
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
    // Handles every complete frame buffered so far in one pass; NeedMore waits for the next
    // readyRead. A malformed frame or request gets one answer through reject and ends the reading.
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
            // A chunk another updater had already is sent as it was made for that one.
            QString path;
            // An empty key skips both caches and goes straight to handle; path is filled for
            // preparedFrame.
            const QString key = m_service.chunkKey(*request, &path);
            QByteArray cached = key.isEmpty() ? QByteArray() : m_cache.find(key);
            if (!cached.isEmpty()) {
                m_socket->write(cached);
                calllog::call(m_peer, request->object, request->method, QString(),
                              double(timer.nsecsElapsed()) / 1e6, true, QString());
                continue;
            }
            // Then the frame made when the release was published.
            cached = key.isEmpty() ? QByteArray() : m_service.preparedFrame(*request, path);
            if (!cached.isEmpty()) {
                // Stored in the shared cache, so the next request with this key is answered by the
                // first lookup.
                m_cache.insert(key, cached);
                m_socket->write(cached);
                calllog::call(m_peer, request->object, request->method, QString(),
                              double(timer.nsecsElapsed()) / 1e6, true, QString());
                continue;
            }
            const RemoteReply reply = m_service.handle(*request);
            // Only successful replies with a byte-array result count as bulk: only they get the
            // compressibility test and are cached under their key.
            const bool bulk = reply.ok && reply.result.typeId() == QMetaType::QByteArray;
            auto bytes = updateframes::encodeReply(remoteprotocol::toCbor(reply), bulk);
            // A reply that cannot be encoded, such as one over the frame limit, ends the
            // connection without an answer.
            if (!bytes) {
                m_socket->abort();
                return;
            }
            if (bulk && !key.isEmpty())
                m_cache.insert(key, *bytes);
            m_socket->write(*bytes);
            calllog::call(m_peer, request->object, request->method, QString(),
                          double(timer.nsecsElapsed()) / 1e6, reply.ok, reply.error);
        }
    }

    // Writes an error reply naming the reason, logs it and closes gracefully, so the reply is
    // still sent; frames still buffered are not read.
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
    ChunkFrameCache& m_cache;
    FrameReader m_reader;
    QTimer m_idle;
    QString m_peer;
};

// A connection of a TLS-only port until its first byte: a handshake gets a TLS socket, a plain
// client the refusal it can read, a silent one is closed when the idle time is up.
class TlsGate : public QObject
{
public:
    using Decided = std::function<void(int descriptor, tlsgate::FirstByte first)>;

    // Owns the descriptor until decide runs: a read notifier watches it and a single-shot timer
    // treats silence for idleTimeoutMs as a closed connection.
    TlsGate(int descriptor, int idleTimeoutMs, Decided decided, QObject* parent)
        : QObject(parent)
        , m_fd(descriptor)
        , m_notifier(descriptor, QSocketNotifier::Read)
        , m_decided(std::move(decided))
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &TlsGate::onReadable);
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, [this] { decide(tlsgate::FirstByte::Closed); });
        m_idle.start(idleTimeoutMs);
    }
    ~TlsGate() override
    {
        // Still undecided when the service stops: nobody else has the descriptor.
        if (m_decided) {
            m_notifier.setSocket(-1);
            ::close(m_fd);
        }
    }

private:
    void onReadable()
    {
        const tlsgate::FirstByte first = tlsgate::peek(m_fd);
        // NotYet keeps the gate waiting for the next notification or the timer.
        if (first != tlsgate::FirstByte::NotYet)
            decide(first);
    }

    void decide(tlsgate::FirstByte first)
    {
        // Notifier disabled and timer stopped so that neither calls decide again.
        m_notifier.setEnabled(false);
        m_idle.stop();
        // The notifier lets go of the descriptor before anyone else takes it.
        m_notifier.setSocket(-1);
        // Cleared explicitly because a moved-from std::function need not be empty, and the
        // destructor takes an empty m_decided to mean the descriptor was handed over.
        Decided decided = std::move(m_decided);
        m_decided = nullptr;
        decided(m_fd, first);
        // Not deleted at once: decide runs inside a signal of one of its own members.
        deleteLater();
    }

    int m_fd;
    QSocketNotifier m_notifier;
    QTimer m_idle;
    Decided m_decided; // empty once decided
};

// A thread's share of the connections: each is served where it was adopted.
class UpdateWorker : public QObject
{
public:
    UpdateWorker(const UpdateService& service, ChunkFrameCache& cache, int idleTimeoutMs,
                 std::optional<QSslConfiguration> tls)
        : m_service(service)
        , m_cache(cache)
        , m_idleTimeoutMs(idleTimeoutMs)
        , m_tls(std::move(tls))
    {
    }

    // Runs on the worker's thread, queued by the listener. If the socket refuses the descriptor,
    // the descriptor is closed here since nothing else holds it. Under TLS a TlsGate owned by this
    // worker holds it until its first byte is known.
    void adopt(qintptr descriptor)
    {
        if (!m_tls) {
            auto* socket = new QTcpSocket(this);
            if (!socket->setSocketDescriptor(descriptor)) {
                ::close(int(descriptor));
                socket->deleteLater();
                return;
            }
            serve(socket);
            return;
        }
        new TlsGate(
            int(descriptor), m_idleTimeoutMs,
            [this](int fd, tlsgate::FirstByte first) { admitTls(fd, first); }, this);
    }

private:
    void admitTls(int fd, tlsgate::FirstByte first)
    {
        // Both close the descriptor with no reply.
        if (first == tlsgate::FirstByte::Closed || first == tlsgate::FirstByte::NotYet) {
            ::close(fd);
            return;
        }
        if (first == tlsgate::FirstByte::Plain) {
            // An updater that was not told to encrypt: it reads why and shows it.
            tlsgate::discardInput(fd);
            auto* socket = new QTcpSocket(this);
            if (!socket->setSocketDescriptor(fd)) {
                ::close(fd);
                socket->deleteLater();
                return;
            }
            calllog::notice(
                QStringLiteral("update service: closing the connection of %1: not a TLS connection")
                    .arg(socket->peerAddress().toString()));
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(tlsgate::plainRefusalFrame());
            socket->disconnectFromHost();
            if (socket->state() == QAbstractSocket::UnconnectedState)
                socket->deleteLater();
            return;
        }
        std::unique_ptr<QSslSocket> tls = tlsgate::serverSocket(fd, *m_tls);
        if (!tls)
            return;
        // Ownership passes from the unique_ptr to the worker as Qt parent, so the socket goes with
        // the worker when its thread ends.
        QSslSocket* socket = tls.release();
        socket->setParent(this);
        // Every error aborts and deletes the socket; only a close by the peer goes unlogged.
        connect(socket, &QSslSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError error) {
            // A failed handshake (or any error but the peer's close) ends the connection.
            if (error != QAbstractSocket::RemoteHostClosedError)
                calllog::notice(QStringLiteral("update service: closing the connection of %1: %2")
                                    .arg(socket->peerAddress().toString(), socket->errorString()));
            socket->abort();
            socket->deleteLater();
        });
        // serve comes before the handshake, so the connection's handlers are connected before
        // encryption starts.
        serve(socket);
        socket->startServerEncryption();
    }

    void serve(QTcpSocket* socket)
    {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // A whole chunk reply fits the kernel's buffer at once: the thread hands it over in one
        // write instead of waking for every few hundred kilobytes.
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4 << 20);
        new UpdateConnection(socket, m_service, m_cache, m_idleTimeoutMs);
    }

    const UpdateService& m_service;
    ChunkFrameCache& m_cache;
    int m_idleTimeoutMs;
    std::optional<QSslConfiguration> m_tls;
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
        // Round robin: with two workers, connections go 0, 1, 0, 1. m_workers is not empty, since
        // UpdateServer makes at least one worker.
        UpdateWorker* worker = m_workers.at(m_next++ % m_workers.size());
        // Queued so adopt runs on the worker's thread, where the sockets it creates then live.
        QMetaObject::invokeMethod(
            worker, [worker, descriptor] { worker->adopt(descriptor); }, Qt::QueuedConnection);
    }

private:
    std::vector<UpdateWorker*> m_workers;
    size_t m_next = 0;
};

// A workers value below 1 becomes 1.
UpdateServer::UpdateServer(QString storeRoot, QHostAddress listen, quint16 port, int idleTimeoutMs,
                           int workers)
    : m_store(std::move(storeRoot))
    , m_service(std::make_unique<UpdateService>(m_store))
    , m_cache(std::make_unique<ChunkFrameCache>(CacheBytes))
    , m_listen(std::move(listen))
    , m_port(port)
    , m_idleTimeoutMs(idleTimeoutMs)
    , m_workerCount(std::max(1, workers))
{
}

void UpdateServer::setNoChunks(const QStringList& fileNames)
{
    m_service->setNoChunks(fileNames);
}

UpdateServer::~UpdateServer()
{
    stop();
}

// Each worker is moved to its own thread and deleted when that thread finishes. Each worker gets
// its own copy of m_tls, so setTls after start does not reach them.
Status UpdateServer::start()
{
    std::vector<UpdateWorker*> workers;
    for (int i = 0; i < m_workerCount; ++i) {
        auto thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("update-worker-%1").arg(i + 1));
        auto* worker = new UpdateWorker(*m_service, *m_cache, m_idleTimeoutMs, m_tls);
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
    // The listener thread is put first so stop quits it before the workers.
    m_threads.insert(m_threads.begin(), std::move(listenThread));
    QString error;
    // listen runs on the listener thread and this call blocks until it is done, so the listening
    // socket belongs to that thread and error can be captured by reference. For port 0 the system
    // picks a port, which m_boundPort records.
    QMetaObject::invokeMethod(
        m_listener,
        [&] {
            if (m_listener->listen(m_listen, m_port))
                m_boundPort = m_listener->serverPort();
            else
                error = m_listener->errorString();
        },
        Qt::BlockingQueuedConnection);
    // A failed listen leaves m_boundPort at 0; the started threads are stopped before the error is
    // returned.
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
    // Before start, after a failed start or on a second call there are no threads, and nothing is
    // done.
    if (m_threads.empty())
        return;
    if (m_listener) {
        // close runs on the listener thread and completes before any thread is quit.
        QMetaObject::invokeMethod(
            m_listener, [l = m_listener] { l->close(); }, Qt::BlockingQueuedConnection);
        m_listener = nullptr; // deleted when its thread finishes
    }
    // The listener first, so that no connection is dealt to a worker that has gone; each worker
    // takes its connections with it.
    for (auto& thread : m_threads) {
        // One thread at a time: each finished thread runs the deleteLater connected in start,
        // taking the listener or a worker and its sockets with it.
        thread->quit();
        thread->wait();
    }
    m_threads.clear();
}
