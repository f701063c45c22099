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

// Moves the totals by the record (sign +1) or takes the move back (sign -1) by the rule as it
// stands now: a student record that student, a whole-class record every student of the class, a
// group record the group under rule 1 or every current member under rule 0.
void apply(Database& db, const RecordMove& move, int sign);

// Moves the totals by a newly stored record, as apply() does, and keeps what it gave each student
// or group under the record's ID.
void give(Database& db, qint64 recordId, const RecordMove& move);

// Takes back exactly what the record gave when it was stored, whatever changed since (the group
// rule, the group's members, the class's students); a record that gave nothing (a group without
// members) takes back nothing. A record stored before moves were kept (movesKept false) is taken
// back by the rule as it stands.
void takeBack(Database& db, qint64 recordId, const RecordMove& move, bool movesKept);

// Resets one student's or one group's totals to zero (re-scoring), keeping what was cleared.
void resetStudent(Database& db, const ClassRef& cls, const QString& teacher, const QString& student);
void resetGroup(Database& db, const QString& teacher, const QString& groupId);

} // namespace scores
