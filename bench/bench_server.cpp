// Server throughput and latency over loopback, beside the raw cost of the same inserts done
// directly through Qt Sql with the same durability settings.
//
//   bench_server [--count N] [--clients N] [--read-seconds S] [--pg CONNINFO] [--server PATH]
//
// Write test: N single-record UpDPDetails calls from concurrent clients, each call on its own
// connection (connect, call, close, as the client does), with the time the server itself spent on
// them (its call log) and the same clients making the cheapest call (the cost of the transport).
// Raw test: the writes of one such record (record and score total, one transaction each) made
// directly through Qt Sql by a single writer. Read test: opening a class (students, week
// records, scores, groups) at a paced 100 calls per second. SQLite always; PostgreSQL when --pg
// or QUORIX_TEST_PG names a server.
#include "datapacket.h"
#include "remoteconnection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include <sys/resource.h>

namespace {

// School code shared by the seeded school, every uploaded record and the raw inserts, so all of
// them land in one school.
const QString kSchool = QStringLiteral("B0001");
const QString kPassword = QStringLiteral("bench-pw");
// Students per class; record numbers map onto student codes as n % kStudents + 1, so n = 45 goes
// to student 1 again, and the upserted score rows stay at 45 per class.
const int kStudents = 45;

// The database a server run uses: an empty pg means SQLite in the run's data directory; otherwise
// pg is the connection string and schema keeps this run's tables apart, so dropSchema can remove
// them afterwards.
struct Backend
{
    QString name;
    QString pg;     // empty: SQLite
    QString schema; // PostgreSQL schema of this run
};

// One test's results in milliseconds and calls per second; mean is filled only by serverSideTimes,
// and perSecond and failures stay 0 there.
struct Figures
{
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    int failures = 0;
    double mean = 0;
};

// Flushes after each line so every figure shows as soon as it is known, even when the output goes
// to a pipe or file.
void say(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Nearest-rank percentile on a sorted copy, so the caller's vector keeps its order: index
// round(p·(n−1)); with 200 values and p = 0.99 that is 0.99·199 + 0.5 = 197.51, truncated to 197,
// the 198th smallest. An empty vector gives 0 rather than failing.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// One server's life over a temporary data directory: seed() runs one-shot commands on that
// directory, start() then serves it and learns the chosen port from its output, and the destructor
// stops it. Every command and the serve process get the same dbArgs(), so they see the same data.
class ServerRun
{
public:
    ServerRun(QString binary, Backend backend)
        : m_binary(std::move(binary))
        , m_backend(std::move(backend))
    {
    }
    // SIGTERM lets the server end by itself, with up to 15 s to do so; m_server is declared after
    // m_dir, so the process object is destroyed before the temporary directory and its database
    // are deleted.
    ~ServerRun()
    {
        if (m_server.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_server.processId()), SIGTERM);
            m_server.waitForFinished(15000);
        }
    }

    // Data directory always; for PostgreSQL also the connection string and this run's schema.
    QStringList dbArgs() const
    {
        QStringList a{QStringLiteral("--data"), m_dir.path()};
        if (!m_backend.pg.isEmpty())
            a << QStringLiteral("--pg") << m_backend.pg << QStringLiteral("--pg-schema") << m_backend.schema;
        return a;
    }

    // The command name must come first and the database options after it: {"init", "--school", …}
    // runs as "init --data DIR --school …". A non-zero exit is reported with the command's
    // standard error and turns into false.
    bool run(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORIX_PWHASH_LEVEL"), QStringLiteral("min"));
        p.setProcessEnvironment(env);
        p.start(m_binary, QStringList{args.first()} + dbArgs() + args.mid(1));
        p.waitForFinished(120000);
        if (p.exitCode() != 0)
            say(QStringLiteral("command failed: %1: %2")
                    .arg(args.join(u' '), QString::fromUtf8(p.readAllStandardError())));
        return p.exitCode() == 0;
    }

    // Writes 45 students into class 001 (codes B1…B45) and 45 into class 002 (R1…R45), then
    // initialises the school, imports them and adds teachers t0…t(n−1) with the shared password,
    // each linked to both classes. The first failing command stops the seeding with false.
    bool seed(int teachers)
    {
        QFile csv(m_dir.filePath(QStringLiteral("s.csv")));
        csv.open(QIODevice::WriteOnly);
        for (int i = 1; i <= kStudents; ++i) {
            csv.write(QStringLiteral("B%1,学生%1,%2,%1,,2024,0701,001\n")
                          .arg(i)
                          .arg(i % 2 ? u"男" : u"女")
                          .toUtf8());
            csv.write(QStringLiteral("R%1,同学%1,%2,%1,,2024,0701,002\n")
                          .arg(i)
                          .arg(i % 2 ? u"女" : u"男")
                          .toUtf8());
        }
        csv.close();
        // csv.fileName() is the full path inside the data directory, since the file was created
        // through m_dir.filePath.
        if (!run({QStringLiteral("init"), QStringLiteral("--school"), kSchool,
                  QStringLiteral("--school-name"), QStringLiteral("测试学校")}) ||
            !run({QStringLiteral("import-students"), QStringLiteral("--school"), kSchool, csv.fileName()}))
            return false;
        for (int t = 0; t < teachers; ++t) {
            const QString login = QStringLiteral("t%1").arg(t);
            if (!run({QStringLiteral("add-user"), QStringLiteral("--school"), kSchool,
                      QStringLiteral("--login"), login, QStringLiteral("--name"), login,
                      QStringLiteral("--password"), kPassword}) ||
                !run({QStringLiteral("link-class"), QStringLiteral("--school"), kSchool,
                      QStringLiteral("--login"), login, QStringLiteral("--class"),
                      QStringLiteral("2024,0701,001")}) ||
                !run({QStringLiteral("link-class"), QStringLiteral("--school"), kSchool,
                      QStringLiteral("--login"), login, QStringLiteral("--class"),
                      QStringLiteral("2024,0701,002")}))
                return false;
        }
        return true;
    }

