/*
 * Turns evaluation records into the report page's numbers. Rows are read from a record set and
 * ordered by the GBK bytes of their item names, then summed per item with a weight the caller
 * supplies, or per student with plain values. SortReportRecords sets each record's item rank and
 * places the records of one item together. BuildDPReport relies on that grouping, since it starts
 * a new item at each change of rank, so any record list must pass through the sort before a report
 * is built. Further helpers sort and filter the personal list and format the text of a record
 * line.
 */
#include "uReportModel.h"

#include "gbk.h"
#include "recordset.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>

namespace {

// Object type codes for whole-class and group records; every other record is matched to students
// by its object code alone.
const QString kWholeClass = QStringLiteral("C");
const QString kGroup = QStringLiteral("G");

} // namespace

// A whole-class record is multiplied by the student count under any group rule, so value 2 in a
// class of 40 weighs 80. Under group rule 0 a group record is multiplied by its member count, and
// a group missing from groupSizes weighs 0. Under any other rule, and for all other records, the
// value counts once.
int TReportWeighting::weightOf(const TDPReportRecord& record) const
{
    if (record.objectType == kWholeClass)
        return record.value * studentCount;
    if (groupRule != 0)
        return record.value;
    if (record.objectType == kGroup)
        return record.value * groupSizes.value(record.objectCode, 0);
    return record.value;
}

QList<TDPReportRecord> ReadReportRecords(RecordSet& records)
{
    QList<TDPReportRecord> rows;
    // An inactive record set yields an empty list.
    if (!records.isActive())
        return rows;
    const int id = records.fieldIndex(u"ID");
    const int name = records.fieldIndex(u"ItemName");
    const int type = records.fieldIndex(u"ItemType");
    const int value = records.fieldIndex(u"ItemValue");
    const int objectType = records.fieldIndex(u"DPObjectType");
    const int objectCode = records.fieldIndex(u"DPObjectCode");
    const int teacher = records.fieldIndex(u"TeacherCode");
    const int created = records.fieldIndex(u"CreateDate");
    const int count = records.fieldIndex(u"RecordCount");
    rows.reserve(records.recordCount());
    const QString praise = QStringLiteral("+");
    for (records.first(); !records.eof(); records.next()) {
        // ID, TeacherCode, CreateDate and RecordCount are read only when the set has them.
        // Otherwise id stays 0, teacher empty, time null and count 1.
        TDPReportRecord row;
        if (id >= 0)
            row.id = records.value(id).toLongLong();
        row.itemName = records.value(name).toString();
        // Only the exact type + counts as praise; every other type is needs-improvement.
        row.praise = records.value(type).toString() == praise;
        row.value = records.value(value).toInt();
        row.objectType = records.value(objectType).toString();
        row.objectCode = records.value(objectCode).toString();
        if (teacher >= 0)
            row.teacherCode = records.value(teacher).toString();
        if (created >= 0)
            row.created = records.value(created).toDateTime();
        if (count >= 0)
            row.count = records.value(count).toInt();
        rows.append(std::move(row));
    }
    SortReportRecords(rows);
    return rows;
}

void SortReportRecords(QList<TDPReportRecord>& records)
{
    // A report has a few dozen item names and many records: each name is encoded and ranked once,
    // then the records are ordered by rank, stable within an item.
    QHash<QString, int> rankOf;
    QList<std::pair<QByteArray, QString>> names;
    for (const TDPReportRecord& record : records) {
        // Each distinct name is entered once with a placeholder rank of 0, which is replaced once
        // the names are sorted.
        if (!rankOf.contains(record.itemName)) {
            rankOf.insert(record.itemName, 0);
            names.append({gbk::encode(record.itemName), record.itemName});
        }
    }
    // Pairs compare by GBK bytes first, and by the name itself only when those bytes are equal.
    std::sort(names.begin(), names.end());
    for (int i = 0; i < names.size(); ++i)
        rankOf[names.at(i).second] = i;
    // This is a counting sort: counts[r + 1] counts the records of rank r, and the running sum
    // below turns counts[r] into the first slot for rank r.
    QList<int> counts(names.size() + 1, 0);
    for (TDPReportRecord& record : records) {
        record.item = rankOf.value(record.itemName);
        ++counts[record.item + 1];
    }
    for (int i = 1; i < counts.size(); ++i)
        counts[i] += counts[i - 1];
    QList<TDPReportRecord> sorted(records.size());
    for (TDPReportRecord& record : records)
        sorted[counts[record.item]++] = std::move(record);
    records = std::move(sorted);
}

TDPReport BuildDPReport(const QList<TDPReportRecord>& records, const QList<int>* indexes,
                        const std::function<int(const TDPReportRecord&)>& weight)
{
    TDPReport report;
    int lastItem = -1;
    const int count = indexes ? int(indexes->size()) : int(records.size());
    for (int k = 0; k < count; ++k) {
        const TDPReportRecord& record = records.at(indexes ? indexes->at(k) : k);
        // A new item starts at each change of rank between consecutive counted records, and takes
        // its kind from its first record. Ranks 0, 0, 1 with weights 2, 3 and −1 give items
        // summing to 5 and −1.
        if (report.items.isEmpty() || k == 0 || record.item != lastItem) {
            report.items.append(TReportItem{record.itemName, 0, record.praise});
            lastItem = record.item;
        }
        const int points = weight(record);
        report.items.last().sum += points;
        // Totals are split by the record's kind, not by the sign of its points.
        if (record.praise)
            report.totals.praise += points;
        else
            report.totals.improve += points;
    }
    return report;
}

