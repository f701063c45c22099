// The score invariant as a property: after any sequence of evaluations (student, whole class,
// group under either group rule), deletions, re-scores, group clears, rule switches and member
// moves, QDPScore and QGroupAndItems return exactly the totals the teacher's board shows.
#include "serverfixture.h"

#include <QRandomGenerator>
#include <QtTest>

#include <numeric>
#include <thread>

namespace {

const QString Q = QStringLiteral("QuorixDPQuery.DPQuery");
const QString U = QStringLiteral("QuorixDPUpdate.DPUpdate");
const QStringList kStudents{QStringLiteral("24001"), QStringLiteral("24002"), QStringLiteral("24003"),
                            QStringLiteral("24004")};
const QStringList kGroups{QStringLiteral("{cccccccc-0000-0000-0000-000000000001}"),
                          QStringLiteral("{cccccccc-0000-0000-0000-000000000002}")};

struct Totals
{
    qint64 by = 0;
    qint64 pp = 0;
    friend bool operator==(const Totals&, const Totals&) = default;
};

struct Rec
{
    qint64 id = 0;
    QString objType;
    QString objCode;
    QString itemType;
    qint64 value = 0;
};

// What the teacher's board shows, kept the way the board keeps it.
struct Board
{
    QMap<QString, Totals> students;
    QMap<QString, Totals> groups;
    QMap<QString, QString> groupOf; // student -> group
    int rule = 0;
    QList<Rec> records;

    void move(const Rec& r, int sign)
    {
        const qint64 v = r.value * sign;
        auto add = [&](Totals& t) { (r.itemType == u"+" ? t.by : t.pp) += v; };
        if (r.objType == u"S")
            add(students[r.objCode]);
        else if (r.objType == u"C")
            for (const QString& s : kStudents)
                add(students[s]);
        else if (rule == 1)
            add(groups[r.objCode]);
        else
            for (auto it = groupOf.cbegin(); it != groupOf.cend(); ++it)
                if (it.value() == r.objCode)
                    add(students[it.key()]);
    }
};

QString describe(const QMap<QString, Totals>& m)
{
    QStringList parts;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        parts << QStringLiteral("%1:%2/%3").arg(it.key().right(5)).arg(it.value().by).arg(it.value().pp);
    return parts.join(u' ');
}

} // namespace

class TestServerScores : public QObject
{
    Q_OBJECT
public:
    explicit TestServerScores(ServerFixture::Backend backend)
        : m_backend(backend)
    {
    }

private:
    ServerFixture::Backend m_backend;
    std::unique_ptr<ServerFixture> m_fx;
    TestClient m_a;

    QList<RemoteArg> classArgs(bool withGroupsOut)
    {
        QList<RemoteArg> a{seed::school, RemoteArg::ref(QStringLiteral("0701")),
                           RemoteArg::ref(QStringLiteral("001")), seed::codeA, qint64(2024)};
        if (withGroupsOut)
            a << RemoteArg::ref(QVariant());
        return a;
    }

    QMap<QString, Totals> serverStudents()
    {
        auto args = classArgs(false);
        auto r = m_a.call(Q, QStringLiteral("QDPScore"), args);
        QMap<QString, Totals> m;
        if (!r) {
            qWarning() << r.error();
            return m;
        }
        for (const QVariantMap& row : rowsOf(packetOf(*r))) {
            m.insert(row.value(QStringLiteral("StudentCode")).toString(),
                     {row.value(QStringLiteral("BYScore")).toLongLong(),
                      row.value(QStringLiteral("PPScore")).toLongLong()});
            if (row.value(QStringLiteral("TotalScore")).toLongLong() !=
                row.value(QStringLiteral("BYScore")).toLongLong() +
                    row.value(QStringLiteral("PPScore")).toLongLong())
                m.insert(QStringLiteral("bad total"), {});
        }
        return m;
    }

    QMap<QString, Totals> serverGroups(DataPacket* groupsPacket = nullptr)
    {
        auto args = classArgs(true);
        auto r = m_a.call(Q, QStringLiteral("QGroupAndItems"), args);
        QMap<QString, Totals> m;
        if (!r)
            return m;
        const DataPacket p = packetOf(args.at(5).value);
        if (groupsPacket)
            *groupsPacket = p;
        for (const QVariantMap& row : rowsOf(p))
            m.insert(row.value(QStringLiteral("ID")).toString(),
                     {row.value(QStringLiteral("BYScore")).toLongLong(),
                      row.value(QStringLiteral("PPScore")).toLongLong()});
        return m;
    }

