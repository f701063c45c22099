/*
 * Makes, reads and uses the publisher's ed25519 key with libsodium. generate writes both halves as
 * hex through writeNew and refuses an existing secret key file; loadSecret reads that file back as
 * the 64-byte key that sign and publicKeyOf take.
 */
#include "signingkey.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sodium.h>

namespace signingkey {

namespace {

// QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
// partial key under path; the permissions are set before the bytes are written.
Status writeNew(const QString& path, const QByteArray& bytes, QFileDevice::Permissions perms)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return Error{QStringLiteral("cannot write %1: %2").arg(path, f.errorString())};
    f.setPermissions(perms);
    f.write(bytes);
    if (!f.commit())
        return Error{QStringLiteral("cannot write %1: %2").arg(path, f.errorString())};
    return {};
}

} // namespace

Result<KeyPair> generate(const QString& path)
{
    if (sodium_init() < 0)
        return Error{QStringLiteral("libsodium cannot be initialised")};
    // Checked before the key is made, so a refusal writes nothing.
    if (QFileInfo::exists(path))
        return Error{QStringLiteral("%1 exists already; a new key would orphan every installation that "
                                    "trusts the old one (remove it by hand to replace it)")
                         .arg(path)};
    KeyPair k;
    k.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    k.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(k.publicKey.data()),
                        reinterpret_cast<unsigned char*>(k.secretKey.data()));
    // The secret key is readable and writable by its owner only (0600); the public key below is
    // also readable by group and others (0644).
    if (Status s =
            writeNew(path, k.secretKey.toHex() + '\n', QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        !s)
        return Error{s.error()};
    if (Status s = writeNew(path + QStringLiteral(".pub"), k.publicKey.toHex() + '\n',
                            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                QFileDevice::ReadOther);
        !s)
        return Error{s.error()};
    return k;
}

Result<QByteArray> loadSecret(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("cannot read the signing key %1: %2 (make one with keygen)")
                         .arg(path, f.errorString())};
    // trimmed() drops the newline generate appends; a valid file holds 128 hex digits.
    const QByteArray key = QByteArray::fromHex(f.readAll().trimmed());
    if (key.size() != crypto_sign_SECRETKEYBYTES)
        return Error{QStringLiteral("%1 is not a signing key").arg(path)};
    return key;
}

QByteArray publicKeyOf(const QByteArray& secretKey)
{
    // A libsodium ed25519 secret key carries its public key, which this call copies out.
    QByteArray pk(crypto_sign_PUBLICKEYBYTES, '\0');
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(pk.data()),
                                 reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return pk;
}

QByteArray sign(const QByteArray& message, const QByteArray& secretKey)
{
    // On a failed initialisation the signature comes back empty instead of 64 bytes.
    if (sodium_init() < 0)
        return {};
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return sig;
}

} // namespace signingkey
