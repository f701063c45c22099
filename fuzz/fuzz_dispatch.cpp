// Feeds arbitrary request payloads to the server's dispatcher over an in-memory database with a
// small school and a signed-in teacher: decoding, argument checks, access rules, every handler
// and the rollback of refused calls. A request whose session is "T" gets the valid session.
#include "calls/dispatcher.h"
#include "frame.h"
#include "fuzzschool.h"
#include "remoteprotocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

FuzzWorld& world()
{
    static FuzzWorld w = makeFuzzWorld("fuzz_dispatch", false);
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzWorld& w = world();
    FrameLimits limits;
    limits.maxPayloadBytes = 1 << 20;
    limits.maxNesting = 16;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    auto item = frame::parsePayload(bytes, limits);
    if (!item)
        return 0;
    packetcodec::Limits packetLimits;
    packetLimits.maxRows = 1000;
    packetLimits.maxCells = 20000;
    auto request = remoteprotocol::requestFromCbor(*item, packetLimits);
    if (!request)
        return 0;
    if (request->session == u"T")
        request->session = w.token;
    const RemoteReply reply = w.dispatcher->handle(*request);
    // Every reply carries one value per argument, and a refusal always says why.
    if (reply.args.size() != request->args.size() || (!reply.ok && reply.error.isEmpty()))
        __builtin_trap();
    // The reply must be sendable.
    if (!frame::encode(remoteprotocol::toCbor(reply)))
        __builtin_trap();
    return 0;
}
