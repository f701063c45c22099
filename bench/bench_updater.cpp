// A 64 MB release (half text that compresses, half binary that does not) downloaded and
// installed by the updater's own run over loopback from the built quorix-server, beside a plain
// TCP copy of the same bytes in the same run: once into memory, once into files flushed to disk
// as the updater flushes its downloads. Every run updates a fresh installation from the same
// server, as the computers of a classroom do one after another; the first one's figures are
// printed apart, since later ones get the chunks the service kept.
//
//   bench_updater [--runs N] [--server PATH]
#include "releasetrust.h"
#include "updatersettings.h"
#include "updaterun.h"
#include "versioncheck.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One mebibyte, 1,048,576 bytes: the block size of the plain copy and the unit of the release's
// file sizes.
constexpr qint64 MiB = 1 << 20;

// Creates the parent folders first, so paths such as release/text/t0.txt need no earlier mkdir. A
// failed open or a short write ends the whole benchmark with exit code 1 instead of going on with
// a partial release.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Builds size bytes of words and numbers, separated by spaces or, with a one-in-six chance per
// item, a CRLF line break; the same seed gives the same bytes every time.
QByteArray textBytes(qint64 size, int seed)
{
    QRandomGenerator r{quint32(seed)};
    static const char* words[] = {"class",    "score",  "student",    "group", "evaluation",
                                  "[Config]", "value=", "attendance", "timer", "roll",
                                  "honour",   "report", "\r\n",       "0701",  "2024"};
    QByteArray b;
    // The last item can run a few bytes past size, hence the extra room here and the truncate
    // below, which cuts the result to exactly size.
    b.reserve(size + 32);
    while (b.size() < size) {
        b += words[r.bounded(int(std::size(words)))];
        b += ' ';
        b += QByteArray::number(r.bounded(10000));
        b += r.bounded(6) == 0 ? "\r\n" : " ";
    }
    b.truncate(size);
    return b;
}

// Seeded random words fill the array, so these bytes do not compress yet repeat exactly for one
// seed. fillRange writes size / 4 words, so every byte is set only when size is a multiple of 4,
// as 8 MiB and 64 KiB are.
QByteArray binaryBytes(qint64 size, int seed)
{
    QRandomGenerator r{quint32(seed)};
    QByteArray b(size, Qt::Uninitialized);
    r.fillRange(reinterpret_cast<quint32*>(b.data()), size / 4);
    return b;
}

// The marker text, then ProductVersion= and the version in UTF-8, closed by two zero bytes
// appended as single chars. The installation gets 1.0 and the published program 2.0, so the check
// has a newer version to find.
QByteArray versionBlock(const QString& version)
{
    return QByteArray("\x01QUORIX-") + "VERSION-BLOCK\x01" + "ProductVersion=" + version.toUtf8() + '\0' +
           '\0';
}

// Inserts the data folder right after the subcommand: {"publish", "--app", "LMVDP", …} runs server
// publish --data DATA --app LMVDP …. Waits at most two minutes and prints the server's standard
// error when the exit code is not 0.
int runServer(const QString& server, const QStringList& args, const QString& data)
{
    QProcess p;
    p.start(server, QStringList{args.first(), QStringLiteral("--data"), data} + args.mid(1));
    p.waitForFinished(120000);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
    return p.exitCode();
}

// A plain TCP copy: one connection, every file's bytes in order, received in 1 MiB reads.
double plainCopy(const QStringList& files, const QString& outDir, bool toDisk)
{
    // Binding to loopback with the zeroed port lets the system pick a free one; getsockname writes
    // it back into addr, which the client below connects to.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    ::listen(listener, 1);
    // Sizes are read before the timer starts. The receiver needs each length to split the single
    // stream back into files, and the stat calls stay out of the measured time.
    QList<qint64> sizes;
    for (const QString& f : files)
        sizes << QFileInfo(f).size();

    QElapsedTimer timer;
    timer.start();
    // The sender is a thread of this process, so the copy's processor time counts both ends. The
    // inner loop repeats send until each block is fully written, since send may take fewer bytes
    // than asked.
    std::thread sender([&] {
        const int s = ::accept(listener, nullptr, nullptr);
        QByteArray block(MiB, Qt::Uninitialized);
        for (const QString& name : files) {
            QFile f(name);
            f.open(QIODevice::ReadOnly);
            qint64 n;
            while ((n = f.read(block.data(), MiB)) > 0) {
                for (qint64 sent = 0; sent < n;)
                    sent += ::send(s, block.constData() + sent, size_t(n - sent), 0);
            }
        }
        ::close(s);
    });
    const int c = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    QByteArray buffer(MiB, Qt::Uninitialized);
    // Each file is received into f0, f1 … in the order the sender read them. Asking for at most
    // left bytes keeps one recv from reaching into the next file. With toDisk false, no file is
    // opened and the bytes are dropped.
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        QFile out(outDir + QStringLiteral("/f%1").arg(i));
        if (toDisk)
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (qint64 left = sizes.at(i); left > 0;) {
            const ssize_t n = ::recv(c, buffer.data(), size_t(std::min<qint64>(left, MiB)), 0);
            if (n <= 0)
                break;
            if (toDisk)
                out.write(buffer.constData(), n);
            left -= n;
        }
        // flush hands the QFile buffer to the descriptor, and fsync waits until the bytes are on
        // disk.
        if (toDisk) {
            out.flush();
            ::fsync(out.handle());
        }
    }
    // Time stops at the last received byte, before the sender thread is joined.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    sender.join();
    ::close(c);
    ::close(listener);
    return seconds;
}

