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

// One pair of point totals. The defaulted equality compares both fields, so QMap<QString, Totals>
// maps from the board and from the server can be compared with == and QCOMPARE.
struct Totals
{
    qint64 by = 0;
    qint64 pp = 0;
    friend bool operator==(const Totals&, const Totals&) = default;
};

// One stored evaluation as the board knows it.
struct Rec
{
    // The server's ID for the record. It stays zero until learnIds fills it in, and DelDPData
    // deletes by it.
    qint64 id = 0;
    // "S" is one student, "C" is the whole class, and anything else is handled as a group record
    // by Board::give.
    QString objType;
    QString objCode;
    QString itemType;
    // Signed points. The records built here pair "+" with a positive value and "-" with a negative
    // one. The exceptions are the sign-flipped uploads in concurrentUploadsAddUp, which are
    // expected to be refused.
    qint64 value = 0;
    // What storing the record gave, per student and per group: a deletion takes back exactly this.
    QMap<QString, Totals> gaveStudents;
    // Filled only for group records given under rule 1. Every other kind of record gives to
    // students.
    QMap<QString, Totals> gaveGroups;
};

// What the teacher's board shows, kept the way the board keeps it.
struct Board
{
    QMap<QString, Totals> students;
    QMap<QString, Totals> groups;
    // A student missing from this map is in no group, so a group record under rule 0 gives that
    // student nothing.
    QMap<QString, QString> groupOf; // student -> group
    // Mirrors the teacher's GroupRule parameter. Under 0 a group record is spread over the group's
    // current members; under 1 it goes to the group's own totals.
    int rule = 0;
    // Records not yet deleted, in upload order. learnIds relies on the newest ones sitting at the
    // end.
    QList<Rec> records;

    // Gives the record's points by the rule and members of now, and keeps what it gave.
    void give(Rec& r)
    {
        // Adds the value to by for a "+" item and to pp otherwise, both in the live totals and in
        // the record's own ledger. For example, a -3 "-" group record under rule 0 with members
        // 24001 and 24002 leaves pp -3 on each, and gaveStudents holds 0/-3 for both.
        auto add = [&](QMap<QString, Totals>& into, QMap<QString, Totals>& gave, const QString& code) {
            (r.itemType == u"+" ? into[code].by : into[code].pp) += r.value;
            (r.itemType == u"+" ? gave[code].by : gave[code].pp) += r.value;
        };
        // Who receives the points is decided by the rule and membership at the moment of giving. A
        // later rule switch or member move leaves what was already given unchanged.
        if (r.objType == u"S")
            add(students, r.gaveStudents, r.objCode);
        else if (r.objType == u"C")
            for (const QString& s : kStudents)
                add(students, r.gaveStudents, s);
        else if (rule == 1)
            add(groups, r.gaveGroups, r.objCode);
        else
            for (auto it = groupOf.cbegin(); it != groupOf.cend(); ++it)
                if (it.value() == r.objCode)
                    add(students, r.gaveStudents, it.key());
    }

    // Reverses a record from its ledger alone, never from the current rule or membership. So a
    // group record given to members under rule 0 is taken back from those same members even after
    // a switch or a move.
    void takeBack(const Rec& r)
    {
        // Students are indexed with operator[], so a ledger student missing from the board would
        // be created holding negative totals.
        for (auto it = r.gaveStudents.cbegin(); it != r.gaveStudents.cend(); ++it) {
            students[it.key()].by -= it.value().by;
            students[it.key()].pp -= it.value().pp;
        }
        for (auto it = r.gaveGroups.cbegin(); it != r.gaveGroups.cend(); ++it) {
            // Groups not on the board are skipped, so a deletion never creates a group entry the
            // board did not already have.
            if (!groups.contains(it.key()))
                continue;
            groups[it.key()].by -= it.value().by;
            groups[it.key()].pp -= it.value().pp;
        }
    }
};

// Formats entries as "key:by/pp", with keys cut to their last five characters. For example, 24001
// with 3/-2 gives "24001:3/-2", and group IDs show only their tail. Used only in the failure
// message.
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
    // The backend decides whether the fixture runs on SQLite or PostgreSQL, as logged in
    // initTestCase.
    explicit TestServerScores(ServerFixture::Backend backend)
        : m_backend(backend)
    {
    }

