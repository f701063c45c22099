/*
 * Collects the Ed25519 public keys the updater accepts and checks a detached signature of a
 * manifest against them; trustedKeys builds the list that verify takes.
 */
#include "releasetrust.h"

#include <QFile>

#include <sodium.h>

namespace releasetrust {

QString keyFileName()
{
    return QStringLiteral("LMVUpdate.pub");
}

QList<QByteArray> trustedKeys(const QString& appDir)
{
    QList<QByteArray> keys;
    const auto add = [&](const QByteArray& hex) {
        const QByteArray key = QByteArray::fromHex(hex.trimmed());
        // Only decoded keys of exactly crypto_sign_PUBLICKEYBYTES bytes are kept, so a malformed
        // line is dropped without notice, and a key given both built in and in the file appears
        // once.
        if (key.size() == crypto_sign_PUBLICKEYBYTES && !keys.contains(key))
            keys.append(key);
    };
#ifdef QUORIX_UPDATE_PUBLIC_KEY
    add(QByteArrayLiteral(QUORIX_UPDATE_PUBLIC_KEY));
#endif
    // appDir may come with or without a trailing slash; a missing or unreadable file leaves only
    // the built-in key, if one was configured.
    QFile f((appDir.endsWith(u'/') ? appDir : appDir + u'/') + keyFileName());
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (const QByteArray& line : lines) {
            if (!line.trimmed().isEmpty() && !line.trimmed().startsWith('#'))
                add(line);
        }
    }
    return keys;
}

Status verify(const QByteArray& manifest, const QByteArray& signature, const QList<QByteArray>& keys)
{
    // sodium_init returns 1 when the library was already set up, so only a negative value is a
    // failure and repeated calls are harmless.
    if (sodium_init() < 0)
        return Error{QStringLiteral("libsodium cannot be initialised")};
    if (keys.isEmpty())
        return Error{QStringLiteral("no publisher key installed")};
    if (signature.size() != crypto_sign_BYTES)
        return Error{QStringLiteral("no signature")};
    // The first key that verifies returns success; the order of the keys does not change the
    // outcome.
    for (const QByteArray& key : keys) {
        if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                        reinterpret_cast<const unsigned char*>(manifest.constData()),
                                        quint64(manifest.size()),
                                        reinterpret_cast<const unsigned char*>(key.constData())) == 0)
            return {};
    }
    return Error{QStringLiteral("signature does not match")};
}

} // namespace releasetrust
