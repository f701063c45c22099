#pragma once

#include "result.h"

#include <QString>

// The photo store: a folder holding the students' photos as <school code>/0/<file>. The client
// names a photo by the remote path "StudentPics\<school code>\0\<file>".
namespace photostore {

struct PhotoPath
{
    QString school;
    QString relative; // "<school>/0/<file>" below the store
};

// Parses a remote photo path. Anything that could leave the store is refused: "..", ".",
// empty parts, absolute paths, drive letters, "/" or other separators, control characters.
Result<PhotoPath> parseRemotePath(const QString& remote);

// The local file for a parsed path, checked once more against the store after resolving links.
// An empty text when the file does not exist.
Result<QString> localFile(const QString& storeRoot, const PhotoPath& path);

// Where an imported or generated photo is written.
QString filePath(const QString& storeRoot, const QString& school, const QString& fileName);

// A photo file name as stored in imgfile: a plain file name without any separator.
bool isPlainFileName(const QString& name);

} // namespace photostore
