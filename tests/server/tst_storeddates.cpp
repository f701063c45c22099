// Stored date-time texts read back into the values the client receives.
#include "calls/callcontext.h"

#include <QtTest>

// The stored-date conversion is tested directly, without a server.
class TestStoredDates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A text of exactly "yyyy-MM-dd HH:mm:ss" keeps its full value; other shapes with a valid date
    // keep only that date at midnight, so "2025-09-08T10:11:12" reads as 2025-09-08 00:00; an
    // impossible date, year zero or an empty text reads as an invalid value.
    void storedTextReadsAsLocalDateTime_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDateTime>("expected");
        // Time parts left out default to 0, so at(1, 1, 1) is midnight on the first day of year 1,
        // in local time.
        const auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
        };
        QTest::newRow("usual") << QStringLiteral("2025-09-08 10:11:12") << at(2025, 9, 8, 10, 11, 12);
        QTest::newRow("leap day, last second")
            << QStringLiteral("2024-02-29 23:59:59") << at(2024, 2, 29, 23, 59, 59);
        QTest::newRow("first day") << QStringLiteral("0001-01-01 00:00:00") << at(1, 1, 1);
        QTest::newRow("last day") << QStringLiteral("9999-12-31 23:59:59") << at(9999, 12, 31, 23, 59, 59);
        // Texts of other shapes keep their date at midnight, as always.
        QTest::newRow("date only") << QStringLiteral("2025-09-08") << at(2025, 9, 8);
        QTest::newRow("ISO separator") << QStringLiteral("2025-09-08T10:11:12") << at(2025, 9, 8);
        QTest::newRow("hour 24") << QStringLiteral("2025-09-08 24:00:00") << at(2025, 9, 8);
        QTest::newRow("second 60") << QStringLiteral("2025-09-08 10:11:60") << at(2025, 9, 8);
        QTest::newRow("letter in the time") << QStringLiteral("2025-09-08 1a:11:12") << at(2025, 9, 8);
        QTest::newRow("trailing text") << QStringLiteral("2025-09-08 10:11:12x") << at(2025, 9, 8);
        QTest::newRow("impossible date") << QStringLiteral("2025-02-30 10:11:12") << QDateTime();
        QTest::newRow("year zero") << QStringLiteral("0000-01-01 10:11:12") << QDateTime();
        QTest::newRow("empty") << QString("") << QDateTime();
    }

    void storedTextReadsAsLocalDateTime()
    {
        QFETCH(QString, stored);
        QFETCH(QDateTime, expected);
        const QDateTime read = fromStoredDateTime(stored);
        // Validity is compared first, so rows expecting an invalid value never compare the values
        // themselves.
        QCOMPARE(read.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(read, expected);
            // The value must be local time, not UTC or an offset, matching the expected values
            // built by at.
            QCOMPARE(read.timeSpec(), Qt::LocalTime);
        }
    }

    // The reply's packet carries them as date-times, nulls as nulls.
    void packetRowsCarryDateTimes()
    {
        // A DateTime field's text becomes a QDateTime in the packet, and a null QVariant stays
        // null rather than turning into an invalid date.
        const DataPacket p =
            packetFromRows({field(QStringLiteral("ID"), FieldType::Integer),
                            field(QStringLiteral("CreateDate"), FieldType::DateTime)},
                           {{qint64(1), QStringLiteral("2025-09-08 10:11:12")}, {qint64(2), QVariant()}});
        QCOMPARE(p.rows.size(), 2);
        QCOMPARE(p.rows.at(0).at(1).metaType(), QMetaType::fromType<QDateTime>());
        QCOMPARE(p.rows.at(0).at(1).toDateTime(), QDateTime(QDate(2025, 9, 8), QTime(10, 11, 12)));
        QVERIFY(p.rows.at(1).at(1).isNull());
    }
};

QTEST_GUILESS_MAIN(TestStoredDates)
#include "tst_storeddates.moc"
