/*
 * Decodes the common shape of a successful reply straight from the CBOR payload with a stream
 * reader, and falls back to the general decoder for anything else. UsualReplyReader accepts only a
 * top-level map with ok set to true and result and args once each. Its values must be of the kinds
 * the packet writer produces, and its packets must hold their fields before their rows; any other
 * shape makes read() return nothing. replyFromPayload tries this reader first and then
 * frame::itemOfCheckedPayload with replyFromCbor. Its rvalue overload can return a large
 * byte-string result by trimming the payload itself rather than reading it into a new array.
 */
#include "replyreader.h"

#include "datetimefields.h"
#include "frame.h"

#include <QCborStreamReader>
#include <QDateTime>
#include <QSet>

#include <limits>

namespace {

// Keys are short; a longer one is not one of ours.
constexpr qsizetype kMaxKeyLength = 16;

// Every method returns false at the first thing it does not expect; the reading then stops and
// the general decoder takes over.
class UsualReplyReader
{
public:
    // m_limits keeps a reference, so the limits passed in must outlive the reader. m_size lets
    // read() tell whether anything follows the top-level map.
    UsualReplyReader(const QByteArray& payload, const packetcodec::Limits& limits)
        : m_reader(payload)
        , m_size(payload.size())
        , m_limits(limits)
    {
    }

    // A result that is one large byte string is not copied but left where it lies in the
    // payload: resultBytes() then says where.
    void leaveResultBytes() { m_leaveResultBytes = true; }
    struct Span
    {
        qint64 offset = -1; // -1: the result was read as usual
        qint64 size = 0;
    };
    Span resultBytes() const { return m_resultBytes; }

    std::optional<RemoteReply> read()
    {
        // Only a map at the very start is read; an array, a scalar or a failure to enter sends the
        // payload to the general decoder.
        if (!m_reader.isMap() || !m_reader.enterContainer())
            return std::nullopt;
        RemoteReply reply;
        bool haveOk = false;
        bool haveResult = false;
        bool haveArgs = false;
        QString key;
        while (m_reader.hasNext()) {
            if (!text(&key, kMaxKeyLength))
                return std::nullopt;
            // Each of the three keys is taken once. A repeated key or any other key ends the fast
            // path, leaving the general decoder to refuse the duplicate or ignore the unknown key.
            if (key == QLatin1String("ok") && !haveOk) {
                // A failed call is rare and small: the general decoder reads its error.
                if (!m_reader.isBool() || !m_reader.toBool() || !m_reader.next())
                    return std::nullopt;
                reply.ok = haveOk = true;
            } else if (key == QLatin1String("result") && !haveResult) {
                // With leaveResultBytes set, a large byte string is skipped and only its place is
                // noted, so reply.result stays null. Otherwise, or when skipLargeBytes declines,
                // value() decodes the result.
                if (!(m_leaveResultBytes && skipLargeBytes(&m_resultBytes)) && !value(&reply.result))
                    return std::nullopt;
                haveResult = true;
            } else if (key == QLatin1String("args") && !haveArgs) {
                if (!values(&reply.args))
                    return std::nullopt;
                haveArgs = true;
            } else {
                return std::nullopt;
            }
        }
        // The map must close cleanly, all three keys must have been seen, and the map must end
        // exactly at the payload's end; if trailing bytes follow, the general decoder decides.
        if (m_reader.lastError() != QCborError::NoError || !m_reader.leaveContainer() || !haveOk ||
            !haveResult || !haveArgs || m_reader.currentOffset() != m_size)
            return std::nullopt;
        return reply;
    }

private:
    bool text(QString* out, qsizetype maxLength)
    {
        if (!m_reader.isString())
            return false;
        out->clear();
        // The string arrives in chunks, and the length is checked after each one, so an over-long
        // text stops within one chunk of the limit. EndOfString is the only successful end, and by
        // then the reader stands on the next item.
        auto chunk = m_reader.readString();
        while (chunk.status == QCborStreamReader::Ok) {
            out->append(chunk.data);
            if (out->size() > maxLength)
                return false;
            chunk = m_reader.readString();
        }
        return chunk.status == QCborStreamReader::EndOfString;
    }

