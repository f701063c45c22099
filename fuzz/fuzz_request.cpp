// The whole path of a request through the server, as a connection sees it: a stream of frames
// read with the server's request limits, each decoded into a request and served by the dispatcher
// over a real SQLite database in a temporary folder (a small school and a signed-in teacher).
// A request whose session is "T" gets the valid session. Run with a memory limit
// (fuzz/fuzz_request.options): a request may cost only what its limits allow.
#include "admin/admin.h"
#include "auth/passwords.h"
#include "calls/dispatcher.h"
#include "calls/sessions.h"
#include "frame.h"
#include "fuzzschool.h"
#include "net/appserver.h"
#include "remoteprotocol.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct World
{
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Database> db;
    std::unique_ptr<Dispatcher> dispatcher;
    QString token;
};

World& world()
{
    static World w = [] {
        World n;
        static int argc = 1;
        static char name[] = "fuzz_request";
        static char* argv[] = {name, nullptr};
        n.app = std::make_unique<QCoreApplication>(argc, argv);
        passwords::setLevel(passwords::Level::Min);
        n.dir = std::make_unique<QTemporaryDir>();
        if (!n.dir->isValid())
            __builtin_trap();
        DbConfig config;
        config.sqlitePath = n.dir->filePath(QStringLiteral("quorix.db"));
        n.db = std::move(Database::open(config).value());
        if (!schema::migrate(*n.db))
            __builtin_trap();
        // The file and its journal are real; flushing each commit would only slow the fuzzer.
        n.db->exec(QStringLiteral("PRAGMA synchronous=OFF"));
        n.token = seedFuzzSchool(*n.db);
        ServiceSettings settings;
        settings.photoRoot = n.dir->filePath(QStringLiteral("photos"));
        n.dispatcher = std::make_unique<Dispatcher>(*n.db, settings);
        return n;
    }();
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = world();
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
