#pragma once

#include <QString>

// Running processes of this machine, found through /proc.
namespace processlist {

// The executable name without a trailing ".exe" (any case): "QuorixDP.exe" and "QuorixDP" match.
QString baseName(const QString& executable);

// Number of the current user's live processes (zombies do not count) whose executable file name
// is the given one, with or without ".exe".
int countByName(const QString& executable);

} // namespace processlist
