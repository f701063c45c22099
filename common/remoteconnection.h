#pragma once

#include "frame.h"
#include "remotemethods.h"
#include "remoteprotocol.h"
#include "result.h"

#include <QString>
#include <QVariant>

#include <memory>

class QTcpSocket;

// One argument of a remote call. By-reference arguments get their final value written back.
struct RemoteArg
{
    QVariant value;
    bool byRef = false;

    RemoteArg() = default;
    RemoteArg(QVariant v)
        : value(std::move(v))
    {
    }
    RemoteArg(const QString& v)
        : value(v)
    {
    }
    RemoteArg(const char* v)
        : value(QString::fromUtf8(v))
    {
    }
    RemoteArg(int v)
        : value(qint64(v))
    {
    }
    RemoteArg(qint64 v)
        : value(v)
    {
    }
    static RemoteArg ref(QVariant v)
    {
        RemoteArg a(std::move(v));
        a.byRef = true;
        return a;
    }
};

// Encryption of a connection: TLS around the same frames, the server's certificate checked
// against the system's certificate store, or against the certificates of `caFile` instead.
struct TlsSettings
{
    bool enabled = false;
    QString caFile; // PEM; empty: the system's store
};

// A socket connection to a named remote object on the application server. Blocking: the calling
// thread waits for the reply (bounded by the timeouts), as the client's remote calls do.
// Open it for one operation and close it in a finally step (the destructor closes too).
class RemoteConnection
{
public:
    RemoteConnection();
    RemoteConnection(QString host, quint16 port, QString objectName);
    ~RemoteConnection();
    RemoteConnection(const RemoteConnection&) = delete;
    RemoteConnection& operator=(const RemoteConnection&) = delete;

    void setHost(const QString& host) { m_host = host; }
    QString host() const { return m_host; }
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    void setObjectName(const QString& name) { m_object = name; }
    QString objectName() const { return m_object; }
    void setSessionToken(const QString& token) { m_session = token; }
    void setTimeouts(int connectMs, int replyMs);
    void setTls(TlsSettings tls) { m_tls = std::move(tls); }
    const TlsSettings& tls() const { return m_tls; }

    Status open();
    bool isOpen() const;
    void close();

    // Calls a method by name. On success the by-reference entries of args hold the server's
    // final values and the method's result is returned. Opens the connection when it is closed.
    // A transport failure closes the connection; a server-side error leaves it usable.
    Result<QVariant> call(const QString& method, QList<RemoteArg>& args);
    // The same for a method of the shared table: a method of another object or a wrong number of
    // arguments is refused here, without a call, in the words the server would use.
    Result<QVariant> call(const RemoteMethod& method, QList<RemoteArg>& args);

private:
    // Sends one request frame and reads one reply frame within the reply timeout: its payload,
    // inflated and checked (frame::payloadOfBody).
    Result<QByteArray> exchange(const QByteArray& request);
    QString waitFailure() const;
    QString endpoint() const;
    Result<std::unique_ptr<QTcpSocket>> connectEncrypted();

    QString m_host = QStringLiteral("127.0.0.1");
    quint16 m_port = 8081;
    QString m_object;
    QString m_session;
    int m_connectTimeoutMs = 5000;
    int m_replyTimeoutMs = 30000;
    FrameLimits m_limits;
    TlsSettings m_tls;
    std::unique_ptr<QTcpSocket> m_socket;
    bool m_outOfStep = false; // the peer sent more than one reply: drop the connection after the call
};
