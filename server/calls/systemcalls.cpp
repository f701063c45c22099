// Parameters (query and update services) and the account library's system objects: photos,
// the class-opened note, activity log and client information report.
#include "access.h"
#include "dispatcher.h"
#include "photostore.h"
#include "storage/database.h"
#include "storage/defaults.h"

#include <QFile>

namespace {

// Limits are QString lengths, counted in UTF-16 code units: parameter names, parameter values, and
// log or report text.
constexpr int kMaxParamName = 30;
constexpr int kMaxParamValue = 200;
constexpr int kMaxLogText = 2000;

// Returns the caller's own rows together with the system default user's, sorted by user and then
// name, so both sets come back in one packet. The packet is returned through argument 1 and the
// return value is its row count.
QVariant qParams(CallContext& ctx)
{
    rights::requireTeacher(ctx, ctx.text(0));
    DataPacket p =
        packetFromRows({field(QStringLiteral("UserCode"), FieldType::String, 38),
                        field(QStringLiteral("ParamID"), FieldType::String, kMaxParamName),
                        field(QStringLiteral("ParamValue"), FieldType::String, kMaxParamValue)},
                       ctx.db.rows(QStringLiteral("SELECT user_code, param_id, param_value FROM params"
                                                  " WHERE user_code = ? OR user_code = ?"
                                                  " ORDER BY user_code, param_id"),
                                   {ctx.user.code, defaults::systemUser()}));
    // The count is taken before the move, since p is left moved-from by setArg.
    const qint64 n = p.rows.size();
    ctx.setArg(1, QVariant::fromValue(std::move(p)));
    return n;
}

// Always saves under the calling user; argument 0 only feeds the rights check. Trimming comes
// first, so a name of only spaces is rejected while an empty value is stored. The upsert keeps one
// row per name and returns 1 for both insert and update.
QVariant upParams(CallContext& ctx)
{
    rights::requireTeacher(ctx, ctx.text(0));
    const QString name = ctx.text(1).trimmed();
    const QString value = ctx.text(2).trimmed();
    if (name.isEmpty() || name.size() > kMaxParamName)
        throw CallError(QStringLiteral("参数名称无效"));
    if (value.size() > kMaxParamValue)
        throw CallError(QStringLiteral("参数值过长"));
    ctx.db.exec(
        QStringLiteral("INSERT INTO params (user_code, param_id, param_value) VALUES (?, ?, ?)"
                       " ON CONFLICT (user_code, param_id) DO UPDATE SET param_value = excluded.param_value"),
        {ctx.user.code, name, value});
    return qint64(1);
}

// UpClassLogin: School, var Grade, var Class, "UserName=" + name, Year. Notes the class a user
// opened last.
QVariant upClassLogin(CallContext& ctx)
{
    // Arguments are not in field order: School is argument 0, Grade and Class are 1 and 2, and
    // Year is 4.
    const ClassRef ref{ctx.text(0), ctx.integer(4), ctx.text(1), ctx.text(2)};
    rights::requireClass(ctx, ref);
    QString userName = ctx.text(3);
    // 9 is the length of "UserName=", so "UserName=Li" becomes "Li"; a name without the prefix is
    // kept whole.
    if (userName.startsWith(u"UserName="))
        userName = userName.mid(9);
    // One row per user, so each call replaces the class stored before.
    ctx.db.exec(
        QStringLiteral("INSERT INTO class_logins (user_code, school_code, grade_code, class_code, in_year,"
                       " user_name, at) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (user_code) DO UPDATE SET"
                       " school_code = excluded.school_code, grade_code = excluded.grade_code,"
                       " class_code = excluded.class_code, in_year = excluded.in_year,"
                       " user_name = excluded.user_name, at = excluded.at"),
        {ctx.user.code, ref.school, ref.grade, ref.cls, ref.year, userName.left(100), nowText()});
    return qint64(1);
}

QVariant sFileToVar(CallContext& ctx)
{
    const auto path = photostore::parseRemotePath(ctx.text(0));
    if (!path)
        throw CallError(path.error());
    // Rights are checked against the school parsed from the path, before the disk is touched.
    rights::requireSchool(ctx, path->school);
    const auto file = photostore::localFile(ctx.settings.photoRoot, *path);
    if (!file)
        throw CallError(file.error());
    // An empty local name gives an empty result rather than an error.
    if (file->isEmpty())
        return {};
    QFile f(*file);
    // The size is checked before opening, so an oversized file is never read into memory.
    if (f.size() > ctx.settings.maxPhotoBytes)
        throw CallError(QStringLiteral("照片文件过大"));
    if (!f.open(QIODevice::ReadOnly))
        throw CallError(QStringLiteral("照片文件无法读取"));
    return f.readAll();
}

QVariant addLogs(CallContext& ctx)
{
    rights::requireSchool(ctx, ctx.text(0));
    // The stored school is the caller's own, not argument 0. Over-long text is cut to length
    // rather than rejected.
    ctx.db.exec(
        QStringLiteral("INSERT INTO activity_logs (school_code, user_id, user_name, computer, text, at)"
                       " VALUES (?, ?, ?, ?, ?, ?)"),
        {ctx.user.schoolCode, ctx.text(1).left(100), ctx.text(2).left(100), ctx.text(3).left(255),
         ctx.text(4).left(kMaxLogText), nowText()});
    return {};
}

QVariant upAllClientInfo(CallContext& ctx)
{
    rights::requireSchool(ctx, ctx.text(0));
    rights::requireTeacher(ctx, ctx.text(1));
    // One report per user, replaced on each call.
    ctx.db.exec(
        QStringLiteral("INSERT INTO client_infos (user_code, school_code, report, at) VALUES (?, ?, ?, ?)"
                       " ON CONFLICT (user_code) DO UPDATE SET school_code = excluded.school_code,"
                       " report = excluded.report, at = excluded.at"),
        {ctx.user.code, ctx.user.schoolCode, ctx.text(2).left(kMaxLogText), nowText()});
    return {};
}

} // namespace

// Pairs each remote descriptor with the handler that serves it.
QList<MethodDef> systemMethods()
{
    return {
        {.remote = &remote::QParams, .handler = &qParams},
        {.remote = &remote::UpParams, .handler = &upParams},
        {.remote = &remote::UpClassLogin, .handler = &upClassLogin},
        {.remote = &remote::SFileToVar, .handler = &sFileToVar},
        {.remote = &remote::AddLogs, .handler = &addLogs},
        {.remote = &remote::UpAllClientInfo, .handler = &upAllClientInfo},
    };
}
