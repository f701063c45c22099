// The library's local services: application path, log file, process lookup, computer name.
#include "locallog.h"
#include "quorixpub.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <unistd.h>

#include <memory>
#include <vector>

namespace {

QString unique(const char* name)
{
    // Adding the process id keeps names apart between runs of this test that happen at the same
    // time.
    return QString::fromLatin1(name) + QString::number(QCoreApplication::applicationPid());
}

QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    // A file ending in a newline would give an empty last element. Dropping it makes the list
    // match the file's lines exactly.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A copy of sleep(1) under a name of its own (this run's process id in it, so that other runs of
// this test on the machine do not count), so that its processes can be counted by that name.
QString makeProgram(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    if (!QFile::copy(QStringLiteral("/bin/sleep"), path))
        return {};
    // Adds the owner execute bit so the copy can be started even if the copy lost it.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}

// Matches a whole line such as "2026-09-01 08:00:00.000 text": a 23-character stamp with
// milliseconds, a space, then the entry.
const QRegularExpression kLinePattern(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} .*$)"));

} // namespace

class TestPubLocal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs first: before SetAppPath the library answers with the executable's folder.
    void appPathEndsWithSeparator()
    {
        // QtTest runs slots in declaration order, and later slots call SetAppPath, so this default
        // check must come first.
        QCOMPARE(GetAppPath(), QCoreApplication::applicationDirPath() + u'/');
        SetAppPath(QStringLiteral("/opt/quorix"));
        QCOMPARE(GetAppPath(), QStringLiteral("/opt/quorix/"));
        // A path given with a trailing separator does not get a second one.
        SetAppPath(QStringLiteral("/opt/quorix/"));
        QCOMPARE(GetAppPath(), QStringLiteral("/opt/quorix/"));
        SetAppName(QStringLiteral("LMVDP"));
        QCOMPARE(GetAppName(), QStringLiteral("LMVDP"));
    }

    void writeLogsAppendsOneTimestampedLine()
    {
        QTemporaryDir dir;
        SetAppPath(dir.path());
        WriteLogs(QStringLiteral("更新客户端信息失败，服务器连接不成功！"));
        WriteLogs(QStringLiteral("two\nlines\r\nin one entry"));
        QCOMPARE(GetLogFilePath(), dir.filePath(QStringLiteral("Log/QuorixPub.log")));
        const QStringList lines = readLines(GetLogFilePath());
        QCOMPARE(lines.size(), 2);
        for (const QString& line : lines)
            QVERIFY2(kLinePattern.match(line).hasMatch(), qPrintable(line));
        QVERIFY(lines.at(0).endsWith(QStringLiteral(" 更新客户端信息失败，服务器连接不成功！")));
        // Each line break in an entry becomes a space, so "\n" gives one space and "\r\n" gives
        // two. The entry stays on one line.
        QVERIFY(lines.at(1).endsWith(QStringLiteral(" two lines  in one entry")));
        const QDateTime stamp =
            QDateTime::fromString(lines.at(0).left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 60);
    }

    void logRotatesBeforeItGrowsLarge()
    {
        QTemporaryDir dir;
        // Per the checks below, 1000 is the byte limit for each file and 2 is the number of old
        // files kept.
        LocalLog log(dir.path(), 1000, 2);
        const QDateTime when(QDate(2026, 9, 1), QTime(8, 0));
        for (int i = 0; i < 100; ++i)
            QVERIFY(log.write(QStringLiteral("entry %1 ").arg(i, 3, 10, QLatin1Char('0')) + QString(20, u'x'),
                              when));
        // Every file stays under the limit, at most two old generations are kept, the newest entry
        // is in the current file and nothing in the kept files is lost or cut.
        QStringList kept;
        // Files are read oldest first: rotated 2, rotated 1, then current. Kept lines should
        // therefore carry consecutive entry numbers.
        for (const QString& path : {log.rotatedPath(2), log.rotatedPath(1), log.filePath()}) {
            QVERIFY(QFileInfo(path).size() <= 1000);
            kept += readLines(path);
        }
        QVERIFY(!QFile::exists(log.rotatedPath(3)));
        QVERIFY(readLines(log.filePath()).last().contains(QStringLiteral("entry 099")));
        for (int i = 1; i < kept.size(); ++i) {
            // Column 30 is where the three-digit number sits: 24 characters of stamp prefix plus
            // the 6 of "entry ".
            const int a = kept.at(i - 1).mid(30, 3).toInt();
            const int b = kept.at(i).mid(30, 3).toInt();
            QCOMPARE(b, a + 1);
        }
        QVERIFY(kept.size() > 30); // two full old files and the current one
    }

    void logLinesStayWholeAcrossThreads()
    {
        QTemporaryDir dir;
        const QString folder = dir.path();
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            // Each thread opens its own LocalLog on the same folder. 4 threads times 200 lines
            // must give 800 whole lines.
            threads.emplace_back(QThread::create([folder, t] {
                LocalLog log(folder);
                for (int i = 0; i < 200; ++i)
                    log.write(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(40, u'z'));
            }));
            threads.back()->start();
        }
        for (const auto& t : threads)
            QVERIFY(t->wait(30000));
        const QStringList lines = readLines(LocalLog(folder).filePath());
        QCOMPARE(lines.size(), 800);
        for (const QString& line : lines)
            QVERIFY2(kLinePattern.match(line).hasMatch() && line.endsWith(QString(40, u'z')),
                     qPrintable(line));
    }

    void findTaskCountsRunningProcessesByName()
    {
        QTemporaryDir dir;
        const QString name = unique("QuorixProbe");
        const QString program = makeProgram(dir, name);
        QVERIFY(!program.isEmpty());
        // The test expects the name to match with or without ".exe", and the extension in any
        // case. A lowercased name, a name cut short by one character, or an empty name must match
        // nothing.
        QCOMPARE(FindTask(name + QStringLiteral(".exe")), 0);
        QProcess a, b;
        a.start(program, {QStringLiteral("30")});
        b.start(program, {QStringLiteral("30")});
        QVERIFY(a.waitForStarted() && b.waitForStarted());
        // QTRY_COMPARE keeps polling, since the two started processes may not show up at once.
        QTRY_COMPARE(FindTask(name + QStringLiteral(".exe")), 2);
        QCOMPARE(FindTask(name), 2);
        QCOMPARE(FindTask(name + QStringLiteral(".EXE")), 2);
        QCOMPARE(FindTask(name.toLower()), 0);
        QCOMPARE(FindTask(name.chopped(1)), 0);
        QCOMPARE(FindTask(QString()), 0);
        b.kill();
        QVERIFY(b.waitForFinished());
        QCOMPARE(FindTask(name + QStringLiteral(".exe")), 1);
        a.kill();
        a.waitForFinished();
    }

    void findTaskCountsOnlyTheUsersOwnCopies()
    {
        // On a shared computer another user's running client is not this user's running copy.
        if (::getuid() != 0)
            QSKIP("starting a process as another user needs root");
        QTemporaryDir dir;
        const QString name = unique("QuorixOther");
        const QString program = makeProgram(dir, name);
        QVERIFY(!program.isEmpty());
        // The other user needs read and execute rights on the folder to run the copy inside it.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther |
                                                      QFile::ReadOther | QFile::ExeGroup | QFile::ReadGroup));
        QProcess other, own;
        // setpriv starts the copy as uid and gid 65534 with no supplementary groups, so that
        // process belongs to another user.
        other.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), program, QStringLiteral("30")});
        own.start(program, {QStringLiteral("30")});
        QVERIFY(other.waitForStarted() && own.waitForStarted());
        QTRY_COMPARE(FindTask(name), 1);
        // Waiting 200 ms and counting again rules out a first count taken before the other user's
        // process appeared.
        QTest::qWait(200);
        QCOMPARE(FindTask(name), 1);
        other.kill();
        own.kill();
        other.waitForFinished();
        own.waitForFinished();
    }

    void findTaskCountsAProgramReplacedOnDisk()
    {
        QTemporaryDir dir;
        const QString name = unique("QuorixGone");
        const QString program = makeProgram(dir, name);
        QProcess p;
        p.start(program, {QStringLiteral("30")});
        QVERIFY(p.waitForStarted());
        // The file is deleted while its process still runs, and that process must still be
        // counted.
        QVERIFY(QFile::remove(program));
        QTRY_COMPARE(FindTask(name + QStringLiteral(".exe")), 1);
        p.kill();
        p.waitForFinished();
    }

    void findTaskSkipsZombies()
    {
        // sh starts the probe in the background and becomes a sleep that never reaps it.
        QTemporaryDir dir;
        const QString name = unique("QZombie");
        const QString zombie = makeProgram(dir, name);
        QProcess parent;
        parent.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("'%1' 0 & exec /bin/sleep 30").arg(zombie)});
        QVERIFY(parent.waitForStarted());
        // The zombie shows under its short command name (at most 15 characters) in state Z.
        const QRegularExpression zombieLine(QStringLiteral("^Z\\S*\\s+%1$").arg(name.left(15)),
                                            QRegularExpression::MultilineOption);
        QTRY_VERIFY_WITH_TIMEOUT(
            ([&] {
                QProcess ps;
                ps.start(QStringLiteral("ps"), {QStringLiteral("-eo"), QStringLiteral("stat,comm")});
                ps.waitForFinished();
                return QString::fromLocal8Bit(ps.readAllStandardOutput()).contains(zombieLine);
            }()),
            10000);
        // The zombie is still listed by ps, yet FindTask must not count it.
        QCOMPARE(FindTask(name + QStringLiteral(".exe")), 0);
        parent.kill();
        parent.waitForFinished();
    }

    void localComputerIsTheHostName()
    {
        QFile f(QStringLiteral("/proc/sys/kernel/hostname"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // trimmed removes the newline at the end of the hostname file.
        QCOMPARE(GetLocalComputer(), QString::fromLocal8Bit(f.readAll()).trimmed());
    }
};

QTEST_GUILESS_MAIN(TestPubLocal)
#include "tst_publocal.moc"
