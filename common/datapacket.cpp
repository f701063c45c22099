/*
 * Converts data packets (a field list plus rows) and deltas (inserted rows, old/new row pairs for
 * modifications, deleted rows) and single values between Qt types and tagged CBOR maps. Writing is
 * lenient: each cell is converted to its field's declared type where nothing is lost, and
 * otherwise keeps its own CBOR kind so that the reader rejects it. Reading is strict: the tagged
 * map needs text keys, each once; fields are checked for name, type code, size and duplicates;
 * every row needs one cell of the right kind per field; and one Budget per packet or delta caps
 * rows and cells against the given Limits. Failures come back as Error values whose text names the
 * place, e.g. "row 3, field Name: integer expected, found text".
 */
#include "datapacket.h"

#include "datetimefields.h"

#include <QCborArray>
#include <QCborMap>
#include <QDateTime>
#include <QSet>
#include <QStringBuilder>

#include <cmath>
#include <limits>

namespace {

// Linear search comparing names case-insensitively; the first matching field wins and -1 means no
// field has that name.
int indexOfField(const QList<FieldDef>& fields, QStringView name)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (QStringView(fields.at(i).name).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Map keys of the encoded packet and delta, shared by the writers and the readers.
const QString kFields = QStringLiteral("fields");
const QString kRows = QStringLiteral("rows");
const QString kInserts = QStringLiteral("inserts");
const QString kModifications = QStringLiteral("modifications");
const QString kDeletions = QStringLiteral("deletions");

constexpr int kMaxFieldNameLength = packetcodec::MaxFieldNameLength;

// Both a default-constructed QVariant and a typed null one count as null, and are written as CBOR
// null.
bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Bool is not in this list, so a boolean is never treated as an integer here.
bool isIntegral(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant& v)
{
    const int id = v.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

// Integral value as qint64; false for unsigned values beyond its range.
bool integralValue(const QVariant& v, qint64* out)
{
    // Only the unsigned 64-bit kinds can exceed qint64: 2^63 as a ULongLong returns false. Every
    // other integral kind fits and goes through toLongLong.
    const int id = v.metaType().id();
    if (id == QMetaType::ULongLong || id == QMetaType::ULong) {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return false;
        *out = qint64(u);
        return true;
    }
    *out = v.toLongLong();
    return true;
}

// Converting to local time first means a UTC or offset time is sent as the same instant in local
// wall-clock form, which the reader takes back as local time.
QCborValue dateTimeToCbor(const QDateTime& dt)
{
    // QCborValue writes a local QDateTime as tag 0 over "yyyy-MM-ddTHH:mm:ss.zzz" without a zone.
    return QCborValue(dt.toLocalTime());
}

// A value that does not convert to its field's type keeps its own CBOR kind, so that the
// receiving side rejects it with a clear error instead of it being lost here.
QCborValue unconvertedCell(const QVariant& v)
{
    // Types that QCborValue cannot represent come out null or invalid; they are sent as undefined,
    // which cellFromCbor rejects for every field type instead of reading it as a null cell.
    QCborValue c = QCborValue::fromVariant(v);
    if (c.isNull() || c.isInvalid())
        return QCborValue(QCborValue::Undefined);
    return c;
}

// Null values become CBOR null whatever the field type. Otherwise the value is converted to the
// field's type when that is exact; any other case breaks out of the switch to unconvertedCell.
QCborValue cellToCbor(const QVariant& v, FieldType type)
{
    if (isNullValue(v))
        return QCborValue(nullptr);
    const int id = v.metaType().id();
    switch (type) {
    case FieldType::String:
        if (id == QMetaType::QString)
            return QCborValue(v.toString());
        // Numbers, dates and other types that convert to text are sent as their text; nested
        // packets and deltas are kept out so that they stay unconverted.
        if (id != qMetaTypeId<DataPacket>() && id != qMetaTypeId<Delta>() && v.canConvert<QString>())
            return QCborValue(v.toString());
        break;
    case FieldType::Integer: {
        qint64 i = 0;
        // A ULongLong above the qint64 range is not floating or text, so it ends up unconverted.
        if (isIntegral(v) && integralValue(v, &i))
            return QCborValue(i);
        if (isFloating(v)) {
            // 3.0 becomes 3; 3.5, NaN and infinity stay floats, which the reader rejects for an
            // integer field. The upper bound is 2^63, excluded because it exceeds the largest
            // qint64, while -2^63 is itself a qint64.
            const double d = v.toDouble();
            // Only whole numbers inside the qint64 range convert without loss.
            if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
                d < 9223372036854775808.0)
                return QCborValue(qint64(d));
            break;
        }
        if (id == QMetaType::QString) {
            bool ok = false;
            // Blanks are trimmed, so " 42 " gives 42; "4x" fails and stays text.
            i = v.toString().trimmed().toLongLong(&ok);
            if (ok)
                return QCborValue(i);
        }
        break;
    }
    case FieldType::Float:
        // Integers widen to double, so an integer field's value is accepted by a float field.
        if (isFloating(v) || isIntegral(v))
            return QCborValue(v.toDouble());
        if (id == QMetaType::QString) {
            bool ok = false;
            const double d = v.toString().trimmed().toDouble(&ok);
            if (ok)
                return QCborValue(d);
        }
        break;
    case FieldType::Boolean:
        if (id == QMetaType::Bool)
            return QCborValue(v.toBool());
        if (isIntegral(v)) {
            // Only 0 and 1 count as booleans; 2 stays an integer and is rejected by the reader.
            const qint64 i = v.toLongLong();
            if (i == 0 || i == 1)
                return QCborValue(i == 1);
        }
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            // "TRUE", " true " and "1" give true; any other text such as "yes" stays text.
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
                return QCborValue(true);
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
                return QCborValue(false);
        }
        break;
    case FieldType::DateTime:
        // An invalid QDateTime is not converted and falls through to unconvertedCell.
        if (id == QMetaType::QDateTime && v.toDateTime().isValid())
            return dateTimeToCbor(v.toDateTime());
        if (id == QMetaType::QDate && v.toDate().isValid())
            return dateTimeToCbor(v.toDate().startOfDay());
        if (id == QMetaType::QString) {
            // Text with a zone offset also parses here and is then converted to local time by
            // dateTimeToCbor.
            const QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
            if (dt.isValid())
                return dateTimeToCbor(dt);
        }
        break;
    case FieldType::Blob:
        // Only a QByteArray is accepted; text is not turned into bytes.
        if (id == QMetaType::QByteArray)
            return QCborValue(v.toByteArray());
        break;
    }
    return unconvertedCell(v);
}

QCborArray rowToCbor(const Row& row, const QList<FieldDef>& fields)
{
    QCborArray cells;
    for (qsizetype i = 0; i < row.size(); ++i) {
        // A row longer than the field list is sent as it is; the receiver rejects the count.
        const FieldType type = i < fields.size() ? fields.at(i).type : FieldType::String;
        cells.append(cellToCbor(row.at(i), type));
    }
    return cells;
}

QCborArray rowsToCbor(const QList<Row>& rows, const QList<FieldDef>& fields)
{
    QCborArray out;
    for (const Row& row : rows)
        out.append(rowToCbor(row, fields));
    return out;
}

// Each field becomes the triple [name, type code, size] that fieldsFromCbor expects.
QCborArray fieldsToCbor(const QList<FieldDef>& fields)
{
    QCborArray out;
    for (const FieldDef& f : fields)
        out.append(QCborArray{f.name, qint64(f.type), qint64(f.size)});
    return out;
}

// Names a CBOR value's kind for error texts; a tag also shows its number, and a simple value its
// code.
QString kindName(const QCborValue& v)
{
    switch (v.type()) {
    case QCborValue::Integer:
        return QStringLiteral("integer");
    case QCborValue::ByteArray:
        return QStringLiteral("bytes");
    case QCborValue::String:
        return QStringLiteral("text");
    case QCborValue::Array:
        return QStringLiteral("array");
    case QCborValue::Map:
        return QStringLiteral("map");
    case QCborValue::Tag:
        return QStringLiteral("tag %1").arg(quint64(v.tag()));
    case QCborValue::False:
    case QCborValue::True:
        return QStringLiteral("boolean");
    case QCborValue::Null:
        return QStringLiteral("null");
    case QCborValue::Undefined:
        return QStringLiteral("undefined");
    case QCborValue::Double:
        return QStringLiteral("float");
    case QCborValue::DateTime:
        return QStringLiteral("date-time");
    case QCborValue::Url:
        return QStringLiteral("URL");
    case QCborValue::RegularExpression:
        return QStringLiteral("regular expression");
    case QCborValue::Uuid:
        return QStringLiteral("UUID");
    case QCborValue::Invalid:
        return QStringLiteral("invalid value");
    case QCborValue::SimpleType:
        break;
    }
    return QStringLiteral("simple value %1").arg(int(v.toSimpleType()));
}

// Builds "where: expected expected, found kind", e.g. "row 2: array of values expected, found
// map". An empty location gives text starting with ": ", which rowFromCbor relies on.
QString mismatch(const QString& where, const char* expected, const QCborValue& found)
{
    return where % QStringLiteral(": ") % QLatin1String(expected) % QStringLiteral(" expected, found ") %
           kindName(found);
}

// "yyyy-MM-ddTHH:mm:ss.zzz" without a zone, as local time: what QDateTime::fromString with
// Qt::ISODateWithMs makes of it, read field by field. Any other text gives an invalid value, and
// the caller then takes the general parser.
QDateTime localIsoDateTime(QStringView text)
{
    QDate date;
    QTime time;
    // When the text does not read as these fields, an invalid QDateTime is returned for the caller
    // to fall back on.
    if (!readDateTimeFields(text, u'T', true, &date, &time))
        return {};
    return QDateTime(date, time);
}

// Tag 0 text as QCborValue keeps it before parsing, or the date-time that the CBOR parser made
// of it. Either way only a valid local date-time in the years 1 to 9999 is accepted.
Result<QDateTime> dateTimeFromCbor(const QCborValue& v, const QString& where)
{
    QDateTime dt;
    // The CBOR parser has already turned the tag 0 text into a date-time value.
    if (v.isDateTime()) {
        // The parser has checked the text already; reading the usual local form ourselves spares
        // a second parse of every date-time in a large packet.
        dt = localIsoDateTime(v.taggedValue().toString());
        if (!dt.isValid())
            dt = v.toDateTime();
    } else if (v.isTag() && v.tag() == QCborTag(QCborKnownTags::DateTimeString)) {
        if (!v.taggedValue().isString())
            return Error{mismatch(where, "date-time text", v.taggedValue())};
        const QString text = v.taggedValue().toString();
        dt = localIsoDateTime(text);
        if (!dt.isValid())
            dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    } else {
        return Error{mismatch(where, "date-time", v)};
    }
    // Reached when neither the fast reading nor the general parser made a valid date-time of the
    // text.
    if (!dt.isValid())
        return Error{where % QStringLiteral(": invalid date-time")};
    dt = dt.toLocalTime();
    // The range is checked after conversion to local time, so a year 0 or year 10000 date-time is
    // refused even when the text itself parsed.
    if (!dt.isValid() || dt.date().year() < 1 || dt.date().year() > 9999)
        return Error{where % QStringLiteral(": date-time out of range")};
    return dt;
}

Result<QString> textFromCbor(const QCborValue& v, const QString& where, const packetcodec::Limits& limits)
{
    if (!v.isString())
        return Error{mismatch(where, "text", v)};
    QString s = v.toString();
    // The length is counted in QChars, that is UTF-16 units, against maxTextLength.
    if (s.size() > limits.maxTextLength)
        return Error{where % QStringLiteral(": text longer than %1 characters").arg(limits.maxTextLength)};
    return s;
}

Result<QByteArray> bytesFromCbor(const QCborValue& v, const QString& where, const packetcodec::Limits& limits)
{
    if (!v.isByteArray())
        return Error{mismatch(where, "bytes", v)};
    QByteArray b = v.toByteArray();
    if (b.size() > limits.maxBlobBytes)
        return Error{where % QStringLiteral(": blob larger than %1 bytes").arg(limits.maxBlobBytes)};
    return b;
}

Result<QVariant> cellFromCbor(const QCborValue& v, FieldType type, const QString& where,
                              const packetcodec::Limits& limits)
{
    // CBOR null is a null cell for every field type; undefined is not null and fails below.
    if (v.isNull())
        return QVariant();
    switch (type) {
    case FieldType::String: {
        auto s = textFromCbor(v, where, limits);
        if (!s)
            return Error{s.error()};
        return QVariant(std::move(s).value());
    }
    case FieldType::Integer:
        if (!v.isInteger())
            return Error{mismatch(where, "integer", v)};
        return QVariant(v.toInteger());
    case FieldType::Float:
        // A float field also takes an integer (2 gives 2.0), while an integer field refuses a
        // double even when it is whole.
        if (v.isDouble() || v.isInteger())
            return QVariant(v.toDouble());
        return Error{mismatch(where, "float", v)};
    case FieldType::Boolean:
        if (!v.isBool())
            return Error{mismatch(where, "boolean", v)};
        return QVariant(v.toBool());
    case FieldType::DateTime: {
        auto dt = dateTimeFromCbor(v, where);
        if (!dt)
            return Error{dt.error()};
        return QVariant(dt.value());
    }
    case FieldType::Blob: {
        auto b = bytesFromCbor(v, where, limits);
        if (!b)
            return Error{b.error()};
        return QVariant(std::move(b).value());
    }
    }
    // Reached only for a type value outside the cases listed above.
    return Error{where % QStringLiteral(": field of unknown type")};
}

// Rows and cells counted over the whole packet or delta, so a limit holds for their sum.
struct Budget
{
    // Holds a reference to the limits, so a Budget must not outlive them; the decoders keep it on
    // their own stack.
    const packetcodec::Limits& limits;
    qint64 rows = 0;
    qint64 cells = 0;

