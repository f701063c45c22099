#include "wholefile.h"

#include <QSaveFile>

#include <cerrno>

namespace wholefile {

Status write(const QString& path, const QByteArray& bytes)
{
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
