#pragma once

#include <QString>

// Ends the running processes of a program by its executable's file name, as an update must
// before it replaces that program's files. Only the current user's processes are touched, never
// the updater itself. "QuorixClient.exe" also matches an executable named "QuorixClient" (and
// the other way round); names are compared without regard to case.
namespace processkiller {

// Whether a process executable name matches the name the settings give.
bool nameMatches(const QString& executableName, const QString& wanted);
// Sends SIGKILL to every match; returns how many were ended.
int killProcessByName(const QString& name);

} // namespace processkiller
