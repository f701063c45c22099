// Sign-in: Login, Logout, WhoAmI on "QuorixPub.Session".
#include "auth/passwords.h"
#include "dispatcher.h"
#include "sessions.h"
#include "storage/database.h"

namespace {

DataPacket identityPacket(const UserInfo& u, const QString& token)
{
    DataPacket p;
    p.fields = {field(QStringLiteral("Session"), FieldType::String, 64),
                field(QStringLiteral("UserID"), FieldType::String, 50),
                field(QStringLiteral("UserCode"), FieldType::String, 38),
                field(QStringLiteral("UserName"), FieldType::String, 50),
                field(QStringLiteral("UserType"), FieldType::Integer),
                field(QStringLiteral("SchoolCode"), FieldType::String, 11),
                field(QStringLiteral("SchoolName"), FieldType::String, 100)};
    p.rows.append(Row{token, u.login, u.code, u.name, qint64(u.type), u.schoolCode, u.schoolName});
    return p;
}

const QString& dummyHash()
{
    // Verifying against a real hash for unknown users keeps their answer as slow as a wrong password.
    static const QString h = passwords::hash(QStringLiteral("not a password")).value();
    return h;
}

QVariant login(CallContext& ctx)
{
    const QString name = ctx.text(0);
    const QString password = ctx.text(1);
    const QString wrong = QStringLiteral("用户名或密码错误");
    UserInfo user;
    QString hash;
    if (name.trimmed().isEmpty() || name.size() > 100 || password.size() > 1000)
        throw CallError(wrong);
    if (!sessions::findUserByLogin(ctx.db, name, &user, &hash)) {
        passwords::verify(dummyHash(), password);
        throw CallError(wrong);
    }
    if (!passwords::verify(hash, password))
        throw CallError(wrong);
    if (user.disabled)
        throw CallError(QStringLiteral("帐号已停用"));
    ctx.user = user;
    // The slow hash check ran under a read transaction; only now take the write lock.
    ctx.db.commit();
    ctx.db.begin(true);
    const QString token = sessions::create(ctx.db, user.id, ctx.settings.sessionIdleSeconds);
    ctx.setArg(1, QString()); // the password never travels back
    return QVariant::fromValue(identityPacket(user, token));
}

QVariant logout(CallContext& ctx)
{
    sessions::remove(ctx.db, ctx.sessionToken);
    return qint64(1);
}

QVariant whoAmI(CallContext& ctx)
{
    return QVariant::fromValue(identityPacket(ctx.user, ctx.sessionToken));
}

// Sign-in through a messaging client's account: this server vouches for no such accounts.
QVariant rtxLogin(CallContext&)
{
    throw CallError(QStringLiteral("服务器不支持即时通讯帐号登录，请输入用户名和密码"));
}

// The sign-in dialog's hint: on a demo database, a demo teacher and the password to offer.
QVariant demoHint(CallContext& ctx)
{
    const auto rows =
        ctx.db.rows(QStringLiteral("SELECT name, value FROM server_settings WHERE name LIKE 'demo_hint_%'"));
    QString user, password;
    for (const auto& r : rows)
        (r.at(0).toString() == u"demo_hint_user" ? user : password) = r.at(1).toString();
    if (user.isEmpty())
        return {};
    DataPacket p;
    p.fields = {field(QStringLiteral("Server"), FieldType::String, 100),
                field(QStringLiteral("Port"), FieldType::Integer),
                field(QStringLiteral("User"), FieldType::String, 50),
                field(QStringLiteral("Password"), FieldType::String, 50)};
    p.rows.append(Row{QString(), qint64(0), user, password});
    return QVariant::fromValue(p);
}

} // namespace

QList<MethodDef> sessionMethods()
{
    return {
        {.remote = &remote::Login, .handler = &login},
        {.remote = &remote::Logout, .handler = &logout},
        {.remote = &remote::WhoAmI, .handler = &whoAmI},
        {.remote = &remote::RtxLogin, .handler = &rtxLogin},
        {.remote = &remote::DemoHint, .handler = &demoHint},
    };
}
