/*
 * Finds the current user's processes whose executable file name or first-argument file name
 * matches a program name, ignoring case and a trailing ".exe", and kills them with SIGKILL.
 * killProcessByName walks the numeric entries of /proc, filters them by owner and its own pid,
 * gets candidate names from namesOf and tests each one with nameMatches.
 */
#include "processkiller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace processkiller {

namespace {

QString withoutExe(const QString& name)
{
    // chopped(4) drops the suffix whatever its case, so "App.EXE" and "app" reduce to the same
    // base; a name that is only ".exe" becomes empty.
    return name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) ? name.chopped(4) : name;
}

// The names a process goes by: its executable's file name (also after the file was replaced:
// the kernel then adds " (deleted)") and the file name of its first argument.
QStringList namesOf(const QString& pidDir)
{
    QStringList names;
    // An unreadable link gives an empty target, and then only the command-line name is tried.
    QString exe = QFileInfo(pidDir + QStringLiteral("/exe")).symLinkTarget();
    if (exe.endsWith(QStringLiteral(" (deleted)")))
        exe.chop(10);
    if (!exe.isEmpty())
        names << QFileInfo(exe).fileName();
    QFile cmdline(pidDir + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray all = cmdline.read(4096);
        // Arguments in cmdline are separated by NUL bytes; only the text before the first one is
        // kept, out of at most 4096 bytes read.
        const QByteArray first = all.left(all.indexOf('\0'));
        if (!first.isEmpty())
            names << QFileInfo(QFile::decodeName(first)).fileName();
    }
    return names;
}

} // namespace

bool nameMatches(const QString& executableName, const QString& wanted)
{
    if (executableName.isEmpty() || wanted.isEmpty())
        return false;
    return withoutExe(executableName).compare(withoutExe(wanted), Qt::CaseInsensitive) == 0;
}

int killProcessByName(const QString& name)
{
    const pid_t self = ::getpid();
    const uid_t user = ::getuid();
    int ended = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const pid_t pid = pid_t(entry.toInt(&ok));
        // Non-numeric entries such as "self" fail the conversion and are skipped; the updater's
        // own pid is skipped so it never kills itself.
        if (!ok || pid <= 0 || pid == self)
            continue;
        const QString dir = QStringLiteral("/proc/") + entry;
        struct stat st = {};
        // The owner of /proc/<pid> is the process's user, so processes of other users are left
        // alone; a process that vanished since the listing fails stat and is skipped.
        if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || st.st_uid != user)
            continue;
        const QStringList names = namesOf(dir);
        const bool match =
            std::any_of(names.begin(), names.end(), [&](const QString& n) { return nameMatches(n, name); });
        // A kill that fails, for example because the process has already ended, is not counted.
        if (match && ::kill(pid, SIGKILL) == 0)
            ++ended;
    }
    return ended;
}

} // namespace processkiller
