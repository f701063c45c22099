#include "processlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace processlist {

namespace {

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

bool isZombie(const QString& procDir)
{
    // The state follows the command name in parentheses, which may itself hold ") ".
    const QByteArray stat = readSmallFile(procDir + QStringLiteral("/stat"));
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() && stat.at(close + 2) == 'Z';
}

QString executableName(const QString& procDir)
{
    QString target = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        // A program replaced on disk while it runs (a rebuild, an update) still counts.
        target.remove(QStringLiteral(" (deleted)"));
        return QFileInfo(target).fileName();
    }
    const QByteArray cmdline = readSmallFile(procDir + QStringLiteral("/cmdline"));
    const QByteArray argv0 = cmdline.left(cmdline.indexOf('\0'));
    if (!argv0.isEmpty())
        return QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
    return QString::fromLocal8Bit(readSmallFile(procDir + QStringLiteral("/comm"))).trimmed();
}

} // namespace

QString baseName(const QString& executable)
{
    QString name = executable.trimmed();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

int countByName(const QString& executable)
{
    const QString wanted = baseName(executable);
    if (wanted.isEmpty())
        return 0;
    int count = 0;
    const uint me = uint(::getuid());
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString dir = proc.filePath(entry);
        // Another user's copy on a shared computer is no running copy of this user's: the notice
        // socket it would be told through is per user too.
        if (QFileInfo(dir).ownerId() != me)
            continue;
        const QString name = executableName(dir);
        if (!name.isEmpty() && baseName(name) == wanted && !isZombie(dir))
            ++count;
    }
    return count;
}

} // namespace processlist
