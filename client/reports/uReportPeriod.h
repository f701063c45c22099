#pragma once

#include <QDate>
#include <QString>

// The periods of the report page's period menu and their dates, as pure functions of the day
// that counts as today (the page passes the clock's date, tests pass theirs).
enum class TReportPeriodKind
{
    ThisWeek,  // "本周"
    LastWeek,  // "上周"
    ThisMonth, // "本月"
    LastMonth, // "上月"
    All        // "全部"
};

struct TReportPeriod
{
    QString word; // the period word: the menu item's caption
    QDate from;   // first day shown
    QDate to;     // last day shown (the query sends the day after it)
};

// The caption of a period item.
QString ReportPeriodWord(TReportPeriodKind kind);
// The Sunday on or before the day: weeks start on Sunday.
QDate ReportWeekStart(const QDate& today);
// From and to of a period item on the given day.
TReportPeriod ReportPeriodOn(TReportPeriodKind kind, const QDate& today);
// The first day "全部" reaches back to.
QDate ReportEarliestDay();
