// Update runs of the real updater core against a real quorix-server: what is installed, what
// the log says, resuming and cancelling, and every release it must refuse with nothing replaced.
#include "updatefixture.h"

#include "releasetrust.h"
#include "updatersettings.h"
#include "updaterun.h"
#include "versioncheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

namespace {

using Files = UpdateFixture::Files;

Files oldSet()
{
    return {
        {QStringLiteral("QuorixClient.exe"), UpdateFixture::withVersion(QStringLiteral("1.0"), "old client")},
        {QStringLiteral("data/a.ini"), "[old]\r\n"},
        {QStringLiteral("big.bin"), UpdateFixture::pattern(700000, 1)},
        {QStringLiteral("keep.txt"), "not part of any release"}};
}

Files newSet()
{
    return {
        {QStringLiteral("QuorixClient.exe"), UpdateFixture::withVersion(QStringLiteral("2.0"), "new client")},
        {QStringLiteral("data/a.ini"), "[new]\r\nkey=值\r\n"},
        {QStringLiteral("big.bin"), UpdateFixture::pattern(1000000, 2)},
        {QStringLiteral("empty.txt"), QByteArray()},
        {QStringLiteral("new/sub/x.dat"), UpdateFixture::pattern(5000, 3)}};
}

Files merged(Files base, const Files& over)
{
    for (auto it = over.begin(); it != over.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

struct Outcome
{
    int check = 0;
    int run = -1;
    QString message;
};

// One start of the updater without its window: the version check, then the run.
// during: called from the second chunk of each file that has at least minChunks chunks.
Outcome update(UpdateFixture& f, const std::function<void(UpdateRun&)>& during = {}, int minChunks = 0)
{
    UpdaterSettings settings(f.installDir());
    settings.loadExeConfig();
    settings.loadServerSettings();
    VersionCheck check(settings);
    const QString installed = settings.installedVersion();
    Outcome o;
    o.check = check.checkNewVersion(installed);
    o.message = check.message();
    if (o.check != VersionCheck::Found)
        return o;
    UpdateRun* self = nullptr;
    RunCallbacks callbacks;
    callbacks.fileProgress = [&](int done, int total) {
        if (during && self && done >= 2 && total >= minChunks)
            during(*self);
    };
    UpdateRun run(settings, check.versions(), installed, releasetrust::trustedKeys(f.installDir()),
                  callbacks);
    self = &run;
    o.run = run.run();
    o.message = run.message();
    return o;
}

int chunkCalls(const QString& serverLog)
{
    return int(serverLog.count(QStringLiteral(".FileToVariantEx ")));
}

} // namespace

class TestUpdateRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_f.reset(); }
    void updatesTheInstallation();
    void resumesAtTheFileThatFailed();
    void noDataForTheFirstChunk_data();
    void noDataForTheFirstChunk();
    void cancelDuringADownload();
    void refusedReleasesReplaceNothing_data();
    void refusedReleasesReplaceNothing();
    void versionLibraryOfTheApplicationWithoutCode();
    void failoverFindsTheHostThatAnswers();
    void serverLostDuringADownload();
    void silentServerEndsTheWait();

private:
    std::unique_ptr<UpdateFixture> m_f;
};

void TestUpdateRun::init()
{
    m_f = std::make_unique<UpdateFixture>();
    QString error;
    QVERIFY2(m_f->start(&error), qPrintable(error));
    QVERIFY2(m_f->publish(QStringLiteral("LMVDP"), QStringLiteral("2.0"), newSet(), &error),
             qPrintable(error));
    m_f->install(oldSet());
    m_f->server().serverLog(); // what publishing logged is not counted
}

