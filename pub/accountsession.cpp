/*
 * Holds the client's one sign-in state. signIn and signInSilently call the Session object's login
 * method, turn its one-row packet into a UserIdentity, and only then sign out any previous user
 * and store the new identity with its host and port. The last server, port, user and TLS choice
 * are read from the user INI file on every call and are never cached. Later calls get connections
 * from connect(), which uses the signed-in address, or the remembered one, and carries the session
 * token. fetch() and release() keep named connections in a map that signOut empties.
 */
#include "accountsession.h"

#include "inifile.h"
#include "quorixpub.h"

#include <QDir>

namespace {

// The Session object serves login, silent login, logout and the demo hint.
const QString kSessionObject = remote::objectName(remote::object::Session);
const QString& kUserIni = userini::kFile;
const QString& kLastLogin = userini::kLastLogin;

// Whether to encrypt, and the CA file to check the server against (relative to the application
// folder); the system's store when none is named.
TlsSettings tlsOf(const IniFile& ini)
{
    TlsSettings tls;
    // Any non-zero integer turns TLS on; a missing key reads as 0.
    tls.enabled = ini.readInteger(kLastLogin, QStringLiteral("Tls"), 0) != 0;
    const QString caFile = ini.readString(kLastLogin, QStringLiteral("TlsCaFile")).trimmed();
    // A relative name is appended to GetAppPath() as it stands; a blank entry leaves caFile unset.
    if (!caFile.isEmpty())
        tls.caFile = QDir::isAbsolutePath(caFile) ? caFile : GetAppPath() + caFile;
    return tls;
}

// Milliseconds for connecting and for the reply, used by both sign-in paths.
constexpr int kSignInConnectMs = 5000;
constexpr int kSignInReplyMs = 20000;

// Gives an empty string for an unknown field, a row shorter than the field list, or a null cell,
// so a missing column yields an empty value rather than an error.
QString cellText(const DataPacket& packet, const Row& row, QStringView field)
{
    const int i = packet.fieldIndex(field);
    if (i < 0 || i >= row.size() || row.at(i).isNull())
        return {};
    return row.at(i).toString();
}

Result<UserIdentity> identityFromReply(const QVariant& reply)
{
    const QString invalid = QStringLiteral("服务器返回的登录信息无效，请联系管理员。");
    // Anything other than a packet with exactly one row gets the same message.
    if (reply.metaType() != QMetaType::fromType<DataPacket>())
        return Error{invalid};
    const auto packet = reply.value<DataPacket>();
    if (packet.rows.size() != 1)
        return Error{invalid};
    const Row& row = packet.rows.first();
    UserIdentity id;
    id.session = cellText(packet, row, u"Session");
    id.userId = cellText(packet, row, u"UserID");
    id.userCode = cellText(packet, row, u"UserCode");
    id.userName = cellText(packet, row, u"UserName");
    // A missing or non-numeric UserType becomes 0.
    id.userType = cellText(packet, row, u"UserType").toInt();
    id.schoolCode = cellText(packet, row, u"SchoolCode");
    id.schoolName = cellText(packet, row, u"SchoolName");
    // Only the session and the user code are required; the other fields may be empty.
    if (id.session.isEmpty() || id.userCode.isEmpty())
        return Error{invalid};
    return id;
}

} // namespace

AccountSession& AccountSession::instance()
{
    static AccountSession session;
    return session;
}

QString AccountSession::unreachableMessage(const QString& host, quint16 port)
{
    return QStringLiteral("无法连接到服务器 %1:%2。请检查服务器地址和端口是否正确，服务器是否已经启动。")
        .arg(host)
        .arg(port);
}

QString AccountSession::brokenConnectionMessage(const QString& host, quint16 port, const QString& detail)
{
    return QStringLiteral("与服务器 %1:%2 的连接中断，请稍后再试。（%3）").arg(host).arg(port).arg(detail);
}

