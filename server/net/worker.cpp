#include "worker.h"

#include "calllog.h"
#include "memorytrim.h"
#include "writer.h"

#include <QSocketNotifier>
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

// The client's address as the call log shows it: IPv4 clients of a dual-stack listener plainly.
QString peerOf(int fd)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return QStringLiteral("?");
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&addr)->sin_addr, text, sizeof text);
    } else if (addr.ss_family == AF_INET6) {
        const in6_addr& a6 = reinterpret_cast<sockaddr_in6*>(&addr)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&a6))
            ::inet_ntop(AF_INET, &a6.s6_addr[12], text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &a6, text, sizeof text);
    } else {
        return QStringLiteral("?");
    }
    return QString::fromLatin1(text);
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

Worker::Worker(DbConfig db, ServiceSettings service, NetSettings net, std::atomic<int>* openCount,
               Writer* writer)
    : m_dbConfig(std::move(db))
    , m_service(std::move(service))
    , m_net(std::move(net))
    , m_openCount(openCount)
    , m_writer(writer)
{
}

Worker::~Worker()
{
    if (m_epoll >= 0)
        ::close(m_epoll);
}

Status Worker::start()
{
    auto db = Database::open(m_dbConfig);
    if (!db)
        return Error{db.error()};
    m_db = std::move(db.value());
    m_dispatcher = std::make_unique<Dispatcher>(*m_db, m_service);
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0)
        return Error{QStringLiteral("cannot create an epoll set: %1").arg(QString::fromLocal8Bit(strerror(errno)))};
    m_notifier = new QSocketNotifier(m_epoll, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Worker::onEvents);
    // Idle connections are found by a sweep: one timer per worker instead of one per connection.
    m_idleSweep = new QTimer(this);
    m_idleSweep->setInterval(std::clamp(m_net.idleTimeoutMs / 4, 10, 1000));
    connect(m_idleSweep, &QTimer::timeout, this, &Worker::closeIdle);
    m_idleSweep->start();
    return {};
}

void Worker::accept(qintptr descriptor)
{
    const int fd = int(descriptor);
    int on = 1;
    if (!m_dispatcher || ::ioctl(fd, FIONBIO, &on) != 0) {
        ::close(fd);
        --m_load;
        --*m_openCount;
        return;
    }
    // Replies go out in one write; without this a pipelined second reply would wait for the
    // client's delayed acknowledgement of the first.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const quint64 id = ++m_nextId;
    auto* connection = new Connection(this, fd, id, peerOf(fd));
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = id;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
        calllog::notice(QStringLiteral("cannot watch a connection: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        m_connections.insert(id, connection);
        connection->closeNow(false);
        return;
    }
    connection->setWatched(EPOLLIN);
    m_connections.insert(id, connection);
}

void Worker::onEvents()
{
    epoll_event events[64];
    for (;;) {
        const int n = ::epoll_wait(m_epoll, events, 64, 0);
        if (n < 0 && errno == EINTR)
            continue;
        for (int i = 0; i < n; ++i)
            // A connection closed while handling an earlier event of this round is gone.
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

void Worker::closeIdle()
{
    const auto limit = std::chrono::milliseconds(m_net.idleTimeoutMs);
    const auto now = Clock::now();
    const auto connections = m_connections;
    for (Connection* c : connections)
        if (c->idleLongerThan(limit, now))
            c->closeNow(false);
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
    if (m_idleSweep)
        m_idleSweep->stop();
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
    , m_lastActivity(Clock::now())
{
}

Connection::~Connection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Connection::idleLongerThan(std::chrono::milliseconds limit, Clock::time_point now) const
{
    // No idle timeout while the writer has the call: the client is waiting for us.
    return !m_closing && !m_waiting && now - m_lastActivity > limit;
}

void Connection::closeNow(bool flush)
{
    if (m_closing)
        return;
    m_closing = true;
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
    if (!m_closing && (events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
        onReadable();
}

void Connection::onReadable()
{
    qsizetype taken = 0;
    bool peerClosed = false;
    char chunk[kReadChunk];
    while (!m_closing && taken < kReadPerEvent) {
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n > 0) {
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
        serve(item);
    }
    updateWatch();
}

void Connection::updateWatch()
{
    if (m_closing)
        return;
    quint32 events = 0;
    // While the writer has a call, later frames wait in the reader; beyond a frame's worth the
    // socket is left unread until the reply has gone.
    if (!m_waiting || m_reader.bufferedBytes() <= m_worker->net().limits.maxFrameBytes + frame::HeaderBytes)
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
        calllog::call(m_peer, QStringLiteral("?"), QStringLiteral("?"), QString(), msSince(m_callStart), false,
                      request.error());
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
}

void Connection::send(const RemoteReply& reply)
{
    // The client reads replies with its own limits, not with those of requests.
    const FrameLimits replyLimits;
    auto bytes = frame::encode(remoteprotocol::toCbor(reply), replyLimits);
    if (!bytes) {
        // A reply too large for a frame: say so instead of sending something the client must refuse.
        RemoteReply tooLarge;
        tooLarge.error = QStringLiteral("服务器应答过大：") + bytes.error();
        bytes = frame::encode(remoteprotocol::toCbor(tooLarge), replyLimits);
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
