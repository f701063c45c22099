/*
 * Backs up and restores the embedded SQLite database through SQLite's online backup API while the
 * server keeps running. Connection wraps one sqlite3 handle with extended result codes and a busy
 * timeout. copyDatabase moves all pages in one step. writeCopy turns that into a crash-resistant
 * file: it writes a .part file, switches it to rollback-journal mode, quick-checks it, fsyncs it
 * and renames it over the target. backupSqlite uses writeCopy directly, and restoreSqlite uses it
 * to keep the database it replaces after checkBackupFile has validated the backup; runCommand
 * chooses between them and maps the outcome to an exit code.
 */
#include "admin/backup.h"

#include "storage/database.h"
#include "storage/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace backup {

namespace {

// Waits this long in all for locks held by the running server (a checkpoint, a writer's commit).
constexpr int kBusyTimeoutMs = 30000;

// Owns at most one sqlite3 handle. Copying is deleted so that two objects never close the same
// handle, and the destructor closes it.
class Connection
{
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { close(); }

    // Any handle already held is closed first, so reopening the same object does not leak. On
    // failure sqlite3_open_v2 may still have allocated a handle, so its specific message is read
    // before close(); without a handle only the generic text for rc is available.
    Status open(const QString& path, int flags)
    {
        close();
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString why =
                m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
            close();
            return Error{QStringLiteral("cannot open %1: %2").arg(path, why)};
        }
        // Extended codes are why callers mask with 0xff to get the primary code, as copyDatabase
        // and checkBackupFile do. The busy timeout makes statements on this handle wait up to 30 s
        // for the server's locks instead of failing at once.
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        return {};
    }

    // Can be called repeatedly: the pointer is reset to null, so the destructor never closes the
    // handle a second time.
    void close()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

    sqlite3* get() const { return m_db; }
    QString lastError() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    // The first column of the first row as text (empty when there is none).
    Result<QString> text(const char* sql)
    {
        // Only the first step is taken and further rows are ignored. A NULL first column and a
        // statement with no rows both give an empty string, e.g. MAX(version) over an empty table.
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            return Error{lastError()};
        QString value;
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            if (const auto* t = sqlite3_column_text(st, 0))
                value = QString::fromUtf8(reinterpret_cast<const char*>(t));
        } else if (rc != SQLITE_DONE) {
            // The error text is read before sqlite3_finalize, since finalizing also sets the
            // handle's error state.
            const QString why = lastError();
            sqlite3_finalize(st);
            return Error{why};
        }
        sqlite3_finalize(st);
        return value;
    }

private:
    sqlite3* m_db = nullptr;
};

// Copies every page of "from" into "to" in one step, so that the copy is a single snapshot of
// the source (in WAL mode the server's writers carry on meanwhile).
Status copyDatabase(Connection& from, Connection& to)
{
    // Both connections must already be open. A null result leaves its reason on the destination
    // handle.
    sqlite3_backup* b = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    if (!b)
        return Error{to.lastError()};
    int rc = SQLITE_OK;
    // A step of -1 copies all remaining pages at once. While either side is busy or locked, the
    // step is retried every 50 ms until 30000 ms of sleeping have added up (600 retries), on top
    // of each handle's own busy timeout. Any other code, SQLITE_DONE included, ends the loop.
    for (int waited = 0;; waited += 50) {
        rc = sqlite3_backup_step(b, -1);
        const int primary = rc & 0xff;
        if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) || waited >= kBusyTimeoutMs)
            break;
        QThread::msleep(50);
    }
    // finish runs even after a failed step to release the backup object. Only SQLITE_DONE from the
    // step means that the whole database was copied.
    const int finish = sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        return Error{QString::fromUtf8(sqlite3_errstr(rc))};
    if (finish != SQLITE_OK)
        return Error{to.lastError()};
    return {};
}

