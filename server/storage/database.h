#pragma once

#include "result.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <exception>
#include <map>
#include <memory>
#include <mutex>

// Where the data lives: an SQLite file, or a PostgreSQL database named by a libpq connection
// string (optionally inside one schema, so several test runs can share a server).
struct DbConfig
{
    QString sqlitePath;
    QString pgConnection;
    QString pgSchema;

    bool isPostgres() const { return !pgConnection.isEmpty(); }
};

enum class Dialect
{
    Sqlite,
    Postgres
};

// A failed statement. The server's call layer turns it into the call's error text and rolls the
// call's transaction back; it never leaves this process.
class DbError : public std::exception
{
public:
    explicit DbError(QString message)
        : m_message(std::move(message))
    {
    }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return "database error"; }

private:
    QString m_message;
};

// One connection, used by one thread only (Qt Sql connections must not cross threads). The
// statements are parameterised; the few dialect differences are kept in this class.
class Database
{
public:
    static Result<std::unique_ptr<Database>> open(const DbConfig& config);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Dialect dialect() const { return m_dialect; }
    QSqlDatabase handle() const;

    // Whether the connection still answers: false once the database server has gone away (a
    // restart, a terminated backend, a network failure). Never throws.
    bool alive();
    // Closes and opens the connection again (the prepared statements go with it). Until it
    // succeeds, broken() stays true.
    Status reopen();
    bool broken() const { return m_broken; }
    // Whether the last COMMIT was sent but failed: it may have been applied before the failure,
    // so the work must not be repeated.
    bool commitFailed() const { return m_commitFailed; }

    // Runs one statement with positional "?" parameters; throws DbError on failure. The query
    // stays valid until the next statement runs.
    QSqlQuery& exec(const QString& sql, const QVariantList& params = {});
    // All rows of a query, each as the list of its column values.
    QList<QVariantList> rows(const QString& sql, const QVariantList& params = {});
    // First column of the first row; a null QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Runs an INSERT ... RETURNING id and gives the new identifier.
    qint64 insertReturningId(const QString& sql, const QVariantList& params);

    // Transactions. A write transaction takes the write lock at once on SQLite so that two
    // writers never deadlock on a lock upgrade.
    void begin(bool write);
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }
    // Nested inside the open transaction (inTransaction uses them there).
    void savepoint();
    void releaseSavepoint();
    void rollbackToSavepoint();

    // Dialect pieces for the schema.
    QString autoIdColumn() const;
    QString blobType() const;

private:
    Database(QString connectionName, DbConfig config);

    // The session settings every new connection needs (pragmas, schema).
    void configure();
    QSqlQuery& prepared(const QString& sql);
    // A transaction-control statement (BEGIN, COMMIT, SAVEPOINT, RELEASE).
    void control(const QString& sql);

    QString m_connection;
    DbConfig m_config;
    Dialect m_dialect;
    bool m_broken = false;
    bool m_commitFailed = false;
    // Prepared statements by their text: the server runs the same few dozen statements all day.
    std::map<QString, std::unique_ptr<QSqlQuery>> m_statements;
    std::unique_ptr<QSqlQuery> m_plain; // statements without parameters
    bool m_inTransaction = false;
    int m_savepoints = 0;
    // SQLite has one writer at a time. Writers of this process queue here instead of in
    // SQLite's busy handler, whose sleeping back-off would add tens of milliseconds under load.
    std::unique_lock<std::mutex> m_writeLock;
};

// Runs fn inside a transaction: commits when it returns, rolls back when it throws.
template<typename Fn>
auto inTransaction(Database& db, bool write, Fn&& fn)
{
    // Inside a transaction that runs several calls (the writer's batch) a savepoint, so that this
    // one can fail alone.
    const bool nested = db.inTransaction();
    nested ? db.savepoint() : db.begin(write);
    const auto finish = [&] { nested ? db.releaseSavepoint() : db.commit(); };
    try {
        if constexpr (std::is_void_v<decltype(fn())>) {
            fn();
            finish();
        } else {
            auto value = fn();
            finish();
            return value;
        }
    } catch (...) {
        nested ? db.rollbackToSavepoint() : db.rollback();
        throw;
    }
}
