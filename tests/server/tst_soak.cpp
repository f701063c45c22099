// Four computers of one teacher give evaluations while the server is killed (SIGKILL) and
// started again five times; each keeps what it showed until the server acknowledges it and
// resends it with its key. Afterwards every evaluation shown is stored exactly once, and every
// student's totals are the sum of the points of his or her records.
#include "serverfixture.h"

#include <QRandomGenerator>
#include <QThread>
#include <QtTest>
#include <QUuid>

#include <thread>

namespace {

const QString Q = QStringLiteral("QuorixDPQuery.DPQuery");
const QString U = QStringLiteral("QuorixDPUpdate.DPUpdate");
const QString kGrade = QStringLiteral("0701");
const QString kClass = QStringLiteral("002");
// All students of the class: a record of type "C" counts for each of them when the totals are
// checked.
const QStringList kStudents{QStringLiteral("24011"), QStringLiteral("24012"), QStringLiteral("24013")};
const QString kGroup = QStringLiteral("{dddddddd-0000-0000-0000-000000000001}");
// The members of kGroup added during setup; a record of type "G" counts for each of them.
const QStringList kMembers{QStringLiteral("24011"), QStringLiteral("24013")};

// One evaluation as a client showed it; key is a fresh UUID that identifies it across resends,
// value its signed points.
struct Given
{
    QString key;
    QString objType;
    QString objCode;
    qint64 value = 0;
};

// The usual record fields plus RecordKey, so the server can recognise a row sent again; the Row
// built in sendPending follows this order, with the key last.
QList<FieldDef> keyedFields()
{
    QList<FieldDef> fields = evaluationRecordFields();
    fields << FieldDef{QStringLiteral("RecordKey"), FieldType::String};
    return fields;
}

// Sends what waits; removes what the server acknowledged. False when the call failed.
bool sendPending(TestClient& client, QList<Given>& pending)
{
    // Every call sends all pending rows again, so a row the server stored before a kill but never
    // acknowledged goes out again with the same key.
    Delta d;
    d.fields = keyedFields();
    for (const Given& g : pending)
        d.inserts << Row{
            QVariant(),
            seed::school,
            kGrade,
            kClass,
            qint64(2024),
            QStringLiteral("积极发言"),
            g.value >= 0 ? QStringLiteral("+") : QStringLiteral("-"),
            g.value,
            g.objType,
            g.objCode,
            seed::codeB,
            QDateTime(QDate(2025, 3, 4), QTime(10, 0)), // a fixed day: totals do not depend on it
            g.key};
    // The third argument goes by reference starting at -1; the call counts as successful only when
    // a reply arrives and that value comes back as 0.
    QList<RemoteArg> args{RemoteArg(QVariant::fromValue(d)), RemoteArg::ref(qint64(0)),
                          RemoteArg::ref(qint64(-1))};
    const auto reply = client.call(U, QStringLiteral("UpDPDetails"), args);
    if (!reply || args.at(2).value.toLongLong() != 0)
        return false;
    // Only returned rows with an ID above 0 count as stored; their keys leave pending, and
    // anything else stays to be sent on the next call.
    QSet<QString> stored;
    for (const QVariantMap& row : rowsOf(packetOf(*reply)))
        if (row.value(QStringLiteral("ID")).toLongLong() > 0)
            stored.insert(row.value(QStringLiteral("RecordKey")).toString());
    pending.removeIf([&](const Given& g) { return stored.contains(g.key); });
    return true;
}

} // namespace

