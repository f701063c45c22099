#include "worker.h"

#include "auth/signinpool.h"
#include "calllog.h"
#include "connectionslots.h"
#include "memorytrim.h"
#include "replywriter.h"
#include "tlsgate.h"
#include "writer.h"

#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype kReadChunk = 64 * 1024;
constexpr qsizetype kReadPerEvent = 1024 * 1024; // then the other connections get their turn
constexpr int kFlushMs = 1000;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

Worker::Worker(DbConfig db, ServiceSettings service, NetSettings net, ConnectionSlots* connectionSlots,
               Writer* writer, SignInPool* signIn)
    : m_dbConfig(std::move(db))
    , m_service(std::move(service))
    , m_net(std::move(net))
    , m_slots(connectionSlots)
    , m_writer(writer)
    , m_signIn(signIn)
{
}

Worker::~Worker()
{
    if (m_epoll >= 0)
        ::close(m_epoll);
    if (m_hangups >= 0)
        ::close(m_hangups);
}

Status Worker::start()
{
    auto db = Database::open(m_dbConfig);
    if (!db)
        return Error{db.error()};
    m_db = std::move(db.value());
    m_dispatcher = std::make_unique<Dispatcher>(*m_db, m_service);
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_hangups = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0 || m_hangups < 0)
        return Error{
            QStringLiteral("cannot create an epoll set: %1").arg(QString::fromLocal8Bit(strerror(errno)))};
    m_notifier = new QSocketNotifier(m_epoll, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Worker::onEvents);
    // Expired connections are found by a sweep: one timer per worker instead of one per connection.
    m_sweep = new QTimer(this);
    const int shortest = std::min(
        {m_net.idleTimeoutMs, m_net.firstRequestTimeoutMs, m_net.requestTimeoutMs, m_net.busyGraceMs});
    m_sweep->setInterval(std::clamp(shortest / 4, 10, 250));
    connect(m_sweep, &QTimer::timeout, this, &Worker::closeExpired);
    m_sweep->start();
    return {};
}

