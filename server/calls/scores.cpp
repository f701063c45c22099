#include "scores.h"

#include "storage/database.h"
#include "storage/defaults.h"

namespace {

const QString kUpsertAdd = QStringLiteral(
    " ON CONFLICT (school_code, in_year, grade_code, class_code, teacher_code, student_code) DO UPDATE SET"
    " by_score = dp_scores.by_score + excluded.by_score, pp_score = dp_scores.pp_score + excluded.pp_score");

} // namespace

namespace scores {

int groupRule(Database& db, const QString& teacher)
{
    // The user's own value, else the school-wide default, else "0".
    const auto rows =
        db.rows(QStringLiteral("SELECT user_code, param_value FROM params WHERE param_id = 'GroupRule'"
                               " AND (user_code = ? OR user_code = ?)"),
                {teacher, defaults::systemUser()});
    QString own, system;
    for (const auto& r : rows)
        (r.at(0).toString() == teacher ? own : system) = r.at(1).toString().trimmed();
    const QString value = !own.isNull() ? own : system;
    return value == u"1" ? 1 : 0;
}

void apply(Database& db, const RecordMove& m, int sign)
{
    const qint64 v = m.value * sign;
    const qint64 by = m.itemType == u"+" ? v : 0;
    const qint64 pp = m.itemType == u"+" ? 0 : v;
    const QVariantList key{m.cls.school, m.cls.year, m.cls.grade, m.cls.cls, m.teacher};
    if (m.objectType == u"S") {
        db.exec(QStringLiteral(
                    "INSERT INTO dp_scores (school_code, in_year, grade_code, class_code, teacher_code,"
                    " student_code, by_score, pp_score) VALUES (?, ?, ?, ?, ?, ?, ?, ?)") +
                    kUpsertAdd,
                key + QVariantList{m.objectCode, by, pp});
    } else if (m.objectType == u"C") {
        db.exec(QStringLiteral(
                    "INSERT INTO dp_scores (school_code, in_year, grade_code, class_code, teacher_code,"
                    " student_code, by_score, pp_score) SELECT ?, ?, ?, ?, ?, s.code, ?, ?"
                    " FROM students s WHERE s.school_code = ? AND s.in_year = ? AND s.grade_code = ?"
                    " AND s.class_code = ?") +
                    kUpsertAdd,
                key + QVariantList{by, pp, m.cls.school, m.cls.year, m.cls.grade, m.cls.cls});
    } else if (m.objectType == u"G") {
        if (groupRule(db, m.teacher) == 1) {
            db.exec(QStringLiteral("UPDATE class_groups SET by_score = by_score + ?, pp_score = pp_score + ?"
                                   " WHERE id = ?"),
                    {by, pp, m.objectCode});
        } else {
            db.exec(QStringLiteral("INSERT INTO dp_scores (school_code, in_year, grade_code, class_code,"
                                   " teacher_code, student_code, by_score, pp_score)"
                                   " SELECT ?, ?, ?, ?, ?, gm.student_code, ?, ? FROM group_members gm"
                                   " WHERE gm.group_id = ?") +
                        kUpsertAdd,
                    key + QVariantList{by, pp, m.objectCode});
        }
    }
}

void setStudent(Database& db, const ClassRef& cls, const QString& teacher, const QString& student, qint64 by,
                qint64 pp)
{
    db.exec(QStringLiteral(
                "INSERT INTO dp_scores (school_code, in_year, grade_code, class_code, teacher_code,"
                " student_code, by_score, pp_score) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
                " ON CONFLICT (school_code, in_year, grade_code, class_code, teacher_code, student_code)"
                " DO UPDATE SET by_score = excluded.by_score, pp_score = excluded.pp_score"),
            {cls.school, cls.year, cls.grade, cls.cls, teacher, student, by, pp});
}

} // namespace scores
