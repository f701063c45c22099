/*
 * Opens a non-blocking listening TCP socket, watches it with a QSocketNotifier on the Qt event
 * loop, and accepts connections only while the listener is neither paused nor backing off, handing
 * each new descriptor to the handler. listen() closes any earlier socket, binds and listens,
 * records the port actually bound and creates the notifier. updateNotifier is the one place where
 * the pause and back-off flags decide whether the notifier fires. acceptAll drains the backlog
 * until it is empty, a pause arrives, or an accept error starts a 100 ms back-off.
 */
#include "listener.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString systemError()
{
    // strerror reads errno, so this must run before any other call that could change it; listen
    // takes the text before closing the socket for that reason.
    return QString::fromLocal8Bit(strerror(errno));
}

} // namespace

QString peerAddressOf(int fd)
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

Listener::Listener(QObject* parent)
    : QObject(parent)
{
}

Listener::~Listener()
{
    close();
}

Status Listener::listen(const QHostAddress& address, quint16 port, int backlog)
{
    // A second listen() replaces the earlier socket and notifier instead of keeping two.
    close();
    sockaddr_storage addr{};
    socklen_t len = 0;
    // QHostAddress::Any becomes an IPv6 socket on :: with IPV6_V6ONLY off below, so IPv4 clients
    // reach it too as mapped addresses.
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol || address == QHostAddress::Any;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        const Q_IPV6ADDR ip = address == QHostAddress::Any
                                  ? QHostAddress(QHostAddress::AnyIPv6).toIPv6Address()
                                  : address.toIPv6Address();
        std::memcpy(&a->sin6_addr, &ip, sizeof ip);
        len = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(address.toIPv4Address());
        len = sizeof(sockaddr_in);
    }
    const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Error{systemError()};
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (v6) {
        // QHostAddress::Any: IPv6 and IPv4 clients alike.
        int only = address == QHostAddress::Any ? 0 : 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    }
    // The error text is taken before close(), which could overwrite errno.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, backlog) != 0) {
        const QString text = systemError();
        ::close(fd);
        return Error{text};
    }
    sockaddr_storage bound{};
    socklen_t boundLen = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLen);
    // With port 0 the kernel picks a port; getsockname reads the real one so port() reports it.
    m_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                               : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    m_address = address;
    m_fd = fd;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &Listener::acceptAll);
    // A listener paused before listen() starts with its notifier disabled.
    updateNotifier();
    return {};
}

void Listener::close()
{
    m_notifier.reset(); // gone before its descriptor
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void Listener::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    updateNotifier();
}

void Listener::updateNotifier()
{
    // Both flags are checked, so the end of a back-off does not resume a paused listener and
    // unpausing does not cut a back-off short.
    if (m_notifier)
        m_notifier->setEnabled(!m_paused && !m_backingOff);
}

bool Listener::hasWaiting() const
{
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void Listener::acceptAll()
{
    // The handler may pause the listener (the server is full): then the rest stays queued.
    while (m_fd >= 0 && !m_paused) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // EINTR and a client that reset before being accepted affect only this attempt; the
            // loop tries the next queued connection.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN) {
                // Out of descriptors (or the like): the backlog keeps the connection; try again
                // shortly instead of spinning on a socket that stays readable.
                m_backingOff = true;
                updateNotifier();
                // The timer's context is this listener, so the callback is dropped if the listener
                // is destroyed first.
                QTimer::singleShot(100, this, [this] {
                    m_backingOff = false;
                    updateNotifier();
                });
            }
            return;
        }
        // Without a handler the connection is closed at once so its descriptor is not leaked.
        if (m_handler)
            m_handler(fd);
        else
            ::close(fd);
    }
}
