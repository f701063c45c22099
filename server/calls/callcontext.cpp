/*
 * Turns a call's raw QVariant arguments and delta rows into the typed values handlers read, and
 * builds reply packets from query rows. CallContext reads arguments by index through checkedIndex,
 * so a read past the list throws instead of failing silently. DeltaFields reads rows by field name
 * and treats a missing field like null. Both share toInteger, so an argument and a delta field
 * accept the same kinds of whole number. Every refusal is a CallError whose text names the method
 * or field concerned.
 */
#include "callcontext.h"

namespace {

// Names the received kind in the wrong-kind message of text(): null, DataPacket and Delta get
// their own names, and any other value its Qt type name.
QString kindName(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("空值");
    if (v.canConvert<DataPacket>() && v.metaType() == QMetaType::fromType<DataPacket>())
        return QStringLiteral("数据包");
    if (v.metaType() == QMetaType::fromType<Delta>())
        return QStringLiteral("变更包");
    return QString::fromLatin1(v.typeName());
}

// Integer types and bool pass unchanged. A double passes only with no fractional part (3.0 gives
// 3, 3.5 fails). A string passes only if it parses fully after trimming, and an empty or blank
// string reads as 0.
bool toInteger(const QVariant& v, qint64* out)
{
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        *out = v.toLongLong();
        return true;
    case QMetaType::Double: {
        const double d = v.toDouble();
        // A round trip through qint64 changes any fractional value, which is how 3.5 is told apart
        // from 3.0.
        if (d != double(qint64(d)))
            return false;
        *out = qint64(d);
        return true;
    }
    case QMetaType::QString: {
        bool ok = false;
        const QString t = v.toString().trimmed();
        *out = t.isEmpty() ? 0 : t.toLongLong(&ok);
        return t.isEmpty() || ok;
    }
    default:
        return false;
    }
}

} // namespace

// The message counts arguments from 1, so index 2 is reported as the third argument.
int CallContext::checkedIndex(int i) const
{
    if (i < 0 || i >= m_args.size())
        throw CallError(QStringLiteral("参数错误：%1 没有第 %2 个参数").arg(m_method).arg(i + 1));
    return i;
}

QString CallContext::text(int i) const
{
    const QVariant& v = m_args.at(checkedIndex(i));
    // Null reads as empty text, and integers are formatted as decimal text, so a code sent as a
    // number still reads. Any other type, a double for one, is refused.
    if (v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QString::number(v.toLongLong());
    default:
        throw CallError(QStringLiteral("参数错误：%1 的第 %2 个参数应为文本，收到%3")
                            .arg(m_method)
                            .arg(i + 1)
                            .arg(kindName(v)));
    }
}

qint64 CallContext::integer(int i) const
{
    const QVariant& v = m_args.at(checkedIndex(i));
    // Null reads as 0, the same rule DeltaFields::integer uses for a null field.
    if (v.isNull())
        return 0;
    qint64 out = 0;
    if (!toInteger(v, &out))
        throw CallError(QStringLiteral("参数错误：%1 的第 %2 个参数应为整数").arg(m_method).arg(i + 1));
    return out;
}

Delta CallContext::delta(int i) const
{
    const QVariant& v = m_args.at(checkedIndex(i));
    // A null argument reads as an empty delta, so a client may leave one side of a save unset.
    if (v.metaType() == QMetaType::fromType<Delta>())
        return v.value<Delta>();
    if (v.isNull())
        return {};
    throw CallError(QStringLiteral("参数错误：%1 的第 %2 个参数应为变更包").arg(m_method).arg(i + 1));
}

QString dateArgument(const QString& text, const QString& what)
{
    const QString t = text.trimmed();
    // Empty or blank text is allowed and returned as empty, which the query handlers take as no
    // bound.
    if (t.isEmpty())
        return t;
    const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw CallError(QStringLiteral("参数错误：%1“%2”不是 yyyy-MM-dd 格式的日期").arg(what, t));
    // Only validates: the trimmed text is returned as sent, not reformatted from the parsed date.
    return t;
}

DataPacket packetFromRows(QList<FieldDef> fields, const QList<QVariantList>& rows)
{
    DataPacket packet;
    packet.fields = std::move(fields);
    packet.rows.reserve(rows.size());
    const int n = int(packet.fields.size());
    // A row shorter than the field list is padded with nulls and extra columns are ignored. A null
    // stays null whatever the field's type.
    for (const QVariantList& in : rows) {
        Row row;
        row.reserve(n);
        for (int i = 0; i < n; ++i) {
            const QVariant v = i < in.size() ? in.at(i) : QVariant();
            if (v.isNull()) {
                row.append(QVariant());
                continue;
            }
            switch (packet.fields.at(i).type) {
            case FieldType::String:
                row.append(v.toString());
                break;
            case FieldType::Integer:
                row.append(v.toLongLong());
                break;
            case FieldType::Float:
                row.append(v.toDouble());
                break;
            case FieldType::Boolean:
                row.append(v.toBool());
                break;
            case FieldType::DateTime:
                row.append(fromStoredDateTime(v));
                break;
            case FieldType::Blob:
                row.append(v.toByteArray());
                break;
            }
        }
        packet.rows.append(std::move(row));
    }
    return packet;
}

QVariant DeltaFields::value(const Row& row, QStringView name) const
{
    const int i = m_delta.fieldIndex(name);
    // A field the delta does not have, or a row shorter than its index, reads as null.
    if (i < 0 || i >= row.size())
        return {};
    return row.at(i);
}

QString DeltaFields::text(const Row& row, QStringView name) const
{
    const QVariant v = value(row, name);
    if (v.isNull())
        return {};
    // A date-time value is turned into the stored text form, so it compares equal to text stored
    // in the database.
    if (v.metaType().id() == QMetaType::QDateTime)
        return storedDateTime(v.toDateTime());
    return v.toString();
}

qint64 DeltaFields::integer(const Row& row, QStringView name) const
{
    const QVariant v = value(row, name);
    if (v.isNull())
        return 0;
    qint64 out = 0;
    if (!toInteger(v, &out))
        throw CallError(QStringLiteral("数据错误：字段 %1 应为整数").arg(name.toString()));
    return out;
}

QDateTime DeltaFields::dateTime(const Row& row, QStringView name) const
{
    const QVariant v = value(row, name);
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    // Text is parsed in the stored format. A non-empty text that does not parse throws, whereas
    // null returns an invalid date-time that callers replace with the current time.
    const QDateTime dt = fromStoredDateTime(v.toString());
    if (!dt.isValid())
        throw CallError(QStringLiteral("数据错误：字段 %1 不是有效的日期时间").arg(name.toString()));
    return dt;
}
