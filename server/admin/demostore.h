#pragma once

#include "result.h"

#include <QDate>
#include <QString>

class Database;

namespace demostore {

// Generates the demo school for the day and stores it in one transaction: structure, users with
// hashed demo passwords, students with their photos in the photo store, default items and
// parameters, evaluation history with consistent score totals, groups and attendance. Refuses
// when the school exists already. Returns a printable summary with the demo accounts.
Result<QString> createDemoSchool(Database& db, const QString& photoRoot, quint32 seed, const QDate& today);

} // namespace demostore