void Worker::accept(qintptr descriptor, const QString& peer)
{
    const int fd = int(descriptor);
    int on = 1;
    if (!m_dispatcher || ::ioctl(fd, FIONBIO, &on) != 0) {
        ::close(fd);
        --m_load;
        m_slots->release(peer);
        return;
    }
    // Replies go out in one write; without this a pipelined second reply would wait for the
    // client's delayed acknowledgement of the first.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const quint64 id = ++m_nextId;
    auto* connection = new Connection(this, fd, id, peer);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.u64 = id;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
        calllog::notice(
            QStringLiteral("cannot watch a connection: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        m_connections.insert(id, connection);
        connection->closeNow(false);
        return;
    }
    connection->setWatched(EPOLLIN | EPOLLRDHUP);
    m_connections.insert(id, connection);
    epoll_event hup{};
    hup.events = EPOLLRDHUP | EPOLLONESHOT;
    hup.data.u64 = id;
    ::epoll_ctl(m_hangups, EPOLL_CTL_ADD, fd, &hup); // without it the close is seen at the next round
    if (m_net.tlsEnabled)
        connection->expectTls();
}

void Worker::onEvents()
{
    closeHungUp();
    epoll_event events[64];
    for (;;) {
        const int n = ::epoll_wait(m_epoll, events, 64, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Peers that closed first: closing is cheap and frees their slots (and sockets) before
        // this round's requests are served. A connection closed while handling an earlier event
        // of this round is gone.
        constexpr quint32 kHangUp = EPOLLRDHUP | EPOLLHUP | EPOLLERR;
        for (const bool hangUps : {true, false})
            for (int i = 0; i < n; ++i)
                if (bool(events[i].events & kHangUp) == hangUps)
                    if (Connection* c = m_connections.value(events[i].data.u64))
                        c->onEvents(events[i].events);
        if (n < 64)
            return;
    }
}

void Worker::watch(Connection* connection, quint32 events)
{
    if (connection->watched() == events || connection->descriptor() < 0)
        return;
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = connection->id();
    if (::epoll_ctl(m_epoll, EPOLL_CTL_MOD, connection->descriptor(), &ev) == 0)
        connection->setWatched(events);
}

void Worker::unwatch(Connection* connection)
{
    if (connection->descriptor() >= 0) {
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, connection->descriptor(), nullptr);
        ::epoll_ctl(m_hangups, EPOLL_CTL_DEL, connection->descriptor(), nullptr);
    }
    connection->setWatched(0);
}

void Worker::closeHungUp()
{
    if (m_hangups < 0 || m_closingHungUp)
        return;
    m_closingHungUp = true;
    epoll_event events[64];
    int n = 0;
    do {
        n = ::epoll_wait(m_hangups, events, 64, 0);
        for (int i = 0; i < n; ++i) {
            // Each is reported once. One in a call, or with a request still to read, is closed by
            // its own events once that is served, as before.
            Connection* c = m_connections.value(events[i].data.u64);
            if (c && c->betweenCalls())
                c->closeNow(false);
        }
    } while (n == 64 || (n < 0 && errno == EINTR));
    m_closingHungUp = false;
}

void Worker::closeExpired()
{
    const bool pressure = m_slots->underPressure();
    const auto now = Clock::now();
    const auto connections = m_connections;
    for (Connection* c : connections) {
        const QString why = c->expiry(m_net, pressure, now);
        if (why.isEmpty())
            continue;
        // Closing idle connections is routine; slow requests and making room are worth a line.
        if (!why.startsWith(u"idle"))
            calllog::notice(QStringLiteral("closing connection from %1: %2").arg(c->peer(), why));
        c->closeNow(false);
    }
}

bool Worker::handOver(Connection* connection, const RemoteRequest& request)
{
    const bool signIn = m_signIn && SignInPool::isSignIn(request);
    if (!signIn && (!m_writer || !m_dispatcher->writes(request)))
        return false;
    const quint64 id = connection->id();
    auto back = [this, id](RemoteReply reply, CallOutcome outcome) {
        QMetaObject::invokeMethod(
            this,
            [this, id, reply = std::move(reply), outcome = std::move(outcome)] {
                if (Connection* c = m_connections.value(id))
                    c->finishCall(reply, outcome);
            },
            Qt::QueuedConnection);
    };
    if (signIn)
        m_signIn->submit(request, connection->peer(), std::move(back));
    else
        m_writer->submit(request, std::move(back));
    return true;
}

void Worker::connectionClosed(Connection* connection)
{
    if (m_connections.remove(connection->id())) {
        --m_load;
        m_slots->release(connection->peer());
        connection->deleteLater();
    }
}

void Worker::stop()
{
    const auto connections = m_connections;
    for (Connection* c : connections)
        c->closeNow(true);
    if (m_sweep)
        m_sweep->stop();
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_dispatcher.reset();
    m_db.reset();
}

Connection::Connection(Worker* worker, int descriptor, quint64 id, QString peer)
    : QObject(worker)
    , m_worker(worker)
    , m_fd(descriptor)
    , m_id(id)
    , m_peer(std::move(peer))
    , m_reader(worker->net().limits)
    , m_accepted(Clock::now())
    , m_lastActivity(m_accepted)
{
}

Connection::~Connection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString Connection::expiry(const NetSettings& net, bool pressure, Clock::time_point now) const
{
    // No timeout while the writer has the call: the client is waiting for us.
    if (m_closing || m_waiting)
        return {};
    using std::chrono::milliseconds;
    const auto limit = [&](int ms) { return milliseconds(pressure ? std::min(ms, net.busyGraceMs) : ms); };
    const auto seconds = [&](int ms) {
        return QString::number(double(pressure ? std::min(ms, net.busyGraceMs) : ms) / 1000.0);
    };
    const QString busy = pressure ? QStringLiteral(" (every connection slot taken)") : QString();
    if (unsent() > 0) {
        // A reply the client does not take: as long as it takes something now and then.
        return now - m_lastActivity > milliseconds(net.idleTimeoutMs) ? QStringLiteral("reply not taken")
                                                                      : QString();
    }
    if (m_reader.bufferedBytes() > 0)
        return now - m_requestStart > limit(net.requestTimeoutMs)
                   ? QStringLiteral("request not complete within %1 s of its first byte")
                             .arg(seconds(net.requestTimeoutMs)) +
                         busy
                   : QString();
    if (!m_receivedAny) {
        // Never longer than a connection between calls may wait.
        const int first = std::min(net.firstRequestTimeoutMs, net.idleTimeoutMs);
        return now - m_accepted > limit(first)
                   ? QStringLiteral("no request within %1 s").arg(seconds(first)) + busy
                   : QString();
    }
    if (now - m_lastActivity > limit(net.idleTimeoutMs))
        return pressure ? QStringLiteral("idle between calls") + busy : QStringLiteral("idle");
    return {};
}

bool Connection::betweenCalls() const
{
    if (m_closing || m_waiting || m_tls || m_tlsPending || m_fd < 0 || !m_out.isEmpty() ||
        m_reader.bufferedBytes() > 0)
        return false;
    // Bytes sent before the close are still a request to serve.
    int unread = 0;
    return ::ioctl(m_fd, FIONREAD, &unread) == 0 && unread == 0;
}

void Connection::closeNow(bool flush)
{
    if (m_closing)
        return;
    m_closing = true;
    if (m_tls) {
        QObject::disconnect(m_tls.get(), nullptr, this, nullptr);
        if (flush) {
            const auto start = Clock::now();
            while (m_tls->state() == QAbstractSocket::ConnectedState &&
                   (m_tls->bytesToWrite() > 0 || m_tls->encryptedBytesToWrite() > 0)) {
                const int left = kFlushMs - int(msSince(start));
                if (left <= 0 || !m_tls->waitForBytesWritten(left))
                    break;
            }
        }
        m_tls->abort(); // closes the descriptor
        m_worker->connectionClosed(this);
        return;
    }
    if (flush && !m_out.isEmpty() && m_fd >= 0) {
        const auto start = Clock::now();
        while (!m_out.isEmpty()) {
            const int left = kFlushMs - int(msSince(start));
            pollfd p{m_fd, POLLOUT, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                break;
            const ssize_t n = ::send(m_fd, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
            if (n > 0)
                m_out.remove(0, qsizetype(n));
        }
    }
    // Closing the descriptor also takes it out of the epoll set.
    ::close(m_fd);
    m_fd = -1;
    m_worker->connectionClosed(this);
}

void Connection::onEvents(quint32 events)
{
    if (events & EPOLLOUT)
        writeOut();
    if (!m_closing && (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
        onReadable();
}

bool Connection::startTlsOrRefuse()
{
    switch (tlsgate::peek(m_fd)) {
    case tlsgate::FirstByte::NotYet:
        return true;
    case tlsgate::FirstByte::Closed:
        closeNow(false);
        return false;
    case tlsgate::FirstByte::Plain: {
        // A client that was not told to encrypt. Say so in its own framing instead of letting
        // it wait for a reply it cannot read.
        m_tlsPending = false;
        calllog::notice(QStringLiteral("closing connection from %1: not a TLS connection").arg(m_peer));
        tlsgate::discardInput(m_fd);
        RemoteReply reply;
        reply.error = tlsgate::plainRefusalText();
        send(reply);
        closeNow(true);
        return false;
    }
    case tlsgate::FirstByte::Handshake:
        break;
    }
    m_tlsPending = false;
    m_worker->unwatch(this);
    const int fd = m_fd;
    m_fd = -1; // the TLS socket owns it now (or has closed it)
    m_tls = tlsgate::serverSocket(fd, m_worker->net().tls);
    if (!m_tls) {
        closeNow(false);
        return false;
    }
    m_tls->setReadBufferSize(kReadPerEvent);
    connect(m_tls.get(), &QSslSocket::readyRead, this, &Connection::onTlsReadable);
    connect(m_tls.get(), &QSslSocket::encryptedBytesWritten, this, [this] { touch(); });
    connect(m_tls.get(), &QSslSocket::disconnected, this, [this] { closeNow(false); });
    connect(m_tls.get(), &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            calllog::notice(
                QStringLiteral("closing connection from %1: %2").arg(m_peer, m_tls->errorString()));
        closeNow(false);
    });
    m_tls->startServerEncryption();
    return true;
}

bool Connection::mayRead() const
{
    // While the writer has a call, later frames wait in the reader; beyond a frame's worth the
    // socket is left unread until the reply has gone.
    return !m_waiting ||
           m_reader.bufferedBytes() <= m_worker->net().limits.maxFrameBytes + frame::HeaderBytes;
}

qint64 Connection::unsent() const
{
    return m_out.size() + (m_tls ? m_tls->bytesToWrite() + m_tls->encryptedBytesToWrite() : 0);
}

void Connection::onTlsReadable()
{
    while (!m_closing && mayRead() && m_tls->bytesAvailable() > 0) {
        const QByteArray bytes = m_tls->read(kReadPerEvent);
        if (bytes.isEmpty())
            break;
        if (m_reader.bufferedBytes() == 0)
            m_requestStart = Clock::now();
        m_receivedAny = true;
        m_reader.feed(bytes);
        touch();
        serveFrames();
    }
}

void Connection::onReadable()
{
    if (m_tlsPending && !startTlsOrRefuse())
        return;
    if (m_tls)
        return;
    qsizetype taken = 0;
    bool peerClosed = false;
    char chunk[kReadChunk];
    while (!m_closing && taken < kReadPerEvent) {
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n > 0) {
            // The request's deadline runs from its first byte, not from the last one that arrived.
            if (m_reader.bufferedBytes() == 0)
                m_requestStart = Clock::now();
            m_receivedAny = true;
            m_reader.feed(QByteArray(chunk, qsizetype(n)));
            taken += qsizetype(n);
            if (n < kReadChunk)
                break; // the socket had no more just now
        } else if (n == 0) {
            peerClosed = true;
            break;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN) {
            break;
        } else {
            closeNow(false);
            return;
        }
    }
    if (taken > 0)
        touch();
    // What arrived before the client closed its side is still served, as a request sent just
    // before the close is still carried out.
    serveFrames();
    if (peerClosed)
        closeNow(false);
}

void Connection::serveFrames()
{
    while (!m_closing && !m_waiting) {
        QCborValue item;
        const FrameReader::State state = m_reader.next(&item);
        if (state == FrameReader::State::NeedMore)
            break;
        memorytrim::noteFrame(m_reader.lastPayloadBytes());
        if (state == FrameReader::State::Failed) {
            fail(m_reader.error());
            return;
        }
        touch();
        // Bytes after this frame begin the next request.
        m_requestStart = Clock::now();
        serve(item);
    }
    updateWatch();
}

void Connection::updateWatch()
{
    if (m_closing)
        return;
    if (m_tls) {
        // What the TLS socket holds already is read once the reader may take it.
        if (mayRead() && m_tls->bytesAvailable() > 0)
            QMetaObject::invokeMethod(this, &Connection::onTlsReadable, Qt::QueuedConnection);
        return;
    }
    quint32 events = EPOLLRDHUP; // a peer that closed is noticed also while its input is not read
    if (mayRead())
        events |= EPOLLIN;
    if (!m_out.isEmpty())
        events |= EPOLLOUT;
    m_worker->watch(this, events);
}

void Connection::serve(const QCborValue& item)
{
    m_callStart = Clock::now();
    auto request = remoteprotocol::requestFromCbor(item, m_worker->net().packetLimits);
    if (!request) {
        calllog::call(m_peer, QStringLiteral("?"), QStringLiteral("?"), QString(), msSince(m_callStart),
                      false, request.error());
        fail(request.error());
        return;
    }
    if (m_worker->handOver(this, *request)) {
        m_waiting = true;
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
    calllog::call(m_peer, outcome.object, outcome.method, outcome.user, msSince(m_callStart), outcome.ok,
                  outcome.error);
    touch();
    if (m_waiting) {
        m_waiting = false;
        // Frames that arrived meanwhile were left in the reader.
        serveFrames();
    }
    m_worker->closeHungUp();
}

void Connection::send(const RemoteReply& reply)
{
    // The client reads replies with its own limits, not with those of requests.
    const FrameLimits replyLimits;
    auto bytes = frame::encodePayload(remoteprotocol::replyPayload(reply), replyLimits);
    if (!bytes) {
        // A reply too large for a frame: say so instead of sending something the client must refuse.
        RemoteReply tooLarge;
        tooLarge.error = QStringLiteral("服务器应答过大：") + bytes.error();
        bytes = frame::encodePayload(remoteprotocol::replyPayload(tooLarge), replyLimits);
        if (!bytes) {
            closeNow(false);
            return;
        }
    }
    m_out.append(*bytes);
    writeOut();
}

void Connection::writeOut()
{
    if (m_tls && !m_closing) {
        // The TLS socket keeps what the peer has not taken yet and sends it from the event loop.
        m_tls->write(m_out);
        m_out.clear();
        return;
    }
    while (!m_out.isEmpty() && !m_closing) {
        const ssize_t n = ::send(m_fd, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL);
        if (n > 0) {
            m_out.remove(0, qsizetype(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN)) {
            break; // the rest when the socket can take it
        } else {
            closeNow(false);
            return;
        }
    }
    updateWatch();
}

void Connection::fail(const QString& reason)
{
    // A malformed stream cannot be resynchronised: answer once with the reason, then close.
    calllog::notice(QStringLiteral("closing connection from %1: %2").arg(m_peer, reason));
    RemoteReply reply;
    reply.error = QStringLiteral("请求格式错误：") + reason;
    send(reply);
    closeNow(true);
}
