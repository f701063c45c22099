// The updater's pieces that need no server: settings and host fail-over, version numbers, path
// checks, the journal's roll-back and clean-up, the log, and ending processes by name.
#include "gbk.h"
#include "installjournal.h"
#include "processkiller.h"
#include "releasemanifest.h"
#include "skin.h"
#include "updatelog.h"
#include "updatersettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Missing parent folders are made first, so callers can write "sub/new.tmp" directly. A failed
// QVERIFY returns only from this helper, and the calling test goes on running.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that is missing or cannot be opened reads as the text "<missing>". A comparison then
// fails with a visible value instead of matching an empty file.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Each pair of slots named X_data and X is data-driven: QtTest runs X once for every row that
// X_data adds.
class TestUpdaterCore : public QObject
{
    Q_OBJECT

private slots:
    void serverSettingsAndFailover_data();
    void serverSettingsAndFailover();
    void versionFile_data();
    void versionFile();
    void versionOrder_data();
    void versionOrder();
    void unsafePathParts_data();
    void unsafePathParts();
    void failedReplacementRestoresEveryFile();
    void recoveryFinishesADoneJournal();
    void recoverySweepsHalfSavedStateFiles();
    void killedAtEveryStepOfAReplacement();
    void logIsGbkWithCrLfAndAppended();
    void killsOnlyMatchingProcesses();
    void colourTexts_data();
    void colourTexts();
};

void TestUpdaterCore::serverSettingsAndFailover_data()
{
    QTest::addColumn<QString>("ini");          // empty: no Quorix.ini
    QTest::addColumn<QStringList>("hosts");    // the first host, then each fail-over host
    QTest::addColumn<QList<int>>("lastIndex"); // LastIndex in the file after each (-1: not written)
    QTest::addColumn<int>("port");
    QTest::newRow("no Quorix.ini") << QString() << QStringList{"127.0.0.1"} << QList<int>{-1} << 8887;
    // The stored LastIndex of 2 does not pick the starting host. After loading, the row expects
    // the first host and a stored 0, and each switch then stores the new index.
    QTest::newRow("three hosts, LastIndex 2")
        << "[Server]\nIP=10.0.0.1,10.0.0.2,10.0.0.3\nLastIndex=2\nPort=9000\n"
        << QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"} << QList<int>{0, 1, 2} << 9000;
    QTest::newRow("one host") << "[Server]\nIP=10.0.0.9\n"
                              << QStringList{"10.0.0.9"} << QList<int>{-1} << 8887;
    QTest::newRow("empty list") << "[Server]\nIP=\n" << QStringList{"127.0.0.1"} << QList<int>{-1} << 8887;
    // An index past the end of a two-host list gives the same walk as a valid one: a.example with
    // 0 stored, then b.example with 1.
    QTest::newRow("index beyond the list")
        << "[Server]\nIP=a.example,b.example\nLastIndex=7\n"
        << QStringList{"a.example", "b.example"} << QList<int>{0, 1} << 8887;
}

void TestUpdaterCore::serverSettingsAndFailover()
{
    QFETCH(QString, ini);
    QFETCH(QStringList, hosts);
    QFETCH(QList<int>, lastIndex);
    QFETCH(int, port);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quorix.ini"));
    if (!ini.isEmpty())
        writeFile(path, ini.toUtf8());
    // Reads LastIndex back from the file's text. 10 is the length of "LastIndex=", so for
    // "LastIndex=2\n" mid takes the single character between '=' and the newline. A missing file
    // reads as "<missing>", which has no key and gives -1.
    const auto storedIndex = [&] {
        const QByteArray text = readFile(path);
        const qsizetype at = text.indexOf("LastIndex=");
        return at < 0 ? -1 : text.mid(at + 10, text.indexOf('\n', at) - at - 10).toInt();
    };
    UpdaterSettings s(dir.path());
    s.loadServerSettings();
    QCOMPARE(s.port(), quint16(port));
    // Walks the fail-over order: host 0 after loading, then one switchServer per further host.
    // Past the last host, switchServer must return false and leave the host unchanged.
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        if (i > 0)
            QVERIFY(s.switchServer());
        QCOMPARE(s.host(), hosts.at(i));
        QCOMPARE(storedIndex(), lastIndex.at(i));
    }
    QVERIFY(!s.switchServer());
    QCOMPARE(s.host(), hosts.last());
    // With no ini at the start, loading and the whole walk must not create one.
    if (ini.isEmpty())
        QVERIFY(!QFile::exists(path));
}

