// Encrypted connections: a server given a certificate speaks TLS only; a client set to TLS checks
// the certificate against a CA file (or the system's store) and the host name; a mismatch on
// either side is a clear error, never a hang. Test certificates are made with the openssl tool in
// the test's temporary folder.
#include "serverfixture.h"
#include "testcertificates.h"

#include <QtTest>

// The class holds one ServerFixture that every case stops and starts again with its own options,
// so each data row meets a freshly started server; the certificates are made once in initTestCase
// and shared by all cases.
class TestServerTls : public QObject
{
    Q_OBJECT
public:
    // Only the backend is stored here; the fixture is created in initTestCase, so nothing may
    // touch m_fx before that slot has run.
    explicit TestServerTls(ServerFixture::Backend backend)
        : m_backend(backend)
    {
    }

private:
    ServerFixture::Backend m_backend;
    // Created in initTestCase and released in cleanupTestCase; serve and
    // badCertificateFilesStopTheStart both stop it before starting it again.
    std::unique_ptr<ServerFixture> m_fx;
    // Holds the certificate files made by makeUsual; path, serveOptions and caFile all resolve
    // against it.
    TestCertificates m_certs;

    QString path(const QString& name) const { return m_certs.path(name); }

    // Restarts the server: an empty name starts it with no extra options (plain TCP), any other
    // name with the options serveOptions gives for that certificate. On failure it logs the
    // fixture's error and returns false, so the caller's QVERIFY fails with the reason already
    // printed.
    bool serve(const QString& cert)
    {
        // The previous row's server is stopped first, so each row starts with only its own
        // options.
        m_fx->stop();
        QString error;
        const bool ok = m_fx->start(&error, cert.isEmpty() ? QStringList() : m_certs.serveOptions(cert));
        if (!ok)
            qWarning("%s", qPrintable(error));
        return ok;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Fails the whole test early when the tool is missing, because makeUsual cannot make the
        // certificates without it.
        QVERIFY2(TestCertificates::opensslAvailable(),
                 "the openssl tool makes the test certificates (scripts/install-deps.sh installs it)");
        QVERIFY(m_certs.makeUsual());
        m_fx = std::make_unique<ServerFixture>(m_backend);
        QString error;
        QVERIFY2(m_fx->seedSchool(&error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        if (m_fx)
            QCOMPARE(m_fx->stop(), 0);
        m_fx.reset();
    }

    // Each row gives the server's certificate name, whether the client uses TLS, the CA file it
    // trusts and the expected start of its error; a %1 in that error becomes the port at run time.
    void connections_data()
    {
        QTest::addColumn<QString>("serverCert"); // empty: plain TCP
        QTest::addColumn<bool>("clientTls");
        QTest::addColumn<QString>("caFile"); // empty: the system's store
        QTest::addColumn<QString>("error");  // the start of the client's error; empty: the calls work
        QTest::newRow("good certificate") << "good" << true << "ca.pem" << QString();
        QTest::newRow("wrong host name")
            << "otherhost" << true << "ca.pem"
            << QStringLiteral("无法建立加密连接 127.0.0.1:%1：The host name did not match");
        QTest::newRow("expired certificate")
            << "expired" << true << "ca.pem"
            << QStringLiteral("无法建立加密连接 127.0.0.1:%1：The certificate has expired");
        // The good certificate with an empty CA file makes the client check against the system's
        // store, which does not hold the test CA, so only the prefix up to the colon is compared.
        QTest::newRow("issuer not in the system's store")
            << "good" << true << QString() << QStringLiteral("无法建立加密连接 127.0.0.1:%1：");
        QTest::newRow("plain client, TLS server")
            << "good" << false << QString() << QStringLiteral("服务器只接受加密连接（TLS）");
        QTest::newRow("TLS client, plain server")
            << QString() << true << "ca.pem" << QStringLiteral("无法建立加密连接 127.0.0.1:%1：");
        QTest::newRow("plain client, plain server") << QString() << false << QString() << QString();
    }

    void connections()
    {
        QFETCH(QString, serverCert);
        QFETCH(bool, clientTls);
        QFETCH(QString, caFile);
        QFETCH(QString, error);
        QVERIFY(serve(serverCert));
        RemoteConnection c(QStringLiteral("127.0.0.1"), m_fx->port(), QStringLiteral("QuorixPub.Session"));
        // An empty caFile is passed on as an empty string rather than path(""), which is what
        // selects the system's store.
        c.setTls({clientTls, caFile.isEmpty() ? QString() : path(caFile)});
        // Both timeouts are 5 s while the check below demands an answer within 4 s, so a failure
        // that only ended by waiting out a timeout fails the test.
        c.setTimeouts(5000, 5000);
        QElapsedTimer t;
        t.start();
        QList<RemoteArg> args{QStringLiteral("teachera"), seed::password};
        const auto signedIn = c.call(QStringLiteral("Login"), args);
        if (error.isEmpty()) {
            QVERIFY2(signedIn.ok(), qPrintable(signedIn.ok() ? QString() : signedIn.error()));
            // The session's calls go over the same kind of connection, one after another.
            c.setSessionToken(packetOf(*signedIn).rows.at(0).at(0).toString());
            // Three calls in a row with the session token show that the connection kind chosen at
            // login keeps working for later calls.
            for (int i = 0; i < 3; ++i) {
                QList<RemoteArg> none;
                const auto who = c.call(QStringLiteral("WhoAmI"), none);
                QVERIFY2(who.ok(), qPrintable(who.ok() ? QString() : who.error()));
            }
        } else {
            QVERIFY(!signedIn.ok());
            QVERIFY2(signedIn.error().startsWith(
                         error.contains(QStringLiteral("%1")) ? error.arg(m_fx->port()) : error),
                     qPrintable(signedIn.error()));
            // An answer, not a timeout.
            QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
        }
        // The server serves on (those with a good certificate).
        if (serverCert != u"good" && !serverCert.isEmpty())
            return;
        // A fresh connection after the row's own shows that the server still serves; rows whose
        // certificate is "otherhost" or "expired" returned above, since any client would fail
        // against them again.
        RemoteConnection again(QStringLiteral("127.0.0.1"), m_fx->port(),
                               QStringLiteral("QuorixPub.Session"));
        // TLS is used exactly when the server was given a certificate, always trusting the test
        // CA.
        again.setTls({!serverCert.isEmpty(), path(QStringLiteral("ca.pem"))});
        QList<RemoteArg> none;
        const auto hint = again.call(QStringLiteral("DemoHint"), none);
        QVERIFY2(hint.ok(), qPrintable(hint.ok() ? QString() : hint.error()));
    }

    // The update port speaks TLS exactly when the client port does, with the same certificate.
    void updatePort_data()
    {
        QTest::addColumn<QString>("serverCert");
        QTest::addColumn<bool>("clientTls");
        QTest::addColumn<QString>("error");
        QTest::newRow("good certificate") << "good" << true << QString();
        QTest::newRow("wrong host name")
            << "otherhost" << true
            << QStringLiteral("无法建立加密连接 127.0.0.1:%1：The host name did not match");
        QTest::newRow("plain updater, TLS server")
            << "good" << false << QStringLiteral("服务器只接受加密连接（TLS）");
        QTest::newRow("TLS updater, plain server")
            << QString() << true << QStringLiteral("无法建立加密连接 127.0.0.1:%1：");
    }

    void updatePort()
    {
        QFETCH(QString, serverCert);
        QFETCH(bool, clientTls);
        QFETCH(QString, error);
        QVERIFY(serve(serverCert));
        QVERIFY(m_fx->updatePort() != 0);
        // The second round checks that a refused or failed connection leaves the update port
        // answering the next client the same way.
        for (int round = 0; round < 2; ++round) { // a refused connection leaves the port serving
            RemoteConnection c(QStringLiteral("127.0.0.1"), m_fx->updatePort(),
                               QStringLiteral("DuRavUveri.RuDuDuzUdeda"));
            // Unlike connections, every row here trusts the test CA from m_certs, so only the TLS
            // switch and the server's certificate vary.
            c.setTls({clientTls, m_certs.caFile()});
            c.setTimeouts(5000, 5000);
            QElapsedTimer t;
            t.start();
            QList<RemoteArg> args{QStringLiteral("1.0"), RemoteArg::ref(QStringLiteral("LMVDP"))};
            const auto versions = c.call(QStringLiteral("GetAppNewVersion"), args);
            if (error.isEmpty()) {
                QVERIFY2(versions.ok(), qPrintable(versions.ok() ? QString() : versions.error()));
                continue;
            }
            QVERIFY(!versions.ok());
            QVERIFY2(versions.error().startsWith(
                         error.contains(QStringLiteral("%1")) ? error.arg(m_fx->updatePort()) : error),
                     qPrintable(versions.error()));
            // As in connections, a mismatch must give an answer within 4 s, not run into the 5 s
            // timeouts.
            QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
        }
    }

    // Passing the key file as the certificate makes start fail with an error that names
    // --tls-cert; a plain server is then started so later cases and cleanup find one running.
    void badCertificateFilesStopTheStart()
    {
        m_fx->stop();
        QString error;
        QVERIFY(!m_fx->start(&error, {QStringLiteral("--tls-cert"), path(QStringLiteral("good.key")),
                                      QStringLiteral("--tls-key"), path(QStringLiteral("good.key"))}));
        QVERIFY2(error.contains(QStringLiteral("--tls-cert: no PEM certificate")), qPrintable(error));
        QVERIFY(serve(QString()));
    }
};

QUORIX_SERVER_TEST_MAIN(TestServerTls)
#include "tst_servertls.moc"
