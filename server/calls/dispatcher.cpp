#include "dispatcher.h"

#include "sessions.h"
#include "storage/database.h"

namespace {

QString key(const QString& object, const QString& method)
{
    // Late-bound names are matched without regard to case, as the client's binding does.
    return object.toLower() + u'|' + method.toLower();
}

QString connectionFailed(const QString& reason)
{
    return QStringLiteral("数据库连接失败：") + reason;
}

} // namespace

const QList<MethodDef>& Dispatcher::methods()
{
    static const QList<MethodDef> all = [] {
        QList<MethodDef> list;
        list += sessionMethods();
        list += structureMethods();
        list += evaluationMethods();
        list += groupMethods();
        list += attendanceMethods();
        list += systemMethods();
        return list;
    }();
    return all;
}

Dispatcher::Dispatcher(Database& db, ServiceSettings settings)
    : m_db(db)
    , m_settings(std::move(settings))
{
    for (const MethodDef& m : methods())
        m_byName.insert(key(m.remote->objectName(), m.remote->methodName()), &m);
}

void Dispatcher::run(const MethodDef& def, const RemoteRequest& request, RemoteReply& reply, CallOutcome& out)
{
    CallContext ctx(m_db, m_settings, reply.args, def.remote->methodName());
    ctx.sessionToken = request.session;
    if (def.remote->needsSession) {
        // Checked (and the session's last use noted) before the call's own transaction, so a
        // read call never has to upgrade its transaction to write the session.
        ctx.user = authenticate(ctx, request.session);
        out.user = ctx.user.login;
    }
    reply.result = inTransaction(m_db, def.remote->writes, [&] { return def.handler(ctx); });
    if (!def.remote->needsSession)
        out.user = ctx.user.login;
    reply.ok = true;
    out.ok = true;
}

bool Dispatcher::writes(const RemoteRequest& request) const
{
    const MethodDef* def = m_byName.value(key(request.object, request.method));
    return def && def->remote->writes;
}

UserInfo Dispatcher::authenticate(CallContext& ctx, const QString& token)
{
    return sessions::validate(ctx.db, token, m_settings.sessionIdleSeconds);
}

RemoteReply Dispatcher::handle(const RemoteRequest& request, CallOutcome* outcome)
{
    RemoteReply reply;
    reply.args = request.args;
    CallOutcome local;
    CallOutcome& out = outcome ? *outcome : local;
    out.object = request.object;
    out.method = request.method;

    const MethodDef* def = m_byName.value(key(request.object, request.method));
    if (def && m_settings.withoutMethods.contains(def->remote->methodName(), Qt::CaseInsensitive))
        def = nullptr;
    if (!def) {
        const bool objectKnown = std::any_of(methods().begin(), methods().end(), [&](const MethodDef& m) {
            return m.remote->isObject(request.object);
        });
        reply.error = objectKnown
                          ? QStringLiteral("远程对象 %1 没有方法 %2").arg(request.object, request.method)
                          : QStringLiteral("服务器没有远程对象 %1").arg(request.object);
        out.error = reply.error;
        return reply;
    }
    const QString method = def->remote->methodName();
    if (request.args.size() != def->remote->argCount) {
        reply.error = QStringLiteral("参数个数错误：%1 需要 %2 个参数，收到 %3 个")
                          .arg(method)
                          .arg(def->remote->argCount)
                          .arg(request.args.size());
        out.error = reply.error;
        return reply;
    }

    if (m_settings.failCalls.contains(method)) {
        reply.error = QStringLiteral("服务器拒绝了调用 %1（故障测试）").arg(method);
        out.error = reply.error;
        return reply;
    }
    if (m_db.broken()) {
        // The connection was lost and could not be opened again at the last call: try once more.
        if (const Status reopened = m_db.reopen(); !reopened) {
            reply.error = connectionFailed(reopened.error());
            out.error = reply.error;
            return reply;
        }
    }
    // A call that failed because the connection dropped is run once more on a new connection,
    // unless it may have been committed: everything before COMMIT was rolled back with the
    // connection.
    for (int attempt = 0;; ++attempt) {
        reply.args = request.args;
        try {
            run(*def, request, reply, out);
            break;
        } catch (const CallError& e) {
            reply.error = e.message();
            break;
        } catch (const DbError& e) {
            reply.error = e.message();
            out.databaseFailed = true;
            if (m_db.alive())
                break;
            const bool mayRetry = attempt == 0 && !m_db.commitFailed();
            if (const Status reopened = m_db.reopen(); !reopened) {
                reply.error = connectionFailed(reopened.error());
                break;
            }
            if (!mayRetry)
                break;
        } catch (const std::exception& e) {
            reply.error = QStringLiteral("服务器内部错误：%1").arg(QString::fromLocal8Bit(e.what()));
            break;
        }
    }
    if (reply.ok && m_settings.loseReplies.contains(method)) {
        reply.ok = false;
        reply.error = QStringLiteral("调用 %1 的回复丢失（故障测试）").arg(method);
    }
    if (!reply.ok) {
        reply.args = request.args;
        reply.result = QVariant();
        out.error = reply.error;
    }
    // Only by-reference arguments travel back; the others are what the caller already has.
    for (qsizetype i = 0; i < reply.args.size(); ++i) {
        if (i >= request.byRef.size() || !request.byRef.at(i))
            reply.args[i] = QVariant();
    }
    return reply;
}