// Processor time (user and system) of this process, in seconds.
double ownCpuSeconds()
{
    // Seconds and microseconds are summed separately: 1 s 600000 µs user and 0 s 500000 µs system
    // give 1 + 1.1 = 2.1 s.
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Processor time of another process (its threads together), in seconds.
double processCpuSeconds(qint64 pid)
{
    // Gives 0 when the stat file cannot be read, for example after the process has ended.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // After the skipped ") ", index 0 is the state field, so indexes 11 and 12 are utime and stime
    // in clock ticks. Dividing by ticks per second gives seconds; a line with 12 or fewer fields
    // gives 0.
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    return fields.size() > 12 ? (fields.at(11).toDouble() + fields.at(12).toDouble()) / ticks : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Runs of each kind."),
                               QStringLiteral("n"), QStringLiteral("3"));
    QCommandLineOption serverOpt(QStringLiteral("server"), QStringLiteral("quorix-server to start."),
                                 QStringLiteral("path"), QStringLiteral(QUORIX_SERVER_PROGRAM));
    parser.addOptions({runsOpt, serverOpt});
    parser.addHelpOption();
    parser.process(app);
    // Any count below 1, including text toInt cannot read, becomes 1, so every list below gets at
    // least one value before the medians are taken.
    const int runs = std::max(1, parser.value(runsOpt).toInt());
    const QString server = parser.value(serverOpt);

    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("data"));
    const QString source = work.filePath(QStringLiteral("release"));
    // 32 MB of text in 16 files, 32 MB of binary in 4 files, and the program with its version.
    qint64 total = 0;
    // The total comes to 67,108,864 + 65,536 bytes plus the marker, about 67.2 in the MB of 10^6
    // bytes the report prints.
    for (int i = 0; i < 16; ++i) {
        const QByteArray b = textBytes(2 * MiB, i);
        writeFile(source + QStringLiteral("/text/t%1.txt").arg(i), b);
        total += b.size();
    }
    for (int i = 0; i < 4; ++i) {
        const QByteArray b = binaryBytes(8 * MiB, 100 + i);
        writeFile(source + QStringLiteral("/bin/b%1.dat").arg(i), b);
        total += b.size();
    }
    const QByteArray exe = binaryBytes(64 * 1024, 7) + versionBlock(QStringLiteral("2.0"));
    writeFile(source + QStringLiteral("/QuorixClient.exe"), exe);
    total += exe.size();

    // keygen runs before publish, and its public key file in data is copied into each installation
    // below; the benchmark stops with 1 if either command fails.
    if (runServer(server, {QStringLiteral("keygen")}, data) != 0 ||
        runServer(server,
                  {QStringLiteral("publish"), QStringLiteral("--app"), QStringLiteral("LMVDP"),
                   QStringLiteral("--version"), QStringLiteral("2.0"), QStringLiteral("--name"),
                   QStringLiteral("bench"), source},
                  data) != 0)
        return 1;
    // A free loopback port is found by listening on port 0 and closing again. The service is told
    // to use it as its update port, and each installation's Quorix.ini names it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess serve;
    // The server's error output goes to the file named by BENCH_SERVER_LOG, or is discarded when
    // that is unset.
    serve.setStandardErrorFile(qEnvironmentVariable("BENCH_SERVER_LOG", QProcess::nullDevice()));
    serve.start(server, {QStringLiteral("serve"), QStringLiteral("--data"), data, QStringLiteral("--port"),
                         QStringLiteral("0"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("--update-port"), QString::number(port)});
    QByteArray out;
    // Output is gathered until the update service is announced. The wait ends after 10 s with no
    // new output, and without the announcement the benchmark stops with 1.
    while (!out.contains("update service on") && serve.waitForReadyRead(10000))
        out += serve.readAllStandardOutput();
    if (!out.contains("update service on")) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }

    // Found recursively and sorted, so both plain copies send the files in the same order in every
    // run.
    QStringList files;
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();

    std::printf("release: %d files, %.1f MB (half text, half binary)\n", int(files.size()),
                double(total) / 1e6);
    QList<double> update;
    QList<double> checks;
    QList<double> runs_; // the run alone: list, signature, downloads, hashes, replacement
    QList<double> copyMem;
    QList<double> copyDisk;
    QList<double> updaterCpu; // processor time of the updater's run, and of the service meanwhile
    QList<double> serviceCpu;
    QList<double> copyCpu; // of both ends of the copy into files
    // Each run starts from a new temporary installation holding version 1.0 and settings that name
    // this service's port and the published app LMVDP.
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir install;
        const QString dir = install.path() + u'/';
        writeFile(dir + QStringLiteral("QuorixClient.exe"), versionBlock(QStringLiteral("1.0")));
        writeFile(
            dir + QStringLiteral("Quorix.ini"),
            QStringLiteral(
                "[Server]\nIP=127.0.0.1\nPort=%1\n[ExeConfig]\nAppName=LMVDP\nCurApp=QuorixClient.exe\n")
                .arg(port)
                .toUtf8());
        // The service's public key becomes LMVUpdate.pub in the installation folder that
        // trustedKeys is given below.
        QFile pub(data + QStringLiteral("/update-signing.key.pub"));
        pub.open(QIODevice::ReadOnly);
        writeFile(dir + QStringLiteral("LMVUpdate.pub"), pub.readAll());

        // The timer also covers reading the settings and the version check; checkSeconds is its
        // reading after the check, and runs_ subtracts it from the total.
        QElapsedTimer timer;
        timer.start();
        UpdaterSettings settings(dir);
        settings.loadExeConfig();
        settings.loadServerSettings();
        VersionCheck check(settings);
        const QString installed = settings.installedVersion();
        if (check.checkNewVersion(installed) != VersionCheck::Found) {
            std::fprintf(stderr, "no version found: %s\n", qPrintable(check.message()));
            return 1;
        }
        const double checkSeconds = double(timer.nsecsElapsed()) / 1e9;
        // Processor time is sampled just around UpdateRun, so the check's work is counted in
        // neither updaterCpu nor serviceCpu.
        const double ownBefore = ownCpuSeconds();
        const double serviceBefore = processCpuSeconds(serve.processId());
        UpdateRun updateRun(settings, check.versions(), installed, releasetrust::trustedKeys(dir));
        if (updateRun.run() != UpdateRun::Done) {
            std::fprintf(stderr, "the update failed: %s\n", qPrintable(updateRun.message()));
            return 1;
        }
        updaterCpu << ownCpuSeconds() - ownBefore;
        serviceCpu << processCpuSeconds(serve.processId()) - serviceBefore;
        update << double(timer.nsecsElapsed()) / 1e9;
        checks << checkSeconds;
        runs_ << double(timer.nsecsElapsed()) / 1e9 - checkSeconds;

        // Both copies use one temporary folder, the second overwriting f0, f1 … of the first; only
        // the copy into files is measured for processor time.
        QTemporaryDir copyDir;
        copyMem << plainCopy(files, copyDir.path(), false);
        const double copyBefore = ownCpuSeconds();
        copyDisk << plainCopy(files, copyDir.path(), true);
        copyCpu << ownCpuSeconds() - copyBefore;
    }
    // Takes the list by value, so sorting leaves first() as the first run. It picks index size /
    // 2: the middle of 3 runs, or the upper middle of an even count, e.g. index 2 of 4.
    const auto median = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        return v.at(v.size() / 2);
    };
    const double mb = double(total) / 1e6;
    // Rates are MB of 10^6 bytes per second of median time: 67.2 MB in 0.5 s is 134.4 MB/s.
    const double u = mb / median(update);
    const double m = mb / median(copyMem);
    const double d = mb / median(copyDisk);
    std::printf(
        "update (check, list, signature, download, hashes, install): %7.1f MB/s  (median of %d, %.2f s)\n", u,
        runs, median(update));
    std::printf("  of which the version check: %.2f s\n", median(checks));
    // The service keeps the chunks' reply frames for the next updater: the first run makes them.
    std::printf("  the first run (the service's chunk frames not kept yet): %7.1f MB/s, %.2f of the copy "
                "into files\n",
                mb / update.first(), mb / update.first() / (mb / copyDisk.first()));
    std::printf("  the run alone (list, signature, download, hashes, install):  %7.1f MB/s\n",
                mb / median(runs_));
    std::printf("plain TCP copy into memory:                                  %7.1f MB/s\n", m);
    std::printf("plain TCP copy into files flushed to disk:                   %7.1f MB/s\n", d);
    // A ratio above 1 means the update moved the release faster than the plain copy: 120 MB/s
    // against 150 MB/s gives 0.80.
    std::printf("update / copy into files: %.2f   update / copy into memory: %.2f\n", u / d, u / m);
    std::printf("processor time: the run %.2f s in the updater and %.2f s in the service; the copy into "
                "files %.2f s\n",
                median(updaterCpu), median(serviceCpu), median(copyCpu));
    // The service is asked to terminate and waited for before main returns and the temporary
    // folders are removed.
    serve.terminate();
    serve.waitForFinished();
    return 0;
}
