/*
 * Turns a RemoteReply into CBOR bytes in one pass, writing into a QByteArray through the
 * QCborStreamWriter that ReplyWriter holds. reply() writes the top map and sends each value to
 * value(), which passes DataPacket values to packet() and all others to the general encoder.
 * packet() writes the field list, then each row through cell(). cell() writes text, integer and
 * local date-time cells itself and hands every other case to packetcodec::cellToCbor.
 */
#include "replywriter.h"

#include "datapacket.h"

#include <QCborStreamWriter>
#include <QDateTime>

namespace {

// "yyyy-MM-ddTHH:mm:ss.zzz" into 23 bytes, as Qt::ISODateWithMs writes a local date-time of a
// four-digit year.
void writeIsoText(char* out, const QDate& date, const QTime& time)
{
    // Fills count digits from right to left, then moves out past them; month 7 with count 2 gives
    // "07". Digits above count are dropped, so a year needs four digits, which cell() checks
    // before calling.
    auto digits = [&out](int value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            out[i] = char('0' + value % 10);
            value /= 10;
        }
        out += count;
    };
    auto put = [&out](char c) { *out++ = c; };
    digits(date.year(), 4);
    put('-');
    digits(date.month(), 2);
    put('-');
    digits(date.day(), 2);
    put('T');
    digits(time.hour(), 2);
    put(':');
    digits(time.minute(), 2);
    put(':');
    digits(time.second(), 2);
    put('.');
    digits(time.msec(), 3);
}

class ReplyWriter
{
public:
    explicit ReplyWriter(QByteArray* out)
        : m_writer(out)
    {
    }

    void reply(const RemoteReply& reply)
    {
        // The map has a fixed length: 3 entries (ok, result, args) on success, 2 (ok, error) on
        // failure, and the appends below must match that count.
        m_writer.startMap(reply.ok ? 3 : 2);
        m_writer.append(QLatin1String("ok"));
        m_writer.append(reply.ok);
        if (reply.ok) {
            m_writer.append(QLatin1String("result"));
            value(reply.result);
            m_writer.append(QLatin1String("args"));
            m_writer.startArray(quint64(reply.args.size()));
            for (const QVariant& arg : reply.args)
                value(arg);
            m_writer.endArray();
        } else {
            m_writer.append(QLatin1String("error"));
            m_writer.append(reply.error);
        }
        m_writer.endMap();
    }

private:
    void value(const QVariant& v)
    {
        if (v.metaType() == QMetaType::fromType<DataPacket>())
            packet(*static_cast<const DataPacket*>(v.constData()));
        else
            packetcodec::valueToCbor(v).toCbor(m_writer);
    }

    void packet(const DataPacket& packet)
    {
        m_writer.append(QCborTag(packetcodec::PacketTag));
        m_writer.startMap(2);
        m_writer.append(QLatin1String("fields"));
        m_writer.startArray(quint64(packet.fields.size()));
        for (const FieldDef& f : packet.fields) {
            m_writer.startArray(3);
            m_writer.append(f.name);
            m_writer.append(qint64(f.type));
            m_writer.append(qint64(f.size));
            m_writer.endArray();
        }
        m_writer.endArray();
        m_writer.append(QLatin1String("rows"));
        m_writer.startArray(quint64(packet.rows.size()));
        for (const Row& row : packet.rows) {
            m_writer.startArray(quint64(row.size()));
            for (qsizetype i = 0; i < row.size(); ++i) {
                // A row longer than the field list is sent as it is; the receiver rejects the count.
                cell(row.at(i), i < packet.fields.size() ? packet.fields.at(i).type : FieldType::String);
            }
            m_writer.endArray();
        }
        m_writer.endArray();
        m_writer.endMap();
    }

    void cell(const QVariant& v, FieldType type)
    {
        const QMetaType kind = v.metaType();
        // An invalid or null cell becomes CBOR null, whatever the field type.
        if (!v.isValid() || v.isNull()) {
            m_writer.append(nullptr);
            return;
        }
        // A cell is written directly only when its QVariant type matches the field type; an int in
        // a String field, for example, goes to cellToCbor.
        if (type == FieldType::String && kind == QMetaType::fromType<QString>()) {
            m_writer.append(*static_cast<const QString*>(v.constData()));
            return;
        }
        if (type == FieldType::Integer && kind == QMetaType::fromType<qlonglong>()) {
            m_writer.append(v.toLongLong());
            return;
        }
        if (type == FieldType::Integer && kind == QMetaType::fromType<int>()) {
            m_writer.append(qint64(v.toInt()));
            return;
        }
        if (type == FieldType::DateTime && kind == QMetaType::fromType<QDateTime>()) {
            const QDateTime& dt = *static_cast<const QDateTime*>(v.constData());
            // Only valid local date-times in years 1000 to 9999 are written here; other time specs
            // and years go to the general encoder.
            if (dt.timeSpec() == Qt::LocalTime && dt.isValid()) {
                const QDate date = dt.date();
                if (date.year() >= 1000 && date.year() <= 9999) {
                    // 4+2+2+2+2+2+3 digits plus six separators make 23 bytes; no terminator is
                    // needed because appendTextString takes the length.
                    char text[23];
                    writeIsoText(text, date, dt.time());
                    // The date-time text tag comes before the text, as a date-time value is
                    // written in CBOR.
                    m_writer.append(QCborKnownTags::DateTimeString);
                    m_writer.appendTextString(text, sizeof text);
                    return;
                }
            }
        }
        packetcodec::cellToCbor(v, type).toCbor(m_writer);
    }

    QCborStreamWriter m_writer;
};

} // namespace

namespace remoteprotocol {

QByteArray replyPayload(const RemoteReply& reply)
{
    QByteArray out;
    // The temporary writer writes into out and is destroyed before out is returned.
    ReplyWriter(&out).reply(reply);
    return out;
}

} // namespace remoteprotocol
