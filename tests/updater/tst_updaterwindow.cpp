// The updater's window on the offscreen platform against a real quorix-server: its three pages,
// the progress of a run, unattended mode, and what it says when a run is refused. With
// QUORIX_SCREENSHOT_DIR set, pictures of each page are saved there (updater-*.png).
#include "builtfiles.h"
#include "screenshot.h"
#include "updatefixture.h"

#include "inifile.h"
#include "versioncheck.h"

#include "ufrmUpdate.h"
#include "updaterun.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QtTest>

namespace {

using Files = UpdateFixture::Files;

const Files oldSet{
    {QStringLiteral("QuorixClient.exe"), UpdateFixture::withVersion(QStringLiteral("1.0.0.3"), "old")},
    {QStringLiteral("data/a.ini"), "[old]"}};

Files newSet(const QString& version)
{
    return {{QStringLiteral("QuorixClient.exe"),
             UpdateFixture::withVersion(version, UpdateFixture::pattern(6000000, 7))},
            {QStringLiteral("data/a.ini"), "[new]"}};
}

} // namespace

class TestUpdaterWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { QDir(m_f.installDir()).removeRecursively(); }
    void downArgumentInAnyCase_data();
    void downArgumentInAnyCase();
    void offersNewVersionsAndUpdates();
    void nothingNewShowsTheLastPage();
    void failedCheckSaysWhy();
    void unattendedWithNothingNewStaysOnTheFirstPage();
    void refusedRunSaysWhy();

private:
    UpdateFixture m_f;
};

void TestUpdaterWindow::initTestCase()
{
    QString error;
    QVERIFY2(m_f.start(&error), qPrintable(error));
    QVERIFY2(m_f.publish(QStringLiteral("LMVDP"), QStringLiteral("1.1.0.0"),
                         newSet(QStringLiteral("1.1.0.0")), &error, QStringLiteral("春季版"),
                         QStringLiteral("修正了点名的问题")),
             qPrintable(error));
    QVERIFY2(m_f.publish(QStringLiteral("LMVDP"), QStringLiteral("1.2.0.0"),
                         newSet(QStringLiteral("1.2.0.0")), &error, QStringLiteral("春季版"),
                         QStringLiteral("新增小组评价；\n成绩报表可按周查看")),
             qPrintable(error));
}

void TestUpdaterWindow::init()
{
    QDir().mkpath(m_f.installDir());
    m_f.install(oldSet);
    // The skin as it is installed beside the updater.
    QDir().mkpath(m_f.installDir() + QStringLiteral("Styles"));
    QVERIFY(QFile::copy(builtFile(QStringLiteral("Styles/QuorixStyle.rcc")),
                        m_f.installDir() + QStringLiteral("Styles/QuorixStyle.rcc")));
}

void TestUpdaterWindow::downArgumentInAnyCase_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("down");
    QTest::newRow("upper") << QStringList{"/DOWN"} << true;
    QTest::newRow("mixed") << QStringList{"/dOwN"} << true;
    QTest::newRow("second argument") << QStringList{"x", "/DOWN"} << false;
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("other") << QStringList{"/DOWNLOAD"} << false;
}

void TestUpdaterWindow::downArgumentInAnyCase()
{
    QFETCH(QStringList, args);
    QFETCH(bool, down);
    QCOMPARE(TfrmUpdate::isDownArgument(args), down);
}

void TestUpdaterWindow::offersNewVersionsAndUpdates()
{
    TfrmUpdate w(m_f.installDir(), false);
    QSignalSpy finished(&w, &TfrmUpdate::finished);
    w.show();
    saveScreenshot(&w, QStringLiteral("updater-page0-loading")); // before the check starts
    QCOMPARE(w.currentPage(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), 1, 15000);
    auto* grid = w.findChild<QTableWidget*>(QStringLiteral("gridVersions"));
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->item(1, 2)->text(), QStringLiteral("1.2.0.0"));
    QCOMPARE(grid->rowSpan(0, 1), 2); // the same version name merges
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("labVersion"))->text(), QStringLiteral("1.0.0.3"));
    saveScreenshot(&w, QStringLiteral("updater-page1-versions"));

    // The run: progress while the 6 MB file comes in, then the window is done.
    auto* progress = w.findChild<QProgressBar*>(QStringLiteral("progStatus"));
    bool shot = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &w, [&] {
        if (!shot && progress->isVisible() && progress->value() >= 3) {
            saveScreenshot(&w, QStringLiteral("updater-progress"));
            shot = true;
        }
    });
    poll.start(5);
    QTimer::singleShot(0, w.findChild<QPushButton*>(QStringLiteral("btnUpdate")), &QPushButton::click);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QVERIFY(shot);
    QCOMPARE(w.runResult(), int(UpdateRun::Done));
    QCOMPARE(
        w.resultMessage(),
        QStringLiteral(
            "恭喜您，版本成功升级至<春季版:1.2.0.0>\n    新版特点：\n新增小组评价；\n成绩报表可按周查看"));
    QCOMPARE(m_f.installed(), newSet(QStringLiteral("1.2.0.0")));

    // The tray's animation frames (the offscreen platform has no tray to show them in).
    auto* tray = w.findChild<QSystemTrayIcon*>(QStringLiteral("TrayIconUpdate"));
    QVERIFY(!tray->icon().isNull());
    QPixmap strip(4 * 40 + 8, 48);
    strip.fill(QColor(40, 44, 52));
    QPainter p(&strip);
    w.btnUpBackClick();
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(320);
        p.drawPixmap(8 + i * 40, 8, tray->icon().pixmap(32, 32));
    }
    p.end();
    strip.save(QStringLiteral("/tmp/updater-tray.png"));
    QCOMPARE(tray->toolTip(), QStringLiteral("Lumova升级程序"));
}

