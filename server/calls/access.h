#pragma once

#include "storage/classref.h"

#include <QString>

class CallContext;

// The access rules. A user of type 1 reaches every class of his or her school. Any other user
// reaches the classes he or she heads or is linked to, and every class of a grade he or she
// leads (grade teacher or deputy). Teacher-code and school arguments must be the caller's own.
namespace rights {

void requireSchool(const CallContext& ctx, const QString& school);
void requireTeacher(const CallContext& ctx, const QString& teacher);

bool isGradeLeader(CallContext& ctx, const QString& school, const QString& grade, qint64 year);
bool canReachClass(CallContext& ctx, const ClassRef& ref);
// Refuses a class that does not exist or that the caller cannot reach.
void requireClass(CallContext& ctx, const ClassRef& ref);

// Whether the student is on the class's roll: the same school, entry year, grade and class.
bool studentInClass(CallContext& ctx, const ClassRef& cls, const QString& student);
// Refuses a student who is not on the class's roll.
void requireStudentInClass(CallContext& ctx, const ClassRef& cls, const QString& student);

// SQL condition (on a table aliased "c" with the class columns) that keeps only the classes the
// caller is linked to; binds the teacher code twice. Grade leadership is not included.
QString linkedClassCondition();
// The same plus grade leadership; binds the teacher code four times.
QString reachableClassCondition();

} // namespace rights