    Status take(qint64 cellCount)
    {
        // The row is counted before the check, so with maxRows 100 the 101st row fails. Each
        // modification takes two rows, its old and its new values.
        if (++rows > limits.maxRows)
            return Error{QStringLiteral("more than %1 rows").arg(limits.maxRows)};
        cells += cellCount;
        if (cells > limits.maxCells)
            return Error{QStringLiteral("more than %1 cells").arg(limits.maxCells)};
        return {};
    }
};

// `where` names the row ("row 12"); it is called only for an error text, since building it for
// each of a large packet's rows and cells would cost more than decoding them.
template<typename Where>
Result<Row> rowFromCbor(const QCborValue& v, const QList<FieldDef>& fields, const Where& where,
                        Budget& budget)
{
    // Shape, cell count and budget are checked before any cell is decoded, so an oversized packet
    // fails without converting its values.
    if (!v.isArray())
        return Error{mismatch(where(), "array of values", v)};
    const QCborArray cells = v.toArray();
    if (cells.size() != fields.size())
        return Error{where() %
                     QStringLiteral(": %1 values, %2 expected").arg(cells.size()).arg(fields.size())};
    if (Status s = budget.take(cells.size()); !s)
        return Error{s.error()};
    Row row;
    row.reserve(cells.size());
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const FieldDef& f = fields.at(i);
        // A cell's error text starts with the location it is given (": text expected, ..."), so
        // the location is added in front only when there is an error.
        auto cell = cellFromCbor(cells.at(i), f.type, QString(), budget.limits);
        if (!cell)
            return Error{where() % QStringLiteral(", field ") % f.name % cell.error()};
        row.append(std::move(cell).value());
    }
    return row;
}

