#pragma once

#include "result.h"
#include "uReportModel.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class Tdm;

// The report page's reads of the evaluation records of a class over a period (from the from date
// to the to date, both shown days).

// Every record of the period (QDPDetails), loaded into the data module's cdsDPTemp. On failure
// cdsDPTemp keeps what it held.
Status LoadPeriodDPRecords(Tdm& dm, const QString& classKey, const QDate& from, const QDate& to);

// Every record of the period in item order, without touching cdsDPTemp (the export's read).
Result<QList<TDPReportRecord>> ReadPeriodDPRecords(Tdm& dm, const QString& classKey, const QDate& from,
                                                   const QDate& to);

// The period's records summed per item, kind and object (QDPSummary), in item order: a row reads
// as one record whose value is the sum (count: how many records it stands for). No value when
// the server is older and has no such call. A row's date is that of its first record.
Result<std::optional<QList<TDPReportRecord>>> ReadPeriodDPSummary(Tdm& dm, const QString& classKey,
                                                                  const QDate& from, const QDate& to);

// Which records a record list shows: those of one item (empty: every item) that count for one
// student (empty code: the whole class's records).
struct TDPRecordFilter
{
    QString itemName;
    QString studentCode;
    QString groupId; // the student's group now
    bool operator==(const TDPRecordFilter&) const = default;
};

// The period's records that pass the filter (QDPDetailsFor), loaded into cdsDPTemp. On failure
// cdsDPTemp keeps what it held.
Status LoadPeriodDPRecordsFor(Tdm& dm, const QString& classKey, const QDate& from, const QDate& to,
                              const TDPRecordFilter& filter);
