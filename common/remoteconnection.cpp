#include "remoteconnection.h"

#include "replyreader.h"

#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringBuilder>
#include <QTcpSocket>

#include <algorithm>
#include <limits>

namespace {

QString seconds(int ms)
{
    if (ms % 1000 == 0)
        return QString::number(ms / 1000) % QStringLiteral(" 秒");
    return QString::number(ms / 1000.0, 'g', 3) % QStringLiteral(" 秒");
}

// The reasons a teacher may read in an error box, in the client's language.
QString socketReason(const QAbstractSocket& socket)
{
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("连接被拒绝，服务器没有运行或端口不对");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("找不到这台服务器");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("网络不通");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("服务器关闭了连接");
    default:
        return socket.errorString();
    }
}

int remainingMs(const QDeadlineTimer& deadline)
{
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max()));
}

// Bytes taken from the socket at a time; the frame reader refuses an oversized frame from its
// length prefix, so a lying peer never gets more than this buffered on our side.
constexpr qint64 kReadChunk = 1 << 20;

// The first bytes of a TLS record (an alert or a handshake) where a frame's length should be: the
// server speaks TLS on this port and the client was not told to.
bool looksLikeTls(const QByteArray& head)
{
    return head.size() >= 2 && (head.at(0) == '\x15' || head.at(0) == '\x16') && head.at(1) == '\x03';
}

} // namespace

RemoteConnection::RemoteConnection() = default;

RemoteConnection::RemoteConnection(QString host, quint16 port, QString objectName)
    : m_host(std::move(host))
    , m_port(port)
    , m_object(std::move(objectName))
{
}

RemoteConnection::~RemoteConnection()
{
    close();
}

void RemoteConnection::setTimeouts(int connectMs, int replyMs)
{
    // Always bounded: an unreachable server must give an error, never a hung caller.
    m_connectTimeoutMs = std::max(1, connectMs);
    m_replyTimeoutMs = std::max(1, replyMs);
}

QString RemoteConnection::endpoint() const
{
    const QString host =
        m_host.contains(QLatin1Char(':')) ? QLatin1Char('[') % m_host % QLatin1Char(']') : m_host;
    return host % QLatin1Char(':') % QString::number(m_port);
}

Status RemoteConnection::open()
{
    if (isOpen())
        return {};
    close();
    if (m_tls.enabled) {
        auto encrypted = connectEncrypted();
        if (!encrypted)
            return Error{encrypted.error()};
        m_socket = std::move(encrypted).value();
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return {};
    }
    auto socket = std::make_unique<QTcpSocket>();
    // Takes a host name or an address; a name is resolved here.
    socket->connectToHost(m_host, m_port);
    if (!socket->waitForConnected(m_connectTimeoutMs)) {
        const QString reason = socket->error() == QAbstractSocket::SocketTimeoutError
                                   ? seconds(m_connectTimeoutMs) % QStringLiteral("内没有应答")
                                   : socketReason(*socket);
        socket->abort();
        return Error{QStringLiteral("无法连接服务器 ") % endpoint() % QStringLiteral("：") % reason};
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket = std::move(socket);
    return {};
}

Result<std::unique_ptr<QTcpSocket>> RemoteConnection::connectEncrypted()
{
    const QString failed = QStringLiteral("无法建立加密连接 ") % endpoint() % QStringLiteral("：");
    if (!QSslSocket::supportsSsl())
        return Error{failed % QStringLiteral("本机不支持 TLS")};
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_tls.caFile.isEmpty()) {
        const QList<QSslCertificate> cas = QSslCertificate::fromPath(m_tls.caFile, QSsl::Pem);
        if (cas.isEmpty())
            return Error{failed % QStringLiteral("无法读取证书文件 ") % m_tls.caFile};
        config.setCaCertificates(cas);
    }
    socket->setSslConfiguration(config);
    // The certificate must name the host as it was given (name or address).
    socket->connectToHostEncrypted(m_host, m_port, m_host);
    const QDeadlineTimer deadline(m_connectTimeoutMs);
    if (!socket->waitForEncrypted(remainingMs(deadline))) {
        QStringList reasons;
        for (const QSslError& e : socket->sslHandshakeErrors())
            reasons << e.errorString();
        QString reason = reasons.join(QStringLiteral("; "));
        if (reason.isEmpty())
            reason = socket->error() == QAbstractSocket::SocketTimeoutError
                         ? seconds(m_connectTimeoutMs) % QStringLiteral("内没有完成")
                         : socketReason(*socket);
        socket->abort();
        return Error{failed % reason};
    }
    return std::unique_ptr<QTcpSocket>(std::move(socket));
}

bool RemoteConnection::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void RemoteConnection::close()
{
    if (!m_socket)
        return;
    m_socket->abort();
    m_socket.reset();
}