bool RecordCountsFor(const TDPReportRecord& record, const TReportStudent& student)
{
    // A student without a group never gets a record through the group test.
    return record.objectCode == student.code || record.objectType == kWholeClass ||
           (!student.groupId.isEmpty() && record.objectType == kGroup &&
            record.objectCode == student.groupId);
}

QList<TPersonRow> BuildPersonRows(const QList<TDPReportRecord>& records,
                                  const QList<TReportStudent>& students)
{
    QList<TPersonRow> rows;
    rows.reserve(students.size());
    QHash<QString, int> byCode;
    QHash<QString, QList<int>> byGroup;
    for (const TReportStudent& student : students) {
        // A repeated student code maps to its last row; byGroup lists the rows of each group's
        // members.
        byCode.insert(student.code, int(rows.size()));
        if (!student.groupId.isEmpty())
            byGroup[student.groupId].append(int(rows.size()));
        rows.append(TPersonRow{student.code, student.name, student.classNo, 0, 0});
    }
    TReportTotals wholeClass;
    // Values are added unweighted, sorted into praise or improve by the record's kind.
    auto add = [](TPersonRow& row, const TDPReportRecord& record) {
        (record.praise ? row.praise : row.improve) += record.value;
    };
    for (const TDPReportRecord& record : records) {
        // Whole-class records are summed once here and added to every row at the end.
        if (record.objectType == kWholeClass) {
            (record.praise ? wholeClass.praise : wholeClass.improve) += record.value;
            continue;
        }
        // Any other record whose object code is a student's code goes to that student; a group
        // record also goes to every member of its group.
        if (auto it = byCode.constFind(record.objectCode); it != byCode.constEnd())
            add(rows[*it], record);
        if (record.objectType == kGroup) {
            if (auto it = byGroup.constFind(record.objectCode); it != byGroup.constEnd()) {
                for (int row : *it)
                    add(rows[row], record);
            }
        }
    }
    for (TPersonRow& row : rows) {
        // A whole-class +1 plus a student's own +2 gives that student a praise of 3.
        row.praise += wholeClass.praise;
        row.improve += wholeClass.improve;
    }
    return rows;
}

QList<int> RecordsOfStudent(const QList<TDPReportRecord>& records, const TReportStudent& student)
{
    QList<int> found;
    // Indexes come out in ascending order, so a list sorted by SortReportRecords stays grouped by
    // item and can be passed to BuildDPReport.
    for (int i = 0; i < records.size(); ++i) {
        if (RecordCountsFor(records.at(i), student))
            found.append(i);
    }
    return found;
}

void SortPersonRows(QList<TPersonRow>& rows, int column, bool descending)
{
    // Columns 1, 5, 2 and 3 map to the seat number, the code read as an integer, praise and
    // improve; column 4 and any other column use the total.
    auto number = [column](const TPersonRow& row) -> qint64 {
        switch (column) {
        case 1:
            return row.classNo;
        case 5:
            return row.code.toLongLong(); // an unreadable code reads as 0
        case 2:
            return row.praise;
        case 3:
            return row.improve;
        default:
            return row.total();
        }
    };
    if (column == 0) {
        // Keys are built per code, so rows that share a code share the key of the last of those
        // rows.
        QHash<QString, QByteArray> keys;
        for (const TPersonRow& row : rows) {
            QString folded;
            folded.reserve(row.name.size());
            for (QChar c : row.name)
                folded.append(c.unicode() < 128 ? c.toLower() : c);
            keys.insert(row.code, gbk::encode(folded));
        }
        // Stable sorting keeps equal rows in their previous order, so the previous sort acts as
        // the tie-break for this one.
        std::stable_sort(rows.begin(), rows.end(), [&](const TPersonRow& a, const TPersonRow& b) {
            const QByteArray& ka = keys[a.code];
            const QByteArray& kb = keys[b.code];
            return descending ? kb < ka : ka < kb;
        });
        return;
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const TPersonRow& a, const TPersonRow& b) {
        return descending ? number(b) < number(a) : number(a) < number(b);
    });
}

bool PersonRowMatches(const TPersonRow& row, TPersonRuleItem item, const QString& comparison, int value)
{
    int mine = 0;
    switch (item) {
    case TPersonRuleItem::Praise:
        mine = row.praise;
        break;
    case TPersonRuleItem::Improve:
        // Needs-improvement sums are zero or less, so with the absolute value a rule of >= 5
        // matches a sum of −5.
        mine = std::abs(row.improve);
        break;
    case TPersonRuleItem::Total:
        mine = row.total();
        break;
    }
    if (comparison == QLatin1String(">"))
        return mine > value;
    if (comparison == QLatin1String(">="))
        return mine >= value;
    if (comparison == QLatin1String("="))
        return mine == value;
    if (comparison == QLatin1String("<"))
        return mine < value;
    if (comparison == QLatin1String("<="))
        return mine <= value;
    // An unknown comparison never matches.
    return false;
}

QString DPRecordValueText(const TDPReportRecord& record)
{
    // A needs-improvement value is printed as stored, so a stored −2 keeps its minus sign.
    return record.praise ? QStringLiteral("+%1分表扬").arg(record.value)
                         : QStringLiteral("%1分批评").arg(record.value);
}

QString DPRecordTopText(const TDPReportRecord& record, const QString& objectName)
{
    return QStringLiteral("%1 给 %2，因为 %3").arg(DPRecordValueText(record), objectName, record.itemName);
}

QString DPRecordBottomText(const TDPReportRecord& record, const QString& teacherName)
{
    // Uses the same minute-precision time format as the exported record table.
    return record.created.toString(QStringLiteral("yyyy-MM-dd hh:mm")) + QStringLiteral(" 由 ") +
           teacherName + QStringLiteral(" 老师点评");
}
