#include "frame.h"

#include <QCborStreamReader>
#include <QStringBuilder>
#include <QtEndian>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

Error invalidCbor(const QCborStreamReader& reader)
{
    return Error{QStringLiteral("invalid CBOR at byte %1: %2")
                     .arg(reader.currentOffset())
                     .arg(const_cast<QCborStreamReader&>(reader).lastError().toString())};
}

// Walks the whole item with a streaming reader, so that a hostile payload (deep nesting,
// lengths that promise more than there is, out-of-range integers, trailing bytes) is refused
// before QCborValue allocates or recurses for it.
Status checkStructure(const QByteArray& payload, const FrameLimits& limits)
{
    const int maxNesting = limits.maxNesting;
    // Items that fit in the decoded budget once the payload's own bytes are paid for.
    const qint64 payloadCost = payload.size() * frame::DecodedBytesPerPayloadByte;
    const qint64 maxItems =
        std::max<qint64>(0, limits.maxDecodedBytes - payloadCost) / frame::DecodedBytesPerItem;
    qint64 items = 0;
    const auto tooCostly = [&] {
        return Error{
            QStringLiteral("payload of %1 bytes holds more values than the limit of %2 decoded bytes "
                           "allows (over %3 values)")
                .arg(payload.size())
                .arg(limits.maxDecodedBytes)
                .arg(maxItems)};
    };
    QCborStreamReader reader(payload);
    std::vector<int> tagsAroundOpen; // for each open container, the tags that wrap it
    int depth = 0;
    int pendingTags = 0;
    const auto tooDeep = [&] {
        return Error{QStringLiteral("CBOR nesting deeper than %1 levels").arg(maxNesting)};
    };
    for (bool done = false; !done;) {
        if (reader.lastError() != QCborError::NoError)
            return invalidCbor(reader);
        if (!tagsAroundOpen.empty() && !reader.hasNext()) {
            if (reader.lastError() != QCborError::NoError || !reader.leaveContainer())
                return invalidCbor(reader);
            depth -= 1 + tagsAroundOpen.back();
            tagsAroundOpen.pop_back();
            done = tagsAroundOpen.empty();
            continue;
        }
        if (++items > maxItems)
            return tooCostly();
        switch (reader.type()) {
        case QCborStreamReader::Tag:
            if (depth + ++pendingTags > maxNesting)
                return tooDeep();
            if (!reader.next())
                return invalidCbor(reader);
            continue;
        case QCborStreamReader::Array:
        case QCborStreamReader::Map:
            if (depth + pendingTags + 1 > maxNesting)
                return tooDeep();
            if (!reader.enterContainer())
                return invalidCbor(reader);
            tagsAroundOpen.push_back(pendingTags);
            depth += 1 + pendingTags;
            pendingTags = 0;
            continue;
        case QCborStreamReader::UnsignedInteger:
            if (reader.toUnsignedInteger() > quint64(std::numeric_limits<qint64>::max()))
                return Error{
                    QStringLiteral("CBOR integer out of range at byte %1").arg(reader.currentOffset())};
            break;
        case QCborStreamReader::NegativeInteger: {
            // -1 - n for the encoded n; QCborNegativeInteger holds n + 1, which wraps to 0 for 2^64.
            const quint64 magnitude = quint64(reader.toNegativeInteger());
            if (magnitude == 0 || magnitude > quint64(std::numeric_limits<qint64>::max()) + 1)
                return Error{
                    QStringLiteral("CBOR integer out of range at byte %1").arg(reader.currentOffset())};
            break;
        }
        case QCborStreamReader::Invalid:
            return invalidCbor(reader);
        default:
            break;
        }
        if (!reader.next())
            return invalidCbor(reader);
        pendingTags = 0;
        done = tagsAroundOpen.empty();
    }
    if (reader.currentOffset() != payload.size())
        return Error{QStringLiteral("%1 trailing bytes after the CBOR item")
                         .arg(payload.size() - reader.currentOffset())};
    return {};
}

struct InflateStream
{
    z_stream zs{};
    bool initialised = false;
    ~InflateStream()
    {
        if (initialised)
            inflateEnd(&zs);
    }
};

QString zlibMessage(const z_stream& zs, int rc)
{
    return zs.msg ? QString::fromLatin1(zs.msg) : QStringLiteral("zlib error %1").arg(rc);
}

