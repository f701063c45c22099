#pragma once

#include "admin/admin.h"
#include "auth/passwords.h"
#include "calls/dispatcher.h"
#include "calls/sessions.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <memory>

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

// What a dispatcher fuzzer calls into, made once per process: the application object, a migrated
// database with the small school, and the dispatcher over it.
struct FuzzWorld
{
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QTemporaryDir> dir; // only for a database on disk
    std::unique_ptr<Database> db;
    std::unique_ptr<Dispatcher> dispatcher;
    QString token; // the teacher's session
};

// onDisk: a real SQLite file (and the photo store) in a temporary folder; otherwise the database
// lives in memory and no photo store exists.
inline FuzzWorld makeFuzzWorld(const char* programName, bool onDisk)
{
    FuzzWorld n;
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programName), nullptr};
    n.app = std::make_unique<QCoreApplication>(argc, argv);
    passwords::setLevel(passwords::Level::Min);
    DbConfig config;
    ServiceSettings settings;
    if (onDisk) {
        n.dir = std::make_unique<QTemporaryDir>();
        if (!n.dir->isValid())
            __builtin_trap();
        config.sqlitePath = n.dir->filePath(QStringLiteral("quorix.db"));
        settings.photoRoot = n.dir->filePath(QStringLiteral("photos"));
    } else {
        config.sqlitePath = QStringLiteral(":memory:");
        settings.photoRoot = QStringLiteral("/nonexistent-photo-store");
    }
    n.db = std::move(Database::open(config).value());
    if (!schema::migrate(*n.db))
        __builtin_trap();
    // The file and its journal are real; flushing each commit would only slow the fuzzer.
    if (onDisk)
        n.db->exec(QStringLiteral("PRAGMA synchronous=OFF"));
    n.token = seedFuzzSchool(*n.db);
    n.dispatcher = std::make_unique<Dispatcher>(*n.db, settings);
    return n;
}
