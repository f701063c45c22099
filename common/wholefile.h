#pragma once

#include "result.h"

#include <QByteArray>
#include <QString>

namespace wholefile {

// Replaces the file at `path` with `bytes`, whole or not at all: the bytes go to a temporary file
// beside it that is renamed over the old one only when everything was written, so a full disk or
// a crash never leaves a cut file behind. The error is the system's reason ("No space left on
// device"), for the caller to put after its own words.
Status write(const QString& path, const QByteArray& bytes);

} // namespace wholefile
