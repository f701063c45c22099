// Feeds arbitrary request payloads to the server's dispatcher over an in-memory database with a
// small school and a signed-in teacher: decoding, argument checks, access rules, every handler
// and the rollback of refused calls. A request whose session is "T" gets the valid session.
#include "admin/admin.h"
#include "auth/passwords.h"
#include "calls/dispatcher.h"
#include "calls/sessions.h"
#include "frame.h"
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
        const QString school = QStringLiteral("S1");
        (void)admin::addSchool(*n.db, school, QStringLiteral("一中"));
        (void)admin::addUser(*n.db,
                             {school, QStringLiteral("t"), QStringLiteral("老师"), QStringLiteral("secret"),
                              0, QStringLiteral("{00000000-0000-0000-0000-000000000001}")});
        (void)admin::addGrade(*n.db,
                              {school, QStringLiteral("0701"), 2024, QStringLiteral("七年级"), {}, {}, true});
        (void)admin::addClass(*n.db, {{school, 2024, QStringLiteral("0701"), QStringLiteral("001")},
                                      QStringLiteral("1班"),
                                      {},
                                      QStringLiteral("t")});
        n.db->exec(QStringLiteral(
            "INSERT INTO students (school_code, code, name, in_year, grade_code, class_code)"
            " VALUES ('S1', '1', 'A', 2024, '0701', '001'), ('S1', '2', 'B', 2024, '0701', '001')"));
        const qint64 id = n.db->scalar(QStringLiteral("SELECT id FROM users WHERE login = 't'")).toLongLong();
        n.token = sessions::create(*n.db, id, 3600);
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