    bool bytes(QByteArray* out)
    {
        if (!m_reader.isByteArray())
            return false;
        out->clear();
        auto chunk = m_reader.readByteArray();
        while (chunk.status == QCborStreamReader::Ok) {
            out->append(chunk.data);
            if (out->size() > m_limits.maxBlobBytes)
                return false;
            chunk = m_reader.readByteArray();
        }
        return chunk.status == QCborStreamReader::EndOfString;
    }

    // A byte string of known length, large enough to be worth not copying, within the blob limit:
    // skipped, its place noted. False (nothing read) for anything else.
    bool skipLargeBytes(Span* span)
    {
        constexpr quint64 kLargeBytes = 64 * 1024;
        // Only a byte string whose length is written in its head can be skipped. An
        // indefinite-length one, one under 64 KiB or one over the blob limit is left to value(),
        // which reads or refuses it.
        if (!m_reader.isByteArray() || !m_reader.isLengthKnown() || m_reader.length() < kLargeBytes ||
            m_reader.length() > quint64(m_limits.maxBlobBytes))
            return false;
        const qint64 size = qint64(m_reader.length());
        if (!m_reader.next())
            return false;
        // The bytes end where the next item starts, however long the string's head was written.
        span->offset = m_reader.currentOffset() - size;
        span->size = size;
        return true;
    }

    // The text after a tag 0, in the writer's form only.
    bool dateTime(QVariant* out)
    {
        QString s;
        QDate date;
        QTime time;
        // The text is limited to 32 characters and must parse through readDateTimeFields, with T
        // between the date and the time.
        if (!text(&s, kMaxKeyLength * 2) || !readDateTimeFields(s, u'T', true, &date, &time))
            return false;
        const QDateTime dt(date, time);
        // A wall-clock time that local time skips is moved by QDateTime; the general decoder
        // decides what such a text means.
        if (!dt.isValid() || dt.date() != date || dt.time() != time)
            return false;
        *out = QVariant(dt);
        return true;
    }

    bool number(QVariant* out)
    {
        // Integers become doubles here too, so a Float cell written as 3 reads back as 3.0.
        // value() calls this only for the floating kinds, so its integers stay qint64.
        if (m_reader.isInteger())
            *out = QVariant(double(m_reader.toInteger()));
        else if (m_reader.isDouble())
            *out = QVariant(m_reader.toDouble());
        else if (m_reader.isFloat())
            *out = QVariant(double(m_reader.toFloat()));
        else if (m_reader.isFloat16())
            *out = QVariant(double(m_reader.toFloat16()));
        else
            return false;
        return m_reader.next();
    }

    bool value(QVariant* out)
    {
        // Kinds are tried in turn: null, integer, bool, the three float widths, text, bytes, then
        // a tag. A map, an array or any other item is refused.
        if (m_reader.isNull()) {
            *out = QVariant();
            return m_reader.next();
        }
        if (m_reader.isInteger()) {
            *out = QVariant(qint64(m_reader.toInteger()));
            return m_reader.next();
        }
        if (m_reader.isBool()) {
            *out = QVariant(m_reader.toBool());
            return m_reader.next();
        }
        if (m_reader.isDouble() || m_reader.isFloat() || m_reader.isFloat16())
            return number(out);
        if (m_reader.isString()) {
            QString s;
            if (!text(&s, m_limits.maxTextLength))
                return false;
            *out = QVariant(std::move(s));
            return true;
        }
        if (m_reader.isByteArray()) {
            QByteArray b;
            if (!bytes(&b))
                return false;
            *out = QVariant(std::move(b));
            return true;
        }
        if (!m_reader.isTag())
            return false;
        // The tag is read before next() moves to the tagged item. Tag 0 means a date-time text and
        // the packet tag means a DataPacket; any other tag ends the fast path.
        const QCborTag tag = m_reader.toTag();
        if (!m_reader.next())
            return false;
        if (tag == QCborTag(QCborKnownTags::DateTimeString))
            return dateTime(out);
        if (tag != QCborTag(packetcodec::PacketTag))
            return false;
        DataPacket packet;
        if (!this->packet(&packet))
            return false;
        *out = QVariant::fromValue(std::move(packet));
        return true;
    }

