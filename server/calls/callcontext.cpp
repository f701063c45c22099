#include "callcontext.h"

namespace {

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

// Digits at text[pos, pos + count), or -1 when one of them is not a digit.
int digitsAt(QStringView text, qsizetype pos, qsizetype count)
{
    int value = 0;
    for (qsizetype i = pos; i < pos + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Stored "yyyy-MM-dd HH:mm:ss" read field by field: the format parser costs about ten times as
// much, and a report reads one of these for every record it sends. Returns an invalid value for
// any other text, and for a local time that does not exist as written (a clock change), so that
// those take the general path exactly as before.
QDateTime storedTextQuickly(QStringView text)
{
    if (text.size() != 19 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' ' ||
        text.at(13) != u':' || text.at(16) != u':')
        return {};
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (year < 1 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return {};
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return {};
    QDateTime dt(date, time);
    if (!dt.isValid() || dt.date() != date || dt.time() != time)
        return {};
    return dt;
}

} // namespace

QString CallContext::text(int i) const
{
    const QVariant& v = m_args.at(i);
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
    const QVariant& v = m_args.at(i);
    if (v.isNull())
        return 0;
    qint64 out = 0;
    if (!toInteger(v, &out))
        throw CallError(QStringLiteral("参数错误：%1 的第 %2 个参数应为整数").arg(m_method).arg(i + 1));
    return out;
}

Delta CallContext::delta(int i) const
{
    const QVariant& v = m_args.at(i);
    if (v.metaType() == QMetaType::fromType<Delta>())
        return v.value<Delta>();
    if (v.isNull())
        return {};
    throw CallError(QStringLiteral("参数错误：%1 的第 %2 个参数应为变更包").arg(m_method).arg(i + 1));
}

QString storedDateTime(const QDateTime& value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime fromStoredDateTime(const QVariant& stored)
{
    if (stored.isNull())
        return {};
    const QString text = stored.toString();
    if (QDateTime quick = storedTextQuickly(text); quick.isValid())
        return quick;
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return dt;
}

QString nowText()
{
    return storedDateTime(QDateTime::currentDateTime());
}

QString dateArgument(const QString& text, const QString& what)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return t;
    const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw CallError(QStringLiteral("参数错误：%1“%2”不是 yyyy-MM-dd 格式的日期").arg(what, t));
    return t;
}

DataPacket packetFromRows(QList<FieldDef> fields, const QList<QVariantList>& rows)
{
    DataPacket packet;
    packet.fields = std::move(fields);
    packet.rows.reserve(rows.size());
    const int n = int(packet.fields.size());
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
    if (i < 0 || i >= row.size())
        return {};
    return row.at(i);
}

QString DeltaFields::text(const Row& row, QStringView name) const
{
    const QVariant v = value(row, name);
    if (v.isNull())
        return {};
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
    const QDateTime dt = fromStoredDateTime(v.toString());
    if (!dt.isValid())
        throw CallError(QStringLiteral("数据错误：字段 %1 不是有效的日期时间").arg(name.toString()));
    return dt;
}
