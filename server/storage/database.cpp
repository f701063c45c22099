/*
 * Wraps one Qt Sql connection per Database object and keeps the SQLite/PostgreSQL differences
 * inside it. open() registers a uniquely named Qt connection, opens it and runs configure() for
 * the session settings. exec() caches parameterised statements by their text in m_statements,
 * while statements without parameters share m_plain; rows(), scalar() and insertReturningId() read
 * from exec() and then finish the query. begin, commit, rollback and the savepoint methods track
 * m_inTransaction and m_savepoints, and on SQLite a write transaction also holds a process-wide
 * mutex until it ends. reopen() drops all of that state and connects again.
 */
#include "database.h"

#include <QAtomicInteger>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

namespace {

// Atomic so that threads opening connections at the same moment never get the same number; the
// first open() gets suffix 1.
QAtomicInteger<quint64> g_connectionCounter;
// One mutex for every Database in the process: a SQLite writer holds it through m_writeLock from
// begin(true) until commit or rollback.
std::mutex g_sqliteWriters;

// Prefers the database server's own message and falls back to Qt's text when the driver gave none.
QString errorText(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text;
}

bool validSchemaName(const QString& name)
{
    // A lowercase letter or underscore, then up to 62 lowercase letters, digits or underscores, so
    // at most 63 characters: "test_run1" passes, while "Test" and "a-b" fail.
    static const QRegularExpression re(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

} // namespace

Database::Database(QString connectionName, DbConfig config)
    : m_connection(std::move(connectionName))
    , m_config(std::move(config))
    , m_dialect(m_config.isPostgres() ? Dialect::Postgres : Dialect::Sqlite)
{
}

// Order matters: the write lock is released first so other writers are not held up, and the cached
// queries are destroyed before the connection closes. The local handle is scoped so that no copy
// is left when the name is removed.
Database::~Database()
{
    if (m_writeLock.owns_lock())
        m_writeLock.unlock();
    m_statements.clear();
    m_plain.reset();
    {
        // The false argument looks the connection up without trying to open it.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen()) {
            if (m_inTransaction)
                QSqlQuery(QStringLiteral("ROLLBACK"), db);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase Database::handle() const
{
    return QSqlDatabase::database(m_connection, false);
}

// Qt keeps connections in a global registry by name, so each failure path drops the local handle
// and removes the name before it returns.
Result<std::unique_ptr<Database>> Database::open(const DbConfig& config)
{
    const QString name = QStringLiteral("quorix-%1").arg(++g_connectionCounter);
    const Dialect dialect = config.isPostgres() ? Dialect::Postgres : Dialect::Sqlite;
    // The schema is pasted into SQL text in configure(), so it is checked here; an empty schema
    // skips both the check and the schema setup.
    if (dialect == Dialect::Postgres && !config.pgSchema.isEmpty() && !validSchemaName(config.pgSchema))
        return Error{QStringLiteral("invalid schema name: %1").arg(config.pgSchema)};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            dialect == Dialect::Postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
        if (!db.isValid()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return Error{QStringLiteral("the Qt Sql driver for %1 is not installed")
                             .arg(dialect == Dialect::Postgres ? u"PostgreSQL" : u"SQLite")};
        }
        if (dialect == Dialect::Postgres) {
            // The whole libpq connection string goes through as connect options.
            db.setConnectOptions(config.pgConnection);
        } else {
            db.setDatabaseName(config.sqlitePath);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        }
        if (!db.open()) {
            const QString text = errorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return Error{QStringLiteral("cannot open the database: %1").arg(text)};
        }
    }
    // If configure() throws, this unique_ptr destroys the object, and the destructor closes the
    // connection and removes its name.
    std::unique_ptr<Database> database(new Database(name, config));
    try {
        database->configure();
    } catch (const DbError& e) {
        return Error{e.message()};
    }
    return database;
}

// Runs after open() and after every reopen(); a failing statement throws DbError out of exec() or
// scalar().
void Database::configure()
{
    if (m_dialect == Dialect::Sqlite) {
        // In WAL mode readers keep reading while one writer commits.
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // A call is answered "saved" only once its commit is on the disk, as on PostgreSQL: with
        // NORMAL a power cut could lose points that teachers were told were stored. The writer's
        // batches share one flush among the calls that queued up together.
        exec(QStringLiteral("PRAGMA synchronous=FULL"));
        // SQLite checks foreign keys only on connections that set this.
        exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        exec(QStringLiteral("PRAGMA busy_timeout=10000"));
    } else {
        exec(QStringLiteral("SET client_min_messages TO WARNING"));
        // Names this program's connections (and their schema) for the database's administrators.
        const QString appName = QString(QStringLiteral("quorix-server ") + m_config.pgSchema).trimmed();
        // The name is bound as a parameter. Trimming drops the trailing space when there is no
        // schema.
        scalar(QStringLiteral("SELECT set_config('application_name', ?, false)"), {appName});
        if (!m_config.pgSchema.isEmpty()) {
            // The name is checked in open(): identifiers cannot be bound as parameters.
            exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + m_config.pgSchema);
            exec(QStringLiteral("SET search_path TO ") + m_config.pgSchema);
        }
    }
}

// Uses a fresh query instead of exec(), so no cached statement is touched and no DbError can
// escape.
bool Database::alive()
{
    if (m_broken || !handle().isOpen())
        return false;
    QSqlQuery ping(handle());
    return ping.exec(QStringLiteral("SELECT 1")) && ping.next();
}

Status Database::reopen()
{
    // Set first so that, if the open or configure() step below fails, broken() stays true.
    m_broken = true;
    m_statements.clear();
    m_plain.reset();
    m_inTransaction = false;
    m_savepoints = 0;
    m_commitFailed = false;
    if (m_writeLock.owns_lock())
        m_writeLock.unlock();
    QSqlDatabase db = handle();
    db.close();
    if (!db.open())
        return Error{errorText(db.lastError())};
    try {
        configure();
    } catch (const DbError& e) {
        db.close();
        return Error{e.message()};
    }
    m_broken = false;
    return {};
}

// Statements are cached by their exact text and run forward-only. A statement that fails to
// prepare throws and is not cached. When 501 are already cached, a new one empties the cache and
// becomes its only entry.
QSqlQuery& Database::prepared(const QString& sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return *it->second;
    auto query = std::make_unique<QSqlQuery>(handle());
    query->setForwardOnly(true);
    if (!query->prepare(sql))
        throw DbError(QStringLiteral("数据库错误：") + errorText(query->lastError()));
    if (m_statements.size() > 500)
        m_statements.clear();
    return *m_statements.emplace(sql, std::move(query)).first->second;
}

QSqlQuery& Database::exec(const QString& sql, const QVariantList& params)
{
    if (params.isEmpty()) {
        // Every call without parameters replaces m_plain, which destroys the query that an earlier
        // call of this kind returned.
        m_plain = std::make_unique<QSqlQuery>(handle());
        m_plain->setForwardOnly(true);
        if (!m_plain->exec(sql))
            throw DbError(QStringLiteral("数据库错误：") + errorText(m_plain->lastError()));
        return *m_plain;
    }
    QSqlQuery& query = prepared(sql);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& p = params.at(i);
        // A null QString is an empty text here; only a null QVariant stands for NULL.
        if (p.metaType().id() == QMetaType::QString && p.toString().isNull())
            query.bindValue(i, QStringLiteral(""));
        else
            query.bindValue(i, p);
    }
    if (!query.exec()) {
        const QString text = errorText(query.lastError());
        // A failed statement is dropped from the cache so that the next call prepares it afresh.
        m_statements.erase(sql);
        throw DbError(QStringLiteral("数据库错误：") + text);
    }
    return query;
}

void Database::control(const QString& sql)
{
    // SQLite: kept prepared, since every call runs them (PostgreSQL cannot prepare them).
    if (m_dialect != Dialect::Sqlite) {
        exec(sql);
        return;
    }
    QSqlQuery& query = prepared(sql);
    if (!query.exec()) {
        const QString text = errorText(query.lastError());
        m_statements.erase(sql);
        throw DbError(QStringLiteral("数据库错误：") + text);
    }
    // Releases the statement so that it does not stay active between calls.
    query.finish();
}

QList<QVariantList> Database::rows(const QString& sql, const QVariantList& params)
{
    QSqlQuery& query = exec(sql, params);
    QList<QVariantList> out;
    // The column count is read once, from the result's record.
    const int columns = query.record().count();
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(query.value(i));
        out.append(std::move(row));
    }
    // A cached statement left unfinished would hold its read snapshot.
    query.finish();
    return out;
}

