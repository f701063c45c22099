#pragma once

#include "datapacket.h"
#include "result.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <functional>
#include <memory>

// An in-memory table loaded from a data packet: a current row, locate, a filter, a sort order,
// calculated fields and a change log that goes back to the server as a Delta.
//
// Visible rows are the rows that pass the filter (when it is switched on), in the active order
// (the natural load order when there is none). Navigation, recordCount() and locate() see only
// visible rows. Writes happen in an edit buffer between edit()/append() and post(); moving the
// cursor, changing filter or order, or starting another edit posts a pending edit first, as a
// data-aware form would. Semantics in docs/recordset.md.
class RecordSet
{
public:
    enum class State
    {
        Inactive,  // closed: no structure, no rows
        Browse,    // open, no pending edit
        Edit,      // the current row is being changed
        Insert,    // a new row is being filled
        CalcFields // inside the calculated-fields handler
    };

    RecordSet();
    ~RecordSet();
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    // --- Data ------------------------------------------------------------------------------------

    // Replaces structure and rows and empties the change log. Filter, order and calculated fields
    // are kept and applied to the new rows. Fails without touching the record set when the packet
    // is malformed or the kept filter or order names a field the packet does not have.
    Status loadFromPacket(const DataPacket& packet);
    // As if loading other.toPacket(), after clearing every index definition and order of this one.
    Status copyFrom(const RecordSet& other);
    // Drops structure, rows and change log; filter, order and calculated fields stay defined.
    void close();

    bool isActive() const;
    bool isEmpty() const;    // no visible rows
    int recordCount() const; // visible rows
    State state() const;

    // Every row as it is now (pending changes applied, filter ignored), in load order;
    // calculated fields are left out.
    DataPacket toPacket() const;
    // Fields of the packet followed by the calculated fields.
    QList<FieldDef> fields() const;
    // Position in fields() of a field, case-insensitive; -1 when absent.
    int fieldIndex(QStringView name) const;

    // --- Navigation over visible rows --------------------------------------------------------------

    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance); // returns how far the cursor actually moved
    bool eof() const;
    bool bof() const;
    int recNo() const; // 1-based position of the current row among the visible rows; 0 for none

    // --- Fields of the current row (names case-insensitive) ------------------------------------------

    QVariant value(QStringView name) const; // invalid for null, unknown field or no current row
    QVariant value(int index) const;
    QString asString(QStringView name) const; // null reads ""
    qint64 asInteger(QStringView name) const; // null or non-numeric reads 0
    double asFloat(QStringView name) const;
    QDateTime asDateTime(QStringView name) const; // null reads an invalid date-time
    bool isNull(QStringView name) const;

    // Only in Edit or Insert state (calculated fields: only inside the handler). The value is
    // converted to the field's type; one it cannot take is an error and changes nothing.
    Status setValue(QStringView name, const QVariant& value);

    // --- Search ------------------------------------------------------------------------------------

    // Makes the first visible row whose fields ("A" or "A;B") equal the values exactly the current
    // row. When none does, returns false and leaves the cursor where it was.
    bool locate(const QString& fieldNames, const QVariantList& values);

    // --- Editing -------------------------------------------------------------------------------------

    Status append();
    Status edit();
    Status post();
    void cancel(); // the pending edit or insert
    Status deleteRecord();

    // --- Calculated fields ---------------------------------------------------------------------------

    // Calculated fields follow the packet's fields, survive loads, and never appear in packets or
    // deltas. A packet column of the same name is replaced by the calculated field.
    Status addCalculatedField(const FieldDef& field);
    // Called whenever the current row changes and after post, in CalcFields state.
    void setCalcFieldsHandler(std::function<void(RecordSet&)> handler);

    // --- Change log ---------------------------------------------------------------------------------

    int changeCount() const; // rows inserted, modified or deleted since the last load or merge
    Delta delta() const;
    void mergeChangeLog(); // accept the pending changes locally
    void cancelUpdates();  // back to the rows of the last load or merge

    // --- Filter --------------------------------------------------------------------------------------

    // Parses (and, when open, checks against the fields) the expression; on error the previous
    // filter stays in force.
    Status setFilter(const QString& expression);
    QString filter() const;
    void setFiltered(bool on);
    bool isFiltered() const;

    // --- Order ---------------------------------------------------------------------------------------

    // "GradeCode;InYear": ascending order by these fields; empty removes the order. Clears the
    // index name.
    Status setIndexFieldNames(const QString& fieldNames);
    QString indexFieldNames() const;
    Status addIndex(const QString& name, const QString& fieldNames, bool descending = false);
    void deleteIndex(const QString& name); // no error when absent
    // Makes a named index the order; empty removes it. Clears the index field names.
    Status setIndexName(const QString& name);
    QString indexName() const;
    // Removes every index definition, the index name and the index field names.
    void clearIndexes();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Drops the index "index1", creates it anew over the fields (all descending or none, case-sensitive),
// makes it the order and moves to the first row. Any error inside is ignored.
void SortRecordSet(RecordSet& recordSet, const QString& fieldNames, bool descending);
