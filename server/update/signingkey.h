#pragma once

#include "result.h"

#include <QByteArray>
#include <QString>

// The publisher's ed25519 key (libsodium). The secret key file holds the 64-byte secret key in
// hex and is readable by its owner only; the public key goes to the updater's installation.
namespace signingkey {

struct KeyPair
{
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes
};

// Makes a key pair and writes the secret key to path and the public key (hex) to path + ".pub".
// An existing key file is never overwritten.
Result<KeyPair> generate(const QString& path);
// Reads a secret key file.
Result<QByteArray> loadSecret(const QString& path);
QByteArray publicKeyOf(const QByteArray& secretKey);
QByteArray sign(const QByteArray& message, const QByteArray& secretKey);

} // namespace signingkey
