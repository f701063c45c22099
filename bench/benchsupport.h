#pragma once

// What the client benchmarks share before their first run. Needs QUORIX_SERVER_PROGRAM from the
// build; the application folder and the server come from the tests' fixtures (tests/support).

#include "appfolder.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace bench {

// The N of "--runs N" on the command line (at least 1), or fallback without one.
inline int runsArgument(int fallback)
{
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype i = arguments.indexOf(QStringLiteral("--runs")); i > 0 && i + 1 < arguments.size())
        return std::max(1, arguments[i + 1].toInt());
    return fallback;
}

// Lets the server fixture start the built server (unless QUORIX_SERVER_BIN names another) and
// makes appDir the client's application folder, holding the built initials table and style library.
inline void prepareClient(AppFolder& appDir)
{
    if (qEnvironmentVariableIsEmpty("QUORIX_SERVER_BIN"))
        qputenv("QUORIX_SERVER_BIN", QUORIX_SERVER_PROGRAM);
    if (const Status prepared = appDir.prepare(); !prepared)
        qWarning("%s", qPrintable(prepared.error()));
}

} // namespace bench
