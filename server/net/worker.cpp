#include "worker.h"

#include "calllog.h"
#include "writer.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

Worker::Worker(DbConfig db, ServiceSettings service, NetSettings net, std::atomic<int>* openCount,
               Writer* writer)
    : m_dbConfig(std::move(db))
    , m_service(std::move(service))
    , m_net(std::move(net))
    , m_openCount(openCount)
    , m_writer(writer)
{
}

Worker::~Worker() = default;

Status Worker::start()
{
    auto db = Database::open(m_dbConfig);
    if (!db)
        return Error{db.error()};
    m_db = std::move(db.value());
    m_dispatcher = std::make_unique<Dispatcher>(*m_db, m_service);
    return {};
}

void Worker::accept(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        socket->deleteLater();
        --m_load;
        --*m_openCount;
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const quint64 id = ++m_nextId;
    m_connections.insert(id, new Connection(this, socket, id));
}

bool Worker::handOver(Connection* connection, const RemoteRequest& request)
{
    if (!m_writer || !m_dispatcher->writes(request))
        return false;
    const quint64 id = connection->id();
    m_writer->submit(request, [this, id](RemoteReply reply, CallOutcome outcome) {
        QMetaObject::invokeMethod(
            this,
            [this, id, reply = std::move(reply), outcome = std::move(outcome)] {
                if (Connection* c = m_connections.value(id))
                    c->finishCall(reply, outcome);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void Worker::connectionClosed(Connection* connection)
{
    if (m_connections.remove(connection->id())) {
        --m_load;
        --*m_openCount;
        connection->deleteLater();
    }
}

void Worker::stop()
{
    const auto connections = m_connections;
    for (Connection* c : connections)
        c->closeNow(true);
    m_dispatcher.reset();
    m_db.reset();
}

Connection::Connection(Worker* worker, QTcpSocket* socket, quint64 id)
    : QObject(worker)
    , m_worker(worker)
    , m_socket(socket)
    , m_idle(new QTimer(this))
    , m_reader(worker->net().limits)
    , m_id(id)
{
    socket->setParent(this);
    m_idle->setSingleShot(true);
    m_idle->setInterval(worker->net().idleTimeoutMs);
    connect(m_idle, &QTimer::timeout, this, [this] { closeNow(false); });
    connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, [this] { closeNow(false); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError)
            closeNow(false);
    });
    m_idle->start();
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &Connection::onReadyRead);
}

void Connection::closeNow(bool flush)
{
    if (m_closing)
        return;
    m_closing = true;
    m_idle->stop();
    disconnect(m_socket, nullptr, this, nullptr);
    if (flush && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() > 0)
        m_socket->waitForBytesWritten(1000);
    m_socket->abort();
    m_worker->connectionClosed(this);
}

void Connection::onReadyRead()
{
    if (m_closing)
        return;
    m_reader.feed(m_socket->readAll());
    serveFrames();
}

void Connection::serveFrames()
{
    while (!m_closing && !m_waiting) {
        m_idle->start();
        QCborValue item;
        const FrameReader::State state = m_reader.next(&item);
        if (state == FrameReader::State::NeedMore)
            return;
        if (state == FrameReader::State::Failed) {
            fail(m_reader.error());
            return;
        }
        serve(item);
    }
}

void Connection::serve(const QCborValue& item)
{
    m_callTimer.start();
    m_peer = m_socket->peerAddress().toString();
    auto request = remoteprotocol::requestFromCbor(item);
    if (!request) {
        calllog::call(m_peer, QStringLiteral("?"), QStringLiteral("?"), QString(),
                      double(m_callTimer.nsecsElapsed()) / 1e6, false, request.error());
        fail(request.error());
        return;
    }
    if (m_worker->handOver(this, *request)) {
        // No idle timeout while the writer has the call: the client is waiting for us.
        m_waiting = true;
        m_idle->stop();
        return;
    }
    CallOutcome outcome;
    const RemoteReply reply = m_worker->dispatcher().handle(*request, &outcome);
    finishCall(reply, outcome);
}

void Connection::finishCall(const RemoteReply& reply, const CallOutcome& outcome)
{
    if (m_closing)
        return;
    send(reply);
    calllog::call(m_peer, outcome.object, outcome.method, outcome.user, double(m_callTimer.nsecsElapsed()) / 1e6,
                  outcome.ok, outcome.error);
    m_idle->start();
    if (m_waiting) {
        m_waiting = false;
        // Frames that arrived meanwhile were left in the reader.
        QTimer::singleShot(0, this, &Connection::serveFrames);
    }
}

void Connection::send(const RemoteReply& reply)
{
    auto bytes = frame::encode(remoteprotocol::toCbor(reply), m_worker->net().limits);
    if (!bytes) {
        // A reply too large for a frame: say so instead of sending something the client must refuse.
        RemoteReply tooLarge;
        tooLarge.error = QStringLiteral("服务器应答过大：") + bytes.error();
        bytes = frame::encode(remoteprotocol::toCbor(tooLarge), m_worker->net().limits);
        if (!bytes) {
            closeNow(false);
            return;
        }
    }
    m_socket->write(*bytes);
}

void Connection::fail(const QString& reason)
{
    // A malformed stream cannot be resynchronised: answer once with the reason, then close.
    calllog::notice(
        QStringLiteral("closing connection from %1: %2").arg(m_socket->peerAddress().toString(), reason));
    RemoteReply reply;
    reply.error = QStringLiteral("请求格式错误：") + reason;
    send(reply);
    closeNow(true);
}
