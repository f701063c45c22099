/*
 * Turns a generated demo school into stored rows and photo files. createDemoSchool asks
 * generateDemoSchool for the data and hashes every teacher's password before opening the write
 * transaction. Inside it, it inserts parent rows before the rows that refer to them, writes the
 * students' photos last, and throws DbError for any refusal. The catch below turns such a throw
 * into the returned Error. On success it builds a text report with the counts and each demo
 * account's login and plain password.
 */
#include "demostore.h"

#include "auth/passwords.h"
#include "demoschool.h"
#include "photostore.h"
#include "storage/database.h"
#include "storage/defaults.h"
#include "storage/storedtime.h"
#include "wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

namespace demostore {

Result<QString> createDemoSchool(Database& db, const QString& photoRoot, quint32 seed, const QDate& today)
{
    DemoOptions options;
    options.seed = seed;
    options.today = today;
    // A generation failure is passed on with its own message, before any hashing or database work.
    auto generated = generateDemoSchool(options);
    if (!generated)
        return Error{generated.error()};
    const DemoSchool& s = *generated;

    // Hash outside the transaction: it is the slow part.
    QHash<QString, QString> hashes;
    // The first failing hash returns before the transaction opens, so nothing is written. Hashes
    // are keyed by teacher code and looked up again when the users are inserted.
    for (const DemoTeacher& t : s.teachers) {
        auto h = passwords::hash(t.password);
        if (!h)
            return Error{h.error()};
        hashes.insert(t.code, *h);
    }
    // The pointers point into s.students, which lives until the function returns. Scores carry
    // only a student code, and this map gives each score its student's year, grade and class.
    QHash<QString, const DemoStudent*> studentByCode;
    for (const DemoStudent& st : s.students)
        studentByCode.insert(st.code, &st);

    try {
        inTransaction(db, true, [&] {
            // Both existence checks run before the first insert, so a clash refuses the whole
            // school with a readable message rather than failing partway on a constraint.
            if (!db.scalar(QStringLiteral("SELECT 1 FROM schools WHERE code = ?"), {s.code}).isNull())
                throw DbError(QStringLiteral("school %1 exists already; use a fresh data folder or database")
                                  .arg(s.code));
            for (const DemoTeacher& t : s.teachers)
                if (!db.scalar(QStringLiteral("SELECT 1 FROM users WHERE login = ?"), {t.login}).isNull())
                    throw DbError(QStringLiteral("a user with login \"%1\" exists already").arg(t.login));
            // Insert order follows the references: school, then users, grade and class names,
            // grades, classes and teacher links, then students, then the rows that name students,
            // items or classes.
            db.exec(QStringLiteral("INSERT INTO schools (code, name) VALUES (?, ?)"), {s.code, s.name});
            for (const DemoTeacher& t : s.teachers)
                db.exec(
                    QStringLiteral("INSERT INTO users (code, login, name, user_type, school_code, pw_hash)"
                                   " VALUES (?, ?, ?, ?, ?, ?)"),
                    {t.code, t.login, t.name, t.userType, s.code, hashes.value(t.code)});
            for (const DemoGradeName& g : s.gradeNames)
                db.exec(QStringLiteral(
                            "INSERT INTO grade_names (school_code, grade_code, name) VALUES (?, ?, ?)"),
                        {s.code, g.gradeCode, g.name});
            for (const DemoClassName& c : s.classNames)
                db.exec(QStringLiteral(
                            "INSERT INTO class_names (school_code, class_code, name) VALUES (?, ?, ?)"),
                        {s.code, c.classCode, c.name});
            for (const DemoGrade& g : s.grades)
                db.exec(QStringLiteral("INSERT INTO grades (school_code, grade_code, in_year, teacher_code,"
                                       " sub_teacher_code, cur_grade) VALUES (?, ?, ?, ?, ?, ?)"),
                        {s.code, g.gradeCode, g.inYear, g.teacherCode, g.subTeacherCode,
                         g.current ? QStringLiteral("Y") : QStringLiteral("N")});
            for (const DemoClass& c : s.classes)
                db.exec(QStringLiteral(
                            "INSERT INTO classes (school_code, in_year, grade_code, class_code, alias_name,"
                            " teacher_code) VALUES (?, ?, ?, ?, ?, ?)"),
                        {s.code, c.inYear, c.gradeCode, c.classCode, c.aliasName, c.headTeacherCode});
            // ON CONFLICT DO NOTHING lets the same teacher and class pairing appear twice in the
            // generated list without the insert failing.
            for (const DemoTeaching& t : s.teachings)
                db.exec(
                    QStringLiteral("INSERT INTO class_teachers (school_code, in_year, grade_code, class_code,"
                                   " teacher_code) VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                    {s.code, t.inYear, t.gradeCode, t.classCode, t.teacherCode});
            for (const DemoStudent& st : s.students) {
                db.exec(QStringLiteral(
                            "INSERT INTO students (school_code, code, name, sex, class_no, s_no, imgfile,"
                            " in_year, grade_code, class_code) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {s.code, st.code, st.name, st.sex, st.classNo, st.no, st.imgfile, st.inYear,
                         st.gradeCode, st.classCode});
            }
            // The system user's default items are replaced as a whole. The old ones are deleted,
            // then the demo items get sort_order 1, 2, 3 and so on in list order; the
            // pre-increment makes the first one 1.
            db.exec(QStringLiteral("DELETE FROM dp_items WHERE teacher_code = ?"), {defaults::systemUser()});
            int order = 0;
            for (const DemoItem& i : s.items)
                db.exec(QStringLiteral("INSERT INTO dp_items (teacher_code, item_name, item_type, item_value,"
                                       " item_image, sort_order) VALUES (?, ?, ?, ?, ?, ?)"),
                        {defaults::systemUser(), i.name, i.type, i.value, i.image, ++order});
            // Parameters are upserted: a value already stored for that user and parameter id is
            // overwritten with the demo value instead of failing.
            for (const DemoParam& p : s.params)
                db.exec(
                    QStringLiteral("INSERT INTO params (user_code, param_id, param_value) VALUES (?, ?, ?)"
                                   " ON CONFLICT (user_code, param_id) DO UPDATE SET"
                                   " param_value = excluded.param_value"),
                    {p.userCode, p.paramId, p.value});
            // Timestamps go through storedDateTime so they are stored in the same form as the
            // group, member and attendance timestamps below.
            for (const DemoRecord& r : s.records)
                db.exec(QStringLiteral(
                            "INSERT INTO dp_records (school_code, grade_code, class_code, in_year, item_name,"
                            " item_type, item_value, object_type, object_code, teacher_code, create_date)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {s.code, r.gradeCode, r.classCode, r.inYear, r.itemName, r.itemType, r.itemValue,
                         r.objectType, r.objectCode, r.teacherCode, storedDateTime(r.createDate)});
            for (const DemoScore& sc : s.scores) {
                const DemoStudent* st = studentByCode.value(sc.studentCode);
                // A score whose student code is not among the generated students refuses the whole
                // import instead of storing a score without a class.
                if (!st)
                    throw DbError(QStringLiteral("demo score for unknown student %1").arg(sc.studentCode));
                db.exec(
                    QStringLiteral(
                        "INSERT INTO dp_scores (school_code, in_year, grade_code, class_code,"
                        " teacher_code, student_code, by_score, pp_score) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    {s.code, st->inYear, st->gradeCode, st->classCode, sc.teacherCode, sc.studentCode,
                     sc.byScore, sc.ppScore});
            }
            for (const DemoGroup& g : s.groups) {
                // Group ids come from the generator and are reused directly as group_id in the
                // member rows.
                db.exec(QStringLiteral(
                            "INSERT INTO class_groups (id, group_name, group_image, by_score, pp_score,"
                            " create_date, school_code, grade_code, class_code, teacher_code, in_year)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {g.id, g.name, g.image, g.byScore, g.ppScore, storedDateTime(g.createDate), s.code,
                         g.gradeCode, g.classCode, g.teacherCode, g.inYear});
                for (const DemoGroupMember& m : g.members)
                    db.exec(QStringLiteral("INSERT INTO group_members (group_id, student_code, create_date)"
                                           " VALUES (?, ?, ?)"),
                            {g.id, m.studentCode, storedDateTime(m.createDate)});
            }
            for (const DemoKqRecord& k : s.attendance) {
                // Each attendance record's id is assigned by the database and returned here, so
                // its detail rows are inserted right after it. The attendance day is stored as
                // yyyy-MM-dd text.
                const qint64 id = db.insertReturningId(
                    QStringLiteral(
                        "INSERT INTO kq_records (school_code, grade_code, class_code, in_year, teacher_code,"
                        " kq_date, create_date) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {s.code, k.gradeCode, k.classCode, k.inYear, k.teacherCode,
                     k.kqDate.toString(QStringLiteral("yyyy-MM-dd")), storedDateTime(k.createDate)});
                for (const DemoKqDetail& d : k.details)
                    db.exec(
                        QStringLiteral("INSERT INTO kq_details (kq_id, student_code, kq_state, create_date)"
                                       " VALUES (?, ?, ?, ?)"),
                        {id, d.studentCode, d.state, storedDateTime(d.createDate)});
            }
            // The sign-in dialog offers the first teacher of a demo database (DemoHint).
            for (const DemoTeacher& t : s.teachers) {
                // Only the first teacher with user type 0 is used, and the break stops after both
                // settings are written. With no such teacher, no hint is stored. The upsert
                // replaces a hint left by an earlier run.
                if (t.userType != 0)
                    continue;
                for (const auto& [name, value] :
                     {std::pair{QStringLiteral("demo_hint_user"), t.login},
                      std::pair{QStringLiteral("demo_hint_password"), t.password}})
                    db.exec(QStringLiteral(
                                "INSERT INTO server_settings (name, value) VALUES (?, ?) ON CONFLICT (name)"
                                " DO UPDATE SET value = excluded.value"),
                            {name, value});
                break;
            }
            // Photos last, inside the transaction: a photo that cannot be written refuses it all.
            for (const DemoStudent& st : s.students) {
                // Students without an image file name or without photo bytes get no file.
                if (st.imgfile.isEmpty() || st.photo.isEmpty())
                    continue;
                // The target path is built from the photo root, the school code and the student's
                // image file name; its folder is created first.
                const QString target = photostore::filePath(photoRoot, s.code, st.imgfile);
                QDir().mkpath(QFileInfo(target).absolutePath());
                if (const Status written = wholefile::write(target, st.photo); !written)
                    throw DbError(
                        QStringLiteral("cannot write the photo %1: %2").arg(target, written.error()));
            }
        });
    } catch (const DbError& e) {
        // This catches every refusal thrown above (school or login taken, unknown student,
        // unwritable photo) as well as DbError from the database calls.
        return Error{e.message()};
    }

    // The report is built only after the transaction succeeded. It lists each teacher's plain
    // password, and marks user type 1 as whole school.
    QString report;
    QTextStream t(&report);
    t << "demo school " << s.code << " " << s.name << ": " << s.grades.size() << " grades, "
      << s.classes.size() << " classes, " << s.students.size() << " students, " << s.records.size()
      << " evaluation records, " << s.attendance.size() << " attendance records\n";
    t << "accounts (login / password / name):\n";
    for (const DemoTeacher& teacher : s.teachers)
        t << "  " << teacher.login << " / " << teacher.password << " / " << teacher.name
          << (teacher.userType == 1 ? " (whole school)" : "") << "\n";
    return report;
}

} // namespace demostore
