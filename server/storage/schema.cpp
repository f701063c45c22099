/*
 * Brings a database up through a numbered list of schema steps and then adds default rows.
 * migrations() lists every step in increasing version order. migrate() walks that list, giving
 * each step its own transaction. Inside it, the step rereads the highest version recorded in
 * schema_version, skips itself if already applied, rewrites the %ID marker through the database's
 * autoIdColumn(), runs its statements and records its version. Because the version is read again
 * inside each transaction, a process that waited on the lock finds the work done and skips it.
 * After the last step, seedDefaults() adds any missing system parameters and evaluation items, and
 * every DbError comes back as an Error result.
 */
#include "schema.h"

#include "database.h"
#include "defaults.h"

#include <QStringList>

namespace {

// Each migration is a list of statements; "%ID" stands for the dialect's auto-numbered key.
struct Migration
{
    // The version this step brings the database to; steps must be listed in increasing order,
    // since currentVersion() takes the last one and migrate() applies them in list order.
    int version;
    // Executed in list order, so a table must be created before any index or foreign key that
    // names it.
    QStringList statements;
};

// Rebuilt on each call. A step once applied is recorded in schema_version and never run again, so
// editing an applied step's statements changes nothing in existing databases; a change needs a new
// step with a higher version.
QList<Migration> migrations()
{
    // Step 1 creates every base table, each referenced table before the tables whose keys point at
    // it: schools before users, grades before classes, classes before students.
    return {
        {1,
         {
             QStringLiteral("CREATE TABLE schools (code TEXT PRIMARY KEY, name TEXT NOT NULL)"),
             QStringLiteral(
                 "CREATE TABLE users (id %ID, code TEXT NOT NULL UNIQUE, login TEXT NOT NULL UNIQUE,"
                 " name TEXT NOT NULL, user_type INTEGER NOT NULL DEFAULT 0,"
                 " school_code TEXT NOT NULL REFERENCES schools(code), pw_hash TEXT NOT NULL,"
                 " disabled INTEGER NOT NULL DEFAULT 0, items_ready INTEGER NOT NULL DEFAULT 0)"),
             QStringLiteral(
                 "CREATE TABLE grade_names (school_code TEXT NOT NULL REFERENCES schools(code),"
                 " grade_code TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (school_code, grade_code))"),
             QStringLiteral(
                 "CREATE TABLE class_names (school_code TEXT NOT NULL REFERENCES schools(code),"
                 " class_code TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (school_code, class_code))"),
             QStringLiteral(
                 "CREATE TABLE grades (school_code TEXT NOT NULL REFERENCES schools(code),"
                 " grade_code TEXT NOT NULL, in_year INTEGER NOT NULL, teacher_code TEXT NOT NULL DEFAULT '',"
                 " sub_teacher_code TEXT NOT NULL DEFAULT '', cur_grade TEXT NOT NULL DEFAULT 'Y',"
                 " PRIMARY KEY (school_code, grade_code, in_year))"),
             QStringLiteral(
                 "CREATE TABLE classes (school_code TEXT NOT NULL, in_year INTEGER NOT NULL,"
                 " grade_code TEXT NOT NULL, class_code TEXT NOT NULL, alias_name TEXT NOT NULL DEFAULT '',"
                 " teacher_code TEXT NOT NULL DEFAULT '',"
                 " PRIMARY KEY (school_code, in_year, grade_code, class_code),"
                 " FOREIGN KEY (school_code, grade_code, in_year)"
                 " REFERENCES grades(school_code, grade_code, in_year))"),
             QStringLiteral(
                 "CREATE TABLE class_teachers (school_code TEXT NOT NULL, in_year INTEGER NOT NULL,"
                 " grade_code TEXT NOT NULL, class_code TEXT NOT NULL, teacher_code TEXT NOT NULL,"
                 " PRIMARY KEY (school_code, in_year, grade_code, class_code, teacher_code),"
                 " FOREIGN KEY (school_code, in_year, grade_code, class_code)"
                 " REFERENCES classes(school_code, in_year, grade_code, class_code) ON DELETE CASCADE)"),
             QStringLiteral("CREATE INDEX class_teachers_by_teacher ON class_teachers (teacher_code)"),
             QStringLiteral(
                 "CREATE TABLE students (school_code TEXT NOT NULL, code TEXT NOT NULL, name TEXT NOT NULL,"
                 " sex TEXT NOT NULL DEFAULT '', class_no INTEGER NOT NULL DEFAULT 0,"
                 " s_no TEXT NOT NULL DEFAULT '', imgfile TEXT NOT NULL DEFAULT '',"
                 " in_year INTEGER NOT NULL, grade_code TEXT NOT NULL, class_code TEXT NOT NULL,"
                 " PRIMARY KEY (school_code, code),"
                 " FOREIGN KEY (school_code, in_year, grade_code, class_code)"
                 " REFERENCES classes(school_code, in_year, grade_code, class_code))"),
             QStringLiteral(
                 "CREATE INDEX students_by_class ON students (school_code, in_year, grade_code, class_code)"),
             QStringLiteral(
                 "CREATE TABLE dp_items (teacher_code TEXT NOT NULL, item_name TEXT NOT NULL,"
                 " item_type TEXT NOT NULL, item_value INTEGER NOT NULL, item_image TEXT NOT NULL DEFAULT '',"
                 " sort_order INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (teacher_code, item_name))"),
             QStringLiteral(
                 "CREATE TABLE dp_records (id %ID, school_code TEXT NOT NULL, grade_code TEXT NOT NULL,"
                 " class_code TEXT NOT NULL, in_year INTEGER NOT NULL, item_name TEXT NOT NULL,"
                 " item_type TEXT NOT NULL, item_value INTEGER NOT NULL, object_type TEXT NOT NULL,"
                 " object_code TEXT NOT NULL, teacher_code TEXT NOT NULL, create_date TEXT NOT NULL)"),
             QStringLiteral("CREATE INDEX dp_records_by_class ON dp_records"
                            " (school_code, in_year, grade_code, class_code, teacher_code, create_date)"),
             QStringLiteral("CREATE TABLE dp_scores (school_code TEXT NOT NULL, in_year INTEGER NOT NULL,"
                            " grade_code TEXT NOT NULL, class_code TEXT NOT NULL, teacher_code TEXT NOT NULL,"
                            " student_code TEXT NOT NULL, by_score BIGINT NOT NULL DEFAULT 0,"
                            " pp_score BIGINT NOT NULL DEFAULT 0, PRIMARY KEY"
                            " (school_code, in_year, grade_code, class_code, teacher_code, student_code))"),
             QStringLiteral(
                 "CREATE TABLE class_groups (id TEXT PRIMARY KEY, group_name TEXT NOT NULL,"
                 " group_image TEXT NOT NULL DEFAULT '', by_score BIGINT NOT NULL DEFAULT 0,"
                 " pp_score BIGINT NOT NULL DEFAULT 0, create_date TEXT NOT NULL, school_code TEXT NOT NULL,"
                 " grade_code TEXT NOT NULL, class_code TEXT NOT NULL, teacher_code TEXT NOT NULL,"
                 " in_year INTEGER NOT NULL)"),
             QStringLiteral("CREATE INDEX class_groups_by_class ON class_groups"
                            " (school_code, in_year, grade_code, class_code, teacher_code)"),
             QStringLiteral("CREATE TABLE group_members (group_id TEXT NOT NULL REFERENCES class_groups(id)"
                            " ON DELETE CASCADE, student_code TEXT NOT NULL, create_date TEXT NOT NULL,"
                            " PRIMARY KEY (group_id, student_code))"),
             QStringLiteral("CREATE TABLE params (user_code TEXT NOT NULL, param_id TEXT NOT NULL,"
                            " param_value TEXT NOT NULL, PRIMARY KEY (user_code, param_id))"),
             QStringLiteral(
                 "CREATE TABLE kq_records (id %ID, school_code TEXT NOT NULL, grade_code TEXT NOT NULL,"
                 " class_code TEXT NOT NULL, in_year INTEGER NOT NULL, teacher_code TEXT NOT NULL,"
                 " kq_date TEXT NOT NULL, create_date TEXT NOT NULL)"),
             QStringLiteral("CREATE INDEX kq_records_by_class ON kq_records"
                            " (school_code, in_year, grade_code, class_code, teacher_code, kq_date)"),
             QStringLiteral(
                 "CREATE TABLE kq_details (kq_id BIGINT NOT NULL REFERENCES kq_records(id) ON DELETE CASCADE,"
                 " student_code TEXT NOT NULL, kq_state INTEGER NOT NULL, create_date TEXT NOT NULL,"
                 " PRIMARY KEY (kq_id, student_code))"),
             QStringLiteral("CREATE TABLE sessions (token_hash TEXT PRIMARY KEY,"
                            " user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
                            " created BIGINT NOT NULL, last_seen BIGINT NOT NULL)"),
             QStringLiteral(
                 "CREATE TABLE class_logins (user_code TEXT PRIMARY KEY, school_code TEXT NOT NULL,"
                 " grade_code TEXT NOT NULL, class_code TEXT NOT NULL, in_year INTEGER NOT NULL,"
                 " user_name TEXT NOT NULL, at TEXT NOT NULL)"),
             QStringLiteral(
                 "CREATE TABLE activity_logs (id %ID, school_code TEXT NOT NULL, user_id TEXT NOT NULL,"
                 " user_name TEXT NOT NULL, computer TEXT NOT NULL, text TEXT NOT NULL, at TEXT NOT NULL)"),
             QStringLiteral(
                 "CREATE TABLE client_infos (user_code TEXT PRIMARY KEY, school_code TEXT NOT NULL,"
                 " report TEXT NOT NULL, at TEXT NOT NULL)"),
         }},
        // Notes of the server itself, such as the sign-in hint of a demo database.
        {2, {QStringLiteral("CREATE TABLE server_settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)")}},
        // Records carry the key their client made when the evaluation was given, so that a resend
        // stores nothing twice; and every score move is kept: what a record gave each student or
        // group (a deletion takes back exactly that), what a deletion took back, what a reset
        // cleared, by whom and when.
        {3,
         {QStringLiteral("ALTER TABLE dp_records ADD COLUMN record_key TEXT"),
          QStringLiteral("ALTER TABLE dp_records ADD COLUMN moves_kept INTEGER NOT NULL DEFAULT 0"),
          QStringLiteral("CREATE UNIQUE INDEX dp_records_by_key ON dp_records (teacher_code, record_key)"),
          QStringLiteral(
              "CREATE TABLE score_moves (id %ID, record_id BIGINT, action TEXT NOT NULL, at TEXT NOT NULL,"
              " teacher_code TEXT NOT NULL, school_code TEXT NOT NULL, in_year INTEGER NOT NULL,"
              " grade_code TEXT NOT NULL, class_code TEXT NOT NULL, target_type TEXT NOT NULL,"
              " target_code TEXT NOT NULL, by_score BIGINT NOT NULL, pp_score BIGINT NOT NULL)"),
          QStringLiteral("CREATE INDEX score_moves_by_record ON score_moves (record_id)")}},
        // Attendance records carry the key their client made for the lesson, so that a resend of
        // the same save (a lost reply, a second press) stores the lesson once.
        {4,
         {QStringLiteral("ALTER TABLE kq_records ADD COLUMN record_key TEXT"),
          QStringLiteral("CREATE UNIQUE INDEX kq_records_by_key ON kq_records (teacher_code, record_key)")}},
        // The class index also holds what the report sums read (item, kind, object, value): the
        // period's sums come from the index alone. It keeps the old leading columns, so every
        // query that used it still can, and it stays one index so that a stored record pays once.
        {5,
         {QStringLiteral("DROP INDEX dp_records_by_class"),
          QStringLiteral("CREATE INDEX dp_records_by_class ON dp_records (school_code, in_year, grade_code,"
                         " class_code, teacher_code, create_date, item_name, item_type, object_type,"
                         " object_code, item_value)")}},
    };
}

// IF NOT EXISTS lets both installedVersion() and migrate() call this on an empty or an already
// versioned database; the table keeps one row per applied step, not a single current value.
void ensureVersionTable(Database& db)
{
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
}

// Takes the highest recorded step: with rows 1, 2 and 3 it returns 3. MAX over an empty table is
// NULL, read as 0, so a fresh database sits below step 1.
int readVersion(Database& db)
{
    const QVariant v = db.scalar(QStringLiteral("SELECT MAX(version) FROM schema_version"));
    return v.isNull() ? 0 : v.toInt();
}

} // namespace

