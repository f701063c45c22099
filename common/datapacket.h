#pragma once

#include "result.h"

#include <QCborValue>
#include <QDate>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QTime>
#include <QVariant>

// The self-describing table that travels between client and server: a field list and rows.
// Layout on the wire: docs/protocol.md.

enum class FieldType : int
{
    String = 1,   // QString
    Integer = 2,  // qint64
    Float = 3,    // double
    Boolean = 4,  // bool
    DateTime = 5, // QDateTime, local time without zone
    Blob = 6,     // QByteArray
};

struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // declared width for texts; 0 = unbounded or not applicable

    friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

// One row: one value per field, in field order. A null QVariant is a null value.
using Row = QVariantList;

struct DataPacket
{
    QList<FieldDef> fields;
    QList<Row> rows;

    // Index of the field with this name, compared case-insensitively; -1 when absent.
    int fieldIndex(QStringView name) const;

    friend bool operator==(const DataPacket&, const DataPacket&) = default;
};

// The pending changes of a record set since its last load or merge.
struct Delta
{
    struct Modification
    {
        Row oldValues; // the row as it was loaded or last merged
        Row newValues; // the row as it is now
        friend bool operator==(const Modification&, const Modification&) = default;
    };

    QList<FieldDef> fields;
    QList<Row> inserts;
    QList<Modification> modifications;
    QList<Row> deletions; // values of deleted rows as loaded or last merged

    int fieldIndex(QStringView name) const;
    int changeCount() const { return int(inserts.size() + modifications.size() + deletions.size()); }
    bool isEmpty() const { return changeCount() == 0; }

    friend bool operator==(const Delta&, const Delta&) = default;
};

Q_DECLARE_METATYPE(DataPacket)
Q_DECLARE_METATYPE(Delta)

namespace packetcodec {

// CBOR tags that mark a data packet and a delta.
inline constexpr quint64 PacketTag = 55801;
inline constexpr quint64 DeltaTag = 55802;

// Limits applied while decoding untrusted input.
struct Limits
{
    int maxFields = 256;
    qint64 maxRows = 2'000'000;
    qint64 maxCells = 20'000'000;
    int maxTextLength = 1 << 20;    // characters in one text cell
    qint64 maxBlobBytes = 16 << 20; // bytes in one blob cell
};

// Encoding converts each cell to its field's type when that is lossless ("12" into an Integer
// field); a cell that does not convert keeps its own kind, so decoding reports it.
QCborValue toCbor(const DataPacket& packet);
QCborValue toCbor(const Delta& delta);

// One cell as a packet carries it in a field of the given type (converted when nothing is lost).
QCborValue cellToCbor(const QVariant& value, FieldType type);

// Longest field name a packet or delta may carry.
inline constexpr int MaxFieldNameLength = 256;

// Decoding checks structure, types and limits; a value that does not fit its field's type is an error.
Result<DataPacket> packetFromCbor(const QCborValue& value, const Limits& limits = {});
Result<Delta> deltaFromCbor(const QCborValue& value, const Limits& limits = {});

// A value of the remote calling convention: null, text, integer, float, bool, bytes, date-time,
// DataPacket or Delta, held in a QVariant. Packets and deltas are CBOR-tagged (docs/protocol.md).
// A value of another kind is never dropped silently: checkValue() names the problem, and
// valueToCbor() writes CBOR undefined for it, which valueFromCbor() rejects on the other side.
Status checkValue(const QVariant& value);
QCborValue valueToCbor(const QVariant& value);
Result<QVariant> valueFromCbor(const QCborValue& value, const Limits& limits = {});

} // namespace packetcodec
