/*
 * Checks photo names and client photo paths, so that a parsed path names a plain file two folders
 * below the store, and maps parsed paths to local files. Links are resolved and checked once more
 * before a file is served.
 */
#include "photostore.h"

#include <QDir>
#include <QFileInfo>

namespace photostore {

bool isPlainFileName(const QString& name)
{
    // Empty names, names over 100 characters, "." and ".." are refused.
    if (name.isEmpty() || name.size() > 100 || name == u"." || name == u"..")
        return false;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' ||
            c == u'"' || c == u'<' || c == u'>' || c == u'|' || c.unicode() == 0x7f)
            return false;
    }
    // A trailing space or dot is refused too, so "a.jpg." or "a.jpg " never passes for "a.jpg".
    return !name.endsWith(u' ') && !name.endsWith(u'.');
}

Result<PhotoPath> parseRemotePath(const QString& remote)
{
    const Error refused{QStringLiteral("照片路径无效：%1").arg(remote.left(200))};
    if (remote.isEmpty() || remote.size() > 300)
        return refused;
    const QStringList parts = remote.split(u'\\');
    // "StudentPics\S01\0\a.jpg" splits into four parts: the first is matched case-insensitively,
    // the third must be exactly "0", and the school "S01" and file "a.jpg" must be plain names.
    if (parts.size() != 4 || parts.at(0).compare(u"StudentPics", Qt::CaseInsensitive) != 0 ||
        parts.at(2) != u"0")
        return refused;
    const QString& school = parts.at(1);
    const QString& file = parts.at(3);
    if (!isPlainFileName(school) || !isPlainFileName(file))
        return refused;
    return PhotoPath{school, school + QStringLiteral("/0/") + file};
}

Result<QString> localFile(const QString& storeRoot, const PhotoPath& path)
{
    // An empty canonical root means the store folder does not exist: answered like a missing file.
    const QString root = QFileInfo(storeRoot).canonicalFilePath();
    if (root.isEmpty())
        return QString();
    const QFileInfo info(QDir(root).filePath(path.relative));
    if (!info.exists() || !info.isFile())
        return QString();
    const QString resolved = info.canonicalFilePath();
    // Comparing with root plus "/" keeps a sibling such as "/data/photos2" from passing for
    // "/data/photos", and refuses a link that resolves outside the store.
    if (!resolved.startsWith(root + u'/'))
        return Error{QStringLiteral("照片路径无效")};
    return resolved;
}

QString filePath(const QString& storeRoot, const QString& school, const QString& fileName)
{
    // Nothing is checked here: the caller passes names it has already checked.
    return QDir(storeRoot).filePath(school + QStringLiteral("/0/") + fileName);
}

} // namespace photostore
