/*
 * Reads rows straight from an SQLite prepared statement on the raw connection behind a Database.
 * The constructor compiles the query and binds the parameters, next() steps one row at a time, and
 * text() and integer() read cells of the current row. The unique_ptr deleter finalizes the
 * statement, and every SQLite failure is thrown as a DbError carrying the connection's message.
 */
#include "sqliterows.h"

#include <QSqlDriver>

#include <sqlite3.h>

namespace {

// The type-name check guards the cast below: only an SQLite driver's handle holds a sqlite3
// pointer.
sqlite3* connectionOf(Database& db)
{
    const QVariant handle = db.handle().driver()->handle();
    if (db.dialect() != Dialect::Sqlite || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("数据库连接不是 SQLite 连接"));
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

SqliteRows::SqliteRows(Database& db, const QString& sql, const QVariantList& params)
    : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const int prepared =
        sqlite3_prepare_v2(connectionOf(db), text.constData(), int(text.size()), &statement, nullptr);
    // Stored before the status check, so a statement is still finalized when fail() throws out of
    // the constructor.
    m_statement.reset(statement);
    if (prepared != SQLITE_OK)
        fail("prepare");
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& value = params.at(i);
        int rc = SQLITE_OK;
        // Integer-like types bind as 64-bit integers and every other type binds as its text form;
        // SQLite numbers parameters from 1, hence i + 1.
        switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_statement.get(), i + 1, value.toLongLong());
            break;
        default: {
            const QByteArray bytes = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the local
            // array ends with this block.
            rc = sqlite3_bind_text(m_statement.get(), i + 1, bytes.constData(), int(bytes.size()),
                                   SQLITE_TRANSIENT);
        }
        }
        if (rc != SQLITE_OK)
            fail("bind");
    }
}

SqliteRows::~SqliteRows() = default;

void SqliteRows::Finalize::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

bool SqliteRows::next()
{
    // SQLITE_ROW means a row is ready, SQLITE_DONE ends the read with false, and any other code
    // throws.
    const int rc = sqlite3_step(m_statement.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail("step");
    return false;
}

std::string_view SqliteRows::text(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement.get(), column));
    // A NULL cell gives a null pointer, which is returned as an empty view.
    return bytes ? std::string_view(bytes, std::size_t(sqlite3_column_bytes(m_statement.get(), column)))
                 : std::string_view();
}

std::int64_t SqliteRows::integer(int column) const
{
    // A NULL cell reads as 0.
    return sqlite3_column_int64(m_statement.get(), column);
}

void SqliteRows::fail(const char* what) const
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(connectionOf(m_db)));
    throw DbError(QStringLiteral("SQLite %1: %2").arg(QLatin1String(what), message));
}
