// School structure: grades, classes, teachers, students (student-query object) and the grade and
// class names (system-query object).
#include "access.h"
#include "dispatcher.h"
#include "storage/database.h"

namespace {

// Hands the packet back through the numbered argument and returns its row count as the call
// result.
QVariant packetOut(CallContext& ctx, int arg, DataPacket packet)
{
    // Counted before the move, because the packet is moved-from afterwards.
    const qint64 rows = packet.rows.size();
    ctx.setArg(arg, QVariant::fromValue(std::move(packet)));
    return rows;
}

// Seven fields, in the same order as the seven columns kGradeSelect selects.
QList<FieldDef> gradeFields()
{
    return {field(QStringLiteral("SchoolCode"), FieldType::String, 11),
            field(QStringLiteral("GradeCode"), FieldType::String, 4),
            field(QStringLiteral("InYear"), FieldType::Integer),
            field(QStringLiteral("TeacherCode"), FieldType::String, 38),
            field(QStringLiteral("SubTeacherCode"), FieldType::String, 38),
            field(QStringLiteral("bCurGrade"), FieldType::String, 1),
            field(QStringLiteral("GradeName"), FieldType::String, 50)};
}

// Ends at the school filter so that callers can append AND clauses and then kGradeOrder; the LEFT
// JOIN keeps grades with no name row, giving them ''.
const QString kGradeSelect = QStringLiteral(
    "SELECT g.school_code, g.grade_code, g.in_year, g.teacher_code, g.sub_teacher_code, g.cur_grade,"
    " COALESCE(n.name, '') FROM grades g LEFT JOIN grade_names n ON n.school_code = g.school_code"
    " AND n.grade_code = g.grade_code WHERE g.school_code = ?");
const QString kGradeOrder = QStringLiteral(" ORDER BY g.grade_code, g.in_year");

// Grades linked to a teacher: led by him or her, or holding a class he or she heads or teaches.
DataPacket linkedGrades(CallContext& ctx, const QString& school)
{
    // Bound four times after the school: teacher_code, sub_teacher_code, and the two placeholders
    // of linkedClassCondition(), as gradeClasses() also binds two user codes after it.
    const QString& t = ctx.user.code;
    return packetFromRows(
        gradeFields(),
        ctx.db.rows(
            kGradeSelect +
                QStringLiteral(" AND (g.teacher_code = ? OR g.sub_teacher_code = ? OR EXISTS (SELECT 1"
                               " FROM classes c WHERE c.school_code = g.school_code AND c.in_year = g.in_year"
                               " AND c.grade_code = g.grade_code AND ") +
                rights::linkedClassCondition() + QStringLiteral("))") + kGradeOrder,
            {school, t, t, t, t}));
}

QVariant qGrades(CallContext& ctx)
{
    const QString school = ctx.text(0);
    rights::requireSchool(ctx, school);
    // User type 1 lists every grade of the school; any other type gets only the linked grades,
    // returned in out-argument 1.
    if (ctx.user.type != 1)
        return packetOut(ctx, 1, linkedGrades(ctx, school));
    return packetOut(ctx, 1,
                     packetFromRows(gradeFields(), ctx.db.rows(kGradeSelect + kGradeOrder, {school})));
}

// The grades returned are those linked to the signed-in user; argument 1 only goes through
// requireTeacher().
QVariant qGradeListByCode(CallContext& ctx)
{
    const QString school = ctx.text(0);
    rights::requireSchool(ctx, school);
    rights::requireTeacher(ctx, ctx.text(1));
    return packetOut(ctx, 2, linkedGrades(ctx, school));
}

// Lists every user of the school whatever the type, ordered by name and then code, in out-argument
// 1.
QVariant qTeachers(CallContext& ctx)
{
    const QString school = ctx.text(0);
    rights::requireSchool(ctx, school);
    return packetOut(ctx, 1,
                     packetFromRows({field(QStringLiteral("sCode"), FieldType::String, 38),
                                     field(QStringLiteral("sName"), FieldType::String, 50),
                                     field(QStringLiteral("UserType"), FieldType::Integer)},
                                    ctx.db.rows(QStringLiteral("SELECT code, name, user_type FROM users"
                                                               " WHERE school_code = ? ORDER BY name, code"),
                                                {school})));
}

// Seven fields, in the order gradeClasses() selects its columns.
QList<FieldDef> classFields()
{
    return {field(QStringLiteral("SchoolCode"), FieldType::String, 11),
            field(QStringLiteral("InYear"), FieldType::Integer),
            field(QStringLiteral("GradeCode"), FieldType::String, 4),
            field(QStringLiteral("ClassCode"), FieldType::String, 3),
            field(QStringLiteral("AliasName"), FieldType::String, 50),
            field(QStringLiteral("TeacherCode"), FieldType::String, 38),
            field(QStringLiteral("ClassName"), FieldType::String, 50)};
}

// With all false, the linked-class condition is added and bound to the user's code twice.
DataPacket gradeClasses(CallContext& ctx, const QString& school, qint64 year, const QString& grade, bool all)
{
    QString sql = QStringLiteral(
        "SELECT c.school_code, c.in_year, c.grade_code, c.class_code, c.alias_name, c.teacher_code,"
        " COALESCE(n.name, '') FROM classes c LEFT JOIN class_names n ON n.school_code = c.school_code"
        " AND n.class_code = c.class_code WHERE c.school_code = ? AND c.in_year = ? AND c.grade_code = ?");
    QVariantList params{school, year, grade};
    if (!all) {
        sql += QStringLiteral(" AND ") + rights::linkedClassCondition();
        params << ctx.user.code << ctx.user.code;
    }
    // The ordering is appended last so that it follows the optional condition.
    return packetFromRows(classFields(), ctx.db.rows(sql + QStringLiteral(" ORDER BY c.class_code"), params));
}

// Arguments: school 0, year 1, grade 2, packet out 3.
QVariant qGradeClasses(CallContext& ctx)
{
    const QString school = ctx.text(0);
    const qint64 year = ctx.integer(1);
    const QString grade = ctx.text(2);
    rights::requireSchool(ctx, school);
    // Whoever does not lead the grade sees only his or her own classes of it.
    const bool all = rights::isGradeLeader(ctx, school, grade, year);
    return packetOut(ctx, 3, gradeClasses(ctx, school, year, grade, all));
}

// Argument order differs from qGradeClasses: grade 1, teacher 2, year 3, packet out 4; the list is
// always limited to the user's linked classes.
QVariant qGradeClassesByCode(CallContext& ctx)
{
    const QString school = ctx.text(0);
    const QString grade = ctx.text(1);
    rights::requireSchool(ctx, school);
    rights::requireTeacher(ctx, ctx.text(2));
    const qint64 year = ctx.integer(3);
    return packetOut(ctx, 4, gradeClasses(ctx, school, year, grade, false));
}

// Year comes from argument 3; the result is returned directly rather than through an out-argument.
QVariant qGradeStudCount(CallContext& ctx)
{
    const QString school = ctx.text(0);
    const QString grade = ctx.text(1);
    const qint64 year = ctx.integer(3);
    rights::requireSchool(ctx, school);
    // The correlated COUNT gives 0 for a class without students, so every class of the grade still
    // appears.
    QString sql = QStringLiteral(
        "SELECT c.class_code, (SELECT COUNT(*) FROM students s WHERE s.school_code = c.school_code"
        " AND s.in_year = c.in_year AND s.grade_code = c.grade_code AND s.class_code = c.class_code)"
        " FROM classes c WHERE c.school_code = ? AND c.in_year = ? AND c.grade_code = ?");
    QVariantList params{school, year, grade};
    // Non-leaders count only their linked classes, the same rule as qGradeClasses.
    if (!rights::isGradeLeader(ctx, school, grade, year)) {
        sql += QStringLiteral(" AND ") + rights::linkedClassCondition();
        params << ctx.user.code << ctx.user.code;
    }
    return QVariant::fromValue(
        packetFromRows({field(QStringLiteral("ClassCode"), FieldType::String, 3),
                        field(QStringLiteral("ncount"), FieldType::Integer)},
                       ctx.db.rows(sql + QStringLiteral(" ORDER BY c.class_code"), params)));
}

QVariant qPictListByClass(CallContext& ctx)
{
    // ClassRef is built from arguments 0, 3, 1 and 2, that is school, year, grade and class; the
    // students go back in out-argument 5, ordered by class number and then code.
    const ClassRef ref{ctx.text(0), ctx.integer(3), ctx.text(1), ctx.text(2)};
    rights::requireClass(ctx, ref);
    return packetOut(
        ctx, 5,
        packetFromRows({field(QStringLiteral("sCode"), FieldType::String, 30),
                        field(QStringLiteral("sName"), FieldType::String, 50),
                        field(QStringLiteral("sNo"), FieldType::String, 30),
                        field(QStringLiteral("sSex"), FieldType::String, 2),
                        field(QStringLiteral("iClassNo"), FieldType::Integer),
                        field(QStringLiteral("imgfile"), FieldType::String, 100),
                        field(QStringLiteral("InYear"), FieldType::Integer),
                        field(QStringLiteral("GradeCode"), FieldType::String, 4),
                        field(QStringLiteral("ClassCode"), FieldType::String, 3),
                        field(QStringLiteral("SchoolCode"), FieldType::String, 11)},
                       ctx.db.rows(QStringLiteral("SELECT code, name, s_no, sex, class_no, imgfile, in_year,"
                                                  " grade_code, class_code, school_code FROM students"
                                                  " WHERE school_code = ? AND in_year = ? AND grade_code = ?"
                                                  " AND class_code = ? ORDER BY class_no, code"),
                                   {ref.school, ref.year, ref.grade, ref.cls})));
}

// The school's grade names, ordered by grade code, in out-argument 1.
QVariant getGradeNames(CallContext& ctx)
{
    const QString school = ctx.text(0);
    rights::requireSchool(ctx, school);
    return packetOut(ctx, 1,
                     packetFromRows({field(QStringLiteral("skeyid"), FieldType::String, 4),
                                     field(QStringLiteral("sValue"), FieldType::String, 50)},
                                    ctx.db.rows(QStringLiteral("SELECT grade_code, name FROM grade_names"
                                                               " WHERE school_code = ? ORDER BY grade_code"),
                                                {school})));
}

// The school's class names, ordered by class code, in out-argument 1.
QVariant getClassNames(CallContext& ctx)
{
    const QString school = ctx.text(0);
    rights::requireSchool(ctx, school);
    return packetOut(ctx, 1,
                     packetFromRows({field(QStringLiteral("ClassCode"), FieldType::String, 3),
                                     field(QStringLiteral("ClassName"), FieldType::String, 50)},
                                    ctx.db.rows(QStringLiteral("SELECT class_code, name FROM class_names"
                                                               " WHERE school_code = ? ORDER BY class_code"),
                                                {school})));
}

} // namespace

// Pairs each remote method of the structure objects with its handler, for the dispatcher to route
// calls by.
QList<MethodDef> structureMethods()
{
    return {
        {.remote = &remote::QGrades, .handler = &qGrades},
        {.remote = &remote::QGradeListByCode, .handler = &qGradeListByCode},
        {.remote = &remote::QTeachers, .handler = &qTeachers},
        {.remote = &remote::QGradeClasses, .handler = &qGradeClasses},
        {.remote = &remote::QGradeClassesByCode, .handler = &qGradeClassesByCode},
        {.remote = &remote::QGradeStudCount, .handler = &qGradeStudCount},
        {.remote = &remote::QPictListByClass, .handler = &qPictListByClass},
        {.remote = &remote::GetGradeNames, .handler = &getGradeNames},
        {.remote = &remote::GetClassNames, .handler = &getClassNames},
    };
}