// libdeflate decompresses a whole stream two to three times as fast as zlib's inflate, and
// checks the same header and Adler-32 (with vector instructions). It needs the output's room up
// front: four times the compressed size holds a download's chunks and most replies, 32 or 256
// times the rest but for runs of the same bytes; the room not touched costs no memory. A payload
// larger still, or any stream libdeflate does not accept, goes to zlib, which reads the rest and
// names every fault exactly.
std::optional<QByteArray> inflateWhole(const QByteArray& body, qint64 maxBytes)
{
    struct Decompressor
    {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ~Decompressor() { libdeflate_free_decompressor(d); }
    };
    thread_local Decompressor decompressor;
    if (!decompressor.d || body.isEmpty() || maxBytes <= 0 || maxBytes > (qint64(1) << 30))
        return std::nullopt;
    for (const qint64 factor : {4, 32, 256}) {
        const qint64 room = std::min(std::max<qint64>(body.size() * factor, 4096), maxBytes);
        QByteArray out(room, Qt::Uninitialized);
        size_t read = 0;
        size_t written = 0;
        const libdeflate_result result =
            libdeflate_zlib_decompress_ex(decompressor.d, body.constData(), size_t(body.size()), out.data(),
                                          size_t(out.size()), &read, &written);
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE && room < maxBytes)
            continue;
        if (result != LIBDEFLATE_SUCCESS || qint64(read) != body.size())
            return std::nullopt;
        out.truncate(qsizetype(written));
        // Give back the room not used when it is much (a stored chunk uses about a quarter of it).
        if (out.capacity() > 2 * out.size() + 4096)
            out.squeeze();
        return out;
    }
    return std::nullopt;
}

// Inflates a zlib stream into at most maxBytes; stops as soon as the output would grow beyond.
Result<QByteArray> inflateBounded(const QByteArray& body, qint64 maxBytes)
{
    if (std::optional<QByteArray> whole = inflateWhole(body, maxBytes))
        return std::move(*whole);

    InflateStream s;
    if (inflateInit(&s.zs) != Z_OK)
        return Error{QStringLiteral("cannot initialise zlib")};
    s.initialised = true;

    constexpr qint64 maxChunk = 1 << 30; // avail_in and avail_out are 32-bit
    const char* input = body.constData();
    qint64 inputLeft = body.size();
    QByteArray out;
    qint64 produced = 0;
    for (;;) {
        if (s.zs.avail_in == 0 && inputLeft > 0) {
            const qint64 take = std::min(inputLeft, maxChunk);
            s.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
            s.zs.avail_in = uInt(take);
            input += take;
            inputLeft -= take;
        }
        if (produced == out.size()) {
            // One byte beyond the limit is room enough to notice that the payload is too big.
            const qint64 cap = maxBytes + 1;
            if (produced >= cap)
                return Error{QStringLiteral("inflated payload exceeds the limit of %1 bytes").arg(maxBytes)};
            const qint64 grown =
                std::min({std::max<qint64>(out.size() * 2, std::max<qint64>(body.size() * 4, 4096)), cap,
                          produced + maxChunk});
            out.resize(grown);
        }
        s.zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        s.zs.avail_out = uInt(out.size() - produced);
        const uInt before = s.zs.avail_out;
        const uInt inBefore = s.zs.avail_in;
        const int rc = inflate(&s.zs, Z_NO_FLUSH);
        produced += before - s.zs.avail_out;
        if (produced > maxBytes)
            return Error{QStringLiteral("inflated payload exceeds the limit of %1 bytes").arg(maxBytes)};
        switch (rc) {
        case Z_STREAM_END:
            if (s.zs.avail_in > 0 || inputLeft > 0)
                return Error{QStringLiteral("%1 trailing bytes after the compressed stream")
                                 .arg(qint64(s.zs.avail_in) + inputLeft)};
            out.resize(produced);
            return out;
        case Z_OK:
        case Z_BUF_ERROR: {
            const bool outputFull = s.zs.avail_out == 0;
            const bool progressed = before != s.zs.avail_out || inBefore != s.zs.avail_in;
            if (!outputFull && s.zs.avail_in == 0 && inputLeft == 0)
                return Error{QStringLiteral("truncated compressed stream")};
            if (!progressed && !outputFull && rc == Z_BUF_ERROR)
                return Error{QStringLiteral("truncated compressed stream")};
            break;
        }
        case Z_NEED_DICT:
            return Error{QStringLiteral("corrupt compressed stream (preset dictionary required)")};
        case Z_MEM_ERROR:
            return Error{QStringLiteral("out of memory while inflating")};
        default:
            return Error{QStringLiteral("corrupt compressed stream (%1)").arg(zlibMessage(s.zs, rc))};
        }
    }
}