void TestUpdaterCore::versionFile_data()
{
    QTest::addColumn<QString>("exeConfig");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("curApp");
    // The rows pin the fallbacks. With no keys, the names are QuorixVer.dll and QuorixClient.exe.
    // AppName "vaved" in lower case still gives QuorixVer.dll. LMVDP makes the version file the
    // CurApp name. An empty CurApp falls back to QuorixClient.exe.
    QTest::newRow("nothing set") << ""
                                 << "QuorixVer.dll"
                                 << "QuorixClient.exe";
    QTest::newRow("vaved in lower case") << "AppName=vaved\nCurApp=Other.exe\n"
                                         << "QuorixVer.dll"
                                         << "Other.exe";
    QTest::newRow("application code") << "AppName=LMVDP\nCurApp=Client.exe\n"
                                      << "Client.exe"
                                      << "Client.exe";
    QTest::newRow("empty CurApp") << "AppName=LMVDP\nCurApp=\n"
                                  << "QuorixClient.exe"
                                  << "QuorixClient.exe";
}

void TestUpdaterCore::versionFile()
{
    QFETCH(QString, exeConfig);
    QFETCH(QString, file);
    QFETCH(QString, curApp);
    QTemporaryDir dir;
    // The section header is put in front, so each row gives only its keys; the empty row leaves
    // just the header.
    writeFile(dir.filePath(QStringLiteral("Quorix.ini")), "[ExeConfig]\n" + exeConfig.toUtf8());
    UpdaterSettings s(dir.path());
    s.loadExeConfig();
    QCOMPARE(s.versionFileName(), file);
    QCOMPARE(s.curApp(), curApp);
    // A file without a version block, and no file at all.
    QCOMPARE(s.installedVersion(), QStringLiteral("Value Not Available"));
    // The second check reads a version file that exists but has no version block, after the first
    // check read no file at all.
    writeFile(dir.filePath(file), "no block in here");
    QCOMPARE(s.installedVersion(), QStringLiteral("Value Not Available"));
}

void TestUpdaterCore::versionOrder_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("newer");
    QTest::newRow("numbers, not text") << "1.10"
                                       << "1.9" << true;
    QTest::newRow("older") << "1.9"
                           << "1.10" << false;
    QTest::newRow("equal with missing groups") << "2.1"
                                               << "2.1.0.0" << false;
    QTest::newRow("longer and newer") << "2.1.0.1"
                                      << "2.1" << true;
    QTest::newRow("leading zeros") << "2.010"
                                   << "2.9" << true;
    // The installed text "Value Not Available" loses to a valid offer. In these rows, an offer
    // that is not a version, or is empty, is not newer.
    QTest::newRow("no version installed") << "0.1"
                                          << "Value Not Available" << true;
    QTest::newRow("offered is no version") << "2.x"
                                           << "1.0" << false;
    QTest::newRow("empty offer") << ""
                                 << "Value Not Available" << false;
}

void TestUpdaterCore::versionOrder()
{
    QFETCH(QString, offered);
    QFETCH(QString, installed);
    QFETCH(bool, newer);
    QCOMPARE(versions::isNewer(offered, installed), newer);
}

void TestUpdaterCore::unsafePathParts_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("ok");
    // Folders use backslashes. An empty folder means the application folder itself and is
    // accepted.
    QTest::newRow("application folder") << "" << true;
    // A nested path with a non-ASCII part is expected to pass.
    QTest::newRow("nested") << "data\\skins\\默认" << true;
    QTest::newRow("parent") << "data\\..\\..\\etc" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("absolute") << "\\etc" << false;
    QTest::newRow("slash") << "data/../x" << false;
    QTest::newRow("drive") << "C:\\Windows" << false;
    // The string is built with QChar(0) so the NUL character stays inside the QString instead of
    // ending a literal.
    QTest::newRow("NUL") << QString(QStringLiteral("da") + QChar(0) + QStringLiteral("ta")) << false;
    QTest::newRow("trailing dot") << "data." << false;
    QTest::newRow("empty part") << "data\\\\x" << false;
}

