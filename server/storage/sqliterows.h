#pragma once

#include "database.h"

#include <QVariantList>

#include <cstdint>
#include <memory>
#include <string_view>

struct sqlite3_stmt;

// A read on an SQLite connection that hands out each row's cells as they lie in SQLite's own
// buffers, without a QVariant or a QString per cell: for the few reads that fold a hundred
// thousand rows into a handful. Runs inside the connection's open transaction; throws DbError.
class SqliteRows
{
public:
    // db must use the SQLite dialect.
    SqliteRows(Database& db, const QString& sql, const QVariantList& params);
    ~SqliteRows();
    SqliteRows(const SqliteRows&) = delete;
    SqliteRows& operator=(const SqliteRows&) = delete;

    // Moves to the next row; false after the last one.
    bool next();
    // A text cell's UTF-8 bytes, valid until the next call of next().
    std::string_view text(int column) const;
    std::int64_t integer(int column) const;

private:
    [[noreturn]] void fail(const char* what) const;

    struct Finalize
    {
        void operator()(sqlite3_stmt* statement) const;
    };
    Database& m_db;
    std::unique_ptr<sqlite3_stmt, Finalize> m_statement;
};
