#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// The client's date and time formats. The main window installs them at creation; every date or
// time the client shows or sends is written with them.
namespace dpformat {

struct Formats
{
    QChar dateSeparator = QLatin1Char('-');
    QString shortDate = QStringLiteral("yyyy-MM-dd");
    QChar timeSeparator = QLatin1Char(':');
    QString shortTime = QStringLiteral("HH:mm:ss");
};

void InstallFormats();
const Formats& formats();

inline QString DateText(const QDate& date)
{
    return date.toString(formats().shortDate);
}
inline QString TimeText(const QTime& time)
{
    return time.toString(formats().shortTime);
}
inline QString DateTimeText(const QDateTime& moment)
{
    return DateText(moment.date()) + QLatin1Char(' ') + TimeText(moment.time());
}

} // namespace dpformat
