#pragma once

#include "callcontext.h"

class Database;

// Sessions live in the database, so any server instance on the same database accepts them.
// Only a hash of the token is stored.
namespace sessions {

// The user behind a token; throws CallError for a missing, unknown or expired session or a
// disabled account. Notes the session's last use (at most once a minute).
UserInfo validate(Database& db, const QString& token, qint64 idleSeconds);

// A new session for the user; returns the token.
QString create(Database& db, qint64 userId, qint64 idleSeconds);

void remove(Database& db, const QString& token);

QString tokenHash(const QString& token);

// The user row by login name (case-insensitive) or by id.
bool findUserByLogin(Database& db, const QString& login, UserInfo* user, QString* pwHash);
UserInfo userById(Database& db, qint64 id);

} // namespace sessions
