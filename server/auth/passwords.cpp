/*
 * Wraps libsodium's argon2id hashing with a process-wide cost level. hash reads level() to choose
 * the operation and memory limits and returns libsodium's self-describing hash string. verify
 * checks a password against such a string. randomToken draws random bytes. sodium_init runs once,
 * on first use, through sodiumReady.
 */
#include "passwords.h"

#include <sodium.h>

#include <atomic>

namespace {

// Atomic, so setLevel in one thread and hash in another do not race. It holds the enum as an int.
std::atomic<int> g_level{int(passwords::Level::Interactive)};

bool sodiumReady()
{
    // A function-local static is initialised once, even with concurrent first calls, and the
    // result of that one sodium_init is kept.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

namespace passwords {

Result<Level> parseLevel(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == u"min")
        return Level::Min;
    // Empty text selects the default level.
    if (t == u"interactive" || t.isEmpty())
        return Level::Interactive;
    if (t == u"moderate")
        return Level::Moderate;
    return Error{QStringLiteral("unknown password hash level \"%1\" (min, interactive, moderate)").arg(text)};
}

void setLevel(Level l)
{
    g_level = int(l);
}

Level level()
{
    return Level(g_level.load());
}

Result<QString> hash(const QString& password)
{
    if (!sodiumReady())
        return Error{QStringLiteral("libsodium could not be initialised")};
    // The interactive limits are the starting values, so the Interactive case needs no assignment.
    unsigned long long ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    size_t mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    switch (level()) {
    case Level::Min:
        ops = crypto_pwhash_OPSLIMIT_MIN;
        mem = crypto_pwhash_MEMLIMIT_MIN;
        break;
    case Level::Interactive:
        break;
    case Level::Moderate:
        ops = crypto_pwhash_OPSLIMIT_MODERATE;
        mem = crypto_pwhash_MEMLIMIT_MODERATE;
        break;
    }
    const QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_str_alg writes a NUL-terminated string into this buffer, and fromLatin1 reads
    // up to that NUL.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), quint64(utf8.size()), ops, mem,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return Error{QStringLiteral("password hashing ran out of memory")};
    return QString::fromLatin1(out);
}

bool verify(const QString& storedHash, const QString& password)
{
    if (!sodiumReady())
        return false;
    const QByteArray h = storedHash.toLatin1();
    // Empty text, or text at least as long as the hash buffer, cannot be a string made by hash(),
    // so it counts as a mismatch without calling libsodium.
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

QString randomToken(int bytes)
{
    sodiumReady();
    QByteArray buf(bytes, Qt::Uninitialized);
    randombytes_buf(buf.data(), size_t(buf.size()));
    // Hex doubles the length: the default 32 bytes give 64 characters.
    return QString::fromLatin1(buf.toHex());
}

} // namespace passwords
