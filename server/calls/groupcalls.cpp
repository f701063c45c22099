// Groups of a class and their members (query and update services).
#include "access.h"
#include "dispatcher.h"
#include "scores.h"
#include "storage/database.h"

#include <QUuid>

namespace {

constexpr int kMaxGroupName = 30;
constexpr int kMaxGroupImage = 20;

struct GroupInfo
{
    QString id;
    ClassRef cls;
    QString teacher;
};

// A group identifier is a braced GUID text of 38 characters, made by the client.
QString checkedGroupId(const QString& text)
{
    const QString id = text.trimmed();
    if (id.size() != 38 || !id.startsWith(u'{') || QUuid::fromString(id).isNull())
        throw CallError(QStringLiteral("小组编号“%1”无效").arg(id));
    return id;
}

std::optional<GroupInfo> findGroup(CallContext& ctx, const QString& id)
{
    const auto rows =
        ctx.db.rows(QStringLiteral("SELECT school_code, in_year, grade_code, class_code, teacher_code"
                                   " FROM class_groups WHERE id = ?"),
                    {id});
    if (rows.isEmpty())
        return std::nullopt;
    const auto& r = rows.first();
    return GroupInfo{
        id, ClassRef{r.at(0).toString(), r.at(1).toLongLong(), r.at(2).toString(), r.at(3).toString()},
        r.at(4).toString()};
}

// The caller's own group; refuses another teacher's.
std::optional<GroupInfo> ownGroup(CallContext& ctx, const QString& id)
{
    auto g = findGroup(ctx, id);
    if (g && (g->teacher != ctx.user.code || g->cls.school != ctx.user.schoolCode))
        throw CallError(QStringLiteral("无权修改其他教师的小组"));
    return g;
}

GroupInfo requireOwnGroup(CallContext& ctx, const QString& id)
{
    auto g = ownGroup(ctx, id);
    if (!g)
        throw CallError(QStringLiteral("小组不存在（%1）").arg(id));
    return *g;
}

void checkName(const QString& name)
{
    if (name.trimmed().isEmpty() || name.size() > kMaxGroupName)
        throw CallError(QStringLiteral("小组名称不能为空，且不能超过 %1 个字").arg(kMaxGroupName));
}

void checkImage(const QString& image)
{
    if (image.size() > kMaxGroupImage)
        throw CallError(QStringLiteral("小组图片名称过长"));
}

QVariant qGroupAndItems(CallContext& ctx)
{
    const ClassRef ref{ctx.text(0), ctx.integer(4), ctx.text(1), ctx.text(2)};
    rights::requireTeacher(ctx, ctx.text(3));
    rights::requireClass(ctx, ref);
    const QVariantList key{ref.school, ref.year, ref.grade, ref.cls, ctx.user.code};
    DataPacket groups = packetFromRows(
        {field(QStringLiteral("ID"), FieldType::String, 38),
         field(QStringLiteral("GroupName"), FieldType::String, 30),
         field(QStringLiteral("GroupImage"), FieldType::String, 20),
         field(QStringLiteral("BYScore"), FieldType::Integer),
         field(QStringLiteral("PPScore"), FieldType::Integer),
         field(QStringLiteral("CreateDate"), FieldType::DateTime),
         field(QStringLiteral("SchoolCode"), FieldType::String, 11),
         field(QStringLiteral("GradeCode"), FieldType::String, 4),
         field(QStringLiteral("ClassCode"), FieldType::String, 3),
         field(QStringLiteral("TeacherCode"), FieldType::String, 38),
         field(QStringLiteral("InYear"), FieldType::Integer)},
        ctx.db.rows(
            QStringLiteral("SELECT id, group_name, group_image, by_score, pp_score, create_date, school_code,"
                           " grade_code, class_code, teacher_code, in_year FROM class_groups"
                           " WHERE school_code = ? AND in_year = ? AND grade_code = ? AND class_code = ?"
                           " AND teacher_code = ? ORDER BY create_date, group_name, id"),
            key));
    ctx.setArg(5, QVariant::fromValue(std::move(groups)));
    return QVariant::fromValue(packetFromRows(
        {field(QStringLiteral("GroupID"), FieldType::String, 38),
         field(QStringLiteral("StudentCode"), FieldType::String, 30),
         field(QStringLiteral("CreateDate"), FieldType::DateTime)},
        ctx.db.rows(QStringLiteral(
                        "SELECT m.group_id, m.student_code, m.create_date FROM group_members m"
                        " JOIN class_groups g ON g.id = m.group_id WHERE g.school_code = ? AND g.in_year = ?"
                        " AND g.grade_code = ? AND g.class_code = ? AND g.teacher_code = ?"
                        " ORDER BY m.group_id, m.student_code"),
                    key)));
}

enum class Repeat
{
    Refuse,
    Accept
};

// Inserts a group. With Repeat::Accept a group of that ID that the caller already stored for the
// same class counts as this insert sent once more (a retry after a lost reply): it takes the name
// and picture and is otherwise left as it is. Any other holder of the ID is refused.
void insertGroup(CallContext& ctx, const QString& id, const QString& name, const QString& image,
                 const ClassRef& ref, qint64 by, qint64 pp, const QString& created,
                 Repeat repeat = Repeat::Refuse)
{
    checkName(name);
    checkImage(image);
    rights::requireClass(ctx, ref);
    if (const auto existing = findGroup(ctx, id)) {
        const bool sameClass = existing->teacher == ctx.user.code && existing->cls.school == ref.school &&
                               existing->cls.year == ref.year && existing->cls.grade == ref.grade &&
                               existing->cls.cls == ref.cls;
        if (repeat == Repeat::Refuse || !sameClass)
            throw CallError(QStringLiteral("小组编号已存在（%1）").arg(id));
        ctx.db.exec(QStringLiteral("UPDATE class_groups SET group_name = ?, group_image = ? WHERE id = ?"),
                    {name.trimmed(), image.trimmed(), id});
        return;
    }
    ctx.db.exec(QStringLiteral(
                    "INSERT INTO class_groups (id, group_name, group_image, by_score, pp_score, create_date,"
                    " school_code, grade_code, class_code, teacher_code, in_year)"
                    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, name.trimmed(), image.trimmed(), by, pp, created, ref.school, ref.grade, ref.cls,
                 ctx.user.code, ref.year});
}

// AddGroup: new ID, var name, School, var Grade, var Class, Teacher, var image, var Year.
QVariant addGroup(CallContext& ctx)
{
    const QString id = checkedGroupId(ctx.text(0));
    rights::requireTeacher(ctx, ctx.text(5));
    const ClassRef ref{ctx.text(2), ctx.integer(7), ctx.text(3), ctx.text(4)};
    insertGroup(ctx, id, ctx.text(1), ctx.text(6), ref, 0, 0, nowText());
    return id;
}

QVariant upGroup(CallContext& ctx)
{
    const GroupInfo g = requireOwnGroup(ctx, checkedGroupId(ctx.text(0)));
    const QString name = ctx.text(1);
    checkName(name);
    ctx.db.exec(QStringLiteral("UPDATE class_groups SET group_name = ? WHERE id = ?"),
                {name.trimmed(), g.id});
    return qint64(0);
}

QVariant delGroup(CallContext& ctx)
{
    const auto g = ownGroup(ctx, checkedGroupId(ctx.text(0)));
    if (!g)
        return qint64(0);
    ctx.db.exec(QStringLiteral("DELETE FROM group_members WHERE group_id = ?"), {g->id});
    ctx.db.exec(QStringLiteral("DELETE FROM class_groups WHERE id = ?"), {g->id});
    return qint64(1);
}

void removeMember(CallContext& ctx, const QString& groupText, const QString& student)
{
    if (groupText.trimmed().isEmpty())
        return;
    // Rows of a group that is already gone (dissolved in the same save) are simply absent.
    if (auto g = ownGroup(ctx, checkedGroupId(groupText)))
        ctx.db.exec(QStringLiteral("DELETE FROM group_members WHERE group_id = ? AND student_code = ?"),
                    {g->id, student});
}

// newGroup stands in for an empty GroupID: the members of a group stored in the same call.
void addMember(CallContext& ctx, const DeltaFields& f, const Row& row, const QString& newGroup = {})
{
    QString groupText = f.text(row, u"GroupID");
    if (groupText.trimmed().isEmpty())
        groupText = newGroup;
    if (groupText.trimmed().isEmpty())
        throw CallError(QStringLiteral("小组成员缺少小组编号"));
    const GroupInfo g = requireOwnGroup(ctx, checkedGroupId(groupText));
    const QString student = f.text(row, u"StudentCode").trimmed();
    if (!rights::studentInClass(ctx, g.cls, student))
        throw CallError(QStringLiteral("学生 %1 不在该小组的班级").arg(student));
    // A student belongs to at most one group of the teacher's class: joining one leaves the other.
    ctx.db.exec(
        QStringLiteral("DELETE FROM group_members WHERE student_code = ? AND group_id IN (SELECT id FROM"
                       " class_groups WHERE school_code = ? AND in_year = ? AND grade_code = ?"
                       " AND class_code = ? AND teacher_code = ?)"),
        {student, g.cls.school, g.cls.year, g.cls.grade, g.cls.cls, g.teacher});
    QDateTime created = f.dateTime(row, u"CreateDate");
    if (!created.isValid())
        created = QDateTime::currentDateTime();
    ctx.db.exec(
        QStringLiteral("INSERT INTO group_members (group_id, student_code, create_date) VALUES (?, ?, ?)"),
        {g.id, student, storedDateTime(created)});
}

// Every step leaves the memberships as the delta's new values say, so the same delta applied
// twice stores what it stored once.
void applyMemberDelta(CallContext& ctx, const Delta& delta, const QString& newGroup = {})
{
    const DeltaFields f(delta);
    for (const Row& row : delta.deletions)
        removeMember(ctx, f.text(row, u"GroupID"), f.text(row, u"StudentCode").trimmed());
    for (const Delta::Modification& m : delta.modifications) {
        removeMember(ctx, f.text(m.oldValues, u"GroupID"), f.text(m.oldValues, u"StudentCode").trimmed());
        addMember(ctx, f, m.newValues, newGroup);
    }
    for (const Row& row : delta.inserts)
        addMember(ctx, f, row, newGroup);
}

QVariant upGroupItems(CallContext& ctx)
{
    applyMemberDelta(ctx, ctx.delta(0));
    return qint64(0);
}

// Groups removed, renamed, re-scored and made. Deleting a group that is gone already does
// nothing, so with Repeat::Accept the whole delta may be applied again.
void applyGroupDelta(CallContext& ctx, const Delta& delta, Repeat repeat)
{
    const DeltaFields f(delta);
    for (const Row& row : delta.deletions) {
        if (auto g = ownGroup(ctx, checkedGroupId(f.text(row, u"ID")))) {
            ctx.db.exec(QStringLiteral("DELETE FROM group_members WHERE group_id = ?"), {g->id});
            ctx.db.exec(QStringLiteral("DELETE FROM class_groups WHERE id = ?"), {g->id});
        }
    }
    for (const Delta::Modification& m : delta.modifications) {
        const QString id = checkedGroupId(f.text(m.oldValues, u"ID"));
        if (checkedGroupId(f.text(m.newValues, u"ID")) != id)
            throw CallError(QStringLiteral("小组编号不能修改"));
        const GroupInfo g = requireOwnGroup(ctx, id);
        const Row& n = m.newValues;
        const QString name = f.has(u"GroupName") ? f.text(n, u"GroupName") : QString();
        if (f.has(u"GroupName"))
            checkName(name);
        const QString image = f.text(n, u"GroupImage");
        checkImage(image);
        ctx.db.exec(QStringLiteral("UPDATE class_groups SET group_name = COALESCE(?, group_name),"
                                   " group_image = COALESCE(?, group_image) WHERE id = ?"),
                    {f.has(u"GroupName") ? QVariant(name.trimmed()) : QVariant(),
                     f.has(u"GroupImage") ? QVariant(image.trimmed()) : QVariant(), g.id});
        // Totals follow the stored records: zero totals are a reset, others only repeat what the
        // records moved and are not written over them.
        if (f.has(u"BYScore") && f.integer(n, u"BYScore") == 0 && f.integer(n, u"PPScore") == 0)
            scores::resetGroup(ctx.db, ctx.user.code, g.id);
    }
    for (const Row& row : delta.inserts) {
        const QString id = checkedGroupId(f.text(row, u"ID"));
        if (f.has(u"TeacherCode") && !f.value(row, u"TeacherCode").isNull())
            rights::requireTeacher(ctx, f.text(row, u"TeacherCode"));
        const ClassRef ref{f.has(u"SchoolCode") ? f.text(row, u"SchoolCode").trimmed() : ctx.user.schoolCode,
                           f.integer(row, u"InYear"), f.text(row, u"GradeCode").trimmed(),
                           f.text(row, u"ClassCode").trimmed()};
        QDateTime created = f.dateTime(row, u"CreateDate");
        if (!created.isValid())
            created = QDateTime::currentDateTime();
        insertGroup(ctx, id, f.text(row, u"GroupName"), f.text(row, u"GroupImage"), ref,
                    f.integer(row, u"BYScore"), f.integer(row, u"PPScore"), storedDateTime(created), repeat);
    }
}

// Whole-group saves: group totals (re-scoring and group evaluations under separate scoring) and,
// from older clients, the group half of a regrouping.
QVariant upBatchGroups(CallContext& ctx)
{
    applyGroupDelta(ctx, ctx.delta(0), Repeat::Refuse);
    ctx.setArg(2, qint64(0));
    return qint64(0);
}

// UpRegrouping: groups delta, members delta, var error count. The new groups and their members
// are stored in one transaction, so a failure leaves the old groups with their members, and a
// resend after a lost reply stores the same groups once.
QVariant upRegrouping(CallContext& ctx)
{
    applyGroupDelta(ctx, ctx.delta(0), Repeat::Accept);
    applyMemberDelta(ctx, ctx.delta(1));
    ctx.setArg(2, qint64(0));
    return qint64(0);
}

// AddGroupWithItems: the arguments of AddGroup, then the members delta, whose rows with an empty
// GroupID join the new group. The group never exists without its members, and a retry with the
// same ID (the client keeps it until the add succeeds) stores no second group.
QVariant addGroupWithItems(CallContext& ctx)
{
    const QString id = checkedGroupId(ctx.text(0));
    rights::requireTeacher(ctx, ctx.text(5));
    const ClassRef ref{ctx.text(2), ctx.integer(7), ctx.text(3), ctx.text(4)};
    insertGroup(ctx, id, ctx.text(1), ctx.text(6), ref, 0, 0, nowText(), Repeat::Accept);
    applyMemberDelta(ctx, ctx.delta(8), id);
    if (ctx.db.scalar(QStringLiteral("SELECT 1 FROM group_members WHERE group_id = ?"), {id}).isNull())
        throw CallError(QStringLiteral("小组至少需要一名成员"));
    return id;
}

} // namespace

QList<MethodDef> groupMethods()
{
    return {
        {.remote = &remote::QGroupAndItems, .handler = &qGroupAndItems},
        {.remote = &remote::AddGroup, .handler = &addGroup},
        {.remote = &remote::UpGroup, .handler = &upGroup},
        {.remote = &remote::UpGroupItems, .handler = &upGroupItems},
        {.remote = &remote::DelGroup, .handler = &delGroup},
        {.remote = &remote::UpBatchGroups, .handler = &upBatchGroups},
        {.remote = &remote::UpRegrouping, .handler = &upRegrouping},
        {.remote = &remote::AddGroupWithItems, .handler = &addGroupWithItems},
    };
}
