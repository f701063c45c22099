// The period items of the report page on given days: weeks start on Sunday, "上月" reaches over
// a year's end and knows the leap February.
#include "uReportPeriod.h"

#include <QTest>

class TestReportPeriod : public QObject
{
    Q_OBJECT

private slots:
    // Each row fixes "today" so the expected period never depends on the clock. The kind is stored
    // as an int and cast back to TReportPeriodKind in periods(). Word, from and to are what
    // ReportPeriodOn must return for that kind on that day.
    void periods_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        using K = TReportPeriodKind;
        // 2026-03-01 is a Sunday: this week is that day alone, last week ends yesterday.
        QTest::newRow("sunday this week")
            << QDate(2026, 3, 1) << int(K::ThisWeek) << "本周" << QDate(2026, 3, 1) << QDate(2026, 3, 1);
        // Weeks run Sunday to Saturday. Last week for Sunday 2026-03-01 is therefore the seven
        // days 2026-02-22 to 2026-02-28.
        QTest::newRow("sunday last week")
            << QDate(2026, 3, 1) << int(K::LastWeek) << "上周" << QDate(2026, 2, 22) << QDate(2026, 2, 28);
        QTest::newRow("saturday this week")
            << QDate(2026, 3, 7) << int(K::ThisWeek) << "本周" << QDate(2026, 3, 1) << QDate(2026, 3, 7);
        // Monday 2026-03-02 falls in the week that began Sunday 2026-03-01, so its last week
        // matches the Sunday row.
        QTest::newRow("monday last week")
            << QDate(2026, 3, 2) << int(K::LastWeek) << "上周" << QDate(2026, 2, 22) << QDate(2026, 2, 28);
        // A week that starts in the old year.
        QTest::newRow("new year's week")
            << QDate(2027, 1, 1) << int(K::ThisWeek) << "本周" << QDate(2026, 12, 27) << QDate(2027, 1, 1);
        // 2026 is not a leap year, so last month for 1 March ends on 28 February.
        QTest::newRow("1 march last month")
            << QDate(2026, 3, 1) << int(K::LastMonth) << "上月" << QDate(2026, 2, 1) << QDate(2026, 2, 28);
        // 2028 is divisible by 4 and not by 100, so February has 29 days and last month ends on
        // the 29th.
        QTest::newRow("1 march leap year")
            << QDate(2028, 3, 1) << int(K::LastMonth) << "上月" << QDate(2028, 2, 1) << QDate(2028, 2, 29);
        // On 1 January, last month steps back into the previous year: 2026-12-01 to 2026-12-31.
        QTest::newRow("1 january last month")
            << QDate(2027, 1, 1) << int(K::LastMonth) << "上月" << QDate(2026, 12, 1) << QDate(2026, 12, 31);
        // The day of the month does not carry over. On 31 March, last month is still the whole of
        // February, ending on the 28th.
        QTest::newRow("31 march last month")
            << QDate(2026, 3, 31) << int(K::LastMonth) << "上月" << QDate(2026, 2, 1) << QDate(2026, 2, 28);
        // This month runs from the first of the month up to and including today.
        QTest::newRow("this month") << QDate(2026, 2, 17) << int(K::ThisMonth) << "本月" << QDate(2026, 2, 1)
                                    << QDate(2026, 2, 17);
        // On the first of the month, this month is that single day.
        QTest::newRow("first of the month")
            << QDate(2026, 2, 1) << int(K::ThisMonth) << "本月" << QDate(2026, 2, 1) << QDate(2026, 2, 1);
        // "全部" always starts at 2018-01-01, whatever today is, and ends today.
        QTest::newRow("all") << QDate(2026, 12, 13) << int(K::All) << "全部" << QDate(2018, 1, 1)
                             << QDate(2026, 12, 13);
    }
    void periods()
    {
        QFETCH(QDate, today);
        QFETCH(int, kind);
        QFETCH(QString, word);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // ReportPeriodOn takes the day as an argument, which is what lets the rows pin dates.
        const TReportPeriod period = ReportPeriodOn(TReportPeriodKind(kind), today);
        QCOMPARE(period.word, word);
        QCOMPARE(period.from, from);
        QCOMPARE(period.to, to);
    }
};

QTEST_GUILESS_MAIN(TestReportPeriod)
#include "tst_reportperiod.moc"
