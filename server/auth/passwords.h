#pragma once

#include "result.h"

#include <QByteArray>
#include <QString>

// Password hashing with argon2id (libsodium). Only the salted hash string is ever stored; it
// carries its own parameters, so hashes made with any cost level verify alike.
namespace passwords {

// Cost of new hashes. "interactive" is the default; "moderate" is stronger and slower; "min" is
// for tests and throwaway databases only. The environment variable QUORIX_PWHASH_LEVEL sets it
// unless the command line does.
enum class Level
{
    Min,
    Interactive,
    Moderate
};

Result<Level> parseLevel(const QString& text);
void setLevel(Level level);
Level level();

Result<QString> hash(const QString& password);
bool verify(const QString& storedHash, const QString& password);

// Random bytes as lower-case hex text (session tokens).
QString randomToken(int bytes = 32);

} // namespace passwords
