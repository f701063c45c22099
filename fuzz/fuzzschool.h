#pragma once

#include "admin/admin.h"
#include "calls/sessions.h"
#include "storage/database.h"

#include <QString>

// The small school the dispatcher fuzzers call into: one teacher with one class of two students.
// Returns the teacher's session token.
inline QString seedFuzzSchool(Database& db)
{
    const QString school = QStringLiteral("S1");
    (void)admin::addSchool(db, school, QStringLiteral("一中"));
    (void)admin::addUser(db, {school, QStringLiteral("t"), QStringLiteral("老师"), QStringLiteral("secret"),
                              0, QStringLiteral("{00000000-0000-0000-0000-000000000001}")});
    (void)admin::addGrade(db, {school, QStringLiteral("0701"), 2024, QStringLiteral("七年级"), {}, {}, true});
    (void)admin::addClass(db, {{school, 2024, QStringLiteral("0701"), QStringLiteral("001")},
                               QStringLiteral("1班"),
                               {},
                               QStringLiteral("t")});
    db.exec(QStringLiteral(
        "INSERT INTO students (school_code, code, name, in_year, grade_code, class_code)"
        " VALUES ('S1', '1', 'A', 2024, '0701', '001'), ('S1', '2', 'B', 2024, '0701', '001')"));
    const qint64 id = db.scalar(QStringLiteral("SELECT id FROM users WHERE login = 't'")).toLongLong();
    return sessions::create(db, id, 3600);
}
