/*
 * Implements the server's administration of schools, users, grades and classes in the database.
 * Each write first checks the shape of its inputs without touching the database, returning an
 * Error with a readable message. It then runs its statements through guarded, which runs them in
 * inTransaction and turns any DbError thrown inside, including those thrown by the lookups of
 * logins, schools, grades and classes, into an Error Status, so a failed lookup stops the
 * statements after it. Adding a school, grade or class again with the same keys updates that row;
 * addUser instead refuses an existing login or code.
 */
#include "admin.h"

#include "auth/passwords.h"
#include "storage/database.h"

#include <QRegularExpression>
#include <QUuid>

namespace {

// The pattern is compiled anew on each call; every caller anchors it with ^ and $, so it must
// match the whole text.
bool matches(const QString& text, const char* pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
}

template<typename Fn>
Status guarded(Database& db, Fn&& fn)
{
    // Only DbError is turned into a Status; any other exception leaves this function.
    try {
        inTransaction(db, true, fn);
        return {};
    } catch (const DbError& e) {
        return Error{e.message()};
    }
}

// An empty login means nobody: it returns an empty code without a lookup, so optional roles such
// as a grade's deputy are stored with an empty teacher code. A non-empty login that matches no
// user throws.
QString requireLogin(Database& db, const QString& login)
{
    if (login.isEmpty())
        return {};
    const QString code = admin::teacherCode(db, login);
    if (code.isEmpty())
        throw DbError(QStringLiteral("no user with login \"%1\"").arg(login));
    return code;
}

void requireSchoolRow(Database& db, const QString& school)
{
    // scalar gives a null QVariant when no row matches, which is what marks the school as missing.
    if (db.scalar(QStringLiteral("SELECT 1 FROM schools WHERE code = ?"), {school}).isNull())
        throw DbError(QStringLiteral("no school with code \"%1\"").arg(school));
}

} // namespace