QString RemoteConnection::waitFailure() const
{
    switch (m_socket->error()) {
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("服务器在 ") % seconds(m_replyTimeoutMs) % QStringLiteral("内没有应答");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("服务器关闭了连接");
    default:
        if (m_socket->state() != QAbstractSocket::ConnectedState &&
            m_socket->error() == QAbstractSocket::UnknownSocketError)
            return QStringLiteral("服务器关闭了连接");
        return QStringLiteral("连接错误：") % socketReason(*m_socket);
    }
}

Result<QByteArray> RemoteConnection::exchange(const QByteArray& request)
{
    const QDeadlineTimer deadline(m_replyTimeoutMs);
    if (m_socket->write(request) != request.size())
        return Error{QStringLiteral("连接错误：") % socketReason(*m_socket)};
    while (m_socket->bytesToWrite() > 0) {
        if (deadline.hasExpired())
            return Error{QStringLiteral("服务器在 ") % seconds(m_replyTimeoutMs) %
                         QStringLiteral("内没有应答")};
        if (!m_socket->waitForBytesWritten(remainingMs(deadline)))
            return Error{waitFailure()};
    }

    FrameReader reader(m_limits);
    QByteArray head; // the reply's first bytes, to tell a TLS server from a broken reply
    QByteArray payload;
    for (;;) {
        switch (reader.nextPayload(&payload)) {
        case FrameReader::State::Frame:
            // One request, one reply: anything beyond it would be taken for the next call's reply.
            if (reader.bufferedBytes() > 0 || m_socket->bytesAvailable() > 0)
                m_outOfStep = true;
            return payload;
        case FrameReader::State::Failed:
            if (!m_tls.enabled && looksLikeTls(head))
                return Error{QStringLiteral("服务器只接受加密连接（TLS），请在设置中启用加密连接")};
            return Error{QStringLiteral("服务器的应答无效：") % reader.error()};
        case FrameReader::State::NeedMore:
            break;
        }
        if (m_socket->bytesAvailable() == 0) {
            if (deadline.hasExpired())
                return Error{QStringLiteral("服务器在 ") % seconds(m_replyTimeoutMs) %
                             QStringLiteral("内没有应答")};
            if (!m_socket->waitForReadyRead(remainingMs(deadline)))
                return Error{waitFailure()};
        }
        if (head.size() < 2)
            head += m_socket->peek(2 - head.size());
        if (reader.readFrom(*m_socket, std::min(m_socket->bytesAvailable(), kReadChunk)) < 0)
            return Error{waitFailure()};
    }
}

Result<QVariant> RemoteConnection::call(const RemoteMethod& method, QList<RemoteArg>& args)
{
    if (!method.isObject(m_object))
        return Error{QStringLiteral("远程对象 %1 没有方法 %2").arg(m_object, method.methodName())};
    if (args.size() != method.argCount) {
        return Error{QStringLiteral("参数个数错误：%1 需要 %2 个参数，收到 %3 个")
                         .arg(method.methodName())
                         .arg(method.argCount)
                         .arg(args.size())};
    }
    return call(method.methodName(), args);
}

Result<QVariant> RemoteConnection::call(const QString& method, QList<RemoteArg>& args)
{
    if (m_object.isEmpty())
        return Error{QStringLiteral("调用 ") % method % QStringLiteral(" 时没有指定远程对象")};
    RemoteRequest request;
    request.object = m_object;
    request.method = method;
    request.session = m_session;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // A value the protocol cannot carry is refused here rather than sent as something else.
        if (Status s = packetcodec::checkValue(args.at(i).value); !s)
            return Error{QStringLiteral("%2 的第 %1 个参数：").arg(i + 1).arg(method) % s.error()};
        request.args.append(args.at(i).value);
        request.byRef.append(args.at(i).byRef);
    }
    auto bytes = frame::encode(remoteprotocol::toCbor(request), m_limits);
    if (!bytes)
        return Error{QStringLiteral("无法发送 ") % method % QStringLiteral(" 的调用：") % bytes.error()};

    // Anything waiting on an idle connection is a stray reply or the server's close; either way
    // this call starts on a fresh connection (nothing has been sent yet, so that is safe).
    if (isOpen() && (m_socket->bytesAvailable() > 0 || m_socket->waitForReadyRead(0) || !isOpen()))
        close();
    if (Status s = open(); !s)
        return Error{s.error()};

    m_outOfStep = false;
    auto payload = exchange(*bytes);
    if (!payload) {
        close();
        return Error{payload.error()};
    }
    if (m_outOfStep)
        close();

    auto reply = remoteprotocol::replyFromPayload(std::move(*payload));
    if (!reply) {
        close();
        return Error{QStringLiteral("服务器的应答无效：") % reply.error()};
    }
    if (!reply->ok) {
        if (reply->error.isEmpty())
            return Error{QStringLiteral("服务器报告了错误，但没有说明原因")};
        return Error{reply->error};
    }
    if (reply->args.size() != args.size()) {
        close();
        return Error{QStringLiteral("服务器的应答无效：收到 %1 个参数值，应为 %2 个")
                         .arg(reply->args.size())
                         .arg(args.size())};
    }
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i).byRef)
            args[i].value = reply->args.at(i);
    }
    return std::move(reply->result);
}
