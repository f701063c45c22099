/*
 * Keeps per-student totals in dp_scores and per-group totals in class_groups in step with
 * evaluation records, and logs each change in score_moves. apply() splits a record's signed value
 * into by_score or pp_score and upserts it into each target that the group rule picks at call
 * time. give() runs apply() and then writes one 'give' log row per target under the record ID.
 * takeBack() either reverses through apply() or replays those logged rows negated, and logs them
 * as 'take back'. The two reset functions zero one row and log the cleared amounts as a 'reset'
 * with no record ID.
 */
#include "scores.h"

#include "callcontext.h"
#include "storage/database.h"
#include "storage/defaults.h"

#include <QDateTime>

namespace {

// Appended to each dp_scores INSERT so that a row already present for the six-column key is
// incremented by the new amounts instead of being added a second time; excluded is the row that
// failed to insert. Example: by_score 5 plus an insert of 3 gives 8, and a later insert of -3
// brings it back to 5.
const QString kUpsertAdd = QStringLiteral(
    " ON CONFLICT (school_code, in_year, grade_code, class_code, teacher_code, student_code) DO UPDATE SET"
    " by_score = dp_scores.by_score + excluded.by_score, pp_score = dp_scores.pp_score + excluded.pp_score");

} // namespace

namespace scores {

// One query fetches both the teacher's row and the system user's row, and the loop sorts them into
// own and system.
int groupRule(Database& db, const QString& teacher)
{
    // The user's own value, else the school-wide default, else "0".
    const auto rows =
        db.rows(QStringLiteral("SELECT user_code, param_value FROM params WHERE param_id = 'GroupRule'"
                               " AND (user_code = ? OR user_code = ?)"),
                {teacher, defaults::systemUser()});
    // Both strings start null, so isNull() below shows whether a row was found for that user
    // rather than whether its value was blank.
    QString own, system;
    // A row whose user_code is not the teacher is taken as the system row; if the teacher is the
    // system user, the single row lands in own.
    for (const auto& r : rows)
        (r.at(0).toString() == teacher ? own : system) = r.at(1).toString().trimmed();
    const QString value = !own.isNull() ? own : system;
    // Only a trimmed value of exactly "1" gives rule 1; any other value, or no row at all, gives
    // 0.
    return value == u"1" ? 1 : 0;
}

void apply(Database& db, const RecordMove& m, int sign)
{
    // The sign flips the stored value, and itemType "+" routes it to by_score while any other
    // itemType routes it to pp_score. Example: value 3, itemType "-", sign -1 gives by 0 and pp
    // -3.
    const qint64 v = m.value * sign;
    const qint64 by = m.itemType == u"+" ? v : 0;
    const qint64 pp = m.itemType == u"+" ? 0 : v;
    // The first five key columns; each branch adds the student code and the two amounts.
    const QVariantList key{m.cls.school, m.cls.year, m.cls.grade, m.cls.cls, m.teacher};
    // An objectType other than "S", "C" or "G" moves nothing.
    if (m.objectType == u"S") {
        db.exec(QStringLiteral(
                    "INSERT INTO dp_scores (school_code, in_year, grade_code, class_code, teacher_code,"
                    " student_code, by_score, pp_score) VALUES (?, ?, ?, ?, ?, ?, ?, ?)") +
                    kUpsertAdd,
                key + QVariantList{m.objectCode, by, pp});
    } else if (m.objectType == u"C") {
        // Inserts one row for each student currently in the class, so a class with no students
        // changes nothing.
        db.exec(QStringLiteral(
                    "INSERT INTO dp_scores (school_code, in_year, grade_code, class_code, teacher_code,"
                    " student_code, by_score, pp_score) SELECT ?, ?, ?, ?, ?, s.code, ?, ?"
                    " FROM students s WHERE s.school_code = ? AND s.in_year = ? AND s.grade_code = ?"
                    " AND s.class_code = ?") +
                    kUpsertAdd,
                key + QVariantList{by, pp, m.cls.school, m.cls.year, m.cls.grade, m.cls.cls});
    } else if (m.objectType == u"G") {
        // The rule is read at the moment of the call, so a take-back through apply() follows the
        // current rule and not the rule that applied when the record was given.
        if (groupRule(db, m.teacher) == 1) {
            // An id that matches no group updates no row.
            db.exec(QStringLiteral("UPDATE class_groups SET by_score = by_score + ?, pp_score = pp_score + ?"
                                   " WHERE id = ?"),
                    {by, pp, m.objectCode});
        } else {
            // Each current member is credited under the record's class columns from key, not under
            // the member's own class.
            db.exec(QStringLiteral("INSERT INTO dp_scores (school_code, in_year, grade_code, class_code,"
                                   " teacher_code, student_code, by_score, pp_score)"
                                   " SELECT ?, ?, ?, ?, ?, gm.student_code, ?, ? FROM group_members gm"
                                   " WHERE gm.group_id = ?") +
                        kUpsertAdd,
                    key + QVariantList{by, pp, m.objectCode});
        }
    }
}

void give(Database& db, qint64 recordId, const RecordMove& m)
{
    // Moves the totals first; the log rows below then pick the same targets from the same tables.
    apply(db, m, +1);
    // Logged amounts are the unsigned split, equal to what apply() adds with sign +1.
    const qint64 by = m.itemType == u"+" ? m.value : 0;
    const qint64 pp = m.itemType == u"+" ? 0 : m.value;
    // The first seven bound values shared by every log statement: record ID, time, teacher and the
    // class.
    const QVariantList head{recordId,   storedDateTime(QDateTime::currentDateTime()),
                            m.teacher,  m.cls.school,
                            m.cls.year, m.cls.grade,
                            m.cls.cls};
    const QString insert =
        QStringLiteral("INSERT INTO score_moves (record_id, action, at, teacher_code, school_code, in_year,"
                       " grade_code, class_code, target_type, target_code, by_score, pp_score)");
    // The same targets as apply() moved, read in the same transaction.
    if (m.objectType == u"S") {
        db.exec(insert + QStringLiteral(" VALUES (?, 'give', ?, ?, ?, ?, ?, ?, 'S', ?, ?, ?)"),
                head + QVariantList{m.objectCode, by, pp});
    } else if (m.objectType == u"C") {
        // One 'S' log row for each student of the class, chosen by the same filter as apply()'s
        // class insert.
        db.exec(insert +
                    QStringLiteral(" SELECT ?, 'give', ?, ?, ?, ?, ?, ?, 'S', s.code, ?, ? FROM students s"
                                   " WHERE s.school_code = ? AND s.in_year = ? AND s.grade_code = ?"
                                   " AND s.class_code = ?"),
                head + QVariantList{by, pp, m.cls.school, m.cls.year, m.cls.grade, m.cls.cls});
    } else if (m.objectType == u"G") {
        if (groupRule(db, m.teacher) == 1) {
            // Under rule 1 one row is logged with the group ID as target, which takeBack() later
            // subtracts from class_groups.
            db.exec(insert + QStringLiteral(" VALUES (?, 'give', ?, ?, ?, ?, ?, ?, 'G', ?, ?, ?)"),
                    head + QVariantList{m.objectCode, by, pp});
        } else {
            // Under rule 0 one 'S' row is logged per current member; a group with no members logs
            // nothing, so a later take-back has nothing to reverse.
            db.exec(insert + QStringLiteral(" SELECT ?, 'give', ?, ?, ?, ?, ?, ?, 'S', gm.student_code, ?, ?"
                                            " FROM group_members gm WHERE gm.group_id = ?"),
                    head + QVariantList{by, pp, m.objectCode});
        }
    }
}

void takeBack(Database& db, qint64 recordId, const RecordMove& m, bool movesKept)
{
    const QVariantList id{recordId};
    // Without logged moves, the record is reversed by the current rule through apply(), and no
    // 'take back' rows are written.
    if (!movesKept) {
        apply(db, m, -1);
        return;
    }
    // Replays every logged student 'give' row negated through the upsert; if that student's row
    // has since been deleted, the insert recreates it holding the negative amounts.
    db.exec(
        QStringLiteral("INSERT INTO dp_scores (school_code, in_year, grade_code, class_code, teacher_code,"
                       " student_code, by_score, pp_score) SELECT school_code, in_year, grade_code,"
                       " class_code, teacher_code, target_code, -by_score, -pp_score FROM score_moves"
                       " WHERE record_id = ? AND action = 'give' AND target_type = 'S'") +
            kUpsertAdd,
        id);
    // For each group named in a logged 'give' row, subtracts the sum of the logged amounts; the
    // outer IN limits the update to those groups, and the record ID is bound once per subquery.
    db.exec(QStringLiteral("UPDATE class_groups SET"
                           " by_score = by_score - (SELECT COALESCE(SUM(m.by_score), 0) FROM score_moves m"
                           " WHERE m.record_id = ? AND m.action = 'give' AND m.target_type = 'G'"
                           " AND m.target_code = class_groups.id),"
                           " pp_score = pp_score - (SELECT COALESCE(SUM(m.pp_score), 0) FROM score_moves m"
                           " WHERE m.record_id = ? AND m.action = 'give' AND m.target_type = 'G'"
                           " AND m.target_code = class_groups.id)"
                           " WHERE id IN (SELECT target_code FROM score_moves WHERE record_id = ?"
                           " AND action = 'give' AND target_type = 'G')"),
            {recordId, recordId, recordId});
    // Copies only the 'give' rows, negated and stamped with the current time, so earlier 'take
    // back' rows are not mirrored again.
    db.exec(
        QStringLiteral("INSERT INTO score_moves (record_id, action, at, teacher_code, school_code, in_year,"
                       " grade_code, class_code, target_type, target_code, by_score, pp_score)"
                       " SELECT record_id, 'take back', ?, teacher_code, school_code, in_year, grade_code,"
                       " class_code, target_type, target_code, -by_score, -pp_score FROM score_moves"
                       " WHERE record_id = ? AND action = 'give'"),
        {storedDateTime(QDateTime::currentDateTime()), recordId});
}

void resetStudent(Database& db, const ClassRef& cls, const QString& teacher, const QString& student)
{
    const QVariantList key{cls.school, cls.year, cls.grade, cls.cls, teacher, student};
    const auto rows = db.rows(QStringLiteral("SELECT by_score, pp_score FROM dp_scores WHERE school_code = ?"
                                             " AND in_year = ? AND grade_code = ? AND class_code = ?"
                                             " AND teacher_code = ? AND student_code = ?"),
                              key);
    // No row, or a row that is already zero, returns without writing, so no empty 'reset' is
    // logged.
    if (rows.isEmpty() || (rows.first().at(0).toLongLong() == 0 && rows.first().at(1).toLongLong() == 0))
        return;
    db.exec(QStringLiteral("UPDATE dp_scores SET by_score = 0, pp_score = 0 WHERE school_code = ?"
                           " AND in_year = ? AND grade_code = ? AND class_code = ? AND teacher_code = ?"
                           " AND student_code = ?"),
            key);
    // Logs the negated amounts that were cleared, with record_id NULL because no record caused the
    // change. Example: by 7 and pp -2 are logged as -7 and 2.
    db.exec(
        QStringLiteral("INSERT INTO score_moves (record_id, action, at, teacher_code, school_code, in_year,"
                       " grade_code, class_code, target_type, target_code, by_score, pp_score)"
                       " VALUES (NULL, 'reset', ?, ?, ?, ?, ?, ?, 'S', ?, ?, ?)"),
        {storedDateTime(QDateTime::currentDateTime()), teacher, cls.school, cls.year, cls.grade, cls.cls,
         student, -rows.first().at(0).toLongLong(), -rows.first().at(1).toLongLong()});
}

void resetGroup(Database& db, const QString& teacher, const QString& groupId)
{
    // The group row supplies both the totals to clear and the class columns for the log row.
    const auto rows = db.rows(QStringLiteral("SELECT by_score, pp_score, school_code, in_year, grade_code,"
                                             " class_code FROM class_groups WHERE id = ?"),
                              {groupId});
    // Same early return as resetStudent: an unknown or already-zero group writes nothing.
    if (rows.isEmpty() || (rows.first().at(0).toLongLong() == 0 && rows.first().at(1).toLongLong() == 0))
        return;
    const QVariantList& r = rows.first();
    db.exec(QStringLiteral("UPDATE class_groups SET by_score = 0, pp_score = 0 WHERE id = ?"), {groupId});
    db.exec(
        QStringLiteral("INSERT INTO score_moves (record_id, action, at, teacher_code, school_code, in_year,"
                       " grade_code, class_code, target_type, target_code, by_score, pp_score)"
                       " VALUES (NULL, 'reset', ?, ?, ?, ?, ?, ?, 'G', ?, ?, ?)"),
        {storedDateTime(QDateTime::currentDateTime()), teacher, r.at(2), r.at(3), r.at(4), r.at(5), groupId,
         -r.at(0).toLongLong(), -r.at(1).toLongLong()});
}

} // namespace scores
