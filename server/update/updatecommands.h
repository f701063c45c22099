#pragma once

#include <QStringList>

// The release commands of quorix-server: keygen, publish, releases.
namespace updatecommands {

// Whether the command line names one of them (the first argument that is not an option).
bool handles(const QStringList& arguments);
// Runs it; returns the exit code.
int run(const QStringList& arguments);

// Where releases and the signing key live when no option says otherwise.
QString defaultReleaseStore(const QString& dataDir);
QString defaultKeyFile(const QString& dataDir);

} // namespace updatecommands