    // Extra `serve` options for comparing server settings, e.g. QUORIX_BENCH_SERVE="--workers 2".
    static QStringList serveOptions()
    {
        // Split on single spaces with empty parts dropped; there is no quoting, so no option value
        // can contain a space.
        return QString::fromLocal8Bit(qgetenv("QUORIX_BENCH_SERVE")).split(u' ', Qt::SkipEmptyParts);
    }

    // Standard error goes to logPath(), where the server's call log is read from later. Port 0
    // lets the server choose; its standard output is gathered for up to 300 waits of 100 ms (about
    // 30 s) until a "listening on …:port" line appears. Output is accumulated because the line may
    // arrive in pieces.
    bool start(const QStringList& extra = {})
    {
        m_server.setStandardErrorFile(logPath());
        m_server.start(m_binary, QStringList{QStringLiteral("serve")} + dbArgs() +
                                     QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                                 QStringLiteral("--update-port"), QStringLiteral("0"),
                                                 QStringLiteral("--listen"), QStringLiteral("127.0.0.1")} +
                                     extra + serveOptions());
        // "." stops at a line end, so the first matching line is used and the greedy ".*" takes
        // the digits after its last colon, which also covers IPv6 addresses.
        static const QRegularExpression re(QStringLiteral("listening on .*:(\\d+)"));
        QByteArray out;
        for (int i = 0; i < 300 && m_port == 0; ++i) {
            m_server.waitForReadyRead(100);
            out += m_server.readAllStandardOutput();
            const auto m = re.match(QString::fromUtf8(out));
            if (m.hasMatch())
                m_port = quint16(m.captured(1).toUInt());
        }
        return m_port != 0;
    }

    quint16 port() const { return m_port; }
    // Process id for the /proc readings of cpuTimes and ServerWatch.
    qint64 pid() const { return m_server.processId(); }
    // The SQLite file that rawInserts writes to beside the running server.
    QString sqlitePath() const { return m_dir.filePath(QStringLiteral("quorix.db")); }
    QString dir() const { return m_dir.path(); }
    QString logPath() const { return m_dir.filePath(QStringLiteral("server.log")); }

private:
    QString m_binary;
    Backend m_backend;
    QTemporaryDir m_dir;
    QProcess m_server;
    // Stays 0 until start() has read the port.
    quint16 m_port = 0;
};

// A signed-in teacher: token goes with every later call, code is the teacher code put into records
// and read arguments; an empty token means the sign-in failed.
struct Session
{
    QString token;
    QString code;
};

// Signs in on a connection of its own. A failed call returns an empty Session; a missing row or
// column also gives empty strings, because QList::value returns a default there.
Session login(quint16 port, const QString& user)
{
    RemoteConnection c(QStringLiteral("127.0.0.1"), port, QStringLiteral("QuorixPub.Session"));
    QList<RemoteArg> args{user, kPassword};
    auto r = c.call(QStringLiteral("Login"), args);
    if (!r)
        return {};
    const DataPacket p = r->value<DataPacket>();
    return {p.rows.value(0).value(p.fieldIndex(QStringLiteral("Session"))).toString(),
            p.rows.value(0).value(p.fieldIndex(QStringLiteral("UserCode"))).toString()};
}

// Builds count student records numbered first…first+count−1 with an empty ID. One in four (n % 4
// == 0) is "上课讲话" worth −1, the rest "积极发言" worth +2. Dates step back 60 s per n, up to 599
// minutes: n = 4 goes to student prefix+5 at 4 minutes ago.
Delta records(const QString& teacher, const QString& cls, const QString& prefix, int first, int count)
{
    Delta d;
    d.fields = {{QStringLiteral("ID"), FieldType::Integer},
                {QStringLiteral("SchoolCode"), FieldType::String},
                {QStringLiteral("GradeCode"), FieldType::String},
                {QStringLiteral("ClassCode"), FieldType::String},
                {QStringLiteral("InYear"), FieldType::Integer},
                {QStringLiteral("ItemName"), FieldType::String},
                {QStringLiteral("ItemType"), FieldType::String},
                {QStringLiteral("ItemValue"), FieldType::Integer},
                {QStringLiteral("DPObjectType"), FieldType::String},
                {QStringLiteral("DPObjectCode"), FieldType::String},
                {QStringLiteral("TeacherCode"), FieldType::String},
                {QStringLiteral("CreateDate"), FieldType::DateTime}};
    for (int n = first; n < first + count; ++n)
        d.inserts << Row{QVariant(),
                         kSchool,
                         QStringLiteral("0701"),
                         cls,
                         qint64(2024),
                         n % 4 ? QStringLiteral("积极发言") : QStringLiteral("上课讲话"),
                         n % 4 ? QStringLiteral("+") : QStringLiteral("-"),
                         qint64(n % 4 ? 2 : -1),
                         QStringLiteral("S"),
                         QString(prefix + QString::number(n % kStudents + 1)),
                         teacher,
                         QDateTime::currentDateTime().addSecs(-60 * (n % 600))};
    return d;
}

// Write tests put one record into class 001 for students B…, while the reads open class 002.
Delta oneRecord(const QString& teacher, int n)
{
    return records(teacher, QStringLiteral("001"), QStringLiteral("B"), n, 1);
}

