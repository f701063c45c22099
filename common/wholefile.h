#pragma once

#include "result.h"

#include <QByteArray>
#include <QString>

namespace wholefile {

// Replaces the file at `path` with `bytes`, whole or not at all: the bytes go to a temporary file
// beside it that is renamed over the old one only when everything was written, so a full disk or
// a crash never leaves a cut file behind. The error is the system's reason ("No space left on
// device"), for the caller to put after its own words.
//
// With Flush::ToDisk (the default) the bytes are on disk before the rename, so a power cut leaves
// the old or the new file. Flush::Cached leaves the writing to disk to the system: a killed
// program still never leaves half a file, but a power cut may lose the new bytes (the old file or
// an empty one is found). For records that are hints, where a disk wait costs more than they are
// worth.
enum class Flush
{
    ToDisk,
    Cached
};
Status write(const QString& path, const QByteArray& bytes, Flush flush = Flush::ToDisk);

} // namespace wholefile