Result<QList<Row>> rowsFromCbor(const QCborValue& v, const QList<FieldDef>& fields, const QString& listName,
                                const QString& rowName, Budget& budget)
{
    if (!v.isArray())
        return Error{mismatch(listName, "array", v)};
    const QCborArray list = v.toArray();
    // Rejects a single oversized list before decoding any of its rows; totals spread over several
    // lists are still caught by the budget.
    if (list.size() > budget.limits.maxRows)
        return Error{QStringLiteral("more than %1 rows").arg(budget.limits.maxRows)};
    QList<Row> rows;
    rows.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        auto row = rowFromCbor(
            list.at(i), fields,
            [&]() -> QString { return rowName % QLatin1Char(' ') % QString::number(i + 1); }, budget);
        if (!row)
            return Error{row.error()};
        rows.append(std::move(row).value());
    }
    return rows;
}

Result<QList<FieldDef>> fieldsFromCbor(const QCborValue& v, const packetcodec::Limits& limits)
{
    if (!v.isArray())
        return Error{mismatch(kFields, "array", v)};
    const QCborArray list = v.toArray();
    // The field count is checked before any field is read.
    if (list.size() > limits.maxFields)
        return Error{QStringLiteral("more than %1 fields").arg(limits.maxFields)};
    QList<FieldDef> fields;
    QSet<QString> seen;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString where = QStringLiteral("field %1").arg(i + 1);
        const QCborValue item = list.at(i);
        if (!item.isArray() || item.toArray().size() != 3)
            return Error{where % QStringLiteral(": [name, type, size] expected")};
        const QCborArray def = item.toArray();
        if (!def.at(0).isString() || def.at(0).toString().isEmpty())
            return Error{where % QStringLiteral(": name must be non-empty text")};
        FieldDef f;
        f.name = def.at(0).toString();
        if (f.name.size() > kMaxFieldNameLength)
            return Error{where % QStringLiteral(": name longer than %1 characters").arg(kMaxFieldNameLength)};
        const QString named = where % QStringLiteral(" (") % f.name % QLatin1Char(')');
        if (!def.at(1).isInteger())
            return Error{mismatch(named % QStringLiteral(" type code"), "integer", def.at(1))};
        const qint64 code = def.at(1).toInteger();
        // Type codes must lie between String's and Blob's codes.
        if (code < qint64(FieldType::String) || code > qint64(FieldType::Blob))
            return Error{named % QStringLiteral(": unknown type code %1").arg(code)};
        f.type = FieldType(code);
        // The size must fit an int, from 0 to INT_MAX.
        if (!def.at(2).isInteger() || def.at(2).toInteger() < 0 ||
            def.at(2).toInteger() > std::numeric_limits<int>::max())
            return Error{named % QStringLiteral(": size must be an integer from 0 to %1")
                                     .arg(std::numeric_limits<int>::max())};
        f.size = int(def.at(2).toInteger());
        // Names are compared case-folded, so "Name" after "NAME" is a duplicate.
        const QString key = f.name.toCaseFolded();
        if (seen.contains(key))
            return Error{named % QStringLiteral(": duplicate field name")};
        seen.insert(key);
        fields.append(std::move(f));
    }
    return fields;
}

