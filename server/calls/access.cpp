/*
 * Decides what a signed-in user may touch. The require functions throw CallError with a message
 * for the user, and the others return a bool. User type 1 reaches every class of its own school.
 * Other users reach a class as its head teacher, through class_teachers, or as the teacher or
 * sub-teacher of its grade for that year. The condition strings are SQL fragments over alias c,
 * with ? placeholders that callers fill with the user code once each.
 */
#include "access.h"

#include "callcontext.h"
#include "storage/database.h"

namespace rights {

void requireSchool(const CallContext& ctx, const QString& school)
{
    // The school code is trimmed but compared case-sensitively, unlike the teacher code below.
    if (school.trimmed() != ctx.user.schoolCode)
        throw CallError(QStringLiteral("无权访问其他学校的数据（学校代码 %1）").arg(school));
}

void requireTeacher(const CallContext& ctx, const QString& teacher)
{
    if (teacher.trimmed().compare(ctx.user.code, Qt::CaseInsensitive) != 0)
        throw CallError(QStringLiteral("教师代码与登录用户不符，不能代替其他教师读写数据"));
}

QString linkedClassCondition()
{
    // This fragment needs two placeholders and, unlike reachableClassCondition, leaves out grade
    // leaders; the reachable one needs four.
    return QStringLiteral(
        "(c.teacher_code = ? OR EXISTS (SELECT 1 FROM class_teachers ct WHERE ct.school_code = c.school_code"
        " AND ct.in_year = c.in_year AND ct.grade_code = c.grade_code AND ct.class_code = c.class_code"
        " AND ct.teacher_code = ?))");
}

QString reachableClassCondition()
{
    return QStringLiteral(
        "(c.teacher_code = ? OR EXISTS (SELECT 1 FROM class_teachers ct WHERE ct.school_code = c.school_code"
        " AND ct.in_year = c.in_year AND ct.grade_code = c.grade_code AND ct.class_code = c.class_code"
        " AND ct.teacher_code = ?) OR EXISTS (SELECT 1 FROM grades g WHERE g.school_code = c.school_code"
        " AND g.grade_code = c.grade_code AND g.in_year = c.in_year"
        " AND (g.teacher_code = ? OR g.sub_teacher_code = ?)))");
}

bool isGradeLeader(CallContext& ctx, const QString& school, const QString& grade, qint64 year)
{
    // A type 1 user counts as leader of any grade of its own school without a query, even for a
    // grade that does not exist.
    if (ctx.user.type == 1)
        return school == ctx.user.schoolCode;
    return !ctx.db
                .scalar(QStringLiteral(
                            "SELECT 1 FROM grades WHERE school_code = ? AND grade_code = ? AND in_year = ?"
                            " AND (teacher_code = ? OR sub_teacher_code = ?)"),
                        {school, grade, year, ctx.user.code, ctx.user.code})
                .isNull();
}

bool canReachClass(CallContext& ctx, const ClassRef& ref)
{
    // A class of another school is refused before any query, for type 1 users too.
    if (ref.school != ctx.user.schoolCode)
        return false;
    if (ctx.user.type == 1)
        return true;
    const QString& t = ctx.user.code;
    return !ctx.db
                .scalar(QStringLiteral("SELECT 1 FROM classes c WHERE c.school_code = ? AND c.in_year = ?"
                                       " AND c.grade_code = ? AND c.class_code = ? AND ") +
                            reachableClassCondition(),
                        {ref.school, ref.year, ref.grade, ref.cls, t, t, t, t})
                .isNull();
}

bool studentInClass(CallContext& ctx, const ClassRef& cls, const QString& student)
{
    // The student must be in exactly this year, grade and class; a matching code alone is not
    // enough.
    return !ctx.db
                .scalar(
                    QStringLiteral("SELECT 1 FROM students WHERE school_code = ? AND code = ? AND in_year = ?"
                                   " AND grade_code = ? AND class_code = ?"),
                    {cls.school, student, cls.year, cls.grade, cls.cls})
                .isNull();
}

void requireStudentInClass(CallContext& ctx, const ClassRef& cls, const QString& student)
{
    if (!studentInClass(ctx, cls, student))
        throw CallError(QStringLiteral("学生 %1 不在该班级").arg(student));
}

void requireClass(CallContext& ctx, const ClassRef& ref)
{
    requireSchool(ctx, ref.school);
    // One statement answers both questions (does the class exist, may the caller reach it): this
    // runs in nearly every call, inside the write lock for saves.
    static const QString kExists = QStringLiteral(
        "SELECT 1 FROM classes c WHERE c.school_code = ? AND c.in_year = ? AND c.grade_code = ?"
        " AND c.class_code = ?");
    static const QString kReach =
        QStringLiteral("SELECT CASE WHEN ") + reachableClassCondition() +
        QStringLiteral(" THEN 1 ELSE 0 END FROM classes c WHERE c.school_code = ? AND c.in_year = ?"
                       " AND c.grade_code = ? AND c.class_code = ?");
    const QString& t = ctx.user.code;
    // kExists yields 1, or null when the class row is missing. kReach yields 1 or 0 for the right,
    // or null when the class is missing. The four user codes come first because the CASE text
    // comes before the WHERE.
    const QVariant reach =
        ctx.user.type == 1 ? ctx.db.scalar(kExists, {ref.school, ref.year, ref.grade, ref.cls})
                           : ctx.db.scalar(kReach, {t, t, t, t, ref.school, ref.year, ref.grade, ref.cls});
    // Null means the class does not exist; 0 means it exists but the caller may not reach it.
    if (reach.isNull())
        throw CallError(QStringLiteral("班级不存在（%1,%2,%3）").arg(ref.year).arg(ref.grade, ref.cls));
    if (reach.toLongLong() == 0)
        throw CallError(QStringLiteral("无权访问该班级（%1,%2,%3）").arg(ref.year).arg(ref.grade, ref.cls));
}

} // namespace rights
