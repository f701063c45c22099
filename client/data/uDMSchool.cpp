// School structure and the students of the opened class.
#include "commatext.h"
#include "quorixpub.h"
#include "uConstDP.h"
#include "uDM.h"
#include "uDMPrivate.h"

#include <QScopeGuard>

using dmdetail::loadFresh;

namespace {

// One call on the student-query object; the caller releases the object.
Result<QVariant> studentQuery(int& callCount, const RemoteMethod& method, QList<RemoteArg>& args)
{
    // The counter rises before the call, so calls that fail are counted too. Arguments are passed
    // by reference, so anything the server returns through a by-reference argument is read back
    // from args after the call.
    ++callCount;
    return RemoteStudentQry().call(method, args);
}

} // namespace

// The loads run in a fixed order: class names, grade names, the grade list, then teachers. The
// first failure returns at once, and record sets loaded before it keep their new content.
Status Tdm::LoadSchoolData()
{
    // The guard releases the student-query object on every return, including each early error
    // return below.
    auto release = qScopeGuard([] { RemoteStudentQryClose(); });

    ++m_callCount;
    const Result<DataPacket> classNames = GetClassNames();
    if (!classNames)
        return Error{classNames.error()};
    if (Status s = loadFresh(cdsClassInfo, *classNames); !s)
        return s;

    ++m_callCount;
    const Result<DataPacket> gradeNames = GetGradeNames();
    if (!gradeNames)
        return Error{gradeNames.error()};
    if (Status s = loadFresh(cdsGradeInfo, *gradeNames); !s)
        return s;

    QList<RemoteArg> args;
    const RemoteMethod* method = nullptr;
    // Users of type 1 query every grade of the school. Any other type asks by its own user code,
    // which needs one more argument before the by-reference slot.
    if (GetUserType() == 1) {
        method = &remote::QGrades;
        args = {GetSchoolId(), RemoteArg::ref(QVariant())};
    } else {
        method = &remote::QGradeListByCode;
        args = {GetSchoolId(), GetUserCode(), RemoteArg::ref(QVariant())};
    }
    const Result<QVariant> grades = studentQuery(m_callCount, *method, args);
    if (!grades)
        return Error{grades.error()};
    // The grade list comes back in the last, by-reference argument rather than in the call's
    // return value, so it is read from args.
    if (Status s = loadFresh(cdsGradeList, args.last().value); !s)
        return s;
    if (Status s = cdsGradeList.setIndexFieldNames(QStringLiteral("GradeCode;InYear")); !s)
        return s;
    // Filtering is switched off while the filter changes and on again afterwards. Only rows whose
    // bCurGrade is Y stay visible, sorted by GradeCode then InYear, and first() makes the first of
    // them the current row that LoadGradeClasses reads.
    cdsGradeList.setFiltered(false);
    if (Status s = cdsGradeList.setFilter(QStringLiteral("bCurGrade=") +
                                          FilterExpression::quoted(QStringLiteral("Y")));
        !s)
        return s;
    cdsGradeList.setFiltered(true);
    cdsGradeList.first();

    QList<RemoteArg> teacherArgs{GetSchoolId(), RemoteArg::ref(QVariant())};
    const Result<QVariant> teachers = studentQuery(m_callCount, remote::QTeachers, teacherArgs);
    if (!teachers)
        return Error{teachers.error()};
    return loadFresh(cdsTeachers, teacherArgs.last().value);
}