Status AccountSession::applySignInReply(const QString& host, quint16 port, RemoteConnection& connection,
                                        const RemoteMethod& method, QList<RemoteArg>& args)
{
    // The connection's own open error is dropped in favour of the text naming host and port.
    if (Status opened = connection.open(); !opened)
        return Error{unreachableMessage(host, port)};
    Result<QVariant> reply = connection.call(method, args);
    if (!reply) {
        // A server's refusal leaves the connection open and is shown as the server wrote it.
        if (!connection.isOpen())
            return Error{brokenConnectionMessage(host, port, reply.error())};
        return Error{reply.error()};
    }
    Result<UserIdentity> id = identityFromReply(reply.value());
    if (!id)
        return Error{id.error()};
    // signOut() runs only after the reply is validated, so a failed sign-in keeps the previous
    // user. It must run before m_identity and m_host change, because connect() logs out with the
    // old token at the old address.
    signOut(); // a previous user's server session ends rather than lingering
    m_identity = std::move(id.value());
    m_host = host;
    m_port = port;
    return {};
}

Status AccountSession::signIn(const QString& host, quint16 port, const QString& user, const QString& password)
{
    RemoteConnection connection(host, port, kSessionObject);
    connection.setTls(remembered().tls); // the password only ever travels as the INI says
    connection.setTimeouts(kSignInConnectMs, kSignInReplyMs);
    QList<RemoteArg> args{user, password};
    Status status = applySignInReply(host, port, connection, remote::Login, args);
    // remember() logs its failures instead of returning them, so a sign-in that succeeded still
    // reports success.
    if (status)
        remember(host, port, user);
    return status;
}

Status AccountSession::signInSilently(const QString& trunk, const QString& account, const QString& appId,
                                      int flag)
{
    if (account.isEmpty() || account == QLatin1String("0"))
        return Error{QStringLiteral("没有可用于自动登录的帐号。")};
    // Read once, so the server, the port and the TLS settings come from the same reading of the
    // file.
    const RememberedSignIn last = remembered();
    RemoteConnection connection(last.server, last.port, kSessionObject);
    connection.setTls(last.tls);
    connection.setTimeouts(kSignInConnectMs, kSignInReplyMs);
    QList<RemoteArg> args{trunk, account, appId, flag};
    return applySignInReply(last.server, last.port, connection, remote::RtxLogin, args);
}

void AccountSession::signOut()
{
    // With nobody signed in there is no Logout call and no connection is released.
    if (!m_identity)
        return;
    // Connections handed out under the old session are dropped before the server ends it.
    releaseAll();
    {
        // The inner scope destroys the logout connection before the identity is cleared; connect()
        // still reads the current session and host here.
        auto connection = connect(kSessionObject);
        // Short: the user is leaving and must not wait for an unreachable server.
        connection->setTimeouts(2000, 3000);
        QList<RemoteArg> args;
        Result<QVariant> reply = connection->call(remote::Logout, args);
        if (!reply)
            WriteLogs(QStringLiteral("注销登录失败：") + reply.error());
    }
    // Cleared whatever the Logout call returned.
    m_identity.reset();
}

const UserIdentity& AccountSession::identity() const
{
    // A static empty identity keeps the returned reference valid when nobody is signed in.
    static const UserIdentity none;
    return m_identity ? *m_identity : none;
}

QString AccountSession::serverHost() const
{
    return m_identity ? m_host : remembered().server;
}

quint16 AccountSession::serverPort() const
{
    return m_identity ? m_port : remembered().port;
}

RememberedSignIn AccountSession::remembered() const
{
    RememberedSignIn last;
    Result<IniFile> ini = IniFile::load(GetAppPath() + kUserIni);
    if (!ini)
        return last;
    const QString server = ini->readString(kLastLogin, userini::kServer).trimmed();
    if (!server.isEmpty())
        last.server = server;
    // Out-of-range values fall back: Port=70000 or Port=0 keeps 8081.
    const int port = ini->readInteger(kLastLogin, userini::kPort, last.port);
    if (port > 0 && port <= 65535)
        last.port = quint16(port);
    last.user = ini->readString(kLastLogin, userini::kUserName);
    last.tls = tlsOf(*ini);
    return last;
}

