#include "dispatcher.h"

#include "sessions.h"
#include "storage/database.h"

namespace {

QString key(const QString& object, const QString& method)
{
    // Late-bound names are matched without regard to case, as the client's binding does.
    return object.toLower() + u'|' + method.toLower();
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
        m_byName.insert(key(m.object, m.method), &m);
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
    if (!def) {
        const bool objectKnown = std::any_of(methods().begin(), methods().end(), [&](const MethodDef& m) {
            return m.object.compare(request.object, Qt::CaseInsensitive) == 0;
        });
        reply.error = objectKnown
                          ? QStringLiteral("远程对象 %1 没有方法 %2").arg(request.object, request.method)
                          : QStringLiteral("服务器没有远程对象 %1").arg(request.object);
        out.error = reply.error;
        return reply;
    }
    if (request.args.size() != def->argCount) {
        reply.error = QStringLiteral("参数个数错误：%1 需要 %2 个参数，收到 %3 个")
                          .arg(def->method)
                          .arg(def->argCount)
                          .arg(request.args.size());
        out.error = reply.error;
        return reply;
    }

    CallContext ctx(m_db, m_settings, reply.args, def->method);
    ctx.sessionToken = request.session;
    try {
        if (def->needsSession) {
            // Checked (and the session's last use noted) before the call's own transaction, so a
            // read call never has to upgrade its transaction to write the session.
            ctx.user = authenticate(ctx, request.session);
            out.user = ctx.user.login;
        }
        reply.result = inTransaction(m_db, def->writes, [&] { return def->handler(ctx); });
        if (!def->needsSession)
            out.user = ctx.user.login;
        reply.ok = true;
        out.ok = true;
    } catch (const CallError& e) {
        reply.args = request.args;
        reply.error = e.message();
    } catch (const DbError& e) {
        reply.args = request.args;
        reply.error = e.message();
    } catch (const std::exception& e) {
        reply.args = request.args;
        reply.error = QStringLiteral("服务器内部错误：%1").arg(QString::fromLocal8Bit(e.what()));
    }
    if (!reply.ok) {
        reply.result = QVariant();
        out.error = reply.error;
    }
    return reply;
}
