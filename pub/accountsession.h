#pragma once

#include "remoteconnection.h"
#include "result.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>

// The signed-in user as the server's sign-in returned it.
struct UserIdentity
{
    QString session; // token carried by every later call
    QString userId;
    QString userCode; // TeacherCode
    QString userName;
    int userType = 0; // 0 teacher, 1 sees every grade of the school
    QString schoolCode;
    QString schoolName;
};

// What a demo server offers to prefill in the sign-in dialog. A school's real server offers
// nothing.
struct DemoHint
{
    QString server;
    quint16 port = 0;
    QString user;
    QString password;
};

// The per-computer user file beside the program and its sign-in section.
namespace userini {
inline const QString kFile = QStringLiteral("QuorixUser.ini");
inline const QString kLastLogin = QStringLiteral("LastLogin");
inline const QString kServer = QStringLiteral("Server");
inline const QString kPort = QStringLiteral("Port");
inline const QString kUserName = QStringLiteral("UserName");
// Non-zero when the single-sign-on account of the messaging client is to be used.
inline const QString kRtxUser = QStringLiteral("RTXUser");
} // namespace userini

// The server the user last signed in to and the user name, kept between runs in QuorixUser.ini
// (section LastLogin) in the application folder. The password is never stored.
struct RememberedSignIn
{
    QString server = QStringLiteral("127.0.0.1");
    quint16 port = 8081;
    QString user;
    TlsSettings tls; // [LastLogin] Tls=1, TlsCaFile (relative to the application folder)
};

// The account library's session: who is signed in, at which server, and the remote objects handed
// out to the client. One instance per process; used from the user-interface thread only.
class AccountSession
{
public:
    static AccountSession& instance();

    // Signs in with a user name and password at host:port. On success the identity replaces any
    // previous one and the server and user are remembered. The error is a text for the user.
    Status signIn(const QString& host, quint16 port, const QString& user, const QString& password);
    // Silent sign-in with an account vouched for by the local messaging client, at the remembered
    // server ("QuorixPub.Session" RtxLogin). An empty account or "0" is refused without a call.
    Status signInSilently(const QString& trunk, const QString& account, const QString& appId, int flag);
    // Ends the server session (best effort; a failure goes to the local log) and forgets the user.
    void signOut();

    bool isSignedIn() const { return m_identity.has_value(); }
    // The signed-in identity; an empty one when nobody is signed in.
    const UserIdentity& identity() const;

    // The address signed in to; before sign-in the remembered one.
    QString serverHost() const;
    quint16 serverPort() const;

    RememberedSignIn remembered() const;

    // A fresh connection to a remote object of the signed-in server, carrying the session.
    std::unique_ptr<RemoteConnection> connect(const QString& objectName) const;

    // The remote objects the library hands out: fetch() replaces any object held under that
    // name by a fresh one and returns it; release() closes and drops it.
    RemoteConnection& fetch(const QString& objectName);
    void release(const QString& objectName);
    void releaseAll();

    // Asks a server whether it serves the demo school and, if so, whom to prefill. Safe to call
    // from a worker thread (it touches no state).
    static Result<std::optional<DemoHint>> queryDemoHint(const QString& host, quint16 port, int timeoutMs);

    // The texts the sign-in shows for transport failures.
    static QString unreachableMessage(const QString& host, quint16 port);
    static QString brokenConnectionMessage(const QString& host, quint16 port, const QString& detail);

private:
    AccountSession() = default;
    Status applySignInReply(const QString& host, quint16 port, RemoteConnection& connection,
                            const RemoteMethod& method, QList<RemoteArg>& args);
    void remember(const QString& host, quint16 port, const QString& user) const;

    std::optional<UserIdentity> m_identity;
    QString m_host;
    quint16 m_port = 0;
    std::map<QString, std::unique_ptr<RemoteConnection>> m_objects;
};
