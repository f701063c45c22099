// The client information report, the activity log and the messaging-client lookup.
#include "appfolder.h"
#include "commatext.h"
#include "quorixpub.h"
#include "quorixpubtesting.h"
#include "serverfixture.h"
#include "startup/SysHardWareInfo.h"

#include <QDialog>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace qt = quorixpub::testing;
using Platform = TPCUserInfo::Platform;

namespace {

// Reads the whole log and splits it into non-empty lines. A missing or unreadable log gives an
// empty list.
QStringList logLines()
{
    QFile f(GetLogFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Fixed values for every field. The OS line comes from windowsName for NT 5.1 with Service Pack 3,
// giving "WindowsXP  Service Pack 3".
ClientReport sampleReport()
{
    ClientReport r;
    r.macAddr = QStringLiteral("00-1A-2B-3C-4D-5E");
    r.clientIP = QStringLiteral("192.168.1.20");
    r.clientOS = TPCUserInfo::windowsName(Platform::WindowsNT, 5, 1, QStringLiteral("Service Pack 3"));
    r.appVersion = QStringLiteral("1.0.0.1");
    r.userId = QStringLiteral("wangli");
    r.userName = QStringLiteral("王丽");
    r.computerName = QStringLiteral("TEACHER-PC");
    r.schoolName = QStringLiteral("南山区演示实验中学");
    return r;
}

} // namespace

class TestSysHardWareInfo : public QObject
{
    Q_OBJECT
private:
    AppFolder m_app;

private Q_SLOTS:
    void initTestCase()
    {
        // Prepared as an empty application folder once, for all tests in the class.
        const Status prepared = m_app.prepare(AppFolder::Content::Empty);
        QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
    }

    // The 9x family is told apart by minor version: 10 is 98, 90 is Me, 0 is 95, and anything else
    // is 9x. NT 5.x and 6.0/6.1 get names, while NT 3.x/4.x show the version number. 6.2, 10.0 and
    // other platforms fall back to plain "Windows". Name and service pack are always joined by two
    // spaces, and the pack is trimmed: " A " becomes "A".
    void windowsName_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("servicePack");
        QTest::addColumn<QString>("expected");
        const int s = int(Platform::Win32s), n9 = int(Platform::Windows9x), nt = int(Platform::WindowsNT),
                  other = int(Platform::Other);
        QTest::newRow("Win32s") << s << 3 << 10 << ""
                                << "Windows32  ";
        QTest::newRow("95") << n9 << 4 << 0 << ""
                            << "Windows95  ";
        QTest::newRow("98 is 4.10") << n9 << 4 << 10 << " A "
                                    << "Windows98  A";
        QTest::newRow("Me is 4.90") << n9 << 4 << 90 << ""
                                    << "WindowsMe  ";
        QTest::newRow("other 9x") << n9 << 4 << 3 << ""
                                  << "Windows9x  ";
        QTest::newRow("NT 3.51") << nt << 3 << 51 << ""
                                 << "WindowsNT 3.51  ";
        QTest::newRow("NT 4.0") << nt << 4 << 0 << "Service Pack 6"
                                << "WindowsNT 4.0  Service Pack 6";
        QTest::newRow("2000") << nt << 5 << 0 << "Service Pack 4"
                              << "Windows2000  Service Pack 4";
        QTest::newRow("XP") << nt << 5 << 1 << "  Service Pack 3  "
                            << "WindowsXP  Service Pack 3";
        QTest::newRow("2003") << nt << 5 << 2 << ""
                              << "Windows2003  ";
        QTest::newRow("Vista") << nt << 6 << 0 << "Service Pack 2"
                               << "WindowsVista  Service Pack 2";
        QTest::newRow("7") << nt << 6 << 1 << "Service Pack 1"
                           << "Windows7  Service Pack 1";
        QTest::newRow("6.2 has no suffix") << nt << 6 << 2 << ""
                                           << "Windows  ";
        QTest::newRow("10.0 has no suffix") << nt << 10 << 0 << ""
                                            << "Windows  ";
        QTest::newRow("other platform") << other << 5 << 1 << ""
                                        << "Windows  ";
    }

    void windowsName()
    {
        QFETCH(int, platform);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, servicePack);
        QFETCH(QString, expected);
        QCOMPARE(TPCUserInfo::windowsName(Platform(platform), major, minor, servicePack), expected);
    }