    bool upload(const QList<Rec>& recs) { return upload(m_a, recs); }

    bool upload(TestClient& client, const QList<Rec>& recs)
    {
        Delta d;
        d.fields = evaluationRecordFields();
        for (const Rec& r : recs)
            d.inserts << Row{QVariant(),
                             seed::school,
                             QStringLiteral("0701"),
                             QStringLiteral("001"),
                             qint64(2024),
                             r.itemType == u"+" ? QStringLiteral("积极发言") : QStringLiteral("上课讲话"),
                             r.itemType,
                             r.value,
                             r.objType,
                             r.objCode,
                             seed::codeA,
                             QDateTime::currentDateTime()};
        QList<RemoteArg> args{RemoteArg(QVariant::fromValue(d)), RemoteArg::ref(qint64(0)),
                              RemoteArg::ref(qint64(-1))};
        auto res = client.call(U, QStringLiteral("UpDPDetails"), args);
        if (!res && !res.error().contains(QStringLiteral("不符")))
            qWarning() << res.error();
        return res.ok() && args.at(2).value.toLongLong() == 0;
    }

    // The IDs the server gave: the records of this week not yet known to the board.
    void learnIds(Board& board, int count)
    {
        auto r = m_a.call(Q, QStringLiteral("QDPDetails"),
                          {seed::school, RemoteArg::ref(QStringLiteral("0701")),
                           RemoteArg::ref(QStringLiteral("001")), QString(), QString(), seed::codeA,
                           qint64(2024)});
        QSet<qint64> known;
        for (const Rec& rec : board.records)
            known.insert(rec.id);
        QList<qint64> fresh;
        for (const QVariantMap& row : rowsOf(packetOf(*r)))
            if (!known.contains(row.value(QStringLiteral("ID")).toLongLong()))
                fresh << row.value(QStringLiteral("ID")).toLongLong();
        std::sort(fresh.begin(), fresh.end());
        for (int i = 0; i < count && i < fresh.size(); ++i)
            board.records[board.records.size() - count + i].id = fresh.at(i);
    }

    bool setupGroups(Board& board)
    {
        for (int i = 0; i < kGroups.size(); ++i) {
            auto r = m_a.call(U, QStringLiteral("AddGroup"),
                              {kGroups.at(i), RemoteArg::ref(QStringLiteral("第%1组").arg(i + 1)),
                               seed::school, RemoteArg::ref(QStringLiteral("0701")),
                               RemoteArg::ref(QStringLiteral("001")), seed::codeA,
                               RemoteArg::ref(QStringLiteral("group")), RemoteArg::ref(qint64(2024))});
            if (!r)
                return false;
            board.groups.insert(kGroups.at(i), {});
        }
        board.groupOf = {{kStudents.at(0), kGroups.at(0)},
                         {kStudents.at(1), kGroups.at(0)},
                         {kStudents.at(2), kGroups.at(1)}};
        Delta d;
        d.fields = {{QStringLiteral("GroupID"), FieldType::String},
                    {QStringLiteral("StudentCode"), FieldType::String}};
        for (auto it = board.groupOf.cbegin(); it != board.groupOf.cend(); ++it)
            d.inserts << Row{it.value(), it.key()};
        return m_a
            .call(U, QStringLiteral("UpGroupItems"),
                  {RemoteArg(QVariant::fromValue(d)), RemoteArg::ref(qint64(0))})
            .ok();
    }

private Q_SLOTS:
    void initTestCase()
    {
        qInfo() << "backend:" << (m_backend == ServerFixture::Backend::Sqlite ? "SQLite" : "PostgreSQL");
        m_fx = std::make_unique<ServerFixture>(m_backend);
        QString error;
        QVERIFY2(m_fx->seedSchool(&error), qPrintable(error));
        QVERIFY2(m_fx->start(&error), qPrintable(error));
        m_a = TestClient(m_fx->port());
        QVERIFY(m_a.login(QStringLiteral("teachera"), seed::password).ok());
    }

    void cleanupTestCase()
    {
        if (m_fx)
            QCOMPARE(m_fx->stop(), 0);
        m_fx.reset();
    }

