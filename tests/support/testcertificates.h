#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Certificates for TLS tests, made with the openssl tool in a temporary folder: a test CA
// (ca.pem, ca.key) and server certificates signed by it (NAME.pem, NAME.key).
class TestCertificates
{
public:
    static bool opensslAvailable();

    // Makes the CA; false when openssl failed.
    bool makeCa();
    // A certificate for `altNames` ("IP:127.0.0.1,DNS:localhost") valid for `days` (negative:
    // expired that many days ago).
    bool make(const QString& name, const QString& altNames, int days);
    // The usual three: "good" (127.0.0.1 and localhost), "otherhost" (another name), "expired".
    bool makeUsual();

    QString path(const QString& file) const { return m_dir.filePath(file); }
    QString caFile() const { return path(QStringLiteral("ca.pem")); }
    // serve's options for the certificate NAME.
    QStringList serveOptions(const QString& name) const;

private:
    bool openssl(const QStringList& args) const;

    QTemporaryDir m_dir;
};