// Deflate streams kept per thread, one for each window size: setting one up costs several times
// more than compressing a call's frame of a few hundred bytes, and a reset stream needs nothing
// allocated or cleared but its small hash table.
class DeflaterCache
{
public:
    ~DeflaterCache()
    {
        for (auto& zs : m_streams)
            if (zs)
                deflateEnd(zs.get());
        if (m_fast)
            deflateEnd(m_fast.get());
    }

    // A stream ready for a new zlib stream with this window, or null when zlib cannot set one up.
    // `fast` asks for zlib's fastest level (full window) instead of the default one.
    z_stream* get(int windowBits, bool fast)
    {
        std::unique_ptr<z_stream>& zs = fast ? m_fast : m_streams[size_t(windowBits - kMinWindowBits)];
        if (zs) {
            if (deflateReset(zs.get()) == Z_OK)
                return zs.get();
            deflateEnd(zs.get());
            zs.reset();
        }
        auto fresh = std::make_unique<z_stream>();
        const int memLevel = std::max(1, windowBits - 7);
        if (deflateInit2(fresh.get(), fast ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits,
                         memLevel, Z_DEFAULT_STRATEGY) != Z_OK)
            return nullptr;
        zs = std::move(fresh);
        return zs.get();
    }

    static constexpr int kMinWindowBits = 9;
    static constexpr int kMaxWindowBits = 15;

private:
    std::array<std::unique_ptr<z_stream>, kMaxWindowBits - kMinWindowBits + 1> m_streams;
    std::unique_ptr<z_stream> m_fast;
};

// From this payload size on the fastest level is used: a reply of many rows (a report over a
// busy week, 11 MB of CBOR) deflates in less than half the time, for a frame about a third
// larger, which a school's network carries in far less than the time saved.
constexpr qsizetype kFastDeflateBytes = 1 << 20;

// Deflates at the default level with a window and hash table sized to the payload: a call's
// frames are mostly a few hundred bytes, and zlib's full-size tables (about 256 KiB, a quarter of
// it cleared) would cost more than compressing them. Large payloads take the fastest level and
// the full window. Either way the stream is an ordinary zlib stream.
// The result starts with `room` bytes left for the caller's header.
Result<QByteArray> deflateFitted(const QByteArray& payload, qsizetype room)
{
    int windowBits = DeflaterCache::kMinWindowBits;
    while (windowBits < DeflaterCache::kMaxWindowBits && (qint64(1) << windowBits) < payload.size() + 262)
        ++windowBits;
    thread_local DeflaterCache cache;
    const bool fast = payload.size() >= kFastDeflateBytes;
    z_stream* zs = cache.get(fast ? DeflaterCache::kMaxWindowBits : windowBits, fast);
    if (!zs)
        return Error{QStringLiteral("cannot initialise zlib")};
    QByteArray out(room + qsizetype(deflateBound(zs, uLong(payload.size()))), Qt::Uninitialized);
    zs->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.constData()));
    zs->avail_in = uInt(payload.size());
    zs->next_out = reinterpret_cast<Bytef*>(out.data() + room);
    zs->avail_out = uInt(out.size() - room);
    const int rc = deflate(zs, Z_FINISH);
    const qsizetype written = qsizetype(zs->total_out);
    if (rc != Z_STREAM_END)
        return Error{QStringLiteral("compression failed (zlib error %1)").arg(rc)};
    out.resize(room + written);
    return out;
}

QString frameTooBig(qint64 size, qint64 limit)
{
    return QStringLiteral("frame of %1 bytes exceeds the limit of %2 bytes").arg(size).arg(limit);
}

} // namespace

