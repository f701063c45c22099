#pragma once

#include "result.h"

class Database;

namespace schema {

// The schema version this build works with.
int currentVersion();

// The version the database is at: 0 for an empty database.
Result<int> installedVersion(Database& db);

// Brings the database to the current version, one migration per transaction. Safe to run from
// several processes at once: on PostgreSQL an advisory lock serialises them, on SQLite the
// immediate transaction does. Refuses a database that is newer than this build.
Status migrate(Database& db);

// Adds the "SYSTEM" default parameters and the default evaluation items when they are missing.
Status seedDefaults(Database& db);

} // namespace schema
