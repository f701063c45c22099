/*
 * Validates the serve options and copies them into NetSettings. number and millis read each
 * option's value, which is its default when not given, and check it against a range, producing an
 * error that names the option. apply parses every option first and stores nothing until all have
 * passed, then hands over to applyTls, which loads the certificate chain and private key and
 * builds the server TLS configuration. A TLS error therefore comes after the numeric settings have
 * already been stored in `net`.
 */
#include "serveoptions.h"

#include <QCommandLineParser>
#include <QFile>
#include <QSslKey>
#include <QSslSocket>
#include <QThread>

namespace {

// toInt fails on an empty or non-integer value such as "12x", which gives the same error as an
// out-of-range number.
Result<int> number(const QCommandLineParser& parser, const QCommandLineOption& option, int min, int max)
{
    bool ok = false;
    const int v = parser.value(option).toInt(&ok);
    if (!ok || v < min || v > max)
        return Error{QStringLiteral("--%1 must be a number from %2 to %3")
                         .arg(option.names().first())
                         .arg(min)
                         .arg(max)};
    return v;
}

// Seconds, possibly with a fraction, as milliseconds.
Result<int> millis(const QCommandLineParser& parser, const QCommandLineOption& option, double minS,
                   double maxS)
{
    bool ok = false;
    const double v = parser.value(option).toDouble(&ok);
    if (!ok || v < minS || v > maxS)
        return Error{QStringLiteral("--%1 must be a number of seconds from %2 to %3")
                         .arg(option.names().first())
                         .arg(minS)
                         .arg(maxS)};
    // Rounds to the nearest millisecond: "1.5" gives 1500, "0.0504" gives 50.4 + 0.5 = 50.9,
    // truncated to 50; the largest bound, 86400 s, is 86,400,000 ms and fits in an int.
    return int(v * 1000.0 + 0.5);
}

} // namespace

QList<QCommandLineOption> ServeOptions::options() const
{
    return {m_maxPerAddress,   m_backlog,     m_firstRequest,  m_request,     m_busyGrace,
            m_signInThreads,   m_signInQueue, m_loginFailures, m_loginWindow, m_loginLock,
            m_loginDelayAfter, m_loginDelay,  m_tlsCert,       m_tlsKey};
}

Status ServeOptions::apply(const QCommandLineParser& parser, NetSettings& net) const
{
    const auto perAddress = number(parser, m_maxPerAddress, 0, 100000);
    const auto backlog = number(parser, m_backlog, 1, 65535);
    const auto first = millis(parser, m_firstRequest, 0.05, 86400);
    const auto request = millis(parser, m_request, 0.05, 86400);
    const auto grace = millis(parser, m_busyGrace, 0.05, 86400);
    // The option has no default, so an unset value is computed instead of parsed: 8 ideal threads
    // give 4, a single one gives 0 and then qMax makes it 1.
    const auto threads = parser.isSet(m_signInThreads)
                             ? number(parser, m_signInThreads, 1, 64)
                             : Result<int>(qMax(1, QThread::idealThreadCount() / 2));
    const auto queue = number(parser, m_signInQueue, 1, 100000);
    const auto failures = number(parser, m_loginFailures, 1, 100000);
    const auto window = millis(parser, m_loginWindow, 0.05, 86400);
    // Lock and delay may be 0, while the other durations need at least 0.05 s.
    const auto lock = millis(parser, m_loginLock, 0, 86400);
    const auto delayAfter = number(parser, m_loginDelayAfter, 1, 100000);
    const auto delay = millis(parser, m_loginDelay, 0, 3600);
    // Each result is checked before any is stored; when several are wrong, the first in this order
    // is the one reported.
    for (const Result<int>* r : {&perAddress, &backlog, &first, &request, &grace, &threads, &queue, &failures,
                                 &window, &lock, &delayAfter, &delay})
        if (!*r)
            return Error{r->error()};
    net.signInThreads = *threads;
    net.signInQueue = *queue;
    net.throttle.maxFailures = *failures;
    net.throttle.windowMs = *window;
    net.throttle.lockMs = *lock;
    net.throttle.delayAfter = *delayAfter;
    net.maxPerAddress = *perAddress;
    net.listenBacklog = *backlog;
    net.firstRequestTimeoutMs = *first;
    net.requestTimeoutMs = *request;
    net.busyGraceMs = *grace;
    net.throttle.delayMs = *delay;
    return applyTls(parser, net);
}

Status ServeOptions::applyTls(const QCommandLineParser& parser, NetSettings& net) const
{
    // Neither option given: TLS stays off and net.tls is left as it was.
    if (!parser.isSet(m_tlsCert) && !parser.isSet(m_tlsKey))
        return {};
    // Exactly one of the pair given is an error.
    if (!parser.isSet(m_tlsCert) || !parser.isSet(m_tlsKey))
        return Error{QStringLiteral("--tls-cert and --tls-key go together")};
    if (!QSslSocket::supportsSsl())
        return Error{QStringLiteral("TLS is not available (no OpenSSL backend for Qt)")};
    const QString certPath = parser.value(m_tlsCert);
    // fromPath reads every PEM certificate in the file; the first is the server's own, as the key
    // check below assumes.
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certPath, QSsl::Pem);
    if (chain.isEmpty())
        return Error{QStringLiteral("--tls-cert: no PEM certificate in %1").arg(certPath)};
    QFile keyFile(parser.value(m_tlsKey));
    if (!keyFile.open(QIODevice::ReadOnly))
        return Error{
            QStringLiteral("--tls-key: cannot read %1: %2").arg(keyFile.fileName(), keyFile.errorString())};
    const QByteArray keyPem = keyFile.readAll();
    QSslKey key;
    // QSslKey needs the algorithm up front, so each is tried in turn; a key that parses as none of
    // them, an encrypted one included since no passphrase is given, stays null.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        key = QSslKey(keyPem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            break;
    }
    if (key.isNull())
        return Error{
            QStringLiteral("--tls-key: no unencrypted PEM private key in %1").arg(keyFile.fileName())};
    // The key's algorithm must match the certificate's public key, so an EC key given with an RSA
    // certificate is refused.
    if (chain.first().publicKey().algorithm() != key.algorithm())
        return Error{QStringLiteral("--tls-key does not belong to the certificate of --tls-cert")};
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients sign in with passwords, not certificates
    net.tls = config;
    // The flag is set only after the configuration is stored, so tlsEnabled never goes with an
    // unset net.tls.
    net.tlsEnabled = true;
    return {};
}
