#pragma once

#include "access.h"

#include <QString>

class Database;

// Score totals per teacher, class and student (and per group), kept consistent with the
// evaluation records: every stored record has moved them, every deleted record takes its move
// back, and a re-score sets them.
namespace scores {

// The teacher's group rule: 1 = groups and students scored separately, else 0 (a group record
// counts for each member).
int groupRule(Database& db, const QString& teacher);

struct RecordMove
{
    ClassRef cls;
    QString teacher;
    QString objectType; // "S", "G", "C"
    QString objectCode;
    QString itemType; // "+" or "-"
    qint64 value = 0; // signed points as stored
};

// Moves the totals by the record (sign +1) or takes the move back (sign -1): a student record
// that student, a whole-class record every student of the class, a group record the group under
// rule 1 or every current member under rule 0.
void apply(Database& db, const RecordMove& move, int sign);

// Sets one student's totals (re-scoring).
void setStudent(Database& db, const ClassRef& cls, const QString& teacher, const QString& student, qint64 by,
                qint64 pp);

} // namespace scores