void TestUpdaterCore::unsafePathParts()
{
    QFETCH(QString, folder);
    QFETCH(bool, ok);
    // The result is turned into a bool, so only accept or refuse is checked here, not any message.
    QCOMPARE(bool(releasepaths::checkFolder(folder, QStringLiteral("folder"))), ok);
}

// The third replacement must fail. Everything the first two did is then undone: a.exe keeps its
// old bytes, sub/new.dat is gone, no .lmvbak backup is left and the journal file is removed. A
// later recover therefore has nothing to do.
void TestUpdaterCore::failedReplacementRestoresEveryFile()
{
    QTemporaryDir dir;
    const QString d = dir.path() + u'/';
    writeFile(d + QStringLiteral("a.exe"), "old a");
    writeFile(d + QStringLiteral("a.tmp"), "new a");
    writeFile(d + QStringLiteral("sub/new.tmp"), "brand new");
    writeFile(d + QStringLiteral("b.tmp"), "new b");
    // b.dll cannot be replaced: a folder with content stands where the file should go.
    writeFile(d + QStringLiteral("b.dll/inside.txt"), "x");
    InstallJournal journal(d);
    // Each entry is {final name, temporary file}, relative to the folder given to the journal.
    const Status s = journal.replaceAll({{QStringLiteral("a.exe"), QStringLiteral("a.tmp")},
                                         {QStringLiteral("sub/new.dat"), QStringLiteral("sub/new.tmp")},
                                         {QStringLiteral("b.dll"), QStringLiteral("b.tmp")}});
    QVERIFY(!s);
    // The error must name the entry that failed; QVERIFY2 prints the message when it does not.
    QVERIFY2(s.error().contains(QStringLiteral("b.dll")), qPrintable(s.error()));
    QCOMPARE(readFile(d + QStringLiteral("a.exe")), QByteArray("old a"));
    QVERIFY(!QFile::exists(d + QStringLiteral("sub/new.dat")));
    QVERIFY(!QFile::exists(d + QStringLiteral("a.exe.lmvbak")));
    QVERIFY(!QFile::exists(journal.path()));
    QCOMPARE(journal.recover(), InstallJournal::Recovery::Nothing);
}

void TestUpdaterCore::recoveryFinishesADoneJournal()
{
    QTemporaryDir dir;
    const QString d = dir.path() + u'/';
    // Sets up a run whose journal already says "done", with the new a.exe in place and its backup
    // beside it. Recovery must finish the job, not roll it back: a.exe keeps the new bytes and the
    // backup is deleted.
    writeFile(d + QStringLiteral("a.exe"), "new a");
    writeFile(d + QStringLiteral("a.exe.lmvbak"), "old a");
    writeFile(d + InstallJournal::fileName(),
              R"({"state":"done","files":[{"final":"a.exe","temp":"a.tmp","hadOld":true}]})");
    InstallJournal journal(d);
    QCOMPARE(journal.recover(), InstallJournal::Recovery::Finished);
    QCOMPARE(readFile(d + QStringLiteral("a.exe")), QByteArray("new a"));
    QVERIFY(!QFile::exists(d + QStringLiteral("a.exe.lmvbak")));
    // A journal that names a path outside the folder is not acted on.
    writeFile(d + InstallJournal::fileName(),
              R"({"state":"replacing","files":[{"final":"../x","temp":"a.tmp","hadOld":false}]})");
    // The result is Failed rather than Nothing, because a journal exists but its final path "../x"
    // leads out of the folder.
    QCOMPARE(journal.recover(), InstallJournal::Recovery::Failed);
}

void TestUpdaterCore::recoverySweepsHalfSavedStateFiles()
{
    // A run killed while it saved its resume record or its journal leaves the save's temporary
    // file ("name.XXXXXX") in the application folder; the next start removes it, and nothing else.
    QTemporaryDir dir;
    const QString d = dir.path() + u'/';
    // A leftover is one of the two state-file names plus a dot and exactly six characters, at the
    // top of the folder. A seven-character suffix, ".bak", other files with the same six-character
    // suffix, and a file in a subfolder must all stay.
    const QStringList leftovers{InstallJournal::resumeFileName() + QStringLiteral(".wTQBGu"),
                                InstallJournal::fileName() + QStringLiteral(".a1B2c3")};
    const QStringList kept{InstallJournal::resumeFileName(),
                           InstallJournal::resumeFileName() + QStringLiteral(".bak"),
                           InstallJournal::resumeFileName() + QStringLiteral(".wTQBGuX"),
                           QStringLiteral("file1.dat.wTQBGu"), QStringLiteral("sub/downrec.ini.wTQBGu")};
    for (const QString& name : leftovers + kept)
        writeFile(d + name, "x");
    // With no journal, recover still reports Nothing; the sweep happens alongside that result.
    QCOMPARE(InstallJournal(d).recover(), InstallJournal::Recovery::Nothing);
    for (const QString& name : leftovers)
        QVERIFY2(!QFile::exists(d + name), qPrintable(name));
    for (const QString& name : kept)
        QVERIFY2(QFile::exists(d + name), qPrintable(name));
}

