// Feeds arbitrary request payloads to the server's dispatcher over an in-memory database with a
// small school and a signed-in teacher: decoding, argument checks, access rules, every handler
// and the rollback of refused calls. A request whose session is "T" gets the valid session.
#include "admin/admin.h"
#include "auth/passwords.h"
#include "calls/dispatcher.h"
#include "calls/sessions.h"
#include "frame.h"
#include "fuzzschool.h"
#include "remoteprotocol.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct World
{
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<Database> db;
    std::unique_ptr<Dispatcher> dispatcher;
    QString token;
};

World& world()
{
    static World w = [] {
        World n;
        static int argc = 1;
        static char name[] = "fuzz_dispatch";
        static char* argv[] = {name, nullptr};
        n.app = std::make_unique<QCoreApplication>(argc, argv);
        passwords::setLevel(passwords::Level::Min);
        DbConfig config;
        config.sqlitePath = QStringLiteral(":memory:");
        n.db = std::move(Database::open(config).value());
        if (!schema::migrate(*n.db))
            __builtin_trap();
        n.token = seedFuzzSchool(*n.db);
        ServiceSettings settings;
        settings.photoRoot = QStringLiteral("/nonexistent-photo-store");
        n.dispatcher = std::make_unique<Dispatcher>(*n.db, settings);
        return n;
    }();
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = world();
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
