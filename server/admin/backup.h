#pragma once

#include "result.h"

#include <QString>
#include <QStringList>

class QTextStream;
struct DbConfig;

// Backing up and restoring the embedded database, while the server runs.
//
// A backup is one self-contained SQLite file (rollback journal, no -wal beside it), made with
// SQLite's online backup API from a single read snapshot: it holds exactly the calls committed
// before the snapshot, and the server keeps writing meanwhile. A restore checks the file first
// (an SQLite database of this program, not newer than it, passing a quick check), keeps a copy
// of the database it replaces beside it, and copies the backup in as one transaction.
namespace backup {

// Copies the database at dbPath into file (replaced atomically when it exists).
// Returns a one-line summary for the operator.
Result<QString> backupSqlite(const QString& dbPath, const QString& file);

// Replaces the database at dbPath (created when missing) by the backup in file. The database
// it replaces is kept as <dbPath>.before-restore. Returns a summary for the operator.
Result<QString> restoreSqlite(const QString& file, const QString& dbPath);

// The schema version of a backup file, after checking that it is one (for restore and tests).
Result<int> checkBackupFile(const QString& file);

// What to use instead on PostgreSQL.
QString postgresAdvice(const DbConfig& config);

// The "backup FILE" and "restore FILE" commands; returns the exit code.
int runCommand(const QString& command, const QStringList& files, const DbConfig& config, QTextStream& out,
               QTextStream& err);

} // namespace backup