private:
    ServerFixture::Backend m_backend;
    std::unique_ptr<ServerFixture> m_fx;
    // Signed in as teachera in initTestCase. Every helper uses it except the upload overload that
    // takes its own client.
    TestClient m_a;

    // School, grade "0701", class "001", teacher and year 2024, in the same order as the score
    // row's fields. With withGroupsOut, a sixth by-reference slot is added, and the server fills
    // it with the groups packet.
    QList<RemoteArg> classArgs(bool withGroupsOut)
    {
        QList<RemoteArg> a{seed::school, RemoteArg::ref(QStringLiteral("0701")),
                           RemoteArg::ref(QStringLiteral("001")), seed::codeA, qint64(2024)};
        if (withGroupsOut)
            a << RemoteArg::ref(QVariant());
        return a;
    }

    // Maps student code to BY/PP from QDPScore. A failed call yields an empty map, which then
    // differs from any board. A row whose TotalScore is not BYScore+PPScore adds a "bad total"
    // key, so the comparison fails and the key shows in the message.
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

    // The groups are read from the out-argument at index 5, not from the reply. When groupsPacket
    // is given, it receives the whole packet, so the group-clear step can build modifications from
    // the server's own rows and fields.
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

    // Sends every record as one insert delta through UpDPDetails. The row order must match
    // evaluationRecordFields, and the ID column is left null for the server to fill.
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
        // The last two arguments are by-reference. The third starts at -1, so a call that never
        // writes it cannot pass the check at the end.
        QList<RemoteArg> args{RemoteArg(QVariant::fromValue(d)), RemoteArg::ref(qint64(0)),
                              RemoteArg::ref(qint64(-1))};
        auto res = client.call(U, QStringLiteral("UpDPDetails"), args);
        // Failures whose text contains the marker string are the refusals concurrentUploadsAddUp
        // causes on purpose, so they are not logged. Any other failure is warned about.
        if (!res && !res.error().contains(QStringLiteral("不符")))
            qWarning() << res.error();
        // Success needs both a successful call and zero in the third argument.
        return res.ok() && args.at(2).value.toLongLong() == 0;
    }

    // The IDs the server gave: the records of this week not yet known to the board.
    void learnIds(Board& board, int count)
    {
        // Lists the class's records and keeps the IDs the board doesn't know yet. These must
        // belong to the last count records: the IDs are sorted ascending and assigned in upload
        // order. For example, with 5 board records, count 2 and fresh IDs {41, 40}, records[3]
        // gets 40 and records[4] gets 41.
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
        // If fewer new IDs appear than count, the later of the new records keep id 0.
        for (int i = 0; i < count && i < fresh.size(); ++i)
            board.records[board.records.size() - count + i].id = fresh.at(i);
    }

    // Creates both groups and mirrors them on the board with zero totals. It then sends one insert
    // delta placing three students. The fourth stays ungrouped, so the move step also covers
    // joining a group. Returns false on the first failure.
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

    // Keyed uploads, as the client sends them now: the reply answers each key with the stored
    // record's ID or the reason it was refused.
    struct KeyedAnswer
    {
        // Zero when nothing was stored for the key.
        qint64 id = 0;
        QString error;
    };
    // Like upload, but adds a RecordKey column and reads the reply rows instead of the
    // by-reference argument. Each key answers with an ID or an Error. Only a failed call becomes
    // an Error result; refusals of single records appear inside the map. Every row carries the
    // same item name whatever its itemType.
    Result<QMap<QString, KeyedAnswer>> uploadKeyed(const QList<std::pair<QString, Rec>>& recs)
    {
        Delta d;
        d.fields = evaluationRecordFields();
        d.fields << FieldDef{QStringLiteral("RecordKey"), FieldType::String};
        for (const auto& [key, r] : recs)
            d.inserts << Row{QVariant(),
                             seed::school,
                             QStringLiteral("0701"),
                             QStringLiteral("001"),
                             qint64(2024),
                             QStringLiteral("积极发言"),
                             r.itemType,
                             r.value,
                             r.objType,
                             r.objCode,
                             seed::codeA,
                             QDateTime::currentDateTime(),
                             key};
        QList<RemoteArg> args{RemoteArg(QVariant::fromValue(d)), RemoteArg::ref(qint64(0)),
                              RemoteArg::ref(qint64(-1))};
        auto res = m_a.call(U, QStringLiteral("UpDPDetails"), args);
        if (!res)
            return Error{res.error()};
        QMap<QString, KeyedAnswer> answers;
        for (const QVariantMap& row : rowsOf(packetOf(*res)))
            answers.insert(row.value(QStringLiteral("RecordKey")).toString(),
                           {row.value(QStringLiteral("ID")).toLongLong(),
                            row.value(QStringLiteral("Error")).toString()});
        return answers;
    }

    // The value's sign chooses the item type, and zero counts as "+".
    static Rec studentRecord(const QString& student, qint64 value)
    {
        Rec r;
        r.objType = QStringLiteral("S");
        r.objCode = student;
        r.itemType = value >= 0 ? QStringLiteral("+") : QStringLiteral("-");
        r.value = value;
        return r;
    }

    // Sets the teacher's GroupRule parameter.
    bool setRule(int rule)
    {
        return m_a
            .call(U, QStringLiteral("UpParams"),
                  {seed::codeA, RemoteArg::ref(QStringLiteral("GroupRule")),
                   RemoteArg::ref(QString::number(rule))})
            .ok();
    }

    // A score save as a client sends it: the student's row with the given totals.
    bool saveScoreRow(const QString& student, qint64 by, qint64 pp)
    {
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
        // The old row carries -1, -1 and -2 as totals, not values read from the server.
        // aScoreSaveResetsAndNeverOverwrites expects a 0/0 save to clear the student, and a
        // nonzero save not to replace points stored in the meantime.
        const Row old{student,
                      qint64(-1),
                      qint64(-1),
                      qint64(-2),
                      seed::school,
                      QStringLiteral("0701"),
                      QStringLiteral("001"),
                      qint64(2024),
                      seed::codeA};
        // Copies the key columns and replaces only the three totals, keeping TotalScore equal to
        // by+pp. For example, by 5 and pp -1 send 4.
        Row now = old;
        now[1] = by;
        now[2] = pp;
        now[3] = by + pp;
        d.modifications << Delta::Modification{old, now};
        QList<RemoteArg> args{RemoteArg(QVariant::fromValue(d)), RemoteArg::ref(qint64(0)),
                              RemoteArg::ref(qint64(-1))};
        // Like upload, success needs zero in the third argument.
        return m_a.call(U, QStringLiteral("UpDPScores"), args).ok() && args.at(2).value.toLongLong() == 0;
    }

