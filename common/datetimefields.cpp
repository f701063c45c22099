/*
 * Reads a fixed-layout date-time text without a format parser. It checks each separator at its
 * fixed offset, reads each numeric field with digitsAt, and leaves impossible dates and times for
 * QDate and QTime to reject.
 */
#include "datetimefields.h"

namespace {

// Digits at text[pos, pos + count), or -1 when one of them is not a digit.
int digitsAt(QStringView text, qsizetype pos, qsizetype count)
{
    // The caller guarantees the range is inside the text; the length check in readDateTimeFields
    // makes every index below valid.
    int value = 0;
    for (qsizetype i = pos; i < pos + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

bool readDateTimeFields(QStringView text, char16_t separator, bool milliseconds, QDate* date, QTime* time)
{
    // The length is checked first so every fixed offset below is in range: 19 characters without
    // milliseconds, 23 with.
    if (text.size() != (milliseconds ? 23 : 19) || text.at(4) != u'-' || text.at(7) != u'-' ||
        text.at(10) != separator || text.at(13) != u':' || text.at(16) != u':' ||
        (milliseconds && text.at(19) != u'.'))
        return false;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    const int ms = milliseconds ? digitsAt(text, 20, 3) : 0;
    // -1 marks a non-digit; year 0000 is refused here, while a month of 13 or a day of 32 is left
    // to the validity check below.
    if (year < 1 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || ms < 0)
        return false;
    *date = QDate(year, month, day);
    *time = QTime(hour, minute, second, ms);
    // Both outputs are written even when this returns false.
    return date->isValid() && time->isValid();
}
