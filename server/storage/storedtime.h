#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// Dates and times travel as QDateTime and are stored as "yyyy-MM-dd HH:mm:ss" text, which sorts
// and compares correctly as text on both databases.
QString storedDateTime(const QDateTime& value);
// A stored value read back; a bare "yyyy-MM-dd" is that day's midnight, null is invalid.
QDateTime fromStoredDateTime(const QVariant& stored);
QString nowText();