    bool values(QVariantList* out)
    {
        if (!m_reader.isArray() || !m_reader.enterContainer())
            return false;
        while (m_reader.hasNext()) {
            // More values than MaxArguments, the bound the general decoder puts on args, end the
            // fast path before the next value is read.
            if (out->size() >= remoteprotocol::MaxArguments)
                return false;
            QVariant v;
            if (!value(&v))
                return false;
            out->append(std::move(v));
        }
        return m_reader.lastError() == QCborError::NoError && m_reader.leaveContainer();
    }

    // The map inside a packet's tag, with its fields before its rows as our writer puts them.
    bool packet(DataPacket* out)
    {
        if (!m_reader.isMap() || !m_reader.enterContainer())
            return false;
        QString key;
        // Exactly two keys, in this order: a packet written with its rows first, or with any extra
        // key, goes to the general decoder.
        if (!m_reader.hasNext() || !text(&key, kMaxKeyLength) || key != QLatin1String("fields") ||
            !fields(&out->fields))
            return false;
        if (!m_reader.hasNext() || !text(&key, kMaxKeyLength) || key != QLatin1String("rows") ||
            !rows(out->fields, &out->rows))
            return false;
        return !m_reader.hasNext() && m_reader.lastError() == QCborError::NoError &&
               m_reader.leaveContainer();
    }

    bool integer(qint64 low, qint64 high, qint64* out)
    {
        if (!m_reader.hasNext() || !m_reader.isInteger())
            return false;
        *out = m_reader.toInteger();
        return *out >= low && *out <= high && m_reader.next();
    }

    bool fields(QList<FieldDef>* out)
    {
        if (!m_reader.isArray() || !m_reader.enterContainer())
            return false;
        QSet<QString> seen;
        while (m_reader.hasNext()) {
            // Each field is an array of exactly three items: a non-empty name within
            // MaxFieldNameLength, a type code from String through Blob inclusive, and a size from
            // 0 to INT_MAX. The number of fields stays within maxFields.
            if (out->size() >= m_limits.maxFields || !m_reader.isArray() || !m_reader.enterContainer())
                return false;
            FieldDef f;
            qint64 code = 0;
            qint64 size = 0;
            if (!m_reader.hasNext() || !text(&f.name, packetcodec::MaxFieldNameLength) || f.name.isEmpty() ||
                !integer(qint64(FieldType::String), qint64(FieldType::Blob), &code) ||
                !integer(0, std::numeric_limits<int>::max(), &size) || m_reader.hasNext() ||
                !m_reader.leaveContainer())
                return false;
            f.type = FieldType(code);
            f.size = int(size);
            // Names are compared case-folded, so Name and NAME in one packet end the fast path.
            const QString folded = f.name.toCaseFolded();
            if (seen.contains(folded))
                return false;
            seen.insert(folded);
            out->append(std::move(f));
        }
        return m_reader.lastError() == QCborError::NoError && m_reader.leaveContainer();
    }

    bool rows(const QList<FieldDef>& fields, QList<Row>* out)
    {
        if (!m_reader.isArray())
            return false;
        if (m_reader.isLengthKnown())
            out->reserve(qsizetype(std::min<quint64>(m_reader.length(), quint64(m_limits.maxRows))));
        if (!m_reader.enterContainer())
            return false;
        while (m_reader.hasNext()) {
            // Rows and cells count over the whole reply: never more than the general decoder allows.
            m_cells += fields.size();
            // The counters are members, so a second packet in the same reply starts from the first
            // one's totals. Example: with 3 fields each row adds 3 cells, so a maxCells of 3000
            // refuses the 1001st row even when maxRows is larger.
            if (++m_rows > m_limits.maxRows || m_cells > m_limits.maxCells || !m_reader.isArray() ||
                !m_reader.enterContainer())
                return false;
            Row row;
            row.reserve(fields.size());
            for (const FieldDef& f : fields) {
                QVariant v;
                // A row holds exactly one cell per field: a shorter row fails here, and a longer
                // one at the hasNext check after the loop.
                if (!m_reader.hasNext() || !cell(f.type, &v))
                    return false;
                row.append(std::move(v));
            }
            if (m_reader.hasNext() || !m_reader.leaveContainer())
                return false;
            out->append(std::move(row));
        }
        return m_reader.lastError() == QCborError::NoError && m_reader.leaveContainer();
    }

