/*
 * Looks up users and keeps database-backed sessions for them. create() stores only the hex SHA-256
 * of a random token, together with the created and last_seen seconds. validate() hashes the
 * presented token, joins sessions to users and schools, and deletes a session that has sat idle
 * too long. It also refreshes last_seen, while lookups by login or by ID reuse the same column
 * list and userFromRow().
 */
#include "sessions.h"

#include "auth/passwords.h"
#include "storage/database.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace {

// Columns 0 to 7 in the order userFromRow() reads them; each query appends its own ninth column at
// index 8.
const QString kUserColumns = QStringLiteral(
    "u.id, u.code, u.login, u.name, u.user_type, u.school_code, COALESCE(s.name, ''), u.disabled");

UserInfo userFromRow(const QVariantList& r)
{
    UserInfo u;
    u.id = r.at(0).toLongLong();
    u.code = r.at(1).toString();
    u.login = r.at(2).toString();
    u.name = r.at(3).toString();
    u.type = r.at(4).toInt();
    u.schoolCode = r.at(5).toString();
    u.schoolName = r.at(6).toString();
    // disabled is read as an integer, and any nonzero value counts as disabled.
    u.disabled = r.at(7).toLongLong() != 0;
    return u;
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

namespace sessions {

QString tokenHash(const QString& token)
{
    // Hex of SHA-256 over the UTF-8 bytes: always 64 characters, whatever the token's length.
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

UserInfo validate(Database& db, const QString& token, qint64 idleSeconds)
{
    const QString expired = QStringLiteral("未登录或登录已过期，请重新登录");
    // Empty or oversized tokens are rejected before hashing or any query.
    if (token.isEmpty() || token.size() > 256)
        throw CallError(expired);
    const QString hash = tokenHash(token);
    // Every call but sign-in runs this: one statement, its text built once.
    static const QString kLookup =
        QStringLiteral("SELECT ") + kUserColumns +
        QStringLiteral(", t.last_seen FROM sessions t JOIN users u ON u.id = t.user_id"
                       " LEFT JOIN schools s ON s.code = u.school_code WHERE t.token_hash = ?");
    const auto rows = db.rows(kLookup, {hash});
    if (rows.isEmpty())
        throw CallError(expired);
    const UserInfo user = userFromRow(rows.first());
    const qint64 lastSeen = rows.first().at(8).toLongLong();
    const qint64 now = nowSeconds();
    // Strictly greater: with idleSeconds 1800 and lastSeen 1000, now 2800 is still valid and 2801
    // deletes the row in its own write transaction before throwing.
    if (now - lastSeen > idleSeconds) {
        inTransaction(db, true,
                      [&] { db.exec(QStringLiteral("DELETE FROM sessions WHERE token_hash = ?"), {hash}); });
        throw CallError(expired);
    }
    // Expiry is checked first, so a disabled user's stale session is still deleted.
    if (user.disabled)
        throw CallError(QStringLiteral("帐号已停用"));
    // last_seen is written only when it is at least 60 seconds old, so most calls only read.
    if (now - lastSeen >= 60)
        inTransaction(db, true, [&] {
            db.exec(QStringLiteral("UPDATE sessions SET last_seen = ? WHERE token_hash = ?"), {now, hash});
        });
    return user;
}

QString create(Database& db, qint64 userId, qint64 idleSeconds)
{
    const qint64 now = nowSeconds();
    // Purges every session idle longer than idleSeconds; it runs in whatever transaction the
    // caller has open, and login opens a write one first.
    db.exec(QStringLiteral("DELETE FROM sessions WHERE last_seen < ?"), {now - idleSeconds});
    const QString token = passwords::randomToken();
    db.exec(
        QStringLiteral("INSERT INTO sessions (token_hash, user_id, created, last_seen) VALUES (?, ?, ?, ?)"),
        {tokenHash(token), userId, now, now});
    return token;
}

void remove(Database& db, const QString& token)
{
    db.exec(QStringLiteral("DELETE FROM sessions WHERE token_hash = ?"), {tokenHash(token)});
}

bool findUserByLogin(Database& db, const QString& login, UserInfo* user, QString* pwHash)
{
    const auto rows = db.rows(QStringLiteral("SELECT ") + kUserColumns +
                                  QStringLiteral(", u.pw_hash FROM users u LEFT JOIN schools s"
                                                 " ON s.code = u.school_code WHERE u.login = ?"),
                              {login.trimmed().toLower()});
    if (rows.isEmpty())
        return false;
    *user = userFromRow(rows.first());
    // pwHash may be null when the caller needs only the user.
    if (pwHash)
        *pwHash = rows.first().at(8).toString();
    return true;
}

UserInfo userById(Database& db, qint64 id)
{
    const auto rows = db.rows(QStringLiteral("SELECT ") + kUserColumns +
                                  QStringLiteral(" FROM users u LEFT JOIN schools s ON s.code = u.school_code"
                                                 " WHERE u.id = ?"),
                              {id});
    if (rows.isEmpty())
        throw CallError(QStringLiteral("用户不存在"));
    return userFromRow(rows.first());
}

} // namespace sessions
