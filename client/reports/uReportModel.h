#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class RecordSet;

// The sums behind the report page, computed on plain rows so that the class view, the personal
// view, the export and the print all count the same way.

// One evaluation record of the period, or the records of one item, kind and object summed: the
// sums below are linear in the value, so a summed row counts as its records together.
struct TDPReportRecord
{
    qint64 id = 0;
    QString itemName;
    int item = 0;        // the item's place in name order (set by SortReportRecords)
    bool praise = false; // ItemType "+"; anything else is needs-improvement
    int value = 0;       // ItemValue, negative for needs-improvement items
    QString objectType;  // "S", "C" or "G"
    QString objectCode;  // student code, "ALL" or group identifier
    QString teacherCode;
    QDateTime created;
    int count = 1; // how many records the row stands for
};

// One item of a report: its name, its sum and the kind of its records.
struct TReportItem
{
    QString name;
    int sum = 0;
    bool praise = true;
};

struct TReportTotals
{
    int praise = 0;  // zero or more
    int improve = 0; // zero or less
    int total() const { return praise + improve; }
};

struct TDPReport
{
    QList<TReportItem> items; // in name order, every item of the records (also those whose sum is 0)
    TReportTotals totals;
};

// How much one record counts in the class view: a whole-class record once per student, a group
// record once per member under group rule 0.
struct TReportWeighting
{
    int studentCount = 0;
    int groupRule = 0;
    QHash<QString, int> groupSizes; // group identifier -> members
    int weightOf(const TDPReportRecord& record) const;
};

// Reads the records of a loaded evaluation record set, or the summed rows of one (with their
// "RecordCount"), and puts them in item-name order (the names' GBK bytes, as the record set sorts
// them); records of one item keep their order.
QList<TDPReportRecord> ReadReportRecords(RecordSet& records);
void SortReportRecords(QList<TDPReportRecord>& records);

// Item sums and totals over records in item-name order. weight(record) is what one record adds;
// the records to count are given by index (all when indexes is null).
TDPReport BuildDPReport(const QList<TDPReportRecord>& records, const QList<int>* indexes,
                        const std::function<int(const TDPReportRecord&)>& weight);

// A student of the personal view.
struct TReportStudent
{
    QString code;
    QString name;
    int classNo = 0;
    QString groupId; // the group the student belongs to now; empty for none
};

// Whether a record counts for the student: given to him or her, to the whole class, or to the
// group he or she belongs to now.
bool RecordCountsFor(const TDPReportRecord& record, const TReportStudent& student);

// A row of the personal list.
struct TPersonRow
{
    QString code;
    QString name;
    int classNo = 0;
    int praise = 0;
    int improve = 0;
    int total() const { return praise + improve; }
};

// One row per student, in the students' order; every record counts once with its own value.
QList<TPersonRow> BuildPersonRows(const QList<TDPReportRecord>& records,
                                  const QList<TReportStudent>& students);
// The records (indexes, in record order) that count for the student.
QList<int> RecordsOfStudent(const QList<TDPReportRecord>& records, const TReportStudent& student);

// The personal list's order: column 0 compares the names without regard to ASCII letter case,
// by their GBK bytes; columns 1 to 4 compare numbers. Stable.
void SortPersonRows(QList<TPersonRow>& rows, int column, bool descending);

// The highlight rule of the personal list.
enum class TPersonRuleItem
{
    Praise,  // "表扬"
    Improve, // "待改进", compared by its absolute value
    Total    // "总分"
};
bool PersonRowMatches(const TPersonRow& row, TPersonRuleItem item, const QString& comparison, int value);

// The texts of an evaluation record line.
QString DPRecordValueText(const TDPReportRecord& record);
QString DPRecordTopText(const TDPReportRecord& record, const QString& objectName);
QString DPRecordBottomText(const TDPReportRecord& record, const QString& teacherName);