void TestUpdaterCore::killedAtEveryStepOfAReplacement()
{
    // 30 files: 25 replace installed ones, 5 are new in a new folder. The replacement runs in a
    // child process that is killed (SIGKILL) after its k-th step, for every k.
    QMap<QString, QByteArray> oldSet;
    QMap<QString, QByteArray> newSet;
    QList<InstallJournal::Entry> entries;
    // Indexes 0–24 give f0.dll to f24.dll, which exist in the old set. Indexes 25–29 give
    // new/n25.dat to new/n29.dat, which exist only in the new set. Each temporary file is the
    // final name plus ".tmp".
    for (int i = 0; i < 30; ++i) {
        const QString final =
            i < 25 ? QStringLiteral("f%1.dll").arg(i) : QStringLiteral("new/n%1.dat").arg(i);
        if (i < 25)
            oldSet.insert(final, "old " + QByteArray::number(i));
        newSet.insert(final, "new " + QByteArray::number(i));
        entries.append({final, final + QStringLiteral(".tmp")});
    }
    QTemporaryDir root;
    // Wipes the folder and lays out a fresh start: each old file in place and each new file as its
    // .tmp beside its final name, including those under new/.
    const auto prepare = [&](const QString& d) {
        QDir(d).removeRecursively();
        for (auto it = oldSet.begin(); it != oldSet.end(); ++it)
            writeFile(d + it.key(), it.value());
        for (auto it = newSet.begin(); it != newSet.end(); ++it)
            writeFile(d + it.key() + QStringLiteral(".tmp"), it.value());
    };
    // Maps every file that is not a .tmp, by relative path, to its bytes. A leftover temp
    // therefore does not count, but any other leftover file, such as a backup, makes the map
    // differ from both sets.
    const auto installed = [](const QString& d) {
        QMap<QString, QByteArray> files;
        const QDir dir(d);
        QDirIterator it(d, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString rel = dir.relativeFilePath(it.next());
            if (!rel.endsWith(QStringLiteral(".tmp")))
                files.insert(rel, readFile(d + rel));
        }
        return files;
    };

    const QString d = root.path() + QStringLiteral("/app/");
    prepare(d);
    // An undisturbed first run counts the hook's calls, and every later round kills at one of
    // those steps. More than 60 steps for 30 files means more than two per file on average.
    int steps = 0;
    InstallJournal counting(d);
    counting.setStepHook([&] { ++steps; });
    QVERIFY(counting.replaceAll(entries));
    QCOMPARE(installed(d), newSet);
    QVERIFY(steps > 60);

    int sawOld = 0;
    int sawNew = 0;
    // For each k from 1 to steps, the child raises SIGKILL on its k-th hook call, so every step
    // boundary is hit once. The forked child works on its own copy of this test's memory. _exit
    // ends the child without running Qt or atexit clean-up.
    for (int k = 1; k <= steps; ++k) {
        prepare(d);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            InstallJournal journal(d);
            int done = 0;
            journal.setStepHook([&] {
                if (++done == k)
                    ::raise(SIGKILL);
            });
            (void)journal.replaceAll(entries);
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // WIFSIGNALED confirms that the child died from the kill rather than by reaching _exit.
        QVERIFY(WIFSIGNALED(status));
        // Every file whole, old or new, at the moment of the kill.
        const QMap<QString, QByteArray> now = installed(d);
        // Only names from the old set are checked here; a file that exists only in the new set may
        // still be missing at this point.
        for (auto it = oldSet.begin(); it != oldSet.end(); ++it)
            QVERIFY2(now.value(it.key()) == it.value() || now.value(it.key()) == newSet.value(it.key()),
                     qPrintable(QStringLiteral("step %1: %2").arg(k).arg(it.key())));
        // A fresh journal object plays the part of the next start. Recovery must not fail and must
        // leave exactly one whole set, which is counted as old or new.
        InstallJournal next(d);
        QVERIFY(next.recover() != InstallJournal::Recovery::Failed);
        QMap<QString, QByteArray> after = installed(d);
        if (after == oldSet)
            ++sawOld;
        else if (after == newSet)
            ++sawNew;
        else
            QFAIL(qPrintable(QStringLiteral("step %1 of %2: a mixed installation").arg(k).arg(steps)));
    }
    // Across all k, recovery must produce the old set at least once and the new set at least once.
    QVERIFY(sawOld > 0 && sawNew > 0);
}