void TestUpdaterWindow::nothingNewShowsTheLastPage()
{
    m_f.install(
        {{QStringLiteral("QuorixClient.exe"), UpdateFixture::withVersion(QStringLiteral("1.2.0.0"), "x")}});
    TfrmUpdate w(m_f.installDir(), false);
    w.show();
    QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), 2, 15000);
    QCOMPARE(w.resultMessage(), QStringLiteral("没有新版本可升级，您当前版本<1.2.0.0>已是最新的！"));
    saveScreenshot(&w, QStringLiteral("updater-page2-latest"));
}

void TestUpdaterWindow::failedCheckSaysWhy()
{
    // The settings ask for encryption the service does not speak: the page gives the reason
    // beneath the usual text, whole and readable.
    auto ini = IniFile::load(m_f.installDir() + QStringLiteral("Quorix.ini"));
    QVERIFY(ini && ini->writeInteger(QStringLiteral("Server"), QStringLiteral("Tls"), 1) && ini->save());
    TfrmUpdate w(m_f.installDir(), false);
    w.show();
    QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), 2, 15000);
    const QStringList lines = w.resultMessage().split(u'\n');
    QCOMPARE(lines.value(0), VersionCheck::networkFailedText());
    QVERIFY2(
        lines.value(1).startsWith(QStringLiteral("无法建立加密连接 127.0.0.1:%1：").arg(m_f.updatePort())),
        qPrintable(w.resultMessage()));
    shoot(&w, QStringLiteral("page2-check-failed"));
}

void TestUpdaterWindow::unattendedWithNothingNewStaysOnTheFirstPage()
{
    m_f.install(
        {{QStringLiteral("QuorixClient.exe"), UpdateFixture::withVersion(QStringLiteral("9.0"), "x")}});
    TfrmUpdate w(m_f.installDir(), TfrmUpdate::isDownArgument({QStringLiteral("/Down")}));
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(w.versionChecked(), 15000);
    QTest::qWait(1200);
    QCOMPARE(w.currentPage(), 0);
    QCOMPARE(w.runResult(), -1);
}

void TestUpdaterWindow::refusedRunSaysWhy()
{
    // Someone changed a file in the store after it was signed.
    const QString file = m_f.releaseFolder(QStringLiteral("LMVDP"), QStringLiteral("1.2.0.0")) +
                         QStringLiteral("files/data/a.ini");
    QFile::rename(file, file + QStringLiteral(".good"));
    QFile bad(file);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("[bad]");
    bad.close();
    // The application to start again is a script that leaves a mark in its working folder.
    m_f.install(oldSet, QStringLiteral("LMVDP"), QStringLiteral("client.sh"));
    QFile script(m_f.installDir() + QStringLiteral("client.sh"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho started > started.txt\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    TfrmUpdate w(m_f.installDir(), false);
    QSignalSpy finished(&w, &TfrmUpdate::finished);
    w.show();
    QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), 1, 15000);
    w.btnUpdateClick();
    QCOMPARE(w.currentPage(), 2);
    QVERIFY2(w.resultMessage().contains(QStringLiteral("a.ini 与签名的文件清单不符")),
             qPrintable(w.resultMessage()));
    Files expected = oldSet;
    expected.insert(QStringLiteral("client.sh"), "#!/bin/sh\necho started > started.txt\n");
    QCOMPARE(m_f.installed(), expected);
    saveScreenshot(&w, QStringLiteral("updater-page2-refused"));
    // Closing the page starts the application again, in its own folder.
    w.findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    QCOMPARE(finished.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_f.installDir() + QStringLiteral("started.txt")), 10000);
    QFile::remove(file);
    QFile::rename(file + QStringLiteral(".good"), file);
}

QTEST_MAIN(TestUpdaterWindow)

#include "tst_updaterwindow.moc"