// The map inside a packet's or a delta's tag; every key must be text and appear once, so that
// two readers can never disagree on which entry counts.
Result<QCborMap> taggedMap(const QCborValue& value, quint64 tag, const char* what)
{
    // A value with the wrong tag or no tag is refused, and the error shows which tag was wanted.
    if (!value.isTag() || value.tag() != QCborTag(tag))
        return Error{QStringLiteral("%1 expected (CBOR tag %2), found %3")
                         .arg(QLatin1String(what))
                         .arg(tag)
                         .arg(kindName(value))};
    const QCborValue inner = value.taggedValue();
    if (!inner.isMap())
        return Error{mismatch(QLatin1String(what), "map", inner)};
    const QCborMap map = inner.toMap();
    QSet<QString> keys;
    // A CBOR map on the wire may hold a key twice or a non-text key; both are refused here before
    // any entry is read.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!it.key().isString())
            return Error{QLatin1String(what) % QStringLiteral(": keys must be text")};
        const QString key = it.key().toString();
        if (keys.contains(key))
            return Error{QLatin1String(what) % QStringLiteral(": duplicate key ") % key};
        keys.insert(key);
    }
    return map;
}

Result<QCborValue> requiredKey(const QCborMap& map, const QString& key, const char* what)
{
    // Keys other than the required ones are ignored by the readers.
    if (!map.contains(key))
        return Error{QLatin1String(what) % QStringLiteral(": missing ") % key};
    return map.value(key);
}

} // namespace

