/*
 * Builds TLS test certificates by running the openssl command-line tool inside the object's
 * temporary directory. makeCa must succeed before make, because make signs each server certificate
 * with the ca.key and ca.pem it finds in that same directory. makeUsual chains the CA and three
 * server certificates and stops at the first failure. The file names passed to openssl are
 * relative and resolve against the process's working directory. path and serveOptions return
 * absolute paths for the tests.
 */
#include "testcertificates.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

bool TestCertificates::opensslAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty();
}

bool TestCertificates::openssl(const QStringList& args) const
{
    QProcess p;
    p.setWorkingDirectory(m_dir.path());
    p.start(QStringLiteral("openssl"), args);
    // A run that is still going after 60 seconds, crashes or exits non-zero counts as a failure,
    // so callers may rely on a step's output files only when this returns true.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool TestCertificates::makeCa()
{
    // When the temporary directory is invalid, this returns false without starting openssl,
    // because there would be no working directory for it.
    return m_dir.isValid() &&
           openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                    QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                    QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=Quorix Test CA")});
}

bool TestCertificates::make(const QString& name, const QString& altNames, int days)
{
    QFile ext(path(name + QStringLiteral(".ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=" + altNames.toLatin1() + "\n");
    ext.close();
    // First a new key and signing request, then the request is signed with the CA. -CAcreateserial
    // creates the serial file on first use. days is passed to openssl as it is, so -1 is handed
    // over unchanged.
    return openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                    QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=quorix test")}) &&
           openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    name + QStringLiteral(".csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                    QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                    QStringLiteral("-days"), QString::number(days), QStringLiteral("-extfile"),
                    name + QStringLiteral(".ext"), QStringLiteral("-out"), name + QStringLiteral(".pem")});
}

bool TestCertificates::makeUsual()
{
    // && stops at the first failing step, so a false result may leave only some of the files made.
    return makeCa() && make(QStringLiteral("good"), QStringLiteral("IP:127.0.0.1,DNS:localhost"), 30) &&
           make(QStringLiteral("otherhost"), QStringLiteral("DNS:other.example"), 30) &&
           make(QStringLiteral("expired"), QStringLiteral("IP:127.0.0.1"), -1);
}

QStringList TestCertificates::serveOptions(const QString& name) const
{
    return {QStringLiteral("--tls-cert"), path(name + QStringLiteral(".pem")), QStringLiteral("--tls-key"),
            path(name + QStringLiteral(".key"))};
}
