#pragma once

#include <QDate>
#include <QStringView>
#include <QTime>

// A date-time written as "yyyy-MM-dd", a separator, "HH:mm:ss" and, with milliseconds, ".zzz",
// read field by field: Qt's format parser costs about ten times as much, and replies and reports
// read one for every row. False for any other text and for a date or time that does not exist.
bool readDateTimeFields(QStringView text, char16_t separator, bool milliseconds, QDate* date, QTime* time);
