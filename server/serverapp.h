#pragma once

#include <QStringList>

// Command-line front of the server: parses the sub-command and runs it. Returns the exit code.
int runServer(const QStringList& arguments);
