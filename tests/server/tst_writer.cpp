// The writer's batches: calls that queued up together run in one transaction, each in its own
// savepoint. A call refused by its checks, or failed by the database itself, must leave exactly
// the others stored, each once, whatever the database did to the transaction.
#include "calls/sessions.h"
#include "net/writer.h"
#include "serverfixture.h"
#include "storage/database.h"

#include <QtTest>

namespace {

enum class Kind
{
    Stored,
    Refused,  // against its sign: the call's own checks refuse it
    DbFailed, // the database refuses its insert (a trigger stands in for a failing disk)
};

constexpr qint64 kFailingValue = 5; // the trigger refuses records of this value

Delta oneRecord(const QString& student, Kind kind)
{
    Delta d;
    d.fields = evaluationRecordFields();
    const qint64 value = kind == Kind::Refused ? -2 : kind == Kind::DbFailed ? kFailingValue : 3;
    d.inserts << Row{QVariant(),
                     seed::school,
                     QStringLiteral("0701"),
                     QStringLiteral("001"),
                     qint64(2024),
                     QStringLiteral("积极发言"),
                     QStringLiteral("+"),
                     value,
                     QStringLiteral("S"),
                     student,
                     seed::codeA,
                     QDateTime::currentDateTime()};
    return d;
}

} // namespace

class TestWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void batchKeepsExactlyTheGoodCalls_data()
    {
        QTest::addColumn<QString>("raise");
        // ROLLBACK ends the whole transaction, the calls before the failing one included; ABORT
        // and FAIL end only the statement.
        QTest::newRow("transaction rolled back") << "ROLLBACK";
        QTest::newRow("statement aborted") << "ABORT";
        QTest::newRow("statement failed") << "FAIL";
    }

    void batchKeepsExactlyTheGoodCalls()
    {
        QFETCH(QString, raise);
        ServerFixture fx(ServerFixture::Backend::Sqlite);
        QString error;
        QVERIFY2(fx.seedSchool(&error), qPrintable(error));
        DbConfig config;
        config.sqlitePath = QDir(fx.dataDir()).filePath(QStringLiteral("quorix.db"));
        auto opened = Database::open(config);
        QVERIFY(opened.ok());
        Database& db = **opened;
        db.exec(QStringLiteral(
                    "CREATE TRIGGER failing_insert BEFORE INSERT ON dp_records WHEN NEW.item_value = %1"
                    " BEGIN SELECT RAISE(%2, 'injected failure'); END")
                    .arg(kFailingValue)
                    .arg(raise));
        UserInfo teacher;
        QVERIFY(sessions::findUserByLogin(db, QStringLiteral("teachera"), &teacher, nullptr));
        const QString token = sessions::create(db, teacher.id, 3600);

        const int recordsBefore = db.scalar(QStringLiteral("SELECT COUNT(*) FROM dp_records")).toInt();
        const auto byScores = [&db] {
            QMap<QString, qint64> m;
            for (const QVariantList& row :
                 db.rows(QStringLiteral("SELECT student_code, by_score FROM dp_scores")))
                m.insert(row.at(0).toString(), row.at(1).toLongLong());
            return m;
        };
        QMap<QString, qint64> expected = byScores();

        Writer writer(config, ServiceSettings{});
        QVERIFY(writer.start().ok());
        const QList<Kind> kinds{Kind::Stored, Kind::Refused,  Kind::Stored, Kind::DbFailed,
                                Kind::Stored, Kind::DbFailed, Kind::Stored};
        const QStringList students{QStringLiteral("24001"), QStringLiteral("24002"), QStringLiteral("24003"),
                                   QStringLiteral("24004")};
        QList<RemoteReply> replies(kinds.size());
        int answered = 0;
        // Submitted before the writer's event loop runs: one batch of all of them.
        for (int i = 0; i < kinds.size(); ++i) {
            RemoteRequest request;
            request.object = QStringLiteral("QuorixDPUpdate.DPUpdate");
            request.method = QStringLiteral("UpDPDetails");
            request.session = token;
            request.args = {QVariant::fromValue(oneRecord(students.at(i % students.size()), kinds.at(i))),
                            qint64(0), qint64(-1)};
            request.byRef = {false, true, true};
            writer.submit(request, [&, i](RemoteReply reply, CallOutcome) {
                replies[i] = std::move(reply);
                ++answered;
            });
        }
        QTRY_COMPARE(answered, kinds.size());

        for (int i = 0; i < kinds.size(); ++i) {
            const RemoteReply& r = replies.at(i);
            switch (kinds.at(i)) {
            case Kind::Stored:
                QVERIFY2(r.ok, qPrintable(QStringLiteral("call %1: %2").arg(i).arg(r.error)));
                QCOMPARE(r.args.value(2).toLongLong(), 0);
                expected[students.at(i % students.size())] += 3;
                break;
            case Kind::Refused:
                QVERIFY2(!r.ok && r.error.contains(QStringLiteral("不符")), qPrintable(r.error));
                break;
            case Kind::DbFailed:
                QVERIFY2(!r.ok && r.error.contains(QStringLiteral("injected failure")), qPrintable(r.error));
                break;
            }
        }
        writer.stop();

        // Each good record stored once, with its points; nothing of the failed ones.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM dp_records")).toInt() - recordsBefore,
                 int(std::count(kinds.begin(), kinds.end(), Kind::Stored)));
        QCOMPARE(byScores(), expected);
    }
};

QTEST_GUILESS_MAIN(TestWriter)
#include "tst_writer.moc"