void TestUpdateRun::updatesTheInstallation()
{
    const Outcome o = update(*m_f);
    QCOMPARE(o.check, int(VersionCheck::Found));
    QCOMPARE(o.run, int(UpdateRun::Done));
    QCOMPARE(m_f->installed(), merged(oldSet(), newSet()));
    QCOMPARE(o.message, QStringLiteral("恭喜您，版本成功升级至<新版:2.0>\n    新版特点：\n修正问题"));
    // 1000000 bytes take two chunks, the empty file one, the three others one each.
    QCOMPARE(chunkCalls(m_f->server().serverLog()), 6);

    QFile raw(m_f->installDir() + QStringLiteral("升级日志.TXT"));
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    QVERIFY(
        bytes.contains(QByteArray("\xa1\xef \xc9\xfd\xbc\xb6\xb3\xc9\xb9\xa6\r\n"))); // "★ 升级成功" in GBK
    const QStringList lines = m_f->log().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^★ 版本升级到: 2\\.0    \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                 .match(lines.value(0))
                 .hasMatch(),
             qPrintable(lines.value(0)));
    QCOMPARE(lines.value(1), QStringLiteral("  →正在关闭进程 QuorixClient.exe..."));
    QCOMPARE(lines.value(2), QStringLiteral("  →开始下载升级文件 ..."));
    QVERIFY(lines.contains(QStringLiteral("  →正在下载文件→a.ini")));
    QVERIFY(lines.contains(QStringLiteral("  →成功更新本地文件 ") + m_f->installDir() +
                           QStringLiteral("data/a.tmp")));
    QCOMPARE(lines.last(), QStringLiteral("★ 升级成功"));
    for (const QString& left : {QStringLiteral("downrec.ini"), QStringLiteral("LMVUpdate.journal"),
                                QStringLiteral("big.tmp"), QStringLiteral("big.bin.lmvbak")})
        QVERIFY2(!QFile::exists(m_f->installDir() + left), qPrintable(left));

    // The next start finds nothing newer.
    const Outcome again = update(*m_f);
    QCOMPARE(again.check, int(VersionCheck::NothingNew));
    QCOMPARE(again.message, QStringLiteral("没有新版本可升级，您当前版本<2.0>已是最新的！"));
}

void TestUpdateRun::resumesAtTheFileThatFailed()
{
    // Five files; the third is damaged in the store, so the first run stops there.
    Files five;
    for (int i = 1; i <= 5; ++i)
        five.insert(QStringLiteral("f%1.dat").arg(i), UpdateFixture::pattern(3000 + i, 10 + i));
    five.insert(QStringLiteral("QuorixClient.exe"), UpdateFixture::withVersion(QStringLiteral("3.0")));
    QString error;
    QVERIFY2(m_f->publish(QStringLiteral("LMVDP"), QStringLiteral("3.0"), five, &error), qPrintable(error));
    const QString third =
        m_f->releaseFolder(QStringLiteral("LMVDP"), QStringLiteral("3.0")) + QStringLiteral("files/f3.dat");
    QFile::rename(third, third + QStringLiteral(".good"));
    QFile bad(third);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(UpdateFixture::pattern(3003, 99));
    bad.close();

    const Outcome first = update(*m_f);
    QCOMPARE(first.run, int(UpdateRun::Stopped));
    QCOMPARE(m_f->installed(), oldSet());
    QVERIFY(first.message.contains(QStringLiteral("f3.dat")));
    QFile rec(m_f->installDir() + QStringLiteral("downrec.ini"));
    QVERIFY(rec.open(QIODevice::ReadOnly));
    QVERIFY(rec.readAll().contains("filename=f3.dat"));
    QVERIFY(!QFile::exists(m_f->installDir() + QStringLiteral("f3.tmp"))); // a bad file is never kept

    QVERIFY(QFile::remove(third));
    QVERIFY(QFile::rename(third + QStringLiteral(".good"), third));
    m_f->server().serverLog();
    const Outcome second = update(*m_f);
    QCOMPARE(second.run, int(UpdateRun::Done));
    // QuorixClient.exe and f1, f2 (before the file that failed) come from the first run.
    QCOMPARE(chunkCalls(m_f->server().serverLog()), 3);
    QCOMPARE(m_f->installed(), merged(oldSet(), five));
    QVERIFY(!QFile::exists(m_f->installDir() + QStringLiteral("downrec.ini")));
}

void TestUpdateRun::noDataForTheFirstChunk_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("temp");
    // An empty file must not pass for one whose first chunk never came.
    QTest::newRow("empty file") << "empty.txt"
                                << "empty.tmp";
    QTest::newRow("1000000 bytes") << "big.bin"
                                   << "big.tmp";
}

