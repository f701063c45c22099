// "backup FILE" while clients keep storing evaluations, then "restore FILE": the restored school
// holds every record acknowledged before the backup began, nothing that was never acknowledged,
// and totals that match its records. A file that is no backup of ours is refused and leaves the
// database as it was. On PostgreSQL both commands point to pg_dump and pg_restore.
#include "serverfixture.h"

#include <QFile>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <QUuid>

#include <atomic>
#include <thread>

namespace {

// Object names of the query and update services on the server.
const QString Q = QStringLiteral("QuorixDPQuery.DPQuery");
const QString U = QStringLiteral("QuorixDPUpdate.DPUpdate");
const QString kGrade = QStringLiteral("0701");
const QString kClass = QStringLiteral("002");
// The load test spreads its records over these three students in turn.
const QStringList kStudents{QStringLiteral("24011"), QStringLiteral("24012"), QStringLiteral("24013")};
// Every record is given at the same, fixed time: nothing here depends on the day the test runs.
const QDateTime kGivenAt(QDate(2025, 9, 1), QTime(10, 0));

// One record the server acknowledged: the ID it assigned, plus the student and value that were
// sent. After a restore, each record found is checked against these.
struct Acked
{
    qint64 id = 0;
    QString student;
    qint64 value = 0;
};

// Stores one keyed record per student named; gives what the server acknowledged.
QList<Acked> upload(TestClient& client, const QList<QPair<QString, qint64>>& given)
{
    // The server's evaluation fields plus RecordKey. The key lets each row of the reply be matched
    // to the record sent, whatever order the rows come back in.
    Delta d;
    d.fields = evaluationRecordFields();
    d.fields << FieldDef{QStringLiteral("RecordKey"), FieldType::String};
    QHash<QString, QPair<QString, qint64>> byKey;
    for (const auto& [student, value] : given) {
        // A fresh random key per record, mapped back to its student and value through byKey.
        const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        byKey.insert(key, {student, value});
        // The values must follow the order of d.fields. The first, a null ID, is left for the
        // server to assign. The sign is "+" for 0 and above, so value 0 gets "+" and -1 gets "-".
        d.inserts << Row{QVariant(),
                         seed::school,
                         kGrade,
                         kClass,
                         qint64(2024),
                         QStringLiteral("积极发言"),
                         value >= 0 ? QStringLiteral("+") : QStringLiteral("-"),
                         value,
                         QStringLiteral("S"),
                         student,
                         seed::codeB,
                         kGivenAt,
                         key};
    }
    // The third argument starts at -1 and is written back by the call. An upload counts only when
    // the reply is good and that value has become 0.
    QList<RemoteArg> args{RemoteArg(QVariant::fromValue(d)), RemoteArg::ref(qint64(0)),
                          RemoteArg::ref(qint64(-1))};
    const auto reply = client.call(U, QStringLiteral("UpDPDetails"), args);
    QList<Acked> acked;
    // A refused upload returns an empty list, so the caller sees fewer acknowledgements than
    // records given.
    if (!reply || args.at(2).value.toLongLong() != 0)
        return acked;
    for (const QVariantMap& row : rowsOf(packetOf(*reply))) {
        const qint64 id = row.value(QStringLiteral("ID")).toLongLong();
        const auto it = byKey.constFind(row.value(QStringLiteral("RecordKey")).toString());
        // Rows without a positive ID, or with a key that was not sent, are not counted as
        // acknowledged.
        if (id > 0 && it != byKey.constEnd())
            acked << Acked{id, it->first, it->second};
    }
    return acked;
}

QList<QVariantMap> classRecords(TestClient& client)
{
    // Reads the class's records for teacher codeB in year 2024. The two empty strings leave those
    // filters open.
    QList<RemoteArg> read{
        seed::school, RemoteArg::ref(kGrade), RemoteArg::ref(kClass), QString(), QString(), seed::codeB,
        qint64(2024)};
    const auto records = client.call(Q, QStringLiteral("QDPDetails"), read);
    // A failed read is logged and returns an empty list, so counts compared by the caller fall to
    // 0.
    if (!records)
        qWarning() << records.error();
    return records ? rowsOf(packetOf(*records)) : QList<QVariantMap>{};
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Runs statements on an SQLite file outside the server.
bool sqlite(const QString& path, const QStringList& statements)
{
    // ok stays true only if the open and every statement succeed. Because of &&, no statement runs
    // after a failure.
    bool ok = true;
    {
        // The inner block ends the QSqlDatabase handle before removeDatabase. Qt warns if a
        // connection is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(path);
        ok = db.open();
        for (const QString& s : statements)
            ok = ok && QSqlQuery(db).exec(s);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    return ok;
}

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT
public:
    // The backend decides whether the tests run fully (SQLite) or only check that the commands
    // point to the PostgreSQL tools.
    explicit TestBackup(ServerFixture::Backend backend)
        : m_fx(backend)
    {
    }

private:
    ServerFixture m_fx;
    // Holds the backup files and the hand-made files; it is removed together with the test object.
    QTemporaryDir m_files;

    bool sqliteOnly() const { return m_fx.backend() == ServerFixture::Backend::Sqlite; }

    // On PostgreSQL the command names the database's own tools, fails, and writes nothing.
    void pointsToPostgresTools(const QString& command)
    {
        const QString file = m_files.filePath(QStringLiteral("pg.qbk"));
        QString out, err;
        // The command must exit non-zero, name both tools in its error output, and create no file.
        QVERIFY(m_fx.run({command, file}, &out, &err) != 0);
        QVERIFY2(err.contains(QStringLiteral("pg_dump")) && err.contains(QStringLiteral("pg_restore")),
                 qPrintable(err));
        QVERIFY(!QFile::exists(file));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        QString error;
        QVERIFY2(m_fx.seedSchool(&error), qPrintable(error));
        QVERIFY2(m_fx.start(&error), qPrintable(error));
    }

    void cleanupTestCase() { m_fx.stop(); }

    void backupUnderLoadKeepsEveryAcknowledgedRecord()
    {
        if (!sqliteOnly()) {
            pointsToPostgresTools(QStringLiteral("backup"));
            return;
        }
        const QString file = m_files.filePath(QStringLiteral("under-load.qbk"));
        const quint16 port = m_fx.port();

        // The mutex guards acked, which the three client threads append to while the main thread
        // counts and copies it.
        QMutex mutex;
        QList<Acked> acked;
        std::atomic<bool> stop{false};
        std::atomic<int> failures{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < 3; ++c) {
            clients.emplace_back([&, c] {
                TestClient client(port);
                // Each thread signs in on its own client connection. A refused sign-in counts as a
                // failure and ends that thread.
                if (!client.login(QStringLiteral("teacherb"), seed::password)) {
                    ++failures;
                    return;
                }
                for (int i = 0; !stop; ++i) {
                    QList<QPair<QString, qint64>> given;
                    // Each upload holds 1 to 3 records. Example: c=1, i=0 gives two records:
                    // student 24012 with value -1, then 24013 with value 0. Values range from -1
                    // to 3.
                    for (int k = 0; k <= (i + c) % 3; ++k)
                        given << qMakePair(kStudents.at((i + k + c) % kStudents.size()),
                                           qint64((i + k) % 5) - 1);
                    const QList<Acked> got = upload(client, given);
                    // Any upload that is acknowledged only in part is counted as a failure.
                    if (got.size() != given.size())
                        ++failures;
                    QMutexLocker lock(&mutex);
                    acked << got;
                }
            });
        }
        auto ackedCount = [&] {
            QMutexLocker lock(&mutex);
            return acked.size();
        };
        // Polls every 20 ms for at most 600 rounds, about 12 s, until at least n records are
        // acknowledged.
        auto waitFor = [&](qsizetype n) {
            for (int i = 0; i < 600 && ackedCount() < n; ++i)
                QThread::msleep(20);
            return ackedCount() >= n;
        };

        // The backup starts only once 60 records are stored, so it runs on a database that is both
        // filled and being written to.
        const bool started = waitFor(60);
        // IDs acknowledged before the backup command starts must all survive the restore. Records
        // acknowledged while it runs may or may not be in the file.
        QSet<qint64> before;
        {
            QMutexLocker lock(&mutex);
            for (const Acked& a : acked)
                before.insert(a.id);
        }
        QString out, err;
        // -1 marks a backup that never ran because the clients never got going.
        const int rc = started ? m_fx.run({QStringLiteral("backup"), file}, &out, &err) : -1;
        // Records that arrive after the backup must be gone again once it is restored.
        const bool continued = rc == 0 && waitFor(before.size() + 200);
        // The threads are stopped and joined before any check. A failing QVERIFY returns at once,
        // and destroying a joinable std::thread calls std::terminate.
        stop = true;
        for (auto& t : clients)
            t.join();
        QVERIFY(started);
        QVERIFY2(rc == 0, qPrintable(err));
        QVERIFY(continued);
        QCOMPARE(failures.load(), 0);
        QVERIFY2(out.contains(file), qPrintable(out));
        // One self-contained file.
        QVERIFY(QFile::exists(file));
        // Neither a -wal nor a .part file is left next to the backup.
        QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
        QVERIFY(!QFile::exists(file + QStringLiteral(".part")));

        // The server is stopped before the restore, and the restore keeps the old database as
        // quorix.db.before-restore.
        QCOMPARE(m_fx.stop(), 0);
        QVERIFY2(m_fx.run({QStringLiteral("restore"), file}, &out, &err) == 0, qPrintable(err));
        QVERIFY(QFile::exists(m_fx.dataDir() + QStringLiteral("/quorix.db.before-restore")));
        QString error;
        QVERIFY2(m_fx.start(&error), qPrintable(error));

        TestClient reader(m_fx.port());
        QVERIFY(reader.login(QStringLiteral("teacherb"), seed::password).ok());
        QHash<qint64, Acked> all;
        for (const Acked& a : acked)
            all.insert(a.id, a);
        QSet<qint64> restored;
        QMap<QString, qint64> expected;
        // Every restored row must be a record that was acknowledged, with the value that was sent.
        // Its value is added to that student's expected total.
        for (const QVariantMap& row : classRecords(reader)) {
            const qint64 id = row.value(QStringLiteral("ID")).toLongLong();
            QVERIFY2(all.contains(id),
                     qPrintable(QStringLiteral("record %1 was never acknowledged").arg(id)));
            QCOMPARE(row.value(QStringLiteral("ItemValue")).toLongLong(), all.value(id).value);
            restored.insert(id);
            expected[all.value(id).student] += all.value(id).value;
        }
        for (const qint64 id : before)
            QVERIFY2(restored.contains(id),
                     qPrintable(QStringLiteral("acknowledged record %1 is lost").arg(id)));
        // Strictly fewer records than were acknowledged: the ones stored after the backup must be
        // gone.
        QVERIFY2(restored.size() < all.size(), "the restore left the records made after the backup");

        // The totals are those of the same instant as the records.
        QList<RemoteArg> scores{seed::school, RemoteArg::ref(kGrade), RemoteArg::ref(kClass), seed::codeB,
                                qint64(2024)};
        const auto totals = reader.call(Q, QStringLiteral("QDPScore"), scores);
        QVERIFY2(totals.ok(), qPrintable(totals.error()));
        int students = 0;
        for (const QVariantMap& row : rowsOf(packetOf(*totals))) {
            const QString s = row.value(QStringLiteral("StudentCode")).toString();
            if (!kStudents.contains(s))
                continue;
            ++students;
            // BYScore plus PPScore must equal the sum of that student's restored values. Example:
            // restored values 2, -1 and 0 give 1.
            QCOMPARE(row.value(QStringLiteral("BYScore")).toLongLong() +
                         row.value(QStringLiteral("PPScore")).toLongLong(),
                     expected.value(s));
        }
        // Each of the three students must appear in the totals.
        QCOMPARE(students, int(kStudents.size()));
    }

    void restoreRefusesWhatIsNoBackup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << "missing"
                                      << "no such file";
        QTest::newRow("not a database") << "text"
                                        << "not a Quorix backup";
        QTest::newRow("another program's database") << "foreign"
                                                    << "no schema version";
        QTest::newRow("from a newer server") << "newer"
                                             << "newer quorix-server";
        QTest::newRow("damaged pages") << "damaged"
                                       << "damaged";
    }

    void restoreRefusesWhatIsNoBackup()
    {
        if (!sqliteOnly()) {
            pointsToPostgresTools(QStringLiteral("restore"));
            return;
        }
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TestClient client(m_fx.port());
        QVERIFY(client.login(QStringLiteral("teacherb"), seed::password).ok());
        // One stored record makes sure the class has records, and their count is taken before the
        // restore is tried.
        QVERIFY(!upload(client, {{kStudents.first(), 2}}).isEmpty());
        const qsizetype records = classRecords(client).size();

        const QString file = m_files.filePath(kind + QStringLiteral(".qbk"));
        QString out, err;
        if (kind == u"text") {
            // Plain text repeated 500 times, so the file has some size but is no database.
            writeFile(file, QByteArray("学号,姓名\n").repeated(500));
        } else if (kind == u"foreign") {
            // A valid SQLite file that lacks the server's schema version.
            QVERIFY(sqlite(file, {QStringLiteral("CREATE TABLE notes (t TEXT)"),
                                  QStringLiteral("INSERT INTO notes VALUES ('x')")}));
        } else if (kind != u"missing") {
            QVERIFY2(m_fx.run({QStringLiteral("backup"), file}, &out, &err) == 0, qPrintable(err));
            if (kind == u"newer") {
                // A real backup that also carries schema version 100000, so it looks as if it came
                // from a newer server.
                QVERIFY(sqlite(file, {QStringLiteral("INSERT INTO schema_version VALUES (100000)")}));
            } else {
                // Scribble over the middle of the file, leaving the header intact.
                QFile f(file);
                QVERIFY(f.open(QIODevice::ReadWrite));
                // The file must be longer than 32768 bytes, so that overwriting bytes 16384 to
                // 32767 stays inside it and leaves its start untouched.
                QVERIFY(f.size() > 8 * 4096);
                f.seek(4 * 4096);
                f.write(QByteArray(4 * 4096, '\x5a'));
            }
        }

        // Every refusal exits non-zero with the row's message. The running server's records are
        // the same as before.
        QVERIFY(m_fx.run({QStringLiteral("restore"), file}, &out, &err) != 0);
        QVERIFY2(err.contains(message), qPrintable(err));
        QCOMPARE(classRecords(client).size(), records);
    }
};

QUORIX_SERVER_TEST_MAIN(TestBackup)
#include "tst_backup.moc"