private Q_SLOTS:
    // All test functions share one seeded server and its data. That is why the later ones read
    // their starting totals from the server instead of assuming zero.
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

    // A random walk of 150 steps. op below 45 evaluates, below 65 deletes, below 77 re-scores,
    // below 84 clears a group, below 90 switches the rule, and otherwise moves a student. A delete
    // with no records falls through to a re-score. After each step, both server listings must
    // equal the board exactly.
    void totalsFollowTheBoard()
    {
        // The seed is logged so a failing sequence can be replayed.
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
                // Magnitudes are 1 to 5, and about one value in three is a "-".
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
                    // Kinds 0 to 5 give a student, 6 to 7 a group, and 8 to 9 the whole class.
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
                // The board gives the records only after the upload succeeds, in the same order,
                // so learnIds can match the new IDs to them.
                QVERIFY(upload(recs));
                for (Rec& r : recs) {
                    board.give(r);
                    board.records << r;
                }
                learnIds(board, int(recs.size()));
                what = QStringLiteral("evaluate x%1").arg(recs.size());
            } else if (op < 65 && !board.records.isEmpty()) {
                // The record leaves the board before the call. A failed call ends the test through
                // QVERIFY2 anyway.
                const Rec r = board.records.takeAt(int(rng.bounded(board.records.size())));
                auto res = m_a.call(U, QStringLiteral("DelDPData"), {RemoteArg::ref(r.id)});
                QVERIFY2(res.ok() && res->toLongLong() == 1, qPrintable(res.ok() ? QString() : res.error()));
                board.takeBack(r);
                what = QStringLiteral("delete %1 %2").arg(r.objType, r.objCode);
            } else if (op < 77) {
                // Re-score: the client sends the student's row with BY and PP cleared.
                const QString s = kStudents.at(int(rng.bounded(kStudents.size())));
                // Only the student's totals are zeroed; the records' ledgers stay. A later
                // deletion therefore moves the student away from zero, for example to by -3 after
                // deleting a +3 record, and the server must agree.
                QVERIFY(saveScoreRow(s, 0, 0));
                board.students[s] = {};
                what = QStringLiteral("rescore ") + s;
            } else if (op < 84) {
                // Group clear (or a group's totals saved by the board) through UpBatchGroups.
                DataPacket groups;
                // Reads the current group rows so the old rows sent match what the server holds.
                // The returned map is not needed here.
                serverGroups(&groups);
                const QString g = kGroups.at(int(rng.bounded(kGroups.size())));
                Delta d;
                d.fields = groups.fields;
                // Only the chosen group's row is modified, with BY and PP zeroed and every other
                // field copied.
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
                // The switch changes only records given from now on; earlier ledgers keep their
                // receivers.
                board.rule = 1 - board.rule;
                QVERIFY(m_a.call(U, QStringLiteral("UpParams"),
                                 {seed::codeA, RemoteArg::ref(QStringLiteral("GroupRule")),
                                  RemoteArg::ref(QString::number(board.rule))})
                            .ok());
                what = QStringLiteral("rule %1").arg(board.rule);
            } else {
                // Move a student to the other group (or into one).
                const QString s = kStudents.at(int(rng.bounded(kStudents.size())));
                // from is empty for an ungrouped student. to then becomes the first group, and an
                // insert is sent instead of a modification.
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
            // Whole maps are compared, so the key sets must match as well. The server may list no
            // extra student or group.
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
        // Runs on the same server after the random walk, so the starting totals are read rather
        // than assumed.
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
                    // A failed sign-in counts all of the thread's uploads as wrong, which fails
                    // the sum check.
                    wrong[size_t(t)] = perThread;
                    return;
                }
                for (int i = 0; i < perThread; ++i) {
                    Rec r;
                    r.objType = QStringLiteral("S");
                    // The student rotates with t+i, so several threads hit the same students at
                    // the same time.
                    r.objCode = kStudents.at((t + i) % kStudents.size());
                    r.itemType = i % 3 == 0 ? QStringLiteral("-") : QStringLiteral("+");
                    // For example, t=2 and i=3 gives "-" with -(1+5%4) = -2.
                    r.value = (r.itemType == u"+" ? 1 : -1) * (1 + (t + i) % 4);
                    // i = 4, 9, 14, 19 and 24 are flipped, which is five per thread. That leaves
                    // 20 accepted per thread and 160 in all, matching the check after the join.
                    const bool refused = i % 5 == 4;
                    if (refused)
                        r.value = -r.value; // against its sign: the server must refuse it
                    // The upload's result must be the opposite of refused; any other outcome
                    // counts as wrong.
                    if (upload(client, {r}) == refused) {
                        ++wrong[size_t(t)];
                        continue;
                    }
                    if (!refused) {
                        ++accepted[size_t(t)];
                        // Each thread writes only its own index of vectors that were sized before
                        // the threads started and are read only after join.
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
        // The expected totals are the starting totals plus every thread's accepted points.
        QMap<QString, Totals> expected = before;
        for (const auto& m : moved)
            for (auto it = m.begin(); it != m.end(); ++it) {
                expected[it.key()].by += it->by;
                expected[it.key()].pp += it->pp;
            }
        QCOMPARE(serverStudents(), expected);
    }

    void aResentRecordIsStoredOnce()
    {
        // A lost reply, a retry after a failure, a second press: the same key stores nothing twice
        // and answers with the record stored first.
        const QString s = kStudents.at(3);
        // Only the difference from this value is checked, since earlier functions already moved
        // the student.
        const Totals before = serverStudents().value(s);
        const QString key = QStringLiteral("6f1c2a9e-8d1b-4f0a-9b7e-1d2c3b4a5f60");
        const auto first = uploadKeyed({{key, studentRecord(s, 3)}});
        QVERIFY2(first.ok(), qPrintable(first.error()));
        QVERIFY(first->value(key).id > 0);
        for (int again = 0; again < 2; ++again) {
            const auto resent = uploadKeyed({{key, studentRecord(s, 3)}});
            QVERIFY2(resent.ok(), qPrintable(resent.error()));
            // Both resends must answer with the first ID.
            QCOMPARE(resent->value(key).id, first->value(key).id);
        }
        // by rose by 3 exactly once, despite three uploads of the same key.
        QCOMPARE(serverStudents().value(s).by, before.by + 3);

        // A refused record does not keep the others of the same upload from being stored.
        const auto mixed = uploadKeyed({{QStringLiteral("k-good-1"), studentRecord(s, 2)},
                                        {QStringLiteral("k-bad"), studentRecord(QStringLiteral("99999"), 1)},
                                        {QStringLiteral("k-good-2"), studentRecord(s, -1)}});
        QVERIFY2(mixed.ok(), qPrintable(mixed.error()));
        QVERIFY(mixed->value(QStringLiteral("k-good-1")).id > 0);
        QVERIFY(mixed->value(QStringLiteral("k-good-2")).id > 0);
        QCOMPARE(mixed->value(QStringLiteral("k-bad")).id, 0);
        // The error must name the unknown student.
        QVERIFY(mixed->value(QStringLiteral("k-bad")).error.contains(QStringLiteral("99999")));
        // The two good records add 2 to by and -1 to pp on top of the 3 stored earlier.
        QCOMPARE(serverStudents().value(s), (Totals{before.by + 5, before.pp - 1}));
    }

    void aScoreSaveResetsAndNeverOverwrites()
    {
        const QString s = kStudents.at(2);
        // Clearing first makes the expected totals below absolute.
        QVERIFY(saveScoreRow(s, 0, 0));
        QCOMPARE(serverStudents().value(s), Totals{});
        // Points given meanwhile from another computer (or a record whose upload came late)...
        QVERIFY(uploadKeyed({{QStringLiteral("k-late"), studentRecord(s, 3)}}).ok());
        // ...are not overwritten by totals that a client read earlier.
        QVERIFY(saveScoreRow(s, 5, -1));
        // The result is the late record's 3 points, not the 5/-1 that was sent.
        QCOMPARE(serverStudents().value(s), (Totals{3, 0}));
        QVERIFY(saveScoreRow(s, 0, 0));
        QCOMPARE(serverStudents().value(s), Totals{});
    }

    void aDeletionTakesBackWhatTheRecordGave()
    {
        // A group record under rule 0 gives each member; deleted after the switch to rule 1 it
        // takes back from the members, not from the group.
        QVERIFY(setRule(0));
        // Adds the first student to the second group, so the group record below reaches at least
        // one student.
        Delta join;
        join.fields = {{QStringLiteral("GroupID"), FieldType::String},
                       {QStringLiteral("StudentCode"), FieldType::String}};
        join.inserts << Row{kGroups.at(1), kStudents.at(0)};
        QVERIFY(m_a.call(U, QStringLiteral("UpGroupItems"),
                         {RemoteArg(QVariant::fromValue(join)), RemoteArg::ref(qint64(0))})
                    .ok());
        const QMap<QString, Totals> students = serverStudents();
        const QMap<QString, Totals> groups = serverGroups();
        Rec g;
        g.objType = QStringLiteral("G");
        g.objCode = kGroups.at(1);
        g.itemType = QStringLiteral("+");
        g.value = 4;
        const auto stored = uploadKeyed({{QStringLiteral("k-group"), g}});
        QVERIFY2(stored.ok(), qPrintable(stored.error()));
        const qint64 id = stored->value(QStringLiteral("k-group")).id;
        QVERIFY(id > 0);
        // Proves the record reached a student; otherwise the take-back check would prove nothing.
        QVERIFY(serverStudents() != students);
        QVERIFY(setRule(1));
        auto res = m_a.call(U, QStringLiteral("DelDPData"), {RemoteArg::ref(id)});
        QVERIFY2(res.ok() && res->toLongLong() == 1, qPrintable(res.error()));
        // Both listings must be back exactly where they were before the record.
        QCOMPARE(serverStudents(), students);
        QCOMPARE(serverGroups(), groups);
        // Leaves the rule at 0 for whatever runs next.
        QVERIFY(setRule(0));
    }
};

QUORIX_SERVER_TEST_MAIN(TestServerScores)
#include "tst_serverscores.moc"