void TestUpdateRun::noDataForTheFirstChunk()
{
    QFETCH(QString, file);
    QFETCH(QString, temp);
    // A service that answers Null from the first chunk of one file on.
    m_f->stop();
    QString error;
    QVERIFY2(m_f->start(&error, {QStringLiteral("--no-chunks"), file}), qPrintable(error));
    m_f->writeIni(QStringLiteral("127.0.0.1"), m_f->updatePort(), QStringLiteral("LMVDP"),
                  QStringLiteral("QuorixClient.exe"));
    const Outcome first = update(*m_f);
    QCOMPARE(first.run, int(UpdateRun::Stopped));
    QVERIFY2(first.message.contains(file), qPrintable(first.message));
    QCOMPARE(m_f->installed(), oldSet());
    QVERIFY(!QFile::exists(m_f->installDir() + temp));
    QVERIFY(m_f->log().contains(QStringLiteral("  →下载文件 ") + m_f->installDir() + temp +
                                QStringLiteral("  失败，网络错误：")));
    QVERIFY(!m_f->log().contains(QStringLiteral("  →成功更新本地文件 ") + m_f->installDir() + temp));
    QFile rec(m_f->installDir() + QStringLiteral("downrec.ini"));
    QVERIFY(rec.open(QIODevice::ReadOnly));
    QVERIFY(rec.readAll().contains(QByteArray(QByteArray("filename=") + file.toUtf8())));

    // The service mended, the next run fetches that file again and ends with the new set.
    m_f->stop();
    QVERIFY2(m_f->start(&error), qPrintable(error));
    m_f->writeIni(QStringLiteral("127.0.0.1"), m_f->updatePort(), QStringLiteral("LMVDP"),
                  QStringLiteral("QuorixClient.exe"));
    const Outcome second = update(*m_f);
    QCOMPARE(second.run, int(UpdateRun::Done));
    QCOMPARE(m_f->installed(), merged(oldSet(), newSet()));
}

void TestUpdateRun::cancelDuringADownload()
{
    const Outcome o = update(*m_f, [](UpdateRun& run) { run.cancel(); });
    QCOMPARE(o.run, int(UpdateRun::Stopped));
    QCOMPARE(m_f->installed(), oldSet());
    QVERIFY(m_f->log().endsWith(QStringLiteral("★ 升级被取消\r\n")));
    QVERIFY(!QFile::exists(m_f->installDir() + QStringLiteral("downrec.ini")));
    // Nothing of a cancelled run is kept: the next run starts afresh.
    QCOMPARE(QDir(m_f->installDir()).entryList({QStringLiteral("*.tmp")}, QDir::Files), QStringList());
}

void TestUpdateRun::refusedReleasesReplaceNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("downloads"); // whether files are fetched before the refusal
    QTest::newRow("tampered file") << "file"
                                   << "与签名的文件清单不符" << true;
    QTest::newRow("file of another size") << "size"
                                          << "与签名的文件清单不符" << true;
    QTest::newRow("tampered list") << "list"
                                   << "签名校验失败" << false;
    QTest::newRow("unsigned list") << "unsigned"
                                   << "没有发布者签名" << false;
    QTest::newRow("another publisher") << "key"
                                       << "签名校验失败" << false;
    QTest::newRow("parent folder") << "dest:..\\..\\outside"
                                   << "路径不安全" << false;
    QTest::newRow("absolute folder") << "dest:\\etc"
                                     << "路径不安全" << false;
    QTest::newRow("drive") << "dest:C:\\Windows"
                           << "路径不安全" << false;
    QTest::newRow("NUL in a name") << (QStringLiteral("name:a") + QChar(0) + u'b') << "路径不安全" << false;
    QTest::newRow("downgrade") << "downgrade"
                               << "不比当前版本" << false;
}