namespace schema {

// Relies on migrations() being sorted by version: with steps 1 to 5 listed, this returns 5.
int currentVersion()
{
    return migrations().constLast().version;
}

// Creates the version table when it is missing, so even asking an empty database for its version
// writes to it; a failing query comes back as an Error instead of a throw.
Result<int> installedVersion(Database& db)
{
    try {
        ensureVersionTable(db);
        return readVersion(db);
    } catch (const DbError& e) {
        return Error{e.message()};
    }
}

// Each step runs in its own inTransaction call, so the steps before a failing one have already
// finished their own transactions.
Status migrate(Database& db)
{
    try {
        ensureVersionTable(db);
        for (const Migration& m : migrations()) {
            const bool applied = inTransaction(db, true, [&] {
                // On PostgreSQL a transaction-scoped advisory lock on one fixed key makes
                // concurrent migrators wait here in turn; it ends with the transaction, so every
                // step takes it again.
                if (db.dialect() == Dialect::Postgres)
                    db.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7413902)"));
                // Read only after the lock is held, so a process that waited sees the versions
                // another one has just recorded.
                const int have = readVersion(db);
                // A database already past this build's last step is refused before any statement
                // runs. For example, a database at 6 under a build whose last step is 5 throws
                // here, and migrate() turns that into an Error.
                if (have > currentVersion())
                    throw DbError(
                        QStringLiteral("the database has schema version %1, newer than this server (%2)")
                            .arg(have)
                            .arg(currentVersion()));
                // Steps at or below the recorded maximum are skipped: with 3 recorded, steps 1 to
                // 3 return false here and only 4 and 5 run.
                if (have >= m.version)
                    return false;
                // statement is taken by value, so the replacement below edits a copy and leaves
                // the list's text untouched.
                for (QString statement : m.statements) {
                    // Every %ID is replaced by the dialect's auto-numbered key column, so one
                    // statement text serves both SQLite and PostgreSQL.
                    statement.replace(QStringLiteral("%ID"), db.autoIdColumn());
                    db.exec(statement);
                }
                // Written in the same transaction as the step's statements, so a step and its
                // version mark belong to one unit of work.
                db.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"), {m.version});
                return true;
            });
            Q_UNUSED(applied);
        }
        // Seeding runs on every call, even when no step was applied, so a database that lacks its
        // defaults gets them on the next migrate().
        return seedDefaults(db);
    } catch (const DbError& e) {
        // Every DbError lands here, including the refusal of a newer database, and is returned as
        // an Error carrying its message.
        return Error{e.message()};
    }
}

