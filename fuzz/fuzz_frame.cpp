// Feeds arbitrary bytes to the frame decoder, whole and as a stream in chunks.
#include "frame.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small limits keep each run fast and reach the limit checks often; the code paths are the same.
    FrameLimits limits;
    limits.maxFrameBytes = 1 << 16;
    limits.maxPayloadBytes = 1 << 20;
    limits.maxNesting = 16;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    if (auto item = frame::decodeBody(bytes, limits)) {
        // What decodes encodes again, and decodes to the same item.
        if (auto again = frame::encode(*item, limits)) {
            auto back = frame::decodeBody(again->mid(frame::HeaderBytes), limits);
            if (!back || !(back.value() == item.value()))
                __builtin_trap();
        }
    }

    if (size == 0)
        return 0;
    // The first byte picks the chunk size; the rest is the stream.
    const qsizetype chunk = 1 + data[0] % 23;
    FrameReader reader(limits);
    QCborValue item;
    for (qsizetype pos = 1; pos < bytes.size(); pos += chunk) {
        reader.feed(bytes.mid(pos, chunk));
        FrameReader::State state;
        while ((state = reader.next(&item)) == FrameReader::State::Frame) {
        }
        if (state == FrameReader::State::Failed && (reader.error().isEmpty() || reader.bufferedBytes() != 0))
            __builtin_trap();
        if (reader.bufferedBytes() > frame::HeaderBytes + limits.maxFrameBytes + chunk)
            __builtin_trap();
    }
    return 0;
}
