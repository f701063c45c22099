#pragma once

#include "result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The file list of one published release, as the publisher signs it and the updater checks it:
// what the release is, and for every file its destination, size and SHA-256. The service sends
// the signed bytes unchanged, so the updater verifies exactly what the publisher signed and
// parses it afterwards.
struct ReleaseEntry
{
    QString dest; // folder relative to the application folder, parts joined by "\"; empty: the folder itself
    QString name; // file name without extension
    QString ext;  // extension without the dot
    qint64 size = 0;
    QByteArray sha256; // lower-case hex

    QString fileName() const { return name + u'.' + ext; }
    // dest and file name joined by "/", for local paths.
    QString localPath() const;
};

struct ReleaseManifest
{
    static constexpr int Format = 1;

    QString app; // application code; "VAVED" for the application without one
    QString verMain;
    QString verName;
    QString verMin;
    QString memo;
    QList<ReleaseEntry> files;
    // The version-carrier library (QuorixVer.dll) of the application without a code.
    std::optional<ReleaseEntry> carrier;

    QByteArray toJson() const;
    // Parses and checks every field (names, folders, sizes, hashes, the version). Without
    // checkPaths, names and folders are taken as they are: the service passes a list on
    // unjudged, and the updater, which writes the files, is the one that refuses it.
    static Result<ReleaseManifest> fromJson(const QByteArray& json, bool checkPaths = true);

    // The entry with that destination folder and file name (compared without regard to case,
    // as Windows file names are), or nullptr.
    const ReleaseEntry* find(const QString& dest, const QString& fileName) const;
};

namespace releasepaths {
// One part of a path that comes from the network or the publisher: not empty, not "." or "..",
// no control character (NUL included), no separator or other character Windows refuses in names.
Status checkPart(const QString& part, const QString& what);
// A folder relative to the application folder: empty, or parts joined by "\" that each pass
// checkPart. Absolute paths, drive letters and "/" are refused.
Status checkFolder(const QString& folder, const QString& what);
} // namespace releasepaths

namespace versions {
// A version number: one or more groups of decimal digits joined by dots ("2.1.0.15").
bool isValid(const QString& version);
// Compares two valid versions group by group as numbers; missing groups count as 0, so that
// "2.1" equals "2.1.0". <0, 0, >0.
int compare(const QString& a, const QString& b);
// Whether offered is a valid version above installed. An installed version that is not a
// version number ("Value Not Available": no version block) is below every valid one.
bool isNewer(const QString& offered, const QString& installed);
} // namespace versions