// Inserts only what is absent, so repeated calls add nothing. Parameters are checked one by one by
// system user and id. Items are added as a whole set, and only when the system user has none at
// all.
Status seedDefaults(Database& db)
{
    try {
        inTransaction(db, true, [&] {
            for (const defaults::Param& p : defaults::params()) {
                // A null scalar means no row matched; an existing row keeps its value, so a
                // changed system parameter is not reset to its default.
                if (db.scalar(QStringLiteral("SELECT 1 FROM params WHERE user_code = ? AND param_id = ?"),
                              {defaults::systemUser(), p.id})
                        .isNull())
                    db.exec(QStringLiteral(
                                "INSERT INTO params (user_code, param_id, param_value) VALUES (?, ?, ?)"),
                            {defaults::systemUser(), p.id, p.value});
            }
            // A single remaining system item is enough to skip the item defaults, so items that
            // were deleted or renamed are not brought back while any item is left.
            const bool haveItems = !db.scalar(QStringLiteral("SELECT 1 FROM dp_items WHERE teacher_code = ?"),
                                              {defaults::systemUser()})
                                        .isNull();
            if (!haveItems) {
                // Pre-increment makes sort_order start at 1 and follow the order of
                // defaults::items(): the third item gets 3.
                int order = 0;
                for (const defaults::Item& item : defaults::items())
                    db.exec(
                        QStringLiteral("INSERT INTO dp_items (teacher_code, item_name, item_type, item_value,"
                                       " item_image, sort_order) VALUES (?, ?, ?, ?, ?, ?)"),
                        {defaults::systemUser(), item.name, item.type, item.value, item.image, ++order});
            }
        });
        return {};
    } catch (const DbError& e) {
        return Error{e.message()};
    }
}

} // namespace schema
