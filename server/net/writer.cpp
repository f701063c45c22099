#include "writer.h"

Writer::Writer(DbConfig db, ServiceSettings service)
    : m_dbConfig(std::move(db))
    , m_service(std::move(service))
{
}

Writer::~Writer() = default;

Status Writer::start()
{
    auto db = Database::open(m_dbConfig);
    if (!db)
        return Error{db.error()};
    m_db = std::move(db.value());
    m_dispatcher = std::make_unique<Dispatcher>(*m_db, m_service);
    return {};
}

void Writer::stop()
{
    m_dispatcher.reset();
    m_db.reset();
}

void Writer::run(const RemoteRequest& request, const std::function<void(RemoteReply, CallOutcome)>& done)
{
    CallOutcome outcome;
    if (!m_dispatcher) {
        RemoteReply reply;
        reply.error = QStringLiteral("服务器正在停止");
        outcome.object = request.object;
        outcome.method = request.method;
        outcome.error = reply.error;
        done(reply, outcome);
        return;
    }
    RemoteReply reply = m_dispatcher->handle(request, &outcome);
    done(std::move(reply), std::move(outcome));
}