void AccountSession::remember(const QString& host, quint16 port, const QString& user) const
{
    // Each write runs only if the one before succeeded, and the file is saved only after all
    // three; the first error is logged.
    Result<IniFile> ini = IniFile::load(GetAppPath() + kUserIni);
    if (!ini) {
        WriteLogs(QStringLiteral("保存登录设置失败：") + ini.error());
        return;
    }
    Status written = ini->writeString(kLastLogin, userini::kServer, host);
    if (written)
        written = ini->writeInteger(kLastLogin, userini::kPort, port);
    if (written)
        written = ini->writeString(kLastLogin, userini::kUserName, user);
    if (written)
        written = ini->save();
    if (!written)
        WriteLogs(QStringLiteral("保存登录设置失败：") + written.error());
}

std::unique_ptr<RemoteConnection> AccountSession::connect(const QString& objectName) const
{
    auto connection = std::make_unique<RemoteConnection>(serverHost(), serverPort(), objectName);
    // TLS comes from the INI file on each call, even while signed in.
    connection->setTls(remembered().tls);
    // Before sign-in the token is empty.
    connection->setSessionToken(identity().session);
    return connection;
}

RemoteConnection& AccountSession::fetch(const QString& objectName)
{
    // operator[] creates the slot on first use; the assignment destroys any connection already
    // held under that name, so a reference from an earlier fetch of that name is no longer valid.
    auto& slot = m_objects[objectName];
    slot = connect(objectName);
    return *slot;
}

void AccountSession::release(const QString& objectName)
{
    // Erasing a name that is not held does nothing.
    m_objects.erase(objectName);
}

void AccountSession::releaseAll()
{
    m_objects.clear();
}

Result<std::optional<DemoHint>> AccountSession::queryDemoHint(const QString& host, quint16 port,
                                                              int timeoutMs)
{
    RemoteConnection connection(host, port, kSessionObject);
    // The INI file is read directly, since this function touches no instance state; without the
    // file the connection keeps its own TLS setting.
    if (Result<IniFile> ini = IniFile::load(GetAppPath() + kUserIni))
        connection.setTls(tlsOf(*ini));
    connection.setTimeouts(timeoutMs, timeoutMs);
    QList<RemoteArg> args;
    Result<QVariant> reply = connection.call(remote::DemoHint, args);
    if (!reply)
        return Error{reply.error()};
    // A null or non-packet reply means no demo rather than an error; only a failed call is an
    // error.
    if (reply->isNull() || reply->metaType() != QMetaType::fromType<DataPacket>())
        return std::optional<DemoHint>();
    const auto packet = reply->value<DataPacket>();
    if (packet.rows.isEmpty())
        return std::optional<DemoHint>();
    const Row& row = packet.rows.first();
    DemoHint hint;
    hint.server = cellText(packet, row, u"Server").trimmed();
    // A server that listens on every address cannot name one; keep the one that reached it.
    if (hint.server.isEmpty() || hint.server == u"0.0.0.0" || hint.server == u"::")
        hint.server = host;
    const int hintPort = cellText(packet, row, u"Port").toInt();
    // A Port that is empty or not a number gives 0 from toInt() and falls back to the port that
    // was asked, e.g. 8081.
    hint.port = hintPort > 0 && hintPort <= 65535 ? quint16(hintPort) : port;
    hint.user = cellText(packet, row, u"User");
    hint.password = cellText(packet, row, u"Password");
    // A hint without a user is not offered.
    if (hint.user.isEmpty())
        return std::optional<DemoHint>();
    return std::optional<DemoHint>(hint);
}