    void totalsFollowTheBoard()
    {
        const quint32 seedValue = qEnvironmentVariableIsSet("QUORIX_SCORE_SEED")
                                      ? quint32(qEnvironmentVariableIntValue("QUORIX_SCORE_SEED"))
                                      : QRandomGenerator::global()->generate();
        qInfo() << "seed" << seedValue << "(QUORIX_SCORE_SEED repeats a run)";
        QRandomGenerator rng(seedValue);
        Board board;
        for (const QString& s : kStudents)
            board.students.insert(s, {});
        QVERIFY(setupGroups(board));

        for (int step = 0; step < 150; ++step) {
            const int op = int(rng.bounded(100));
            QString what;
            auto pickValue = [&](QString* type) {
                *type = rng.bounded(3) == 0 ? QStringLiteral("-") : QStringLiteral("+");
                const qint64 v = 1 + rng.bounded(5);
                return *type == u"+" ? v : -v;
            };
            if (op < 45) {
                // One to three evaluations in one upload, as a multi-select send makes.
                QList<Rec> recs;
                const int n = 1 + int(rng.bounded(3));
                for (int i = 0; i < n; ++i) {
                    Rec r;
                    r.value = pickValue(&r.itemType);
                    const int kind = int(rng.bounded(10));
                    if (kind < 6) {
                        r.objType = QStringLiteral("S");
                        r.objCode = kStudents.at(int(rng.bounded(kStudents.size())));
                    } else if (kind < 8) {
                        r.objType = QStringLiteral("G");
                        r.objCode = kGroups.at(int(rng.bounded(kGroups.size())));
                    } else {
                        r.objType = QStringLiteral("C");
                        r.objCode = QStringLiteral("ALL");
                    }
                    recs << r;
                }
                QVERIFY(upload(recs));
                for (const Rec& r : recs) {
                    board.move(r, +1);
                    board.records << r;
                }
                learnIds(board, int(recs.size()));
                what = QStringLiteral("evaluate x%1").arg(recs.size());
            } else if (op < 65 && !board.records.isEmpty()) {
                const Rec r = board.records.takeAt(int(rng.bounded(board.records.size())));
                auto res = m_a.call(U, QStringLiteral("DelDPData"), {RemoteArg::ref(r.id)});
                QVERIFY2(res.ok() && res->toLongLong() == 1, qPrintable(res.ok() ? QString() : res.error()));
                board.move(r, -1);
                what = QStringLiteral("delete %1 %2").arg(r.objType, r.objCode);
            } else if (op < 77) {
                // Re-score: the client sends its rows with BY and PP cleared (TotalScore left stale).
                const QString s = kStudents.at(int(rng.bounded(kStudents.size())));
                Delta d;
                d.fields = {{QStringLiteral("StudentCode"), FieldType::String},
                            {QStringLiteral("BYScore"), FieldType::Integer},
                            {QStringLiteral("PPScore"), FieldType::Integer},
                            {QStringLiteral("TotalScore"), FieldType::Integer},
                            {QStringLiteral("SchoolCode"), FieldType::String},
                            {QStringLiteral("GradeCode"), FieldType::String},
                            {QStringLiteral("ClassCode"), FieldType::String},
                            {QStringLiteral("InYear"), FieldType::Integer},
                            {QStringLiteral("TeacherCode"), FieldType::String}};
                const Totals t = board.students.value(s);
                const Row old{s,
                              t.by,
                              t.pp,
                              t.by + t.pp,
                              seed::school,
                              QStringLiteral("0701"),
                              QStringLiteral("001"),
                              qint64(2024),
                              seed::codeA};
                Row cleared = old;
                cleared[1] = qint64(0);
                cleared[2] = qint64(0);
                d.modifications << Delta::Modification{old, cleared};
                QList<RemoteArg> args{RemoteArg(QVariant::fromValue(d)), RemoteArg::ref(qint64(0)),
                                      RemoteArg::ref(qint64(-1))};
                QVERIFY(m_a.call(U, QStringLiteral("UpDPScores"), args).ok());
                QCOMPARE(args.at(2).value.toLongLong(), 0);
                board.students[s] = {};
                what = QStringLiteral("rescore ") + s;
            } else if (op < 84) {
                // Group clear (or a group's totals saved by the board) through UpBatchGroups.
                DataPacket groups;
                serverGroups(&groups);
                const QString g = kGroups.at(int(rng.bounded(kGroups.size())));
                Delta d;
                d.fields = groups.fields;
                for (const Row& row : groups.rows) {
                    if (row.value(groups.fieldIndex(QStringLiteral("ID"))).toString() != g)
                        continue;
                    Row n = row;
                    n[groups.fieldIndex(QStringLiteral("BYScore"))] = qint64(0);
                    n[groups.fieldIndex(QStringLiteral("PPScore"))] = qint64(0);
                    d.modifications << Delta::Modification{row, n};
                }
                QList<RemoteArg> args{RemoteArg(QVariant::fromValue(d)), RemoteArg::ref(qint64(0)),
                                      RemoteArg::ref(qint64(-1))};
                QVERIFY(m_a.call(U, QStringLiteral("UpBatchGroups"), args).ok());
                board.groups[g] = {};
                what = QStringLiteral("clear group ") + g.right(3);
            } else if (op < 90) {
                board.rule = 1 - board.rule;
                QVERIFY(m_a.call(U, QStringLiteral("UpParams"),
                                 {seed::codeA, RemoteArg::ref(QStringLiteral("GroupRule")),
                                  RemoteArg::ref(QString::number(board.rule))})
                            .ok());
                what = QStringLiteral("rule %1").arg(board.rule);
            } else {
                // Move a student to the other group (or into one).
                const QString s = kStudents.at(int(rng.bounded(kStudents.size())));
                const QString from = board.groupOf.value(s);
                const QString to = from == kGroups.at(0) ? kGroups.at(1) : kGroups.at(0);
                Delta d;
                d.fields = {{QStringLiteral("GroupID"), FieldType::String},
                            {QStringLiteral("StudentCode"), FieldType::String}};
                if (from.isEmpty())
                    d.inserts << Row{to, s};
                else
                    d.modifications << Delta::Modification{Row{from, s}, Row{to, s}};
                QVERIFY(m_a.call(U, QStringLiteral("UpGroupItems"),
                                 {RemoteArg(QVariant::fromValue(d)), RemoteArg::ref(qint64(0))})
                            .ok());
                board.groupOf[s] = to;
                what = QStringLiteral("move ") + s;
            }
            const auto students = serverStudents();
            const auto groups = serverGroups();
            if (students != board.students || groups != board.groups)
                QFAIL(qPrintable(QStringLiteral("step %1 (%2), seed %3:\n board  %4 | %5\n server %6 | %7")
                                     .arg(step)
                                     .arg(what)
                                     .arg(seedValue)
                                     .arg(describe(board.students), describe(board.groups),
                                          describe(students), describe(groups))));
        }
    }
    // Many teachers' clients uploading at once: every accepted record moves its student once, a
    // refused one moves nothing, and nothing is lost between the calls.
    void concurrentUploadsAddUp()
    {
        const QMap<QString, Totals> before = serverStudents();
        QVERIFY(!before.isEmpty());
        const int threads = 8;
        const int perThread = 25;
        std::vector<QMap<QString, Totals>> moved(threads);
        std::vector<int> accepted(threads, 0);
        std::vector<int> wrong(threads, 0);
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                TestClient client(m_fx->port());
                if (!client.login(QStringLiteral("teachera"), seed::password).ok()) {
                    wrong[size_t(t)] = perThread;
                    return;
                }
                for (int i = 0; i < perThread; ++i) {
                    Rec r;
                    r.objType = QStringLiteral("S");
                    r.objCode = kStudents.at((t + i) % kStudents.size());
                    r.itemType = i % 3 == 0 ? QStringLiteral("-") : QStringLiteral("+");
                    r.value = (r.itemType == u"+" ? 1 : -1) * (1 + (t + i) % 4);
                    const bool refused = i % 5 == 4;
                    if (refused)
                        r.value = -r.value; // against its sign: the server must refuse it
                    if (upload(client, {r}) == refused) {
                        ++wrong[size_t(t)];
                        continue;
                    }
                    if (!refused) {
                        ++accepted[size_t(t)];
                        Totals& m = moved[size_t(t)][r.objCode];
                        (r.itemType == u"+" ? m.by : m.pp) += r.value;
                    }
                }
            });
        }
        for (auto& t : pool)
            t.join();
        QCOMPARE(std::accumulate(wrong.begin(), wrong.end(), 0), 0);
        QCOMPARE(std::accumulate(accepted.begin(), accepted.end(), 0), threads * perThread * 4 / 5);
        QMap<QString, Totals> expected = before;
        for (const auto& m : moved)
            for (auto it = m.begin(); it != m.end(); ++it) {
                expected[it.key()].by += it->by;
                expected[it.key()].pp += it->pp;
            }
        QCOMPARE(serverStudents(), expected);
    }
};

QUORIX_SERVER_TEST_MAIN(TestServerScores)
#include "tst_serverscores.moc"