// One ServerFixture held by value serves the whole test; it is killed and started again during the
// single case.
class TestSoak : public QObject
{
    Q_OBJECT
public:
    explicit TestSoak(ServerFixture::Backend backend)
        : m_fx(backend)
    {
    }

private:
    ServerFixture m_fx;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_fx.seedSchool(&error), qPrintable(error));
        QVERIFY2(m_fx.start(&error), qPrintable(error));
    }

    void cleanupTestCase() { m_fx.stop(); }

    void everyEvaluationShownIsStoredOnce()
    {
        TestClient setup(m_fx.port());
        QVERIFY(setup.login(QStringLiteral("teacherb"), seed::password).ok());
        // The group and its members are set up before any client starts, so every "G" record
        // already has both members to count for.
        QVERIFY(setup
                    .call(U, QStringLiteral("AddGroup"),
                          {kGroup, RemoteArg::ref(QStringLiteral("第1组")), seed::school,
                           RemoteArg::ref(kGrade), RemoteArg::ref(kClass), seed::codeB,
                           RemoteArg::ref(QStringLiteral("group")), RemoteArg::ref(qint64(2024))})
                    .ok());
        Delta members;
        members.fields = {{QStringLiteral("GroupID"), FieldType::String},
                          {QStringLiteral("StudentCode"), FieldType::String}};
        for (const QString& m : kMembers)
            members.inserts << Row{kGroup, m};
        QVERIFY(setup
                    .call(U, QStringLiteral("UpGroupItems"),
                          {RemoteArg(QVariant::fromValue(members)), RemoteArg::ref(qint64(0))})
                    .ok());

        constexpr int kClients = 4;
        // With 4 clients of 60 each, 240 evaluations are shown in all.
        constexpr int kPerClient = 60;
        const quint16 port = m_fx.port();
        // Each thread writes only its own slot in shown and left, indexed by c; the main thread
        // reads them only after every join.
        std::vector<QList<Given>> shown(kClients);
        std::vector<QList<Given>> left(kClients);
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&, c] {
                TestClient client(port);
                // A fixed seed per client (1000 to 1003) repeats the choices of type, student,
                // points and pauses from run to run; the keys still come from fresh UUIDs.
                QRandomGenerator rng(quint32(1000 + c));
                // Up to 200 tries 50 ms apart, about 10 s, so a client that starts while the
                // server is down still signs in.
                for (int attempt = 0;
                     attempt < 200 && !client.login(QStringLiteral("teacherb"), seed::password); ++attempt)
                    QThread::msleep(50);
                QList<Given> pending;
                for (int i = 0; i < kPerClient; ++i) {
                    Given g;
                    g.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
                    const int kind = int(rng.bounded(10));
                    // Of bounded(10): 0 to 6 give a student record (70 %), 7 and 8 a group record,
                    // 9 a class record.
                    g.objType = kind < 7   ? QStringLiteral("S")
                                : kind < 9 ? QStringLiteral("G")
                                           : QStringLiteral("C");
                    g.objCode = g.objType == u"S"   ? kStudents.at(int(rng.bounded(kStudents.size())))
                                : g.objType == u"G" ? kGroup
                                                    : QStringLiteral("ALL");
                    // One time in four the points are negative, -1 to -3; otherwise they are 1 to
                    // 4.
                    g.value = rng.bounded(4) == 0 ? -1 - qint64(rng.bounded(3)) : 1 + qint64(rng.bounded(4));
                    shown[size_t(c)] << g; // on the board from here on
                    pending << g;
                    (void)sendPending(client, pending);
                    QThread::msleep(rng.bounded(20));
                }
                // Every client retries until all it showed is acknowledged (bounded).
                for (int attempt = 0; attempt < 600 && !pending.isEmpty(); ++attempt) {
                    // A failed call waits 50 ms before the next try; at most 600 tries, about 30 s
                    // of waiting, bound this loop.
                    if (!sendPending(client, pending))
                        QThread::msleep(50);
                }
                // Whatever is still unacknowledged is kept for the main thread, which requires
                // every list to be empty.
                left[size_t(c)] = pending;
            });
        }
        // Each of the five rounds waits 150 to 549 ms, kills the server, waits 0 to 299 ms and
        // starts it again on the same port, so the clients can reach it again at the same address.
        QRandomGenerator rng(7);
        for (int round = 0; round < 5; ++round) {
            QThread::msleep(150 + rng.bounded(400));
            m_fx.kill();
            QThread::msleep(rng.bounded(300));
            QString error;
            QVERIFY2(m_fx.start(&error, {QStringLiteral("--port"), QString::number(port)}),
                     qPrintable(error));
        }
        for (auto& t : clients)
            t.join();
        for (const auto& l : left)
            QCOMPARE(l.size(), 0);

        // Stored exactly once: as many records as evaluations shown, each with its points.
        QList<RemoteArg> read{
            seed::school, RemoteArg::ref(kGrade), RemoteArg::ref(kClass), QString(), QString(), seed::codeB,
            qint64(2024)};
        const auto records = setup.call(Q, QStringLiteral("QDPDetails"), read);
        QVERIFY2(records.ok(), qPrintable(records.error()));
        const QList<QVariantMap> rows = rowsOf(packetOf(*records));
        qint64 shownSum = 0;
        int shownCount = 0;
        for (const auto& list : shown)
            for (const Given& g : list) {
                shownSum += g.value;
                ++shownCount;
            }
        qint64 storedSum = 0;
        QMap<QString, qint64> expected;
        // Expected totals follow the record type: "S" adds to its own student, "C" to each of the
        // three students, anything else to both group members; a "C" of +2 adds 2 to each student,
        // a "G" of -1 takes 1 from 24011 and 24013.
        for (const QVariantMap& row : rows) {
            const qint64 v = row.value(QStringLiteral("ItemValue")).toLongLong();
            const QString type = row.value(QStringLiteral("DPObjectType")).toString();
            storedSum += v;
            if (type == u"S")
                expected[row.value(QStringLiteral("DPObjectCode")).toString()] += v;
            else if (type == u"C")
                for (const QString& s : kStudents)
                    expected[s] += v;
            else
                for (const QString& s : kMembers) // group rule 0: every member
                    expected[s] += v;
        }
        // A duplicate or lost record would change the count; the sum checks that each record kept
        // its points.
        QCOMPARE(int(rows.size()), shownCount);
        QCOMPARE(storedSum, shownSum);
        QList<RemoteArg> scores{seed::school, RemoteArg::ref(kGrade), RemoteArg::ref(kClass), seed::codeB,
                                qint64(2024)};
        const auto totals = setup.call(Q, QStringLiteral("QDPScore"), scores);
        QVERIFY2(totals.ok(), qPrintable(totals.error()));
        // For every student listed, the two score columns together must equal the sum worked out
        // from the stored records.
        for (const QVariantMap& row : rowsOf(packetOf(*totals))) {
            const QString s = row.value(QStringLiteral("StudentCode")).toString();
            QCOMPARE(row.value(QStringLiteral("BYScore")).toLongLong() +
                         row.value(QStringLiteral("PPScore")).toLongLong(),
                     expected.value(s));
        }
    }
};

QUORIX_SERVER_TEST_MAIN(TestSoak)
#include "tst_soak.moc"