    bool cell(FieldType type, QVariant* out)
    {
        // Null is accepted in a column of any type.
        if (m_reader.isNull()) {
            *out = QVariant();
            return m_reader.next();
        }
        switch (type) {
        case FieldType::String: {
            QString s;
            if (!text(&s, m_limits.maxTextLength))
                return false;
            *out = QVariant(std::move(s));
            return true;
        }
        case FieldType::Integer:
            // An Integer column takes integers only, while a Float column also takes integers,
            // through number().
            if (!m_reader.isInteger())
                return false;
            *out = QVariant(qint64(m_reader.toInteger()));
            return m_reader.next();
        case FieldType::Float:
            return number(out);
        case FieldType::Boolean:
            if (!m_reader.isBool())
                return false;
            *out = QVariant(m_reader.toBool());
            return m_reader.next();
        case FieldType::DateTime:
            // A DateTime cell must be tag 0 around the text; a bare string is refused.
            if (!m_reader.isTag() || m_reader.toTag() != QCborTag(QCborKnownTags::DateTimeString) ||
                !m_reader.next())
                return false;
            return dateTime(out);
        case FieldType::Blob: {
            QByteArray b;
            if (!bytes(&b))
                return false;
            *out = QVariant(std::move(b));
            return true;
        }
        }
        return false;
    }

    QCborStreamReader m_reader;
    qint64 m_size = 0;
    const packetcodec::Limits& m_limits;
    qint64 m_rows = 0;
    qint64 m_cells = 0;
    bool m_leaveResultBytes = false;
    Span m_resultBytes;
};

} // namespace

namespace remoteprotocol {

std::optional<RemoteReply> usualReplyFromPayload(const QByteArray& payload, const packetcodec::Limits& limits)
{
    return UsualReplyReader(payload, limits).read();
}

Result<RemoteReply> replyFromPayload(QByteArray&& payload, const packetcodec::Limits& limits)
{
    std::optional<RemoteReply> reply;
    // The reader lives in its own block so that its stream reader over payload is gone before
    // payload is cut below.
    UsualReplyReader::Span bytes;
    {
        UsualReplyReader reader(payload, limits);
        reader.leaveResultBytes();
        reply = reader.read();
        bytes = reader.resultBytes();
    }
    // The const overload reads the payload again, first with the usual reader and then with the
    // general decoder.
    if (!reply)
        return replyFromPayload(std::as_const(payload), limits);
    // Example: for a span at offset 25 of 100000 bytes, removing 25 bytes and truncating to 100000
    // leaves just the byte string, which becomes the result. The arguments that followed it were
    // already decoded into reply.args.
    if (bytes.offset >= 0) {
        // The payload is this reply's own now that the reader is gone: cutting its front and its
        // end leaves the bytes in place.
        payload.remove(0, bytes.offset);
        payload.truncate(bytes.size);
        reply->result = QVariant(std::move(payload));
    }
    return std::move(*reply);
}

Result<RemoteReply> replyFromPayload(const QByteArray& payload, const packetcodec::Limits& limits)
{
    if (std::optional<RemoteReply> reply = usualReplyFromPayload(payload, limits))
        return std::move(*reply);
    // itemOfCheckedPayload turns the payload into one CBOR item, and its error text is returned
    // unchanged. replyFromCbor then checks that item against the same limits.
    auto item = frame::itemOfCheckedPayload(payload);
    if (!item)
        return Error{item.error()};
    return replyFromCbor(*item, limits);
}

} // namespace remoteprotocol