    void macAddressText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // Each byte becomes two uppercase hex digits, joined by '-'. Only exactly six bytes are
        // formatted; three or eight bytes give an empty string.
        QTest::newRow("example") << QByteArray::fromHex("001A2B3C4D5E") << "00-1A-2B-3C-4D-5E";
        QTest::newRow("high bytes") << QByteArray::fromHex("FFA0090A0B0C") << "FF-A0-09-0A-0B-0C";
        QTest::newRow("too short") << QByteArray::fromHex("001A2B") << "";
        QTest::newRow("too long") << QByteArray::fromHex("001A2B3C4D5E6F70") << "";
    }

    void macAddressText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(TMacAdressInfo::formatMac(bytes), expected);
    }

    // Depends on the machine. The MAC may be empty, but if present it must have the six-pair form.
    // The OS name keeps its double-space separator with no leading space. An unresolvable or empty
    // host gives no address.
    void thisComputer()
    {
        const QString mac = TMacAdressInfo().macAddress();
        QVERIFY2(
            mac.isEmpty() ||
                QRegularExpression(QStringLiteral("^([0-9A-F]{2}-){5}[0-9A-F]{2}$")).match(mac).hasMatch(),
            qPrintable(mac));
        const TPCUserInfo pc;
        QVERIFY(!pc.computerName().isEmpty() && pc.computerName().size() <= 255);
        QVERIFY(pc.osName().contains(QStringLiteral("  ")));
        QVERIFY(!pc.osName().startsWith(u' '));
        QCOMPARE(TPCUserInfo::firstIPv4Of(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
        QCOMPARE(TPCUserInfo::firstIPv4Of(QStringLiteral("no-such-host.invalid")), QString());
        QCOMPARE(TPCUserInfo::firstIPv4Of(QString()), QString());
    }

    void reportLinesInOrderAndQuoted()
    {
        const ClientReport r = sampleReport();
        // AppName=LMVDP always comes first, followed by the report fields in a fixed order as
        // key=value lines.
        const QStringList lines = ClientReportLines(r);
        QCOMPARE(lines,
                 (QStringList{"AppName=LMVDP", "MacAddr=00-1A-2B-3C-4D-5E", "ClientIP=192.168.1.20",
                              "ClientOS=WindowsXP  Service Pack 3", "AppVersion=1.0.0.1", "UserId=wangli",
                              "UserName=王丽", "ComputerName=TEACHER-PC", "SchoolName=南山区演示实验中学"}));
        // Lines are joined with commas. The ClientOS line is quoted because it contains spaces,
        // while the Chinese user name goes out unquoted. commatext::split recovers the exact
        // lines.
        const QString text = ClientReportText(r);
        QVERIFY(text.startsWith(QStringLiteral("AppName=LMVDP,MacAddr=00-1A-2B-3C-4D-5E,")));
        QVERIFY(text.contains(QStringLiteral(",\"ClientOS=WindowsXP  Service Pack 3\",")));
        QVERIFY(text.contains(QStringLiteral(",UserName=王丽,")));
        QCOMPARE(commatext::split(text), lines);
    }

    // An ASCII comma, a double quote or a tab makes the field quoted, and inner quotes are
    // doubled. A full-width comma is plain text.
    void reportTextQuotesWhatNeedsIt_data()
    {
        QTest::addColumn<QString>("schoolName");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain Chinese") << "实验中学"
                                       << "SchoolName=实验中学";
        QTest::newRow("full-width comma is text") << "实验中学，初中部"
                                                  << "SchoolName=实验中学，初中部";
        QTest::newRow("comma") << "A,B"
                               << "\"SchoolName=A,B\"";
        QTest::newRow("quote") << "The \"Best\""
                               << "\"SchoolName=The \"\"Best\"\"\"";
        QTest::newRow("tab") << "A\tB"
                             << "\"SchoolName=A\tB\"";
    }

    void reportTextQuotesWhatNeedsIt()
    {
        QFETCH(QString, schoolName);
        QFETCH(QString, written);
        ClientReport r = sampleReport();
        r.schoolName = schoolName;
        const QString text = ClientReportText(r);
        // The school name is the last field, so the written form sits right after the last comma.
        QVERIFY2(text.endsWith(u',' + written), qPrintable(text));
        QCOMPARE(commatext::split(text).last(), QStringLiteral("SchoolName=") + schoolName);
    }

    // A report collected on this machine: its OS line always holds the double space, so it is
    // always quoted.
    void thisPlatformsReportQuotesTheOsLine()
    {
        const QString text = ClientReportText(CollectClientReport(QStringLiteral("1.0.0.1")));
        QVERIFY(text.startsWith(QStringLiteral("AppName=LMVDP,")));
        QVERIFY(text.contains(QStringLiteral(",\"ClientOS=")));
    }

    // Here the lookup finds no messaging client. It returns "0", clears the trunk, and writes
    // nothing to the log.
    void rtxAccountIsZeroHere()
    {
        QFile::remove(GetLogFilePath());
        QString trunk = QStringLiteral("left over");
        QCOMPARE(ReadRTXAccount(trunk), QStringLiteral("0"));
        QCOMPARE(trunk, QString());
        QVERIFY(logLines().isEmpty());
    }

    // Signed in through the dialog, then the log is cleared. A successful report and activity
    // entry leave no local log lines. The server is stopped before its SQLite file is read
    // directly.
    void reportAndActivityReachTheServer()
    {
        ServerFixture server;
        QString error;
        QVERIFY2(server.seed(SchoolSeed::bare(), &error), qPrintable(error));
        const QString code =
            server.addUser(QStringLiteral("wangli"), QStringLiteral("王丽"), QStringLiteral("pw-wang"));
        QVERIFY(!code.isEmpty());
        QVERIFY(server.start(&error));
        qt::Scope scope;
        qt::queueAnswer(
            qt::signIn(server.host(), server.port(), QStringLiteral("wangli"), QStringLiteral("pw-wang")));
        QuorixLoginShow(nullptr);
        QVERIFY(IsLogined());
        QFile::remove(GetLogFilePath());

        QVERIFY(ReportClientInfo(QStringLiteral("1.0.0.1")));
        QVERIFY(AddActivityLog(QStringLiteral("退出 Merivane")));
        QVERIFY(logLines().isEmpty());
        SetUserLogout();
        server.stop();

        // A named connection keeps the default connection untouched. db is emptied after close so
        // removeDatabase finds no live handle to that connection.
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(server.databasePath());
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            QVERIFY(
                q.exec(QStringLiteral("SELECT report FROM client_infos WHERE user_code = '%1'").arg(code)));
            QVERIFY(q.next());
            const QStringList lines = commatext::split(q.value(0).toString());
            // Fields are checked by position, following the order in ClientReportLines.
            QCOMPARE(lines.value(0), QStringLiteral("AppName=LMVDP"));
            QCOMPARE(lines.value(4), QStringLiteral("AppVersion=1.0.0.1"));
            QCOMPARE(lines.value(5), QStringLiteral("UserId=wangli"));
            QCOMPARE(lines.value(6), QStringLiteral("UserName=王丽"));
            QCOMPARE(lines.value(7), QStringLiteral("ComputerName=") + GetLocalComputer());
            QCOMPARE(lines.value(8), QStringLiteral("SchoolName=") + seed::bareSchoolName);
            QVERIFY(q.exec(QStringLiteral("SELECT user_id, user_name, computer, text FROM activity_logs")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("wangli"));
            QCOMPARE(q.value(1).toString(), QStringLiteral("王丽"));
            QCOMPARE(q.value(2).toString(), GetLocalComputer());
            QCOMPARE(q.value(3).toString(), QStringLiteral("退出 Merivane"));
        }
        db.close();
        db = {};
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        // Exactly one dialog over the whole test, the sign-in one.
        QCOMPARE(qt::takeShown().size(), 1); // the sign-in dialog, nothing else
    }

    void failuresGoToTheLocalLogOnly()
    {
        // Signed in at a server that has gone away.
        ServerFixture server;
        QString error;
        QVERIFY2(server.seed(SchoolSeed::bare(), &error), qPrintable(error));
        QVERIFY(!server.addUser(QStringLiteral("wangli"), QStringLiteral("王丽"), QStringLiteral("pw-wang"))
                     .isEmpty());
        QVERIFY(server.start(&error));
        qt::Scope scope;
        qt::queueAnswer(
            qt::signIn(server.host(), server.port(), QStringLiteral("wangli"), QStringLiteral("pw-wang")));
        QuorixLoginShow(nullptr);
        QVERIFY(IsLogined());
        // Clears the record of the sign-in dialog, so the checks below see only what the failures
        // show.
        qt::takeShown();
        server.stop();
        QFile::remove(GetLogFilePath());

        QVERIFY(!ReportClientInfo(QStringLiteral("1.0.0.1")));
        QVERIFY(!AddActivityLog(QStringLiteral("退出 Merivane")));
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 2);
        // The first 24 characters of each log line come before the message. Each failed call
        // writes exactly one line, in call order.
        QVERIFY(lines.at(0).mid(24).startsWith(QStringLiteral("更新客户端信息失败，服务器连接不成功！")));
        QVERIFY(lines.at(1).mid(24).startsWith(QStringLiteral("更新日志失败，服务器连接不成功！")));
        QVERIFY(qt::takeShown().isEmpty());
        SetUserLogout(); // the server is gone: a line in the log, no wait, no box
        QVERIFY(!IsLogined());
        QVERIFY(qt::takeShown().isEmpty());
    }
};

QTEST_MAIN(TestSysHardWareInfo)
#include "tst_syshardwareinfo.moc"
