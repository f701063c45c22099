/*
 * Checks localzone::readSystemZoneOnce. With TZ unset it sets TZ to the system zone file, and
 * local times and Qt's system zone id stay as they were; a TZ that is already set is left alone.
 */
#include "localzone.h"

#include <QDateTime>
#include <QTimeZone>
#include <QtTest>

#include <ctime>

// Reading the system's zone once must not change what local time means.
class TestLocalZone : public QObject
{
    Q_OBJECT
private slots:
    void unsetZoneNamesTheSystemFile();
    void setZoneIsKept();
};

namespace {

// Converts fixed local wall-clock times to epoch milliseconds, so any change of the active zone
// changes the list.
QList<qint64> someLocalTimes()
{
    // A winter and a summer day, and a time near midnight.
    QList<qint64> ms;
    for (const QDateTime& dt :
         {QDateTime(QDate(2025, 1, 15), QTime(8, 30)), QDateTime(QDate(2025, 7, 15), QTime(14, 0)),
          QDateTime(QDate(2025, 10, 26), QTime(23, 59, 59))})
        ms.append(dt.toMSecsSinceEpoch());
    return ms;
}

} // namespace

void TestLocalZone::unsetZoneNamesTheSystemFile()
{
    qunsetenv("TZ");
    // tzset makes the C library reread TZ, so the baseline is taken with it unset.
    tzset();
    const QList<qint64> before = someLocalTimes();
    const QByteArray zoneBefore = QTimeZone::systemTimeZoneId();

    localzone::readSystemZoneOnce();
    tzset();
    QCOMPARE(qgetenv("TZ"), QByteArray(":/etc/localtime"));
    QCOMPARE(someLocalTimes(), before);
    QCOMPARE(QTimeZone::systemTimeZoneId(), zoneBefore);
}

void TestLocalZone::setZoneIsKept()
{
    qputenv("TZ", "Asia/Shanghai");
    localzone::readSystemZoneOnce();
    QCOMPARE(qgetenv("TZ"), QByteArray("Asia/Shanghai"));
    // Unsets TZ again so that later code sees the system zone.
    qunsetenv("TZ");
}

QTEST_GUILESS_MAIN(TestLocalZone)
#include "tst_localzone.moc"