namespace admin {

bool validSchoolCode(const QString& code)
{
    // Only ASCII letters and digits count: "S01" passes, while an empty code or one of 12
    // characters fails.
    return matches(code, "^[0-9A-Za-z]{1,11}$");
}

bool validGradeCode(const QString& code)
{
    return matches(code, "^[0-9A-Za-z]{1,4}$");
}

bool validClassCode(const QString& code)
{
    return matches(code, "^[0-9A-Za-z]{1,3}$");
}

bool validYear(qint64 year)
{
    // Both bounds are inclusive, so 1990 and 2200 are accepted.
    return year >= 1990 && year <= 2200;
}

QString teacherCode(Database& db, const QString& login)
{
    // The login is normalised as addUser stores it, so " Alice " finds "alice". No match gives an
    // empty string.
    return db.scalar(QStringLiteral("SELECT code FROM users WHERE login = ?"), {login.trimmed().toLower()})
        .toString();
}

Status addSchool(Database& db, const QString& code, const QString& name)
{
    if (!validSchoolCode(code))
        return Error{QStringLiteral("school code must be 1 to 11 letters or digits")};
    if (name.trimmed().isEmpty())
        return Error{QStringLiteral("the school needs a name")};
    return guarded(db, [&] {
        // Adding an existing code renames that school instead of failing.
        db.exec(QStringLiteral("INSERT INTO schools (code, name) VALUES (?, ?) ON CONFLICT (code) DO UPDATE"
                               " SET name = excluded.name"),
                {code, name.trimmed()});
    });
}

Result<QString> addUser(Database& db, const NewUser& user)
{
    // Normalised before the check, so capitals are accepted and stored in lower case.
    const QString login = user.login.trimmed().toLower();
    if (!matches(login, "^[a-z0-9_.@-]{1,50}$"))
        return Error{QStringLiteral("login must be 1 to 50 letters, digits or _.@-")};
    // The 50-character limit is counted on the name before trimming.
    if (user.name.trimmed().isEmpty() || user.name.size() > 50)
        return Error{QStringLiteral("the user needs a name of at most 50 characters")};
    if (user.password.size() < 6)
        return Error{QStringLiteral("the password must have at least 6 characters")};
    if (user.type < 0 || user.type > 9)
        return Error{QStringLiteral("user type must be 0 to 9 (1 sees the whole school)")};
    QString code = user.code.trimmed();
    // A new code is an upper-case braced GUID: 32 hex digits, 4 hyphens and 2 braces give the 38
    // characters the next check requires.
    if (code.isEmpty())
        code = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    if (code.size() != 38 || QUuid::fromString(code).isNull())
        return Error{QStringLiteral("teacher code must be a braced GUID of 38 characters")};
    // Hashed before the transaction opens, so a hashing failure returns without touching the
    // database.
    const auto hash = passwords::hash(user.password);
    if (!hash)
        return Error{hash.error()};
    const Status s = guarded(db, [&] {
        requireSchoolRow(db, user.school);
        // One query rejects a clash on either the login or the teacher code.
        if (!db.scalar(QStringLiteral("SELECT 1 FROM users WHERE login = ? OR code = ?"), {login, code})
                 .isNull())
            throw DbError(
                QStringLiteral("a user with login \"%1\" or code %2 exists already").arg(login, code));
        db.exec(QStringLiteral("INSERT INTO users (code, login, name, user_type, school_code, pw_hash)"
                               " VALUES (?, ?, ?, ?, ?, ?)"),
                {code, login, user.name.trimmed(), user.type, user.school, *hash});
    });
    if (!s)
        return Error{s.error()};
    // Returns the code actually stored, which is the generated one when the caller gave none.
    return code;
}

Status setPassword(Database& db, const QString& login, const QString& password)
{
    if (password.size() < 6)
        return Error{QStringLiteral("the password must have at least 6 characters")};
    const auto hash = passwords::hash(password);
    if (!hash)
        return Error{hash.error()};
    return guarded(db, [&] {
        const QString code = requireLogin(db, login);
        // An empty login gives an empty code here, so this UPDATE matches no row and the call
        // still succeeds.
        db.exec(QStringLiteral("UPDATE users SET pw_hash = ? WHERE code = ?"), {*hash, code});
        // A demo hint that names this user would now offer a wrong password.
        if (db.scalar(QStringLiteral("SELECT value FROM server_settings WHERE name = 'demo_hint_user'"))
                .toString() == login.trimmed().toLower())
            db.exec(QStringLiteral("DELETE FROM server_settings WHERE name LIKE 'demo_hint_%'"));
        // A new password ends the sessions made with the old one.
        db.exec(QStringLiteral("DELETE FROM sessions WHERE user_id IN (SELECT id FROM users WHERE code = ?)"),
                {code});
    });
}

Status setDisabled(Database& db, const QString& login, bool disabled)
{
    return guarded(db, [&] {
        const QString code = requireLogin(db, login);
        // Stored as 1 or 0. Sessions are removed only when disabling; re-enabling leaves the user
        // to sign in again.
        db.exec(QStringLiteral("UPDATE users SET disabled = ? WHERE code = ?"), {disabled ? 1 : 0, code});
        if (disabled)
            db.exec(
                QStringLiteral("DELETE FROM sessions WHERE user_id IN (SELECT id FROM users WHERE code = ?)"),
                {code});
    });
}

Status addGrade(Database& db, const NewGrade& g)
{
    if (!validGradeCode(g.grade))
        return Error{QStringLiteral("grade code must be 1 to 4 letters or digits")};
    if (!validYear(g.year))
        return Error{QStringLiteral("entry year %1 is not plausible").arg(g.year)};
    return guarded(db, [&] {
        requireSchoolRow(db, g.school);
        // Leader and deputy are both optional; an empty login stores an empty teacher code.
        const QString leader = requireLogin(db, g.leaderLogin);
        const QString deputy = requireLogin(db, g.deputyLogin);
        // Keyed by school, grade code and entry year; repeating the call replaces the two teachers
        // and the "Y"/"N" current flag.
        db.exec(QStringLiteral(
                    "INSERT INTO grades (school_code, grade_code, in_year, teacher_code, sub_teacher_code,"
                    " cur_grade) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (school_code, grade_code, in_year)"
                    " DO UPDATE SET teacher_code = excluded.teacher_code,"
                    " sub_teacher_code = excluded.sub_teacher_code, cur_grade = excluded.cur_grade"),
                {g.school, g.grade, g.year, leader, deputy,
                 g.current ? QStringLiteral("Y") : QStringLiteral("N")});
        // The name row is keyed by school and grade code without the year, so one name covers that
        // grade code for every entry year. An empty name leaves any stored name unchanged.
        if (!g.name.trimmed().isEmpty())
            db.exec(
                QStringLiteral("INSERT INTO grade_names (school_code, grade_code, name) VALUES (?, ?, ?)"
                               " ON CONFLICT (school_code, grade_code) DO UPDATE SET name = excluded.name"),
                {g.school, g.grade, g.name.trimmed()});
    });
}

Status addClass(Database& db, const NewClass& c)
{
    // Every part is checked before any query, e.g. year 2024, grade 0701, class 001.
    if (!validClassCode(c.ref.cls) || !validGradeCode(c.ref.grade) || !validYear(c.ref.year))
        return Error{QStringLiteral("class must be given as year,grade,class (e.g. 2024,0701,001)")};
    return guarded(db, [&] {
        // The class's grade must already exist for that exact entry year.
        if (db.scalar(QStringLiteral(
                          "SELECT 1 FROM grades WHERE school_code = ? AND grade_code = ? AND in_year = ?"),
                      {c.ref.school, c.ref.grade, c.ref.year})
                .isNull())
            throw DbError(QStringLiteral("grade %1 of %2 does not exist").arg(c.ref.grade).arg(c.ref.year));
        const QString head = requireLogin(db, c.headLogin);
        db.exec(
            QStringLiteral("INSERT INTO classes (school_code, in_year, grade_code, class_code, alias_name,"
                           " teacher_code) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (school_code, in_year,"
                           " grade_code, class_code) DO UPDATE SET alias_name = excluded.alias_name,"
                           " teacher_code = excluded.teacher_code"),
            {c.ref.school, c.ref.year, c.ref.grade, c.ref.cls, c.alias.trimmed(), head});
        // As with grades, the name is keyed by school and class code only, so it is shared across
        // years and grades with the same class code.
        if (!c.name.trimmed().isEmpty())
            db.exec(
                QStringLiteral("INSERT INTO class_names (school_code, class_code, name) VALUES (?, ?, ?)"
                               " ON CONFLICT (school_code, class_code) DO UPDATE SET name = excluded.name"),
                {c.ref.school, c.ref.cls, c.name.trimmed()});
    });
}

Status linkClass(Database& db, const QString& login, const ClassRef& ref)
{
    return guarded(db, [&] {
        const QString code = requireLogin(db, login);
        // The class must exist; ON CONFLICT DO NOTHING then makes a second link of the same
        // teacher a successful no-op.
        if (db.scalar(QStringLiteral(
                          "SELECT 1 FROM classes WHERE school_code = ? AND in_year = ? AND grade_code = ?"
                          " AND class_code = ?"),
                      {ref.school, ref.year, ref.grade, ref.cls})
                .isNull())
            throw DbError(
                QStringLiteral("class %1,%2,%3 does not exist").arg(ref.year).arg(ref.grade, ref.cls));
        db.exec(QStringLiteral(
                    "INSERT INTO class_teachers (school_code, in_year, grade_code, class_code, teacher_code)"
                    " VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                {ref.school, ref.year, ref.grade, ref.cls, code});
    });
}

} // namespace admin
