// Feeds arbitrary CBOR to the packet, delta, value and remote-call decoders. Whatever one of
// them accepts must encode again into something it accepts.
#include "datapacket.h"
#include "frame.h"
#include "remoteprotocol.h"
#include "replyreader.h"
#include "replywriter.h"

#include <cstddef>
#include <cstdint>

namespace {

QCborValue overTheWire(const QCborValue& v)
{
    return QCborValue::fromCbor(v.toCbor());
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FrameLimits frameLimits;
    frameLimits.maxNesting = 32;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    auto item = frame::parsePayload(bytes, frameLimits);
    if (!item)
        return 0;

    packetcodec::Limits limits;
    limits.maxFields = 64;
    limits.maxRows = 10'000;
    limits.maxCells = 100'000;
    limits.maxTextLength = 4096;
    limits.maxBlobBytes = 1 << 16;

    // Floats may be NaN, so rows are compared by shape, not by value.
    if (auto packet = packetcodec::packetFromCbor(*item, limits)) {
        auto again = packetcodec::packetFromCbor(overTheWire(packetcodec::toCbor(*packet)), limits);
        check(again.ok() && again->fields == packet->fields && again->rows.size() == packet->rows.size());
    }
    if (auto delta = packetcodec::deltaFromCbor(*item, limits)) {
        auto again = packetcodec::deltaFromCbor(overTheWire(packetcodec::toCbor(*delta)), limits);
        check(again.ok() && again->fields == delta->fields && again->changeCount() == delta->changeCount());
    }
    if (auto value = packetcodec::valueFromCbor(*item, limits)) {
        check(packetcodec::checkValue(*value).ok());
        auto again = packetcodec::valueFromCbor(overTheWire(packetcodec::valueToCbor(*value)), limits);
        check(again.ok() && again->metaType() == value->metaType());
    }
    if (auto request = remoteprotocol::requestFromCbor(*item, limits)) {
        auto again = remoteprotocol::requestFromCbor(overTheWire(remoteprotocol::toCbor(*request)), limits);
        check(again.ok() && again->object == request->object && again->method == request->method &&
              again->byRef == request->byRef && again->session == request->session &&
              again->args.size() == request->args.size());
    }
    const auto reply = remoteprotocol::replyFromCbor(*item, limits);
    if (reply) {
        auto again = remoteprotocol::replyFromCbor(overTheWire(remoteprotocol::toCbor(*reply)), limits);
        check(again.ok() && again->ok == reply->ok && again->error == reply->error &&
              again->args.size() == reply->args.size());
        // The one-pass writer writes the general encoder's bytes.
        check(remoteprotocol::replyPayload(*reply) == remoteprotocol::toCbor(*reply).toCbor());
    }
    // The one-pass reader reads nothing that the general decoder refuses, and reads it alike.
    if (auto usual = remoteprotocol::usualReplyFromPayload(bytes, limits)) {
        check(reply.ok() && usual->ok == reply->ok && usual->args.size() == reply->args.size() &&
              usual->result.metaType() == reply->result.metaType());
    }
    return 0;
}
