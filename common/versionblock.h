#pragma once

#include "result.h"

#include <QMap>
#include <QString>

// The version block that the build embeds into each program (cmake/QuorixVersionBlock.cmake):
// a marker, then NUL-terminated "key=value" strings (ProductName, FileDescription, FileVersion,
// ProductVersion, CompanyName, LegalCopyright), ended by an empty string. The reader finds it by
// scanning the file, so it works on any file, running or not, without loading it.
class VersionBlock
{
public:
    using Entries = QMap<QString, QString>;

    // What value() gives for a file without a block, a missing file or a missing key.
    static QString notAvailable() { return QStringLiteral("Value Not Available"); }

    // The entries of the first well-formed block in the file; an error when the file cannot be
    // read or holds no block.
    static Result<Entries> read(const QString& path);
    // One entry, or notAvailable().
    static QString value(const QString& path, const QString& key);
    // The block of the program that is running (read from its executable file).
    static Result<Entries> ofRunningProgram();

    VersionBlock() = delete;
};
