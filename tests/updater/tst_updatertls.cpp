// The updater against an update service that speaks TLS only: an update through TLS end to end
// (version check, signed list, chunks over several connections), and the settings or
// certificates that must fail with their reason instead of a hang. Certificates are made with
// the openssl tool at test time.
#include "updatefixture.h"

#include "inifile.h"
#include "releasetrust.h"
#include "testcertificates.h"
#include "updatersettings.h"
#include "updaterun.h"
#include "versioncheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

namespace {

using Files = UpdateFixture::Files;

Files oldSet()
{
    return {
        {QStringLiteral("QuorixClient.exe"), UpdateFixture::withVersion(QStringLiteral("1.0"), "old client")},
        {QStringLiteral("data/a.ini"), "[old]\r\n"}};
}

Files newSet()
{
    // The large file takes several chunks, so the extra connections encrypt as well.
    return {
        {QStringLiteral("QuorixClient.exe"), UpdateFixture::withVersion(QStringLiteral("2.0"), "new client")},
        {QStringLiteral("data/a.ini"), "[new]\r\n"},
        {QStringLiteral("big.bin"), UpdateFixture::pattern(2500000, 7)}};
}

} // namespace

class TestUpdaterTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { m_f.reset(); }
    void encryptedService_data();
    void encryptedService();

private:
    TestCertificates m_certs;
    std::unique_ptr<UpdateFixture> m_f;
};

void TestUpdaterTls::initTestCase()
{
    QVERIFY2(TestCertificates::opensslAvailable(),
             "the openssl tool makes the test certificates (scripts/install-deps.sh installs it)");
    QVERIFY(m_certs.makeUsual());
}

void TestUpdaterTls::encryptedService_data()
{
    QTest::addColumn<QString>("serverCert");
    QTest::addColumn<int>("tls");       // [Server] Tls
    QTest::addColumn<QString>("error"); // in the version check's message; empty: the update succeeds
    QTest::newRow("good certificate") << "good" << 1 << QString();
    QTest::newRow("wrong host name") << "otherhost" << 1 << QStringLiteral("The host name did not match");
    QTest::newRow("expired certificate") << "expired" << 1 << QStringLiteral("The certificate has expired");
    QTest::newRow("plain updater, TLS service")
        << "good" << 0 << QStringLiteral("服务器只接受加密连接（TLS）");
}

void TestUpdaterTls::encryptedService()
{
    QFETCH(QString, serverCert);
    QFETCH(int, tls);
    QFETCH(QString, error);
    m_f = std::make_unique<UpdateFixture>();
    QString why;
    QVERIFY2(m_f->start(&why, m_certs.serveOptions(serverCert)), qPrintable(why));
    QVERIFY2(m_f->publish(QStringLiteral("LMVDP"), QStringLiteral("2.0"), newSet(), &why), qPrintable(why));
    m_f->install(oldSet());
    // The CA file beside the updater, named relative to its folder.
    QVERIFY(QDir().mkpath(m_f->installDir() + QStringLiteral("certs")));
    QVERIFY(QFile::copy(m_certs.caFile(), m_f->installDir() + QStringLiteral("certs/school-ca.pem")));
    auto ini = IniFile::load(m_f->installDir() + QStringLiteral("Quorix.ini"));
    QVERIFY(ini);
    QVERIFY(ini->writeInteger(QStringLiteral("Server"), QStringLiteral("Tls"), tls));
    QVERIFY(ini->writeString(QStringLiteral("Server"), QStringLiteral("TlsCaFile"),
                             QStringLiteral("certs/school-ca.pem")));
    QVERIFY(ini->save());
    m_f->server().serverLog();

    UpdaterSettings settings(m_f->installDir());
    settings.loadExeConfig();
    settings.loadServerSettings();
    QCOMPARE(settings.tls().enabled, tls != 0);
    QCOMPARE(settings.tls().caFile, m_f->installDir() + QStringLiteral("certs/school-ca.pem"));
    VersionCheck check(settings, 10000);
    QElapsedTimer t;
    t.start();
    const int found = check.checkNewVersion(settings.installedVersion());
    Files expected = oldSet();
    expected.insert(QStringLiteral("certs/school-ca.pem"), QByteArray());
    if (!error.isEmpty()) {
        QCOMPARE(found, int(VersionCheck::Failed));
        // The page says the network failed and why, at once rather than after the wait.
        QVERIFY2(check.message().startsWith(VersionCheck::networkFailedText()) &&
                     check.message().contains(error),
                 qPrintable(check.message()));
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        Files installed = m_f->installed();
        installed[QStringLiteral("certs/school-ca.pem")] = QByteArray();
        QCOMPARE(installed, expected);
        return;
    }
    QCOMPARE(found, int(VersionCheck::Found));
    UpdateRun run(settings, check.versions(), settings.installedVersion(),
                  releasetrust::trustedKeys(m_f->installDir()));
    QCOMPARE(run.run(), int(UpdateRun::Done));
    Files installed = m_f->installed();
    installed[QStringLiteral("certs/school-ca.pem")] = QByteArray();
    const Files fresh = newSet();
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
        expected.insert(it.key(), it.value());
    QCOMPARE(installed, expected);
    // big.bin's five chunks and the two small files came through the encrypted port.
    QCOMPARE(int(m_f->server().serverLog().count(QStringLiteral(".FileToVariantEx "))), 7);
}

QTEST_GUILESS_MAIN(TestUpdaterTls)

#include "tst_updatertls.moc"
