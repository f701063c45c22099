#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QSslConfiguration;
class QSslSocket;

// What both ports do with a new connection when they speak TLS only: the client's first byte
// tells a TLS handshake from a client that was not told to encrypt, and the latter gets a reply
// it can read instead of waiting for one.
namespace tlsgate {

enum class FirstByte
{
    NotYet,    // nothing has arrived
    Closed,    // the peer closed (or the socket failed) before sending anything
    Handshake, // a TLS handshake begins
    Plain      // anything else: a client speaking plain frames
};

// Looks at the first byte without taking it from the socket.
FirstByte peek(int descriptor);

// Reads and drops what the peer has sent so far (a plain client's request): closing a socket with
// unread input resets the connection, and the peer could lose the reply before reading it.
void discardInput(int descriptor);

// The error a plain client is answered with, in its own framing.
QString plainRefusalText();
// That answer as one reply frame, ready to send.
QByteArray plainRefusalFrame();

// A server-side TLS socket over an accepted descriptor; it owns the descriptor from then on.
// Null when the descriptor cannot be taken (it is then closed). The caller connects its signals,
// then starts the handshake (startServerEncryption), which may already fail while it starts.
std::unique_ptr<QSslSocket> serverSocket(int descriptor, const QSslConfiguration& config);

} // namespace tlsgate
