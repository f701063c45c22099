#include "wholefile.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>

namespace wholefile {

namespace {

// QSaveFile's steps without its flush: a temporary "name.XXXXXX" beside the file (the name that
// cleanup after a kill looks for), renamed over it once complete.
Status writeCached(const QString& path, const QByteArray& bytes)
{
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return Error{file.errorString()};
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush())
        return Error{errno != 0 ? qt_error_string(errno) : file.errorString()};
    // A temporary file is private; the file keeps its mode, a new one gets the usual one.
    const QFile::Permissions mode =
        QFile::exists(path) ? QFile::permissions(path)
                            : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    file.setPermissions(mode);
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return Error{qt_error_string(errno)};
    file.setAutoRemove(false);
    return Status::success();
}

} // namespace

Status write(const QString& path, const QByteArray& bytes, Flush flush)
{
    if (flush == Flush::Cached)
        return writeCached(path, bytes);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Error{file.errorString()};
    errno = 0;
    // Flushed before the commit: after a short write Qt has no reason of its own ("Unknown
    // error"), while the system's is still in errno.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = errno != 0 ? qt_error_string(errno) : file.errorString();
        file.cancelWriting();
        return Error{reason};
    }
    if (!file.commit())
        return Error{file.errorString()};
    return Status::success();
}

} // namespace wholefile