QVariant Database::scalar(const QString& sql, const QVariantList& params)
{
    QSqlQuery& query = exec(sql, params);
    QVariant value;
    // Only the first row is read; finish() discards the rest, and with no row the value stays a
    // null QVariant.
    if (query.next())
        value = query.value(0);
    query.finish();
    return value;
}

qint64 Database::insertReturningId(const QString& sql, const QVariantList& params)
{
    // The SQL must be an INSERT into a table with an id column and no RETURNING clause of its own:
    // "INSERT INTO t(a) VALUES(?)" runs as "INSERT INTO t(a) VALUES(?) RETURNING id".
    QSqlQuery& query = exec(sql + QStringLiteral(" RETURNING id"), params);
    if (!query.next())
        throw DbError(QStringLiteral("数据库错误：新记录没有编号"));
    const qint64 id = query.value(0).toLongLong();
    query.finish();
    return id;
}

void Database::begin(bool write)
{
    m_commitFailed = false;
    if (m_dialect == Dialect::Sqlite) {
        // The mutex is taken before BEGIN IMMEDIATE, so writers of this process wait here. If
        // BEGIN fails, the lock is released and the error passes on.
        if (write)
            m_writeLock = std::unique_lock(g_sqliteWriters);
        try {
            control(write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
        } catch (...) {
            if (m_writeLock.owns_lock())
                m_writeLock.unlock();
            throw;
        }
    } else {
        exec(QStringLiteral("BEGIN"));
    }
    // Set only once BEGIN has succeeded, so rollback() sends no ROLLBACK after a failed begin.
    m_inTransaction = true;
}

void Database::commit()
{
    // Stays true only if COMMIT throws. m_inTransaction then also stays true, so a following
    // rollback() still sends ROLLBACK.
    m_commitFailed = true;
    control(QStringLiteral("COMMIT"));
    m_commitFailed = false;
    m_inTransaction = false;
    m_savepoints = 0;
    if (m_writeLock.owns_lock())
        m_writeLock.unlock();
}

void Database::rollback()
{
    if (m_inTransaction) {
        m_inTransaction = false;
        m_savepoints = 0;
        // A plain query whose result is ignored, so rollback never throws while an exception is
        // unwinding.
        QSqlQuery query(handle());
        query.exec(QStringLiteral("ROLLBACK"));
    }
    // Released even when no transaction was open.
    if (m_writeLock.owns_lock())
        m_writeLock.unlock();
}

void Database::savepoint()
{
    // Named by depth: the first savepoint is sp1 and one nested inside it is sp2.
    control(QStringLiteral("SAVEPOINT sp%1").arg(++m_savepoints));
}

void Database::releaseSavepoint()
{
    // Post-decrement: releases the innermost savepoint, then lowers the depth.
    control(QStringLiteral("RELEASE SAVEPOINT sp%1").arg(m_savepoints--));
}

void Database::rollbackToSavepoint()
{
    // ROLLBACK TO keeps the savepoint; RELEASE then ends it. Both quietly: this runs while an
    // error is on its way out.
    QSqlQuery query(handle());
    query.exec(QStringLiteral("ROLLBACK TO SAVEPOINT sp%1").arg(m_savepoints));
    query.exec(QStringLiteral("RELEASE SAVEPOINT sp%1").arg(m_savepoints));
    // Lowered even if either statement failed, so the names stay in step with inTransaction's
    // nesting.
    --m_savepoints;
}

QString Database::autoIdColumn() const
{
    return m_dialect == Dialect::Sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                        : QStringLiteral("BIGSERIAL PRIMARY KEY");
}

QString Database::blobType() const
{
    return m_dialect == Dialect::Sqlite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA");
}
