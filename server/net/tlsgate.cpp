/*
 * Sorts a new connection by its first byte and prepares it accordingly. peek looks without
 * consuming, so a TLS socket built later by serverSocket still sees the whole handshake. A plain
 * client has its pending input drained and gets a refusal reply in ordinary framing.
 */
#include "tlsgate.h"

#include "frame.h"
#include "remoteprotocol.h"

#include <QSslConfiguration>
#include <QSslSocket>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace tlsgate {

FirstByte peek(int descriptor)
{
    char first = 0;
    ssize_t n = 0;
    do {
        n = ::recv(descriptor, &first, 1, MSG_PEEK);
    } while (n < 0 && errno == EINTR);
    // A non-blocking socket with nothing to read yet reports EAGAIN; the caller retries on its
    // next readable event.
    if (n < 0 && errno == EAGAIN)
        return FirstByte::NotYet;
    // Zero is an orderly close; any other error is treated the same way.
    if (n <= 0)
        return FirstByte::Closed;
    // A TLS record of type handshake (22) opens every TLS connection.
    return first == '\x16' ? FirstByte::Handshake : FirstByte::Plain;
}

void discardInput(int descriptor)
{
    char buffer[16 * 1024];
    // Bounded: a client that keeps sending is not waited for.
    for (int i = 0; i < 64; ++i) {
        const ssize_t n = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        return;
    }
}

QString plainRefusalText()
{
    return QStringLiteral("服务器只接受加密连接（TLS），请在设置中启用加密连接");
}

QByteArray plainRefusalFrame()
{
    RemoteReply reply;
    reply.error = plainRefusalText();
    auto bytes = frame::encode(remoteprotocol::toCbor(reply), FrameLimits{});
    // An empty array when the reply cannot be encoded.
    return bytes ? *bytes : QByteArray();
}

std::unique_ptr<QSslSocket> serverSocket(int descriptor, const QSslConfiguration& config)
{
    auto socket = std::make_unique<QSslSocket>();
    // On failure the descriptor is closed here, so the caller never has to close it.
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        return nullptr;
    }
    socket->setSslConfiguration(config);
    return socket;
}

} // namespace tlsgate