// Files are opened read-write for fsync, and folders read-only with O_DIRECTORY, which is how a
// rename's directory entry is flushed on POSIX. Returns false when either the open or the fsync
// fails.
bool syncPath(const QString& path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          (directory ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Canonical paths resolve symlinks and ".." but need both files to exist. When either is missing,
// absolute paths are compared instead, so a not-yet-existing target is still caught when it
// literally names the database.
bool samePath(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

// Writes a self-contained copy of the open database "source" to file: first to a temporary
// file beside it, which replaces file only once it is complete, checked and on disk.
Result<int> writeCopy(Connection& source, const QString& file)
{
    const QFileInfo target(file);
    if (!target.absoluteDir().exists())
        return Error{QStringLiteral("the folder %1 does not exist").arg(target.absolutePath())};
    // The temporary file sits in the target's folder so the final rename stays on one filesystem.
    // Leftovers of an earlier failed run are removed first so the new copy starts from nothing.
    const QString part = target.absoluteFilePath() + QStringLiteral(".part");
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
    // Removes the part file and any SQLite side files that may have appeared, then reports the
    // reason against the requested file name.
    auto discard = [&](const QString& why) -> Result<int> {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        QFile::remove(part + QStringLiteral("-wal"));
        QFile::remove(part + QStringLiteral("-shm"));
        return Error{QStringLiteral("cannot write %1: %2").arg(file, why)};
    };
    {
        // This connection closes at the end of its block, before the file is reopened to change
        // its journal mode.
        Connection copy;
        if (Status s = copy.open(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); !s)
            return discard(s.error());
        if (Status s = copyDatabase(source, copy); !s)
            return discard(s.error());
    }
    // Stays 0 when the copy has no readable schema_version; the backup is still written.
    int version = 0;
    {
        // The copy carries the source's journal mode in its header; a backup is one file.
        Connection copy;
        if (Status s = copy.open(part, SQLITE_OPEN_READWRITE); !s)
            return discard(s.error());
        const auto mode = copy.text("PRAGMA journal_mode=DELETE");
        if (!mode || mode->compare(QStringLiteral("delete"), Qt::CaseInsensitive) != 0)
            return discard(QStringLiteral("cannot leave WAL mode: %1").arg(mode ? *mode : mode.error()));
        // quick_check gives a single row "ok" for a sound file; otherwise only the first reported
        // problem is kept in the message.
        const auto check = copy.text("PRAGMA quick_check");
        if (!check || *check != u"ok")
            return discard(
                QStringLiteral("the copy fails its check: %1").arg(check ? *check : check.error()));
        const auto v = copy.text("SELECT MAX(version) FROM schema_version");
        if (v)
            version = v->toInt();
    }
    // The data is flushed before the rename so the target name never points at a partly written
    // file after a crash.
    if (!syncPath(part, false))
        return discard(QStringLiteral("cannot flush it to disk"));
    if (::rename(QFile::encodeName(part).constData(),
                 QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return discard(QString::fromLocal8Bit(strerror(errno)));
    // Flushing the folder makes the rename itself durable. Its result is ignored because the copy
    // is already in place.
    syncPath(target.absolutePath(), true);
    return version;
}

} // namespace

// Refuses a missing database rather than letting SQLite create an empty one, and refuses a backup
// path that is the database itself.
Result<QString> backupSqlite(const QString& dbPath, const QString& file)
{
    if (!QFileInfo(dbPath).isFile())
        return Error{QStringLiteral("no database at %1 (give the server's --data folder)").arg(dbPath)};
    if (samePath(dbPath, file))
        return Error{QStringLiteral("the backup file cannot be the database itself")};
    Connection source;
    // Read-write without create: a WAL database needs its shared-memory file, and a missing
    // database must not be made empty here.
    if (Status s = source.open(dbPath, SQLITE_OPEN_READWRITE); !s)
        return Error{s.error()};
    const auto version = writeCopy(source, file);
    if (!version)
        return Error{version.error()};
    // The size is read after the rename, so it is the size of the finished backup file.
    return QStringLiteral("backup written to %1 (%2 bytes, schema version %3)")
        .arg(file)
        .arg(QFileInfo(file).size())
        .arg(*version);
}

// The file is opened read-only so that checking never changes it. A non-SQLite file fails at
// quick_check with SQLITE_NOTADB, which is told apart from damage by the primary code of the
// handle's last error.
Result<int> checkBackupFile(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return Error{QStringLiteral("no such file: %1").arg(file)};
    Connection c;
    if (Status s = c.open(file, SQLITE_OPEN_READONLY); !s)
        return Error{s.error()};
    const auto check = c.text("PRAGMA quick_check");
    if (!check && (sqlite3_errcode(c.get()) & 0xff) == SQLITE_NOTADB)
        return Error{QStringLiteral("%1 is not a Quorix backup: %2").arg(file, check.error())};
    if (!check)
        return Error{QStringLiteral("%1 is damaged: %2").arg(file, check.error())};
    if (*check != u"ok")
        return Error{QStringLiteral("%1 is damaged: %2").arg(file, *check)};
    const auto version = c.text("SELECT MAX(version) FROM schema_version");
    // MAX over no rows gives an empty string, which converts to 0, so a file with an empty table
    // is rejected the same way as one without the table.
    if (!version || version->toInt() < 1)
        return Error{QStringLiteral("%1 is not a Quorix backup (it has no schema version)").arg(file)};
    const int v = version->toInt();
    if (v > schema::currentVersion())
        return Error{
            QStringLiteral("%1 comes from a newer quorix-server (schema version %2, this program knows up "
                           "to %3): install that version first")
                .arg(file)
                .arg(v)
                .arg(schema::currentVersion())};
    return v;
}

// Steps run in this order: validate the backup, save the current database with writeCopy, then
// overwrite it. Every failure before the page copy leaves the live database untouched.
Result<QString> restoreSqlite(const QString& file, const QString& dbPath)
{
    if (samePath(dbPath, file))
        return Error{QStringLiteral("the backup file cannot be the database itself")};
    const auto version = checkBackupFile(file);
    if (!version)
        return Error{version.error()};

    // Stays empty when no database existed, which also drops the note from the summary.
    QString kept;
    if (QFileInfo(dbPath).isFile()) {
        Connection current;
        if (Status s = current.open(dbPath, SQLITE_OPEN_READWRITE); !s)
            return Error{s.error()};
        // An earlier .before-restore file is replaced by the rename inside writeCopy.
        kept = dbPath + QStringLiteral(".before-restore");
        if (const auto copy = writeCopy(current, kept); !copy)
            return Error{
                QStringLiteral("cannot keep the current database before replacing it: %1").arg(copy.error())};
    }

    // A missing folder is created so the restore can make a new database there.
    if (!QDir().mkpath(QFileInfo(dbPath).absolutePath()))
        return Error{QStringLiteral("cannot create the folder %1").arg(QFileInfo(dbPath).absolutePath())};
    Connection source;
    if (Status s = source.open(file, SQLITE_OPEN_READONLY); !s)
        return Error{s.error()};
    {
        // One transaction on the live file: a running server sees the old data or the restored
        // data, never a mixture, and keeps its connections.
        Connection target;
        if (Status s = target.open(dbPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); !s)
            return Error{s.error()};
        if (Status s = copyDatabase(source, target); !s)
            return Error{QStringLiteral("cannot restore into %1: %2").arg(dbPath, s.error())};
    }
    {
        Connection target;
        if (Status s = target.open(dbPath, SQLITE_OPEN_READWRITE); !s)
            return Error{s.error()};
        // The copied pages carry the backup's rollback-journal mode into the live file; this
        // switches it to WAL again. Only an error is checked, not the mode text returned.
        const auto mode = target.text("PRAGMA journal_mode=WAL");
        if (!mode)
            return Error{mode.error()};
    }
    QString summary =
        QStringLiteral("restored %1 into %2 (schema version %3)").arg(file, dbPath).arg(*version);
    if (!kept.isEmpty())
        summary += QStringLiteral("; the replaced database is kept as %1").arg(kept);
    return summary;
}

// The schema option is left out when no schema is configured. The connection string is quoted into
// both commands.
QString postgresAdvice(const DbConfig& config)
{
    const QString schema =
        config.pgSchema.isEmpty() ? QString() : QStringLiteral(" --schema=%1").arg(config.pgSchema);
    return QStringLiteral(
               "backup and restore work on the embedded SQLite database. On PostgreSQL use its own tools,\n"
               "which also take a consistent copy while the server runs:\n"
               "  pg_dump --format=custom%1 --file=quorix.dump \"%2\"\n"
               "  pg_restore --clean --if-exists --single-transaction --dbname=\"%2\" quorix.dump\n"
               "(see docs/server.md, \"Backups\")")
        .arg(schema, config.pgConnection);
}

// Returns 1 for PostgreSQL configurations and failed operations, 2 for a wrong number of files and
// 0 on success. Any command other than "backup" runs a restore.
int runCommand(const QString& command, const QStringList& files, const DbConfig& config, QTextStream& out,
               QTextStream& err)
{
    if (config.isPostgres()) {
        err << "quorix-server: " << postgresAdvice(config) << Qt::endl;
        return 1;
    }
    if (files.size() != 1) {
        err << "quorix-server: " << command << " needs one file name" << Qt::endl;
        return 2;
    }
    const Result<QString> done = command == u"backup" ? backupSqlite(config.sqlitePath, files.first())
                                                      : restoreSqlite(files.first(), config.sqlitePath);
    if (!done) {
        err << "quorix-server: " << done.error() << Qt::endl;
        return 1;
    }
    out << *done << Qt::endl;
    return 0;
}

} // namespace backup
