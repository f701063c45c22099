/*
 * Appends timestamped single-line entries to a file in one folder, and shifts older files to
 * numbered generations when a write would pass the size limit. write formats the line and then
 * takes a mutex shared by every LocalLog in the process. Under that lock it creates the folder,
 * rotates if needed and appends.
 */
#include "locallog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex& logMutex()
{
    static QMutex mutex;
    return mutex;
}
} // namespace

LocalLog::LocalLog(QString folder, qint64 maxBytes, int keep)
    : m_folder(std::move(folder))
    , m_maxBytes(maxBytes)
    , m_keep(qMax(1, keep))
{
}

QString LocalLog::filePath() const
{
    return QDir(m_folder).filePath(QStringLiteral("QuorixPub.log"));
}

QString LocalLog::rotatedPath(int generation) const
{
    return QDir(m_folder).filePath(QStringLiteral("QuorixPub.%1.log").arg(generation));
}

QString LocalLog::formatLine(const QString& text, const QDateTime& when)
{
    QString flat = text;
    for (QChar& c : flat) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + u' ' + flat;
}

void LocalLog::rotate()
{
    // With keep 3: generation 3 is deleted, 2 becomes 3, 1 becomes 2, and the current file becomes
    // 1, so the append that follows starts a new file.
    QFile::remove(rotatedPath(m_keep));
    for (int g = m_keep - 1; g >= 1; --g) {
        if (QFile::exists(rotatedPath(g)))
            QFile::rename(rotatedPath(g), rotatedPath(g + 1));
    }
    QFile::rename(filePath(), rotatedPath(1));
}

bool LocalLog::write(const QString& text, const QDateTime& when)
{
    const QByteArray line = formatLine(text, when).toUtf8() + '\n';
    QMutexLocker lock(&logMutex());
    if (!QDir().mkpath(m_folder))
        return false;
    const QFileInfo info(filePath());
    // A missing or empty file is never rotated, so a line longer than the limit still goes into a
    // fresh file. Example: 1048570 bytes plus a 10-byte line exceeds 1048576, so the file rotates
    // first.
    if (info.exists() && info.size() > 0 && info.size() + line.size() > m_maxBytes)
        rotate();
    QFile file(filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    return file.write(line) == line.size();
}
