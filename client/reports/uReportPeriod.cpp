#include "uReportPeriod.h"

QString ReportPeriodWord(TReportPeriodKind kind)
{
    switch (kind) {
    case TReportPeriodKind::ThisWeek:
        return QStringLiteral("本周");
    case TReportPeriodKind::LastWeek:
        return QStringLiteral("上周");
    case TReportPeriodKind::ThisMonth:
        return QStringLiteral("本月");
    case TReportPeriodKind::LastMonth:
        return QStringLiteral("上月");
    case TReportPeriodKind::All:
        return QStringLiteral("全部");
    }
    return {};
}

QDate ReportWeekStart(const QDate& today)
{
    // Qt counts Monday 1 to Sunday 7; a Sunday is its own week start.
    return today.addDays(-(today.dayOfWeek() % 7));
}

QDate ReportEarliestDay()
{
    return QDate(2018, 1, 1);
}

TReportPeriod ReportPeriodOn(TReportPeriodKind kind, const QDate& today)
{
    TReportPeriod period;
    period.word = ReportPeriodWord(kind);
    const QDate weekStart = ReportWeekStart(today);
    const QDate monthStart(today.year(), today.month(), 1);
    switch (kind) {
    case TReportPeriodKind::ThisWeek:
        period.from = weekStart;
        period.to = today;
        break;
    case TReportPeriodKind::LastWeek:
        period.from = weekStart.addDays(-7);
        period.to = weekStart.addDays(-1);
        break;
    case TReportPeriodKind::ThisMonth:
        period.from = monthStart;
        period.to = today;
        break;
    case TReportPeriodKind::LastMonth:
        // The day before this month's first is the last of the previous month, of the previous
        // year in January; its month's first day starts the period.
        period.to = monthStart.addDays(-1);
        period.from = QDate(period.to.year(), period.to.month(), 1);
        break;
    case TReportPeriodKind::All:
        period.from = ReportEarliestDay();
        period.to = today;
        break;
    }
    return period;
}