// A week of a busy teacher in class 002: what opening that class reads.
bool seedWeek(quint16 port, const Session& s)
{
    // 150 records for R students in class 002, all dated within the last ten hours, so QDPDetails
    // from seven days ago finds them. The two ref arguments are out-parameters, ignored here; only
    // the call's success counts.
    RemoteConnection conn(QStringLiteral("127.0.0.1"), port, QStringLiteral("QuorixDPUpdate.DPUpdate"));
    conn.setSessionToken(s.token);
    QList<RemoteArg> args{
        RemoteArg(QVariant::fromValue(records(s.code, QStringLiteral("002"), QStringLiteral("R"), 0, 150))),
        RemoteArg::ref(qint64(0)), RemoteArg::ref(qint64(0))};
    return conn.call(QStringLiteral("UpDPDetails"), args).ok();
}

// Runs `count` calls from `clients` threads in a closed loop, each call on its own connection
// (connect, call, close). `call` returns false for a failed call.
template<typename Call>
Figures closedLoop(int clients, int count, Call call)
{
    // Each thread appends only to its own latency vector, so no lock is needed; they are merged
    // after the joins. The shared counter hands out call numbers 0…count−1 exactly once, whichever
    // thread is faster.
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            for (;;) {
                const int n = next++;
                if (n >= count)
                    break;
                QElapsedTimer t;
                t.start();
                // A failed call is still timed and still counted in calls per second.
                if (!call(c, n))
                    ++failures;
                latencies[size_t(c)].push_back(double(t.nsecsElapsed()) / 1e6);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    std::vector<double> all;
    for (auto& v : latencies)
        all.insert(all.end(), v.begin(), v.end());
    // Throughput is count over the wall time from before the threads start to after the last join.
    return {double(count) / seconds, percentile(all, 0.5), percentile(all, 0.99), failures.load()};
}

// Client c uses session c % sessions.size(); with as many sessions as clients each thread writes
// as its own teacher. A call counts as good only if it succeeded and the third argument, which the
// call writes back, reports 0 errors. Only the first three failures across all threads are
// printed.
Figures writeTest(quint16 port, const QList<Session>& sessions, int clients, int count)
{
    std::atomic<int> reported{0};
    return closedLoop(clients, count, [&](int c, int n) {
        const Session& s = sessions.at(c % sessions.size());
        RemoteConnection conn(QStringLiteral("127.0.0.1"), port, QStringLiteral("QuorixDPUpdate.DPUpdate"));
        conn.setSessionToken(s.token);
        QList<RemoteArg> args{RemoteArg(QVariant::fromValue(oneRecord(s.code, n))), RemoteArg::ref(qint64(0)),
                              RemoteArg::ref(qint64(0))};
        auto r = conn.call(QStringLiteral("UpDPDetails"), args);
        conn.close();
        const bool ok = r && args.at(2).value.toLongLong() == 0;
        if (!ok && reported++ < 3)
            say(QStringLiteral("  call failed: %1").arg(r ? QStringLiteral("error count") : r.error()));
        return ok;
    });
}

// The same clients and connections with the cheapest call there is (no session, one small
// read): what connecting, framing, dispatching and closing cost on this machine by themselves.
Figures transportFloor(quint16 port, int clients, int count)
{
    // Same threads, counter and new connection per call as writeTest, but no session and a call
    // that writes nothing.
    return closedLoop(clients, count, [&](int, int) {
        RemoteConnection conn(QStringLiteral("127.0.0.1"), port, QStringLiteral("QuorixPub.Session"));
        QList<RemoteArg> args;
        const bool ok = conn.call(QStringLiteral("DemoHint"), args).ok();
        conn.close();
        return ok;
    });
}

// Time spent inside the server on each call of `methods` (from reading the request to sending
// the reply), from the server's call log written since `offset`.
Figures serverSideTimes(const QString& logPath, qint64 offset, const QString& methods)
{
    // Reads only what the log gained since offset, the file size taken before the run, so warm-up
    // calls and earlier tests are left out.
    QFile log(logPath);
    Figures f;
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        return f;
    // methods is an alternation such as "A|B", captured as group 1, so the time is group 2. A line
    // counts only when a dot precedes the method name and it ends with a number, "ms" and "ok",
    // which leaves out calls that did not end "ok".
    const QRegularExpression re(QStringLiteral("\\.(%1) .* ([0-9.]+)ms ok$").arg(methods));
    std::vector<double> ms;
    while (!log.atEnd()) {
        const auto m = re.match(QString::fromUtf8(log.readLine()).trimmed());
        if (m.hasMatch())
            ms.push_back(m.captured(2).toDouble());
    }
    double sum = 0;
    for (double v : ms)
        sum += v;
    f.mean = ms.empty() ? 0 : sum / double(ms.size());
    f.p50 = percentile(ms, 0.5);
    f.p99 = percentile(ms, 0.99);
    return f;
}

// The writes the server makes for one student record (the record, and the student's score total
// it moves), one transaction each, by a single writer on one connection with the server's
// session settings and, like the server, statements prepared once.
Figures rawInserts(const Backend& b, const QString& sqlitePath, const QString& teacher, int count)
{
    const QString name = QStringLiteral("raw-") + b.name;
    Figures f;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            b.pg.isEmpty() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
        if (b.pg.isEmpty()) {
            db.setDatabaseName(sqlitePath);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        } else {
            db.setConnectOptions(b.pg);
        }
        if (!db.open()) {
            say(QStringLiteral("  raw: cannot open: %1").arg(db.lastError().text()));
            return f;
        }
        QSqlQuery q(db);
        if (b.pg.isEmpty()) {
            // WAL journal, full synchronous writes and foreign-key checks for this connection; for
            // PostgreSQL the search path points unqualified table names at this run's schema.
            q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
            q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        } else {
            q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
            q.exec(QStringLiteral("SET search_path TO ") + b.schema);
        }
        QSqlQuery insert(db);
        insert.setForwardOnly(true);
        insert.prepare(
            QStringLiteral("INSERT INTO dp_records (school_code, grade_code, class_code, in_year, item_name,"
                           " item_type, item_value, object_type, object_code, teacher_code, create_date)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
        QSqlQuery score(db);
        score.prepare(QStringLiteral(
            "INSERT INTO dp_scores (school_code, in_year, grade_code, class_code, teacher_code,"
            " student_code, by_score, pp_score) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT"
            " (school_code, in_year, grade_code, class_code, teacher_code, student_code) DO UPDATE"
            " SET by_score = dp_scores.by_score + excluded.by_score,"
            " pp_score = dp_scores.pp_score + excluded.pp_score"));
        std::vector<double> lat;
        QElapsedTimer wall;
        wall.start();
        for (int n = 0; n < count; ++n) {
            QElapsedTimer t;
            t.start();
            const QString student = QStringLiteral("B%1").arg(n % kStudents + 1);
            // BEGIN IMMEDIATE takes SQLite's write lock at the start of the transaction, so
            // waiting for the server's writers happens here under the busy timeout.
            bool ok = q.exec(b.pg.isEmpty() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
            const QVariantList values{
                kSchool,
                QStringLiteral("0701"),
                QStringLiteral("001"),
                2024,
                QStringLiteral("积极发言"),
                QStringLiteral("+"),
                2,
                QStringLiteral("S"),
                student,
                teacher,
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
            for (int i = 0; i < values.size(); ++i)
                insert.bindValue(i, values.at(i));
            // next() reads the returned id. finish() ends the result set but keeps the preparation
            // and bindings, so the statement is reused next time round.
            ok = insert.exec() && insert.next() && ok;
            insert.finish();
            // Upsert of the student's total: the first record for each of the 45 students creates
            // the row, later ones add by_score 2 and pp_score 0 to it.
            const QVariantList key{
                kSchool, 2024, QStringLiteral("0701"), QStringLiteral("001"), teacher, student, 2, 0};
            for (int i = 0; i < key.size(); ++i)
                score.bindValue(i, key.at(i));
            // Every step runs and COMMIT is always sent; ok only records whether any of them
            // failed, and the first three failures print all three errors.
            ok = score.exec() && ok;
            ok = q.exec(QStringLiteral("COMMIT")) && ok;
            if (!ok && f.failures++ < 3)
                say(QStringLiteral("  raw insert failed: %1 %2 %3")
                        .arg(q.lastError().text(), insert.lastError().text(), score.lastError().text()));
            lat.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        f.perSecond = double(count) / seconds;
        f.p50 = percentile(lat, 0.5);
        f.p99 = percentile(lat, 0.99);
        // The queries are reset before the connection closes, inside the scope.
        insert = QSqlQuery();
        score = QSqlQuery();
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return f;
}

// Processor time by thread name (worker-0 and worker-1 count as "worker"), from the kernel's
// scheduler statistics: where the time of a run went, in the server and in these clients.
using CpuTimes = std::map<QString, double>; // seconds

// Linux only: for each thread of pid, comm gives the name, with a trailing "-digits" removed so
// worker-0 and worker-1 add up as "worker", and the first field of schedstat is nanoseconds on a
// processor. Threads whose files cannot be opened are skipped; threads that have ended drop out.
CpuTimes cpuTimes(qint64 pid)
{
    CpuTimes out;
    const QString taskDir = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList tids = QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& tid : tids) {
        QFile comm(taskDir + u'/' + tid + QStringLiteral("/comm"));
        QFile stat(taskDir + u'/' + tid + QStringLiteral("/schedstat"));
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        QString name = QString::fromUtf8(comm.readAll()).trimmed();
        name.remove(QRegularExpression(QStringLiteral("-\\d+$")));
        out[name] += stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return out;
}

// This process's own processor time, threads that have ended included.
CpuTimes clientCpu()
{
    // User plus system time of the whole process, ended threads included, under the single name
    // "clients".
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {{QStringLiteral("clients"), seconds(u.ru_utime) + seconds(u.ru_stime)}};
}

// Microseconds per call for each name in after, less its time in before (0 if it was not there):
// 0.8 s over 4000 calls prints as "worker 200". Names under 1 µs per call, and names found only in
// before, are left out.
QString cpuPerCall(const CpuTimes& before, const CpuTimes& after, int calls)
{
    QStringList parts;
    for (const auto& [name, seconds] : after) {
        const auto it = before.find(name);
        const double used = seconds - (it == before.end() ? 0 : it->second);
        if (used * 1e6 / calls >= 1)
            parts << QStringLiteral("%1 %2").arg(name).arg(used * 1e6 / calls, 0, 'f', 0);
    }
    return parts.join(QStringLiteral(", "));
}

// Opening a class (45 students, 150 records of the week, scores, groups): four reads, paced so that calls
// start at `rate` per second in total.
// One of the reads that opening class 002 makes (students, the week's records, the score
// totals, the groups), the n-th in turn.
struct ReadCall
{
    // Object name the connection is opened for; each read below picks its own.
    QString object;
    QString method;
    QList<RemoteArg> args;
};

// n % 4 picks the read: 0 the students with pictures, 1 the records from seven days ago with an
// empty end date, 2 the score totals, 3 the groups. The ref arguments with empty values are
// out-parameters. Cycling on n spreads the four reads evenly over any run of calls.
ReadCall classRead(const Session& s, int n)
{
    QString object = QStringLiteral("QuorixDPQuery.DPQuery");
    QString method;
    QList<RemoteArg> args;
    switch (n % 4) {
    case 0:
        object = QStringLiteral("QuorixPub.StudentQry");
        method = QStringLiteral("QPictListByClass");
        args = {kSchool,   QStringLiteral("0701"),    QStringLiteral("002"), qint64(2024),
                qint64(0), RemoteArg::ref(QVariant())};
        break;
    case 1:
        method = QStringLiteral("QDPDetails");
        args = {kSchool,
                RemoteArg::ref(QStringLiteral("0701")),
                RemoteArg::ref(QStringLiteral("002")),
                QDate::currentDate().addDays(-7).toString(QStringLiteral("yyyy-MM-dd")),
                QString(),
                s.code,
                qint64(2024)};
        break;
    case 2:
        method = QStringLiteral("QDPScore");
        args = {kSchool, RemoteArg::ref(QStringLiteral("0701")), RemoteArg::ref(QStringLiteral("002")),
                s.code, qint64(2024)};
        break;
    default:
        method = QStringLiteral("QGroupAndItems");
        args = {kSchool,
                RemoteArg::ref(QStringLiteral("0701")),
                RemoteArg::ref(QStringLiteral("002")),
                s.code,
                qint64(2024),
                RemoteArg::ref(QVariant())};
        break;
    }
    return {object, method, args};
}

// Eight threads share rate·seconds calls in order; call n waits for its planned start, so at 100
// per second call 250 starts at 2.5 s. At most eight calls are in flight: once all threads are
// busy, later calls start late, and their latency is timed from the actual start, so that wait is
// not in it.
Figures readMix(quint16 port, const QList<Session>& sessions, int rate, int seconds)
{
    const int total = rate * seconds;
    const int threads = 8;
    std::vector<std::vector<double>> latencies(static_cast<size_t>(threads));
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int w = 0; w < threads; ++w) {
        pool.emplace_back([&, w] {
            for (;;) {
                const int n = next++;
                if (n >= total)
                    break;
                // Open-loop pacing: call n starts at n / rate seconds, whatever the earlier ones did.
                std::this_thread::sleep_until(start +
                                              std::chrono::microseconds(qint64(n) * 1'000'000 / rate));
                const Session& s = sessions.at(n % sessions.size());
                ReadCall read = classRead(s, n);
                const QString& object = read.object;
                const QString& method = read.method;
                QList<RemoteArg>& args = read.args;
                QElapsedTimer t;
                t.start();
                RemoteConnection conn(QStringLiteral("127.0.0.1"), port, object);
                conn.setSessionToken(s.token);
                auto r = conn.call(method, args);
                conn.close();
                if (!r && failures++ < 3)
                    say(QStringLiteral("  read failed: %1").arg(r.error()));
                latencies[size_t(w)].push_back(double(t.nsecsElapsed()) / 1e6);
            }
        });
    }
    for (auto& t : pool)
        t.join();
    // Throughput is planned calls over the time to the last join, so a run that falls behind shows
    // fewer than rate calls per second.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> all;
    for (auto& v : latencies)
        all.insert(all.end(), v.begin(), v.end());
    return {double(total) / elapsed, percentile(all, 0.5), percentile(all, 0.99), failures.load()};
}

// Drops this run's schema and all its tables; nothing to do for SQLite, and a connection that will
// not open is passed over silently. The inner scope ends the handle before removeDatabase.
void dropSchema(const Backend& b)
{
    if (b.pg.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("drop"));
        db.setConnectOptions(b.pg);
        if (db.open()) {
            QSqlQuery(QStringLiteral("SET client_min_messages TO WARNING"), db);
            QSqlQuery(QStringLiteral("DROP SCHEMA IF EXISTS ") + b.schema + QStringLiteral(" CASCADE"), db);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("drop"));
}

struct Stalls
{
    // Gaps over 5 ms; longestMs is the largest gap seen, small ones included.
    int count = 0;
    double longestMs = 0;
};

// How long this machine stops a thread that never waits (a virtual machine's host taking its
// processors away): no call can be answered faster than such a stall, whatever the server does.
Stalls machineStalls(int milliseconds)
{
    // Spins for the given time without ever waiting, reading the clock back to back, so any gap
    // between two readings is time this thread was not running.
    Stalls s;
    QElapsedTimer t;
    t.start();
    qint64 last = t.nsecsElapsed();
    while (last < qint64(milliseconds) * 1'000'000) {
        const qint64 now = t.nsecsElapsed();
        const double gapMs = double(now - last) / 1e6;
        if (gapMs > 5)
            ++s.count;
        s.longestMs = std::max(s.longestMs, gapMs);
        last = now;
    }
    return s;
}

// A thread that sleeps 1 ms at a time and notes each wake-up more than 5 ms late, while the
// light read test runs: stalls of the machine that no call could have escaped.
class StallProbe
{
public:
    // m_thread is declared after m_stop and m_stalls, so both exist before the thread starts.
    // m_stalls is written only by that thread and read only after the join in stop().
    StallProbe()
        : m_thread([this] {
            while (!m_stop.load()) {
                const auto before = std::chrono::steady_clock::now();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Lateness is the measured sleep less the 1 ms asked for.
                const double lateMs =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before)
                        .count() -
                    1;
                if (lateMs > 5) {
                    ++m_stalls.count;
                    m_stalls.longestMs = std::max(m_stalls.longestMs, lateMs);
                }
            }
        })
    {
    }
    Stalls stop()
    {
        m_stop = true;
        m_thread.join();
        return m_stalls;
    }

private:
    std::atomic<bool> m_stop{false};
    Stalls m_stalls;
    std::thread m_thread;
};

// --- Many classrooms at once -------------------------------------------------------------------

// The server's sockets in CLOSE-WAIT (its peer closed, it has not) and its resident size, sampled
// every 100 ms while a run lasts; the peaks.
class ServerWatch
{
public:
    // Owns a sampling thread, started in the constructor and joined by stop() or the destructor;
    // the atomics are declared before m_thread so they exist first.
    ServerWatch(qint64 pid, quint16 port)
        : m_thread([this, pid, port] {
            // Matches the local-address column of /proc/net/tcp, which ends in ":" and the port as
            // four upper-case hex digits: port 40000 gives ":9C40". Only sockets whose local port
            // is the server's port count, which leaves the clients' own ends out.
            const QString hexPort = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
            while (!m_stop) {
                int closeWait = 0;
                for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
                    QFile f(QString::fromLatin1(table));
                    if (!f.open(QIODevice::ReadOnly))
                        continue;
                    for (const QByteArray& line : f.readAll().split('\n')) {
                        const QList<QByteArray> cols = line.simplified().split(' ');
                        // After simplified() the columns are slot, local address, remote address
                        // and state; state 08 is the kernel's CLOSE-WAIT. Both the IPv4 and the
                        // IPv6 tables are summed.
                        if (cols.size() > 3 && cols.at(1).endsWith(hexPort.toLatin1()) && cols.at(3) == "08")
                            ++closeWait;
                    }
                }
                // Only this thread writes these atomics, so load-then-store keeps the peak.
                m_closeWait = std::max(m_closeWait.load(), closeWait);
                QFile status(QStringLiteral("/proc/%1/status").arg(pid));
                if (status.open(QIODevice::ReadOnly))
                    for (const QByteArray& line : status.readAll().split('\n'))
                        if (line.startsWith("VmRSS:"))
                            m_rssKiB = std::max(m_rssKiB.load(),
                                                line.mid(6).trimmed().split(' ').first().toLongLong());
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        })
    {
    }
    ~ServerWatch() { stop(); }
    void stop()
    {
        // The joinable check makes a second stop(), as from the destructor after an explicit stop,
        // do nothing.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int closeWait() const { return m_closeWait; }
    qint64 rssMiB() const { return m_rssKiB / 1024; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_closeWait{0};
    std::atomic<qint64> m_rssKiB{0};
    std::thread m_thread;
};

struct ClassroomFigures
{
    int calls = 0;
    int failures = 0;
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    double signInP50 = 0;
    double signInP99 = 0;
    int closeWait = 0;
    qint64 peakRssMiB = 0;
};

// `clients` clients for `seconds`: each signs in, then makes class reads (3 in 5) and one-record
// uploads (2 in 5), each call on a connection of its own, as the client does; with `everyMs` 0
// back to back, otherwise one call every `everyMs` (open loop: a late call is not made up for by
// a pause).
ClassroomFigures classroomRun(const ServerRun& server, int clients, int teachers, int seconds, int everyMs)
{
    // Client c signs in as teacher c % teachers; the sign-in is timed whether or not it succeeds,
    // and a failed one ends that client. The counter is shared by all clients, so reads (n % 5 <
    // 3) and uploads, and the kind of read, interleave across the whole run rather than per
    // client.
    const quint16 port = server.port();
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::vector<std::vector<double>> signIns(static_cast<size_t>(clients));
    std::atomic<int> failures{0}, reported{0}, counter{0};
    const auto note = [&](const QString& what) {
        ++failures;
        if (reported++ < 5)
            say(QStringLiteral("  failed: %1").arg(what));
    };
    ServerWatch watch(server.pid(), port);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            QElapsedTimer t;
            t.start();
            const Session s = login(port, QStringLiteral("t%1").arg(c % teachers));
            signIns[size_t(c)].push_back(double(t.nsecsElapsed()) / 1e6);
            if (s.token.isEmpty()) {
                note(QStringLiteral("sign-in"));
                return;
            }
            // Paced clients start spread over the period.
            auto next = start + std::chrono::milliseconds(everyMs > 0 ? everyMs * c / clients : 0);
            for (;;) {
                if (everyMs > 0) {
                    std::this_thread::sleep_until(next);
                    next += std::chrono::milliseconds(everyMs);
                }
                // No call begins after the end; calls already running finish and are counted.
                if (std::chrono::steady_clock::now() >= end)
                    break;
                const int n = counter++;
                t.restart();
                if (n % 5 < 3) {
                    ReadCall read = classRead(s, n);
                    RemoteConnection conn(QStringLiteral("127.0.0.1"), port, read.object);
                    conn.setSessionToken(s.token);
                    const auto r = conn.call(read.method, read.args);
                    if (!r)
                        note(read.method + QStringLiteral(": ") + r.error());
                } else {
                    RemoteConnection conn(QStringLiteral("127.0.0.1"), port,
                                          QStringLiteral("QuorixDPUpdate.DPUpdate"));
                    conn.setSessionToken(s.token);
                    QList<RemoteArg> args{RemoteArg(QVariant::fromValue(oneRecord(s.code, n))),
                                          RemoteArg::ref(qint64(0)), RemoteArg::ref(qint64(0))};
                    const auto r = conn.call(QStringLiteral("UpDPDetails"), args);
                    if (!r || args.at(2).value.toLongLong() != 0)
                        note(QStringLiteral("UpDPDetails: ") +
                             (r ? QStringLiteral("error count") : r.error()));
                }
                latencies[size_t(c)].push_back(double(t.nsecsElapsed()) / 1e6);
            }
        });
    for (auto& t : threads)
        t.join();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    watch.stop();
    std::vector<double> all, signInAll;
    for (auto& v : latencies)
        all.insert(all.end(), v.begin(), v.end());
    for (auto& v : signIns)
        signInAll.insert(signInAll.end(), v.begin(), v.end());
    ClassroomFigures f;
    f.calls = int(all.size());
    f.failures = failures;
    // Calls per second include the sign-ins, since elapsed runs from before they start.
    f.perSecond = double(all.size()) / elapsed;
    f.p50 = percentile(all, 0.5);
    f.p99 = percentile(all, 0.99);
    f.signInP50 = percentile(signInAll, 0.5);
    f.signInP99 = percentile(signInAll, 0.99);
    f.closeWait = watch.closeWait();
    f.peakRssMiB = watch.rssMiB();
    return f;
}

// Twenty teachers, each with a week of 150 records in class 002, so the reads return data. The
// back-to-back run and then the paced run share one server, so the second also sees the records
// the first uploaded. Any failure in either makes the result 1.
int runClassrooms(const QString& binary, int clients, int seconds)
{
    say(QStringLiteral("== SQLite: %1 classrooms ==").arg(clients));
    const int teachers = 20;
    ServerRun server(binary, Backend{QStringLiteral("SQLite"), {}, {}});
    // Every client comes from 127.0.0.1 here, standing for as many machines: no cap per address.
    if (!server.seed(teachers) || !server.start({QStringLiteral("--max-per-address"), QStringLiteral("0")})) {
        say(QStringLiteral("  cannot set up the server"));
        return 1;
    }
    for (int t = 0; t < teachers; ++t)
        if (!seedWeek(server.port(), login(server.port(), QStringLiteral("t%1").arg(t)))) {
            say(QStringLiteral("  cannot store the week of records for the reads"));
            return 1;
        }
    int failures = 0;
    for (const int everyMs : {0, 500}) {
        const ClassroomFigures f = classroomRun(server, clients, teachers, seconds, everyMs);
        say(QStringLiteral("  %1 clients %2 for %3 s: %4 calls, %5 failed, %6 calls/s, p50 %7 ms, p99 %8 ms;"
                           " sign-in p50 %9 ms, p99 %10 ms; server: at most %11 sockets in CLOSE-WAIT, "
                           "peak resident %12 MiB")
                .arg(clients)
                .arg(everyMs == 0 ? QStringLiteral("back to back")
                                  : QStringLiteral("at one call every %1 ms").arg(everyMs))
                .arg(seconds)
                .arg(f.calls)
                .arg(f.failures)
                .arg(f.perSecond, 0, 'f', 0)
                .arg(f.p50, 0, 'f', 2)
                .arg(f.p99, 0, 'f', 2)
                .arg(f.signInP50, 0, 'f', 1)
                .arg(f.signInP99, 0, 'f', 1)
                .arg(f.closeWait)
                .arg(f.peakRssMiB));
        failures += f.failures;
    }
    return failures > 0 ? 1 : 0;
}

// One teacher per client, so each write thread has its own session. Order: warm-up writes,
// measured writes, the transport floor, raw inserts next to the running server, then the week of
// records and the paced reads.
int runBackend(const QString& binary, const Backend& b, int clients, int count, int readSeconds)
{
    say(QStringLiteral("== %1 ==").arg(b.name));
    ServerRun server(binary, b);
    if (!server.seed(clients) || !server.start()) {
        say(QStringLiteral("  cannot set up the server"));
        return 1;
    }
    QList<Session> sessions;
    for (int t = 0; t < clients; ++t)
        sessions << login(server.port(), QStringLiteral("t%1").arg(t));
    // Only the first sign-in is checked here; an empty token in another session shows up as failed
    // calls.
    if (sessions.first().token.isEmpty()) {
        say(QStringLiteral("  cannot sign in"));
        return 1;
    }
    writeTest(server.port(), sessions, clients, qMin(count, 200)); // warm-up
    // Taken after the warm-up, so the call log and processor times cover only the measured writes.
    const qint64 logOffset = QFileInfo(server.logPath()).size();
    const CpuTimes serverBefore = cpuTimes(server.pid());
    const CpuTimes clientsBefore = clientCpu();
    const Figures w = writeTest(server.port(), sessions, clients, count);
    const CpuTimes serverAfter = cpuTimes(server.pid());
    const CpuTimes clientsAfter = clientCpu();
    const Figures inside = serverSideTimes(server.logPath(), logOffset, QStringLiteral("UpDPDetails"));
    say(QStringLiteral(
            "  server UpDPDetails, %1 clients, %2 calls: %3 calls/s, p50 %4 ms, p99 %5 ms, %6 failures")
            .arg(clients)
            .arg(count)
            .arg(w.perSecond, 0, 'f', 0)
            .arg(w.p50, 0, 'f', 2)
            .arg(w.p99, 0, 'f', 2)
            .arg(w.failures));
    say(QStringLiteral("  of which inside the server (call log): mean %1 ms, p50 %2 ms, p99 %3 ms")
            .arg(inside.mean, 0, 'f', 2)
            .arg(inside.p50, 0, 'f', 2)
            .arg(inside.p99, 0, 'f', 2));
    say(QStringLiteral("  processor time per call, in µs: server %1; %2")
            .arg(cpuPerCall(serverBefore, serverAfter, count),
                 cpuPerCall(clientsBefore, clientsAfter, count)));
    const CpuTimes floorServerBefore = cpuTimes(server.pid());
    const CpuTimes floorClientsBefore = clientCpu();
    const Figures floor = transportFloor(server.port(), clients, count);
    const CpuTimes floorServerAfter = cpuTimes(server.pid());
    const CpuTimes floorClientsAfter = clientCpu();
    say(QStringLiteral("  transport alone (DemoHint, same clients): %1 calls/s, p50 %2 ms, p99 %3 ms")
            .arg(floor.perSecond, 0, 'f', 0)
            .arg(floor.p50, 0, 'f', 2)
            .arg(floor.p99, 0, 'f', 2));
    say(QStringLiteral("  processor time per call, in µs: server %1; %2")
            .arg(cpuPerCall(floorServerBefore, floorServerAfter, count),
                 cpuPerCall(floorClientsBefore, floorClientsAfter, count)));
    const Figures raw = rawInserts(b, server.sqlitePath(), sessions.first().code, count);
    say(QStringLiteral("  raw Qt Sql inserts, 1 connection, %1 transactions: %2 /s, p50 %3 ms, p99 %4 ms")
            .arg(count)
            .arg(raw.perSecond, 0, 'f', 0)
            .arg(raw.p50, 0, 'f', 3)
            .arg(raw.p99, 0, 'f', 3));
    // Server throughput over raw throughput; 0 if the raw test got nothing done.
    say(QStringLiteral("  server / raw: %1")
            .arg(raw.perSecond > 0 ? w.perSecond / raw.perSecond : 0, 0, 'f', 2));
    for (const Session& s : sessions)
        if (!seedWeek(server.port(), s)) {
            say(QStringLiteral("  cannot store the week of records for the read test"));
            return 1;
        }
    const qint64 readLogOffset = QFileInfo(server.logPath()).size();
    StallProbe probe;
    const Figures r = readMix(server.port(), sessions, 100, readSeconds);
    const Stalls readStalls = probe.stop();
    const Figures readInside =
        serverSideTimes(server.logPath(), readLogOffset,
                        QStringLiteral("QPictListByClass|QDPDetails|QDPScore|QGroupAndItems"));
    say(QStringLiteral(
            "  open-a-class reads at 100 calls/s for %1 s: %2 calls/s, p50 %3 ms, p99 %4 ms, %5 failures")
            .arg(readSeconds)
            .arg(r.perSecond, 0, 'f', 0)
            .arg(r.p50, 0, 'f', 2)
            .arg(r.p99, 0, 'f', 2)
            .arg(r.failures));
    say(QStringLiteral("  of which inside the server (call log): mean %1 ms, p50 %2 ms, p99 %3 ms")
            .arg(readInside.mean, 0, 'f', 2)
            .arg(readInside.p50, 0, 'f', 2)
            .arg(readInside.p99, 0, 'f', 2));
    say(QStringLiteral("  meanwhile a sleeping thread woke over 5 ms late %1 times, at worst %2 ms late")
            .arg(readStalls.count)
            .arg(readStalls.longestMs, 0, 'f', 1));
    // 1 when any of the four tests had a failed call.
    return w.failures + r.failures + raw.failures + floor.failures > 0 ? 1 : 0;
}

} // namespace

// Finds the server program in order: --server, then QUORIX_SERVER_BIN, then quorix-server beside
// this program. Numbers that do not parse become 0 and are raised to 1. --classrooms replaces all
// other tests; otherwise SQLite runs always, and PostgreSQL runs under a random schema bench_N
// that is dropped afterwards.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("quorix-server benchmark"));
    parser.addHelpOption();
    QCommandLineOption count(QStringLiteral("count"), QStringLiteral("Write calls."), QStringLiteral("n"),
                             QStringLiteral("4000"));
    QCommandLineOption clients(QStringLiteral("clients"), QStringLiteral("Concurrent clients."),
                               QStringLiteral("n"), QStringLiteral("32"));
    QCommandLineOption readSeconds(QStringLiteral("read-seconds"), QStringLiteral("Length of the read test."),
                                   QStringLiteral("s"), QStringLiteral("10"));
    QCommandLineOption pg(QStringLiteral("pg"), QStringLiteral("PostgreSQL connection string."),
                          QStringLiteral("conninfo"));
    QCommandLineOption server(QStringLiteral("server"), QStringLiteral("quorix-server program."),
                              QStringLiteral("path"));
    QCommandLineOption classrooms(
        QStringLiteral("classrooms"),
        QStringLiteral("Instead: this many clients at once, back to back and then paced."),
        QStringLiteral("n"));
    QCommandLineOption classroomSeconds(QStringLiteral("classroom-seconds"),
                                        QStringLiteral("Length of each classroom run."), QStringLiteral("s"),
                                        QStringLiteral("20"));
    parser.addOptions({count, clients, readSeconds, pg, server, classrooms, classroomSeconds});
    parser.process(app);
    QString binary = parser.value(server);
    if (binary.isEmpty())
        binary = qEnvironmentVariable("QUORIX_SERVER_BIN");
    if (binary.isEmpty())
        binary = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quorix-server"));
    const int n = qMax(1, parser.value(count).toInt());
    const int c = qMax(1, parser.value(clients).toInt());
    const int rs = qMax(1, parser.value(readSeconds).toInt());
    say(QStringLiteral("quorix-server benchmark: %1 cores").arg(std::thread::hardware_concurrency()));
    // Two seconds of spinning before any server starts, as a measure of the machine alone.
    const Stalls stalls = machineStalls(2000);
    say(QStringLiteral("this machine: a spinning thread was stopped %1 times over 5 ms in 2 s, longest %2 ms"
                       " (a floor under every p99 below)")
            .arg(stalls.count)
            .arg(stalls.longestMs, 0, 'f', 1));
    if (parser.isSet(classrooms))
        return runClassrooms(binary, qMax(1, parser.value(classrooms).toInt()),
                             qMax(1, parser.value(classroomSeconds).toInt()));
    int rc = runBackend(binary, Backend{QStringLiteral("SQLite"), {}, {}}, c, n, rs);
    const QString conn = parser.isSet(pg) ? parser.value(pg) : qEnvironmentVariable("QUORIX_TEST_PG");
    if (!conn.isEmpty()) {
        const Backend b{QStringLiteral("PostgreSQL"), conn,
                        QStringLiteral("bench_%1").arg(QRandomGenerator::global()->bounded(1'000'000'000))};
        // A failure in either backend makes the exit code 1.
        rc |= runBackend(binary, b, c, n, rs);
        dropSchema(b);
    }
    return rc;
}
