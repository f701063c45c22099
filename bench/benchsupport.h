#pragma once

// What the client benchmarks share before their first run. Needs QUORIX_BIN_DIR and
// QUORIX_SERVER_PROGRAM from the build.

#include "quorixpub.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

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
inline void prepareClient(const QTemporaryDir& appDir)
{
    if (qEnvironmentVariableIsEmpty("QUORIX_SERVER_BIN"))
        qputenv("QUORIX_SERVER_BIN", QUORIX_SERVER_PROGRAM);
    QDir().mkpath(appDir.filePath(QStringLiteral("Styles")));
    QFile::copy(QStringLiteral(QUORIX_BIN_DIR "/Chinese.dll"),
                appDir.filePath(QStringLiteral("Chinese.dll")));
    QFile::copy(QStringLiteral(QUORIX_BIN_DIR "/Styles/DPStyle.rcc"),
                appDir.filePath(QStringLiteral("Styles/DPStyle.rcc")));
    SetAppPath(appDir.path());
}

} // namespace bench
