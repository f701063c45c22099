#include "writer.h"

#include "calllog.h"

namespace {

constexpr size_t kMaxBatch = 64;

RemoteReply failed(const RemoteRequest& request, const QString& error, CallOutcome* outcome)
{
    RemoteReply reply;
    reply.error = error;
    outcome->object = request.object;
    outcome->method = request.method;
    outcome->ok = false;
    outcome->error = error;
    return reply;
}

} // namespace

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
    drain(); // what was handed over before the stop is still answered
    m_dispatcher.reset();
    m_db.reset();
}

void Writer::submit(RemoteRequest request, Done done)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back({std::move(request), std::move(done)});
        if (m_drainQueued)
            return;
        m_drainQueued = true;
    }
    QMetaObject::invokeMethod(this, &Writer::drain, Qt::QueuedConnection);
}

void Writer::drain()
{
    for (;;) {
        std::vector<Task> batch;
        {
            const std::lock_guard lock(m_mutex);
            if (m_queue.empty()) {
                m_drainQueued = false;
                return;
            }
            const size_t n = std::min(m_queue.size(), kMaxBatch);
            batch.assign(std::make_move_iterator(m_queue.begin()),
                         std::make_move_iterator(m_queue.begin() + n));
            m_queue.erase(m_queue.begin(), m_queue.begin() + n);
        }
        runBatch(batch);
    }
}

bool Writer::runTogether(const std::vector<Task>& batch, std::vector<RemoteReply>& replies,
                         std::vector<CallOutcome>& outcomes)
{
    try {
        m_db->begin(true);
    } catch (const DbError&) {
        return false;
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        replies[i] = m_dispatcher->handle(batch[i].request, &outcomes[i]);
        if (outcomes[i].databaseFailed) {
            // SQLite may have rolled the whole transaction back already; the calls after this
            // one would then run outside it, each stored at once.
            m_db->rollback();
            return false;
        }
    }
    try {
        m_db->commit();
    } catch (const DbError& e) {
        m_db->rollback();
        // Nothing of the batch was stored: every call of it failed.
        for (size_t i = 0; i < batch.size(); ++i)
            replies[i] = failed(batch[i].request, e.message(), &outcomes[i]);
    }
    return true;
}

void Writer::runBatch(std::vector<Task>& batch)
{
    std::vector<RemoteReply> replies(batch.size());
    std::vector<CallOutcome> outcomes(batch.size());
    if (!m_dispatcher) {
        for (size_t i = 0; i < batch.size(); ++i)
            replies[i] = failed(batch[i].request, QStringLiteral("服务器正在停止"), &outcomes[i]);
    } else if (batch.size() == 1) {
        replies[0] = m_dispatcher->handle(batch[0].request, &outcomes[0]);
    } else if (!runTogether(batch, replies, outcomes)) {
        // A database failure inside the batch may have ended its transaction, so nothing of it
        // was stored: every call runs again on its own.
        calllog::notice(QStringLiteral("a database error in a batch of %1 calls: each runs again on its own")
                            .arg(batch.size()));
        for (size_t i = 0; i < batch.size(); ++i) {
            outcomes[i] = CallOutcome();
            replies[i] = m_dispatcher->handle(batch[i].request, &outcomes[i]);
        }
    }
    for (size_t i = 0; i < batch.size(); ++i)
        batch[i].done(std::move(replies[i]), std::move(outcomes[i]));
}
