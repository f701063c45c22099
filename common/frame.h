#pragma once

#include "result.h"

#include <QByteArray>
#include <QCborValue>
#include <QIODevice>
#include <QString>

// Framing of every message on a connection: a 4-byte big-endian length, then that many bytes of
// a zlib stream whose inflated payload is exactly one CBOR item. Both limits protect the reader
// from a peer that lies about sizes; a violation is fatal for the connection.
struct FrameLimits
{
    qint64 maxFrameBytes = 32 << 20;    // compressed bytes after the length prefix
    qint64 maxPayloadBytes = 128 << 20; // inflated bytes
    int maxNesting = 64;                // CBOR arrays, maps and tags inside each other
    // What the decoded item may cost in memory, estimated from the payload before anything is
    // built: a few bytes of CBOR can stand for millions of values (a row of three nulls is five
    // bytes, inflated from far less), and each value costs tens of bytes once decoded.
    qint64 maxDecodedBytes = qint64(1) << 30;
};

namespace frame {
// The estimate behind FrameLimits::maxDecodedBytes: every CBOR item (scalar, array, map, tag)
// costs a fixed amount once decoded into values, rows and lists, and every payload byte a few
// bytes (texts are kept as CBOR and again as UTF-16).
inline constexpr qint64 DecodedBytesPerItem = 96;
inline constexpr qint64 DecodedBytesPerPayloadByte = 3;
inline qint64 decodedCost(qint64 items, qint64 payloadBytes)
{
    return items * DecodedBytesPerItem + payloadBytes * DecodedBytesPerPayloadByte;
}
} // namespace frame

namespace frame {

// Compresses and frames one CBOR item.
Result<QByteArray> encode(const QCborValue& item, const FrameLimits& limits = {});
// The same for an item already written as CBOR bytes.
Result<QByteArray> encodePayload(const QByteArray& payload, const FrameLimits& limits = {});

// Inflates and parses the body of one frame (the bytes after the length prefix). The inflated
// size goes to *payloadBytes when given (as far as inflation got, also on failure).
Result<QCborValue> decodeBody(const QByteArray& body, const FrameLimits& limits = {},
                              qint64* payloadBytes = nullptr);

// Inflates the body of one frame and checks its payload as parsePayload does, without building
// the item: for readers that take the CBOR bytes apart themselves.
Result<QByteArray> payloadOfBody(const QByteArray& body, const FrameLimits& limits = {},
                                 qint64* payloadBytes = nullptr);
// The checks of parsePayload alone.
Status checkPayload(const QByteArray& payload, const FrameLimits& limits = {});
// The item of a payload that checkPayload has accepted.
Result<QCborValue> itemOfCheckedPayload(const QByteArray& payload);
// Parses an inflated payload: exactly one well-formed CBOR item, no deeper than maxNesting
// (arrays, maps and tags count), integers within qint64. The structure is checked with a
// streaming reader before any QCborValue is built from it.
Result<QCborValue> parsePayload(const QByteArray& payload, const FrameLimits& limits = {});

// Size of the length prefix in front of every frame body.
inline constexpr int HeaderBytes = 4;

} // namespace frame

// Incremental reader for a byte stream of frames. Feed bytes as they arrive, then take frames
// until it says it needs more. After an error it stays failed: the connection must be closed.
class FrameReader
{
public:
    explicit FrameReader(const FrameLimits& limits = {});

    enum class State
    {
        NeedMore,
        Frame,
        Failed
    };

    void feed(const QByteArray& bytes);
    // The same for bytes read straight from a device into the buffer, without a copy on the way:
    // at most maxBytes. Gives what the device's read() gave (-1 on an error, nothing buffered).
    qint64 readFrom(QIODevice& device, qint64 maxBytes);
    // Takes the next complete frame into *item when State::Frame is returned.
    State next(QCborValue* item);
    // The same, giving the frame's checked payload (frame::payloadOfBody) instead of its item.
    State nextPayload(QByteArray* payload);
    QString error() const { return m_error; }
    qint64 bufferedBytes() const { return m_buffer.size(); }
    // Inflated size of the last frame taken (or refused).
    qint64 lastPayloadBytes() const { return m_lastPayloadBytes; }

private:
    void fail(const QString& error);
    void checkLength();

    FrameLimits m_limits;
    QByteArray m_buffer;
    QString m_error;
    bool m_failed = false;
    qint64 m_lastPayloadBytes = 0;
};
