// The whole path of a request through the server, as a connection sees it: a stream of frames
// read with the server's request limits, each decoded into a request and served by the dispatcher
// over a real SQLite database in a temporary folder (a small school and a signed-in teacher).
// A request whose session is "T" gets the valid session. Run with a memory limit
// (fuzz/fuzz_request.options): a request may cost only what its limits allow.
#include "calls/dispatcher.h"
#include "frame.h"
#include "fuzzschool.h"
#include "net/appserver.h"
#include "remoteprotocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

FuzzWorld& world()
{
    static FuzzWorld w = makeFuzzWorld("fuzz_request", true);
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzWorld& w = world();
    const NetSettings net;
    FrameReader reader(net.limits);
    reader.feed(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Frames one after another, as a client pipelines them, until the stream fails or ends.
    for (;;) {
        QCborValue item;
        if (reader.next(&item) != FrameReader::State::Frame)
            return 0;
        auto request = remoteprotocol::requestFromCbor(item, net.packetLimits);
        if (!request)
            return 0;
        if (request->session == u"T")
            request->session = w.token;
        const RemoteReply reply = w.dispatcher->handle(*request);
        // Every reply carries one value per argument, and a refusal always says why.
        if (reply.args.size() != request->args.size() || (!reply.ok && reply.error.isEmpty()))
            __builtin_trap();
        if (!frame::encode(remoteprotocol::toCbor(reply)))
            __builtin_trap();
    }
}