namespace frame {

Result<QByteArray> encode(const QCborValue& item, const FrameLimits& limits)
{
    return encodePayload(item.toCbor(), limits);
}

Result<QByteArray> encodePayload(const QByteArray& payload, const FrameLimits& limits)
{
    if (payload.size() > limits.maxPayloadBytes)
        return Error{QStringLiteral("payload of %1 bytes exceeds the limit of %2 bytes")
                         .arg(payload.size())
                         .arg(limits.maxPayloadBytes)};
    auto out = deflateFitted(payload, HeaderBytes);
    if (!out)
        return Error{out.error()};
    const qint64 bodySize = out->size() - HeaderBytes;
    if (bodySize > limits.maxFrameBytes || bodySize > qint64(std::numeric_limits<quint32>::max()))
        return Error{frameTooBig(bodySize, limits.maxFrameBytes)};
    qToBigEndian(quint32(bodySize), out->data());
    return out;
}

Result<QByteArray> payloadOfBody(const QByteArray& body, const FrameLimits& limits, qint64* payloadBytes)
{
    if (body.size() > limits.maxFrameBytes)
        return Error{frameTooBig(body.size(), limits.maxFrameBytes)};
    if (body.isEmpty())
        return Error{QStringLiteral("empty frame")};
    auto payload = inflateBounded(body, limits.maxPayloadBytes);
    if (!payload) {
        if (payloadBytes)
            *payloadBytes = limits.maxPayloadBytes;
        return Error{payload.error()};
    }
    if (payloadBytes)
        *payloadBytes = payload->size();
    if (Status s = checkPayload(*payload, limits); !s)
        return Error{s.error()};
    return payload;
}

Result<QCborValue> decodeBody(const QByteArray& body, const FrameLimits& limits, qint64* payloadBytes)
{
    auto payload = payloadOfBody(body, limits, payloadBytes);
    if (!payload)
        return Error{payload.error()};
    return itemOfCheckedPayload(*payload);
}

Status checkPayload(const QByteArray& payload, const FrameLimits& limits)
{
    if (payload.isEmpty())
        return Error{QStringLiteral("empty payload, one CBOR item expected")};
    return checkStructure(payload, limits);
}

Result<QCborValue> itemOfCheckedPayload(const QByteArray& payload)
{
    QCborParserError error;
    QCborValue item = QCborValue::fromCbor(payload, &error);
    if (error.error != QCborError::NoError)
        return Error{
            QStringLiteral("invalid CBOR at byte %1: %2").arg(error.offset).arg(error.errorString())};
    return item;
}

Result<QCborValue> parsePayload(const QByteArray& payload, const FrameLimits& limits)
{
    if (Status s = checkPayload(payload, limits); !s)
        return Error{s.error()};
    return itemOfCheckedPayload(payload);
}

} // namespace frame

FrameReader::FrameReader(const FrameLimits& limits)
    : m_limits(limits)
{
}

void FrameReader::feed(const QByteArray& bytes)
{
    if (m_failed)
        return;
    m_buffer.append(bytes);
    checkLength();
}

qint64 FrameReader::readFrom(QIODevice& device, qint64 maxBytes)
{
    if (m_failed || maxBytes <= 0)
        return 0;
    const qsizetype before = m_buffer.size();
    m_buffer.resize(before + maxBytes);
    const qint64 read = device.read(m_buffer.data() + before, maxBytes);
    m_buffer.truncate(before + std::max<qint64>(read, 0));
    checkLength();
    return read;
}

void FrameReader::checkLength()
{
    // Refuse an oversized frame as soon as its length is known, before its body is buffered.
    if (m_buffer.size() >= frame::HeaderBytes) {
        const qint64 length = qFromBigEndian<quint32>(m_buffer.constData());
        if (length > m_limits.maxFrameBytes)
            fail(frameTooBig(length, m_limits.maxFrameBytes));
    }
}

FrameReader::State FrameReader::nextPayload(QByteArray* payload)
{
    if (m_failed)
        return State::Failed;
    if (m_buffer.size() < frame::HeaderBytes)
        return State::NeedMore;
    const qint64 length = qFromBigEndian<quint32>(m_buffer.constData());
    if (length > m_limits.maxFrameBytes) {
        fail(frameTooBig(length, m_limits.maxFrameBytes));
        return State::Failed;
    }
    if (m_buffer.size() - frame::HeaderBytes < length)
        return State::NeedMore;

    Result<QByteArray> inflated = [&] {
        // A view on the buffer; payloadOfBody does not keep it.
        const QByteArray body = QByteArray::fromRawData(m_buffer.constData() + frame::HeaderBytes, length);
        return frame::payloadOfBody(body, m_limits, &m_lastPayloadBytes);
    }();
    m_buffer.remove(0, frame::HeaderBytes + length);
    if (!inflated) {
        fail(inflated.error());
        return State::Failed;
    }
    if (payload)
        *payload = std::move(inflated).value();
    return State::Frame;
}

FrameReader::State FrameReader::next(QCborValue* item)
{
    QByteArray payload;
    const State state = nextPayload(&payload);
    if (state != State::Frame)
        return state;
    auto decoded = frame::itemOfCheckedPayload(payload);
    if (!decoded) {
        fail(decoded.error());
        return State::Failed;
    }
    if (item)
        *item = std::move(decoded).value();
    return State::Frame;
}

void FrameReader::fail(const QString& error)
{
    m_failed = true;
    m_error = error;
    m_buffer.clear();
    m_buffer.squeeze();
}