int DataPacket::fieldIndex(QStringView name) const
{
    return indexOfField(fields, name);
}

int Delta::fieldIndex(QStringView name) const
{
    return indexOfField(fields, name);
}

namespace packetcodec {

QCborValue cellToCbor(const QVariant& value, FieldType type)
{
    return ::cellToCbor(value, type);
}

// The packet is written as its tag over a map of fields and rows, the rows converted against the
// packet's own fields.
QCborValue toCbor(const DataPacket& packet)
{
    QCborMap map;
    map.insert(kFields, fieldsToCbor(packet.fields));
    map.insert(kRows, rowsToCbor(packet.rows, packet.fields));
    return QCborValue(QCborTag(PacketTag), map);
}

QCborValue toCbor(const Delta& delta)
{
    QCborMap map;
    map.insert(kFields, fieldsToCbor(delta.fields));
    map.insert(kInserts, rowsToCbor(delta.inserts, delta.fields));
    QCborArray mods;
    for (const Delta::Modification& m : delta.modifications)
        mods.append(QCborArray{rowToCbor(m.oldValues, delta.fields), rowToCbor(m.newValues, delta.fields)});
    map.insert(kModifications, mods);
    map.insert(kDeletions, rowsToCbor(delta.deletions, delta.fields));
    return QCborValue(QCborTag(DeltaTag), map);
}

// The tag and both keys are checked before anything is decoded; rows are then read against the
// freshly decoded fields.
Result<DataPacket> packetFromCbor(const QCborValue& value, const Limits& limits)
{
    auto map = taggedMap(value, PacketTag, "data packet");
    if (!map)
        return Error{map.error()};
    auto fieldsValue = requiredKey(*map, kFields, "data packet");
    if (!fieldsValue)
        return Error{fieldsValue.error()};
    auto rowsValue = requiredKey(*map, kRows, "data packet");
    if (!rowsValue)
        return Error{rowsValue.error()};

    DataPacket packet;
    auto fields = fieldsFromCbor(*fieldsValue, limits);
    if (!fields)
        return Error{fields.error()};
    packet.fields = std::move(fields).value();
    Budget budget{limits};
    auto rows = rowsFromCbor(*rowsValue, packet.fields, kRows, QStringLiteral("row"), budget);
    if (!rows)
        return Error{rows.error()};
    packet.rows = std::move(rows).value();
    return packet;
}

Result<Delta> deltaFromCbor(const QCborValue& value, const Limits& limits)
{
    auto map = taggedMap(value, DeltaTag, "delta");
    if (!map)
        return Error{map.error()};
    // All four keys must be present before any part is decoded, so a missing key is reported
    // first.
    QCborValue parts[4];
    const QString* keys[4] = {&kFields, &kInserts, &kModifications, &kDeletions};
    for (int i = 0; i < 4; ++i) {
        auto part = requiredKey(*map, *keys[i], "delta");
        if (!part)
            return Error{part.error()};
        parts[i] = std::move(part).value();
    }

    Delta delta;
    auto fields = fieldsFromCbor(parts[0], limits);
    if (!fields)
        return Error{fields.error()};
    delta.fields = std::move(fields).value();
    // One budget covers inserts, modifications and deletions, so the limits hold for their sum.
    Budget budget{limits};

    auto inserts = rowsFromCbor(parts[1], delta.fields, kInserts, QStringLiteral("insert"), budget);
    if (!inserts)
        return Error{inserts.error()};
    delta.inserts = std::move(inserts).value();

    if (!parts[2].isArray())
        return Error{mismatch(kModifications, "array", parts[2])};
    const QCborArray mods = parts[2].toArray();
    // Only the number of pairs is checked here; each pair then takes two rows from the budget.
    if (mods.size() > limits.maxRows)
        return Error{QStringLiteral("more than %1 rows").arg(limits.maxRows)};
    delta.modifications.reserve(mods.size());
    for (qsizetype i = 0; i < mods.size(); ++i) {
        const auto where = [i]() -> QString { return QStringLiteral("modification %1").arg(i + 1); };
        const QCborValue pair = mods.at(i);
        if (!pair.isArray() || pair.toArray().size() != 2)
            return Error{where() % QStringLiteral(": [old values, new values] expected")};
        auto oldRow = rowFromCbor(
            pair.toArray().at(0), delta.fields,
            [&]() -> QString { return where() % QStringLiteral(" (old)"); }, budget);
        if (!oldRow)
            return Error{oldRow.error()};
        auto newRow = rowFromCbor(
            pair.toArray().at(1), delta.fields,
            [&]() -> QString { return where() % QStringLiteral(" (new)"); }, budget);
        if (!newRow)
            return Error{newRow.error()};
        delta.modifications.append({std::move(oldRow).value(), std::move(newRow).value()});
    }

    auto deletions = rowsFromCbor(parts[3], delta.fields, kDeletions, QStringLiteral("deletion"), budget);
    if (!deletions)
        return Error{deletions.error()};
    delta.deletions = std::move(deletions).value();
    return delta;
}

// Decides which single values valueToCbor can send: null, integers within qint64, floats, text,
// booleans, bytes, packets, deltas and date-times in the years 1 to 9999 local, the same range
// that reading accepts.
Status checkValue(const QVariant& value)
{
    if (isNullValue(value))
        return {};
    const int id = value.metaType().id();
    if (isIntegral(value)) {
        qint64 i = 0;
        if (!integralValue(value, &i))
            return Error{QStringLiteral("integer %1 is out of range").arg(value.toULongLong())};
        return {};
    }
    // Nested packets and deltas are accepted as they are; their cells are converted when they are
    // written.
    if (isFloating(value) || id == QMetaType::QString || id == QMetaType::Bool ||
        id == QMetaType::QByteArray || id == qMetaTypeId<DataPacket>() || id == qMetaTypeId<Delta>())
        return {};
    if (id == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime().toLocalTime();
        if (!dt.isValid() || dt.date().year() < 1 || dt.date().year() > 9999)
            return Error{QStringLiteral("invalid or out-of-range date-time")};
        return {};
    }
    return Error{QStringLiteral("values of type %1 cannot be sent").arg(QLatin1String(value.typeName()))};
}

QCborValue valueToCbor(const QVariant& value)
{
    if (isNullValue(value))
        return QCborValue(nullptr);
    // Values refused by checkValue are sent as undefined, which valueFromCbor rejects as an
    // unsupported value.
    if (!checkValue(value))
        return QCborValue(QCborValue::Undefined);
    const int id = value.metaType().id();
    if (isIntegral(value)) {
        qint64 i = 0;
        // checkValue has already ensured the range, so the result is not checked again.
        integralValue(value, &i);
        return QCborValue(i);
    }
    if (isFloating(value))
        return QCborValue(value.toDouble());
    switch (id) {
    case QMetaType::QString:
        return QCborValue(value.toString());
    case QMetaType::Bool:
        return QCborValue(value.toBool());
    case QMetaType::QByteArray:
        return QCborValue(value.toByteArray());
    case QMetaType::QDateTime:
        return dateTimeToCbor(value.toDateTime());
    default:
        break;
    }
    if (id == qMetaTypeId<DataPacket>())
        return toCbor(value.value<DataPacket>());
    if (id == qMetaTypeId<Delta>())
        return toCbor(value.value<Delta>());
    return QCborValue(QCborValue::Undefined);
}

// Takes the Qt type from the CBOR kind itself, since a single value has no field definition;
// integers come back as qint64 and whole doubles stay doubles.
Result<QVariant> valueFromCbor(const QCborValue& value, const Limits& limits)
{
    const QString where = QStringLiteral("value");
    switch (value.type()) {
    case QCborValue::Null:
        return QVariant();
    case QCborValue::String: {
        auto s = textFromCbor(value, where, limits);
        if (!s)
            return Error{s.error()};
        return QVariant(std::move(s).value());
    }
    case QCborValue::Integer:
        return QVariant(value.toInteger());
    case QCborValue::Double:
        return QVariant(value.toDouble());
    case QCborValue::False:
    case QCborValue::True:
        return QVariant(value.toBool());
    case QCborValue::ByteArray: {
        auto b = bytesFromCbor(value, where, limits);
        if (!b)
            return Error{b.error()};
        return QVariant(std::move(b).value());
    }
    case QCborValue::DateTime: {
        auto dt = dateTimeFromCbor(value, where);
        if (!dt)
            return Error{dt.error()};
        return QVariant(dt.value());
    }
    case QCborValue::Tag:
        if (value.tag() == QCborTag(QCborKnownTags::DateTimeString)) {
            auto dt = dateTimeFromCbor(value, where);
            if (!dt)
                return Error{dt.error()};
            return QVariant(dt.value());
        }
        // A nested packet or delta is read with the same limits but gets a budget of its own.
        if (value.tag() == QCborTag(PacketTag)) {
            auto packet = packetFromCbor(value, limits);
            if (!packet)
                return Error{packet.error()};
            return QVariant::fromValue(std::move(packet).value());
        }
        if (value.tag() == QCborTag(DeltaTag)) {
            auto delta = deltaFromCbor(value, limits);
            if (!delta)
                return Error{delta.error()};
            return QVariant::fromValue(std::move(delta).value());
        }
        break;
    default:
        break;
    }
    // Undefined, arrays, maps, other tags and simple values reach here and are refused.
    return Error{QStringLiteral("unsupported value: ") % kindName(value)};
}

} // namespace packetcodec