void TestUpdateRun::refusedReleasesReplaceNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(bool, downloads);
    const QString folder = m_f->releaseFolder(QStringLiteral("LMVDP"), QStringLiteral("2.0"));
    QFile listFile(folder + QStringLiteral("release.json"));
    QVERIFY(listFile.open(QIODevice::ReadOnly));
    QByteArray list = listFile.readAll();
    listFile.close();
    const auto writeTo = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };

    if (fault == u"file") {
        // Same size, other bytes: only the hash can tell.
        QByteArray bytes = newSet().value(QStringLiteral("big.bin"));
        bytes[500000] = char(bytes[500000] ^ 1);
        writeTo(folder + QStringLiteral("files/big.bin"), bytes);
    } else if (fault == u"size") {
        // The chunks' positions follow the listed size: a service with other bytes is not followed.
        writeTo(folder + QStringLiteral("files/big.bin"), UpdateFixture::pattern(1600000, 2));
    } else if (fault == u"list") {
        writeTo(folder + QStringLiteral("release.json"),
                list.replace("\"memo\": \"修正问题\"", "\"memo\": \"修正问题!\""));
    } else if (fault == u"unsigned") {
        QVERIFY(QFile::remove(folder + QStringLiteral("release.sig")));
    } else if (fault == u"key") {
        writeTo(m_f->installDir() + QStringLiteral("LMVUpdate.pub"), QByteArray(64, 'a') + '\n');
    } else if (fault.startsWith(u"dest:") || fault.startsWith(u"name:")) {
        // A list signed with the publisher's own key that names a path outside the folder.
        const QString value = fault.mid(5);
        QJsonDocument doc = QJsonDocument::fromJson(list);
        QJsonObject o = doc.object();
        QJsonArray files = o.value(QStringLiteral("files")).toArray();
        QJsonObject first = files.at(0).toObject();
        first.insert(fault.startsWith(u"dest:") ? QStringLiteral("dest") : QStringLiteral("name"), value);
        files[0] = first;
        o.insert(QStringLiteral("files"), files);
        QVERIFY(m_f->resign(QStringLiteral("LMVDP"), QStringLiteral("2.0"), QJsonDocument(o).toJson()));
    }

    Outcome o;
    if (fault == u"downgrade") {
        // A service that offers an older version as if it were new: the run itself refuses.
        UpdaterSettings settings(m_f->installDir());
        settings.loadExeConfig();
        settings.loadServerSettings();
        UpdateRun run(settings,
                      {VersionRow{QStringLiteral("0"), QStringLiteral("旧版"), QStringLiteral("0.9"), {}}},
                      QStringLiteral("1.0"), releasetrust::trustedKeys(m_f->installDir()));
        o.run = run.run();
        o.message = run.message();
    } else {
        o = update(*m_f);
    }
    QVERIFY2(o.run != UpdateRun::Done, qPrintable(o.message));
    QVERIFY2(o.message.contains(message), qPrintable(o.message));
    QCOMPARE(m_f->installed(), oldSet());
    QVERIFY(m_f->log().contains(QStringLiteral("★ 升级失败，")));
    if (!downloads)
        QCOMPARE(chunkCalls(m_f->server().serverLog()), 0);
}

void TestUpdateRun::versionLibraryOfTheApplicationWithoutCode()
{
    // "vaved" in lower case still reads QuorixVer.dll; the library comes as VerFile.tmp.
    QString error;
    const Files release{
        {QStringLiteral("QuorixVer.dll"), UpdateFixture::withVersion(QStringLiteral("5.1"), "lib")},
        {QStringLiteral("QuorixClient.exe"), "client 5.1"}};
    QVERIFY2(m_f->publish(QString(), QStringLiteral("5.1"), release, &error), qPrintable(error));
    const Files old{
        {QStringLiteral("QuorixVer.dll"), UpdateFixture::withVersion(QStringLiteral("5.0"), "lib")},
        {QStringLiteral("QuorixClient.exe"), "client 5.0"}};
    QDir(m_f->installDir()).removeRecursively();
    QDir().mkpath(m_f->installDir());
    m_f->install(old, QStringLiteral("vaved"));
    UpdaterSettings settings(m_f->installDir());
    settings.loadExeConfig();
    QCOMPARE(settings.versionFileName(), QStringLiteral("QuorixVer.dll"));
    QCOMPARE(settings.installedVersion(), QStringLiteral("5.0"));
    m_f->install(old, QString());
    const Outcome o = update(*m_f);
    QCOMPARE(o.run, int(UpdateRun::Done));
    QCOMPARE(m_f->installed(), release);
    QVERIFY(m_f->log().contains(QStringLiteral("  →正在下载文件→QuorixVer.dll")));
    QVERIFY(m_f->log().contains(m_f->installDir() + QStringLiteral("VerFile.tmp")));
}