// Works on the current row of the filtered grade list, as left by LoadSchoolData or by any later
// move of its cursor.
Status Tdm::LoadGradeClasses()
{
    if (!cdsGradeList.isActive() || cdsGradeList.isEmpty())
        return Error{QStringLiteral("没有选中的年级")};
    auto release = qScopeGuard([] { RemoteStudentQryClose(); });

    const QString grade = cdsGradeList.asString(u"GradeCode");
    const qint64 year = cdsGradeList.asInteger(u"InYear");
    const QString user = GetUserCode();
    // A user of type 1, or the grade's teacher or sub-teacher, gets every class of the grade.
    // Anyone else gets only the classes queried by their own code.
    const bool wholeGrade = GetUserType() == 1 || user == cdsGradeList.asString(u"TeacherCode") ||
                            user == cdsGradeList.asString(u"SubTeacherCode");

    QList<RemoteArg> args;
    const RemoteMethod* method = nullptr;
    if (wholeGrade) {
        method = &remote::QGradeClasses;
        args = {GetSchoolId(), year, grade, RemoteArg::ref(QVariant())};
    } else {
        method = &remote::QGradeClassesByCode;
        // The argument order differs from the other branch: year comes after grade and user here,
        // but before grade above.
        args = {GetSchoolId(), grade, user, year, RemoteArg::ref(QVariant())};
    }
    const Result<QVariant> classes = studentQuery(m_callCount, *method, args);
    if (!classes)
        return Error{classes.error()};
    if (Status s = loadFresh(cdsClassList, args.last().value); !s)
        return s;
    // Closing first means a failed count query leaves cdsTemp inactive. StudentCount then answers
    // 0 instead of counts from the previously shown grade.
    cdsTemp.close();

    QList<RemoteArg> countArgs{GetSchoolId(), grade, QString(), year};
    // The counts arrive as the call's return value, not through a by-reference argument.
    const Result<QVariant> counts = studentQuery(m_callCount, remote::QGradeStudCount, countArgs);
    if (!counts)
        return Error{counts.error()};
    // cdsTemp may still carry the attendance report's filter: loadFresh drops it.
    if (Status s = loadFresh(cdsTemp, *counts); !s)
        return s;
    cdsClassList.first();
    return {};
}

Status Tdm::LoadClassStudents(const QString& classKey)
{
    // The key is comma text in year, grade, class order, as RememberClass writes it. For example,
    // "2021,03,05" gives year 2021; "x,03,05" fails the number check; fields past the third are
    // ignored.
    const QStringList key = commatext::split(classKey);
    if (key.size() < 3)
        return Error{QStringLiteral("班级标识不正确：") + classKey};
    bool yearOk = false;
    const qint64 year = key.at(0).toLongLong(&yearOk);
    if (!yearOk)
        return Error{QStringLiteral("班级标识不正确：") + classKey};

    auto release = qScopeGuard([] { RemoteStudentQryClose(); });
    QList<RemoteArg> args{GetSchoolId(), key.at(1), key.at(2), year, 0, RemoteArg::ref(QVariant())};
    const Result<QVariant> reply = studentQuery(m_callCount, remote::QPictListByClass, args);
    if (!reply)
        return Error{reply.error()};
    const std::optional<DataPacket> packet = dmdetail::packetOf(args.last().value);
    if (!packet)
        return Error{QStringLiteral("服务器没有返回学生数据")};
    // Only now that the new list arrived is the old one replaced.
    if (cdsStudents.isActive()) {
        cdsStudents.clearIndexes();
        cdsStudents.close();
    }
    return loadFresh(cdsStudents, *packet);
}

QString Tdm::GradeName(const QString& gradeCode)
{
    // Each lookup here works through locate, which makes the found row current so asString reads
    // it. Lookups therefore move the cursor of the record set they search.
    if (cdsGradeInfo.isActive() && cdsGradeInfo.locate(QStringLiteral("skeyid"), {gradeCode}))
        return cdsGradeInfo.asString(u"sValue");
    return QString();
}

QString Tdm::ClassName(const QString& classCode, const QString& aliasName)
{
    // A non-empty alias wins even when the class code is known.
    if (!aliasName.isEmpty())
        return aliasName;
    if (cdsClassInfo.isActive() && cdsClassInfo.locate(QStringLiteral("ClassCode"), {classCode}))
        return cdsClassInfo.asString(u"ClassName");
    return dpconst::kUnknownClass;
}

QString Tdm::TeacherName(const QString& teacherCode)
{
    if (cdsTeachers.isActive() && cdsTeachers.locate(QStringLiteral("sCode"), {teacherCode}))
        return cdsTeachers.asString(u"sName");
    // An unknown teacher falls back to the code itself, unlike GradeName and StudentName, which
    // give an empty text.
    return teacherCode;
}

int Tdm::StudentCount(const QString& classCode)
{
    // Gives 0 both when the counts are not loaded and when the class has no row.
    if (cdsTemp.isActive() && cdsTemp.locate(QStringLiteral("ClassCode"), {classCode}))
        return int(cdsTemp.asInteger(u"ncount"));
    return 0;
}

QString Tdm::StudentName(const QString& studentCode)
{
    if (cdsStudents.isActive() && cdsStudents.locate(QStringLiteral("sCode"), {studentCode}))
        return cdsStudents.asString(u"sName");
    return QString();
}
