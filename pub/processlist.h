#pragma once

#include <QString>

// Running processes of this machine, found through /proc.
namespace processlist {

// The executable name without a trailing ".exe" (any case): "QuorixDP.exe" and "QuorixDP" match.
QString baseName(const QString& executable);

// Number of live processes (zombies do not count) whose executable file name is the given one,
// with or without ".exe". Processes of other users count too, named by their command line when
// their executable link cannot be read.
int countByName(const QString& executable);

} // namespace processlist