void TestUpdaterCore::logIsGbkWithCrLfAndAppended()
{
    QTemporaryDir dir;
    // The earlier line must survive, so the log is expected to append to an existing file, not
    // truncate it.
    writeFile(dir.filePath(UpdateLog::fileName()), "earlier\r\n");
    UpdateLog log(dir.path());
    log.write(QStringLiteral("★ 升级成功"));
    log.write(QStringLiteral("  →正在下载文件→a.ini"));
    // Each write is expected as its GBK bytes followed by CR LF. The last check pins one
    // character's bytes, so the comparison does not rest only on gbk::encode agreeing with itself.
    QCOMPARE(readFile(log.path()), QByteArray("earlier\r\n") + gbk::encode(QStringLiteral("★ 升级成功")) +
                                       "\r\n" + gbk::encode(QStringLiteral("  →正在下载文件→a.ini")) +
                                       "\r\n");
    QCOMPARE(gbk::encode(QStringLiteral("★")), QByteArray("\xa1\xef"));
}

void TestUpdaterCore::killsOnlyMatchingProcesses()
{
    QTemporaryDir dir;
    // A copy of /bin/sleep named QuorixFake gives a process with a matching name. It runs beside a
    // plain sleep that must survive.
    const QString fake = dir.filePath(QStringLiteral("QuorixFake"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), fake));
    QProcess target;
    QProcess bystander;
    target.start(fake, {QStringLiteral("30")});
    bystander.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    QVERIFY(target.waitForStarted() && bystander.waitForStarted());

    // The expected matching ignores case and a trailing .exe on either side, but the rest must
    // match in full: QuorixFake2 does not match QuorixFake.exe.
    QVERIFY(processkiller::nameMatches(QStringLiteral("QuorixFake"), QStringLiteral("quorixfake.EXE")));
    QVERIFY(processkiller::nameMatches(QStringLiteral("client.exe"), QStringLiteral("CLIENT")));
    QVERIFY(!processkiller::nameMatches(QStringLiteral("QuorixFake2"), QStringLiteral("QuorixFake.exe")));
    // Exactly one process is expected to be ended. CrashExit then shows that it was stopped by a
    // signal and did not finish its sleep.
    QCOMPARE(processkiller::killProcessByName(QStringLiteral("quorixfake.EXE")), 1);
    QVERIFY(target.waitForFinished(5000));
    QCOMPARE(target.exitStatus(), QProcess::CrashExit);
    QCOMPARE(bystander.state(), QProcess::Running);
    bystander.kill();
    bystander.waitForFinished();
}

void TestUpdaterCore::colourTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour"); // empty: refused
    // The rows cover cl constants in any case, $-hex with red in the lowest byte (so $00CF5F0D
    // gives #0d5fcf), and decimal read the same way (255 is red).
    QTest::newRow("constant") << "clWhite"
                              << "#ffffff";
    QTest::newRow("constant, any case") << "CLRED"
                                        << "#ff0000";
    QTest::newRow("hex, red lowest") << "$00CF5F0D"
                                     << "#0d5fcf";
    QTest::newRow("decimal") << "255"
                             << "#ff0000";
    QTest::newRow("not a colour") << "blue-ish"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestUpdaterCore::colourTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, colour);
    const auto c = parseColourText(text);
    // A refused text must give an empty result. Only accepted texts compare their colour's #rrggbb
    // name.
    QCOMPARE(bool(c), !colour.isEmpty());
    if (c)
        QCOMPARE(c->name(), colour);
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestUpdaterCore)

#include "tst_updatercore.moc"