void TestUpdateRun::failoverFindsTheHostThatAnswers()
{
    // Three hosts, LastIndex 2: this start begins with the first; only the third answers (the
    // server listens on 127.0.0.1 alone).
    const QString iniPath = m_f->installDir() + QStringLiteral("Quorix.ini");
    const auto writeIni = [&] {
        QFile ini(iniPath);
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[Server]\nIP=127.0.0.2,127.0.0.3,127.0.0.1\nLastIndex=2\nPort=%1\n"
                                 "[ExeConfig]\nAppName=LMVDP\n")
                      .arg(m_f->updatePort())
                      .toUtf8());
    };
    const auto lastIndex = [&] {
        QFile ini(iniPath);
        return ini.open(QIODevice::ReadOnly) && ini.readAll().contains("LastIndex=2\n") ? 2 : -1;
    };
    writeIni();
    UpdaterSettings settings(m_f->installDir());
    settings.loadExeConfig();
    settings.loadServerSettings();
    QCOMPARE(settings.host(), QStringLiteral("127.0.0.2"));
    VersionCheck check(settings);
    QCOMPARE(check.checkNewVersion(settings.installedVersion()), int(VersionCheck::Found));
    QCOMPARE(settings.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(lastIndex(), 2);

    // Nobody answers: every host is tried once, then the check gives up.
    m_f->stop();
    writeIni();
    UpdaterSettings again(m_f->installDir());
    again.loadExeConfig();
    again.loadServerSettings();
    VersionCheck failing(again);
    QCOMPARE(failing.checkNewVersion(again.installedVersion()), int(VersionCheck::Failed));
    // The page gives the reason of the last host tried beneath the text.
    QCOMPARE(failing.message().section(u'\n', 0, 0),
             QStringLiteral("获取版本信息失败，网络繁忙或不可用，请稍后再试！"));
    QVERIFY2(failing.message().section(u'\n', 1).startsWith(QStringLiteral("无法连接服务器 127.0.0.1:")),
             qPrintable(failing.message()));
    QCOMPARE(again.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(again.failoverLeft(), 0);
}

void TestUpdateRun::serverLostDuringADownload()
{
    // The server goes away in the middle of a 6 MB file: every connection reconnects ten times,
    // then the file fails, nothing of it is kept, and the resume record names it.
    QString error;
    Files release = newSet();
    release.insert(QStringLiteral("huge.bin"), UpdateFixture::pattern(6000000, 5));
    release.insert(QStringLiteral("QuorixClient.exe"),
                   UpdateFixture::withVersion(QStringLiteral("2.5"), "client"));
    QVERIFY2(m_f->publish(QStringLiteral("LMVDP"), QStringLiteral("2.5"), release, &error),
             qPrintable(error));
    bool killed = false;
    const Outcome o = update(
        *m_f,
        [&](UpdateRun&) {
            if (!killed) {
                killed = true;
                m_f->server().kill();
            }
        },
        10);
    QVERIFY(killed);
    QCOMPARE(o.run, int(UpdateRun::Stopped));
    QCOMPARE(m_f->installed(), oldSet());
    QVERIFY2(o.message.contains(QStringLiteral("网络连接中断")), qPrintable(o.message));
    QVERIFY(m_f->log().contains(QStringLiteral("失败，网络错误：")));
    QFile rec(m_f->installDir() + QStringLiteral("downrec.ini"));
    QVERIFY(rec.open(QIODevice::ReadOnly));
    const QByteArray pending = rec.readAll();
    QVERIFY(!QFile::exists(
        m_f->installDir() +
        QString::fromUtf8(pending.mid(pending.indexOf("filename=") + 9).trimmed()).section(u'.', 0, 0) +
        QStringLiteral(".tmp")));
}

void TestUpdateRun::silentServerEndsTheWait()
{
    // A service that takes the connection and never answers: the check stops waiting after its
    // limit and goes on; the worker's late end changes nothing.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    m_f->writeIni(QStringLiteral("127.0.0.1"), silent.serverPort(), QStringLiteral("LMVDP"),
                  QStringLiteral("QuorixClient.exe"));
    UpdaterSettings settings(m_f->installDir());
    settings.loadExeConfig();
    settings.loadServerSettings();
    VersionCheck check(settings, 400);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(check.checkNewVersion(QStringLiteral("1.0")), int(VersionCheck::StillRunning));
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(check.versions().isEmpty());
    QCOMPARE(check.message(), VersionCheck::networkFailedText());
    QCOMPARE(settings.appName(), QStringLiteral("LMVDP"));
    QTest::qWait(1200); // the abandoned worker ends on its own
    QVERIFY(check.versions().isEmpty());
}

QTEST_GUILESS_MAIN(TestUpdateRun)

#include "tst_updaterun.moc"
