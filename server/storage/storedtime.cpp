#include "storedtime.h"

#include "datetimefields.h"

namespace {

// Stored "yyyy-MM-dd HH:mm:ss" read field by field: the format parser costs about ten times as
// much, and a report reads one of these for every record it sends. Returns an invalid value for
// any other text, and for a local time that does not exist as written (a clock change), so that
// those take the general path exactly as before.
QDateTime storedTextQuickly(QStringView text)
{
    QDate date;
    QTime time;
    if (!readDateTimeFields(text, u' ', false, &date, &time))
        return {};
    QDateTime dt(date, time);
    if (!dt.isValid() || dt.date() != date || dt.time() != time)
        return {};
    return dt;
}

} // namespace

QString storedDateTime(const QDateTime& value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime fromStoredDateTime(const QVariant& stored)
{
    if (stored.isNull())
        return {};
    const QString text = stored.toString();
    if (QDateTime quick = storedTextQuickly(text); quick.isValid())
        return quick;
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return dt;
}

QString nowText()
{
    return storedDateTime(QDateTime::currentDateTime());
}
