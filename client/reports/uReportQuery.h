#pragma once

#include "result.h"

#include <QDate>
#include <QString>

class Tdm;

// The report page's read of the evaluation records of a class over a period: QDPDetails with the
// from date and the day after the to date, loaded into the data module's cdsDPTemp. On failure
// cdsDPTemp keeps what it held.
Status LoadPeriodDPRecords(Tdm& dm, const QString& classKey, const QDate& from, const QDate& to);
