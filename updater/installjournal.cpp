#include "installjournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool exists(const QString& path)
{
    return ::access(native(path).constData(), F_OK) == 0;
}

// Renames and links are only durable once their folder is flushed.
void syncFolder(const QString& folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

Status flushFile(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const QString why = systemError();
        if (fd >= 0)
            ::close(fd);
        return Error{QStringLiteral("%1 cannot be flushed to disk: %2").arg(path, why)};
    }
    ::close(fd);
    return {};
}

// Flushes the files (or folders) from a few threads at once. The file system takes flushes that wait together
// into one journal commit, where one after the other cost a commit (and a flush of the disk's
// cache) each: milliseconds for every file of the set. Reports the first file in the list that
// failed.
Status flushFiles(const QStringList& paths)
{
    constexpr qsizetype kThreads = 8;
    std::vector<Status> results(size_t(paths.size()));
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype i = next++; i < paths.size(); i = next++)
            results[size_t(i)] = flushFile(paths.at(i));
    };
    std::vector<std::thread> helpers;
    for (qsizetype t = 1; t < std::min(kThreads, paths.size()); ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers)
        t.join();
    for (const Status& s : results) {
        if (!s)
            return s;
    }
    return {};
}

// Keeps the installed file under the backup name without ever leaving the final name empty:
// a hard link where the file system has them, else a flushed copy.
Status keep(const QString& file, const QString& backup)
{
    ::unlink(native(backup).constData());
    if (::link(native(file).constData(), native(backup).constData()) == 0)
        return {};
    if (!QFile::copy(file, backup))
        return Error{QStringLiteral("%1 cannot be kept: %2").arg(file, systemError())};
    QFile copy(backup);
    if (copy.open(QIODevice::ReadWrite))
        ::fsync(copy.handle());
    return {};
}

} // namespace

InstallJournal::InstallJournal(const QString& appDir)
    : m_appDir(appDir.endsWith(u'/') ? appDir : appDir + u'/')
{
}

QString InstallJournal::path() const
{
    return m_appDir + fileName();
}

Status InstallJournal::writeJournal(const QList<Item>& items, bool done) const
{
    QJsonArray list;
    for (const Item& i : items)
        list.append(QJsonObject{{QStringLiteral("final"), i.finalPath},
                                {QStringLiteral("temp"), i.tempPath},
                                {QStringLiteral("hadOld"), i.hadOld}});
    const QJsonObject o{
        {QStringLiteral("state"), done ? QStringLiteral("done") : QStringLiteral("replacing")},
        {QStringLiteral("files"), list}};
    QSaveFile f(path());
    if (!f.open(QIODevice::WriteOnly))
        return Error{QStringLiteral("%1: %2").arg(path(), f.errorString())};
    f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    if (!f.flush() || ::fsync(f.handle()) != 0 || !f.commit())
        return Error{QStringLiteral("%1: %2").arg(path(), f.errorString())};
    syncFolder(m_appDir);
    return {};
}

Status InstallJournal::replaceAll(const QList<Entry>& entries)
{
    QList<Item> items;
    QSet<QString> finals;
    for (const Entry& e : entries) {
        if (finals.contains(e.finalPath))
            return Error{QStringLiteral("%1 is listed twice").arg(e.finalPath)};
        finals.insert(e.finalPath);
        if (!exists(abs(e.tempPath)))
            return Error{QStringLiteral("%1 is missing").arg(e.tempPath)};
        items.append(Item{e.finalPath, e.tempPath, exists(abs(e.finalPath))});
    }
    // The new files' bytes are on disk before the first rename: a power cut after it must not
    // leave an installed file whose data never arrived.
    QStringList temps;
    for (const Item& i : std::as_const(items))
        temps.append(abs(i.tempPath));
    if (Status s = flushFiles(temps); !s)
        return s;
    if (Status s = writeJournal(items, false); !s)
        return s;
    step();

    QSet<QString> folders;
    for (const Item& i : std::as_const(items)) {
        const QString target = abs(i.finalPath);
        Status done;
        if (i.hadOld) {
            done = keep(target, target + backupSuffix());
            this->step();
        }
        if (done && std::rename(native(abs(i.tempPath)).constData(), native(target).constData()) != 0)
            done = Error{QStringLiteral("%1 cannot be replaced: %2").arg(i.finalPath, systemError())};
        if (!done) {
            if (Status back = rollBack(items); !back)
                return Error{done.error() + QStringLiteral("; ") + back.error()};
            ::unlink(native(path()).constData());
            return done;
        }
        this->step();
        folders.insert(QFileInfo(target).path());
    }
    // At once, as the files above (a folder that cannot be flushed is left as syncFolder leaves it).
    (void)flushFiles(QStringList(folders.begin(), folders.end()));
    // From here on the new set stands: a kill only leaves backups for the next start to remove.
    if (Status s = writeJournal(items, true); !s) {
        if (Status back = rollBack(items); !back)
            return Error{s.error() + QStringLiteral("; ") + back.error()};
        ::unlink(native(path()).constData());
        return s;
    }
    step();
    removeBackups(items);
    step();
    ::unlink(native(path()).constData());
    syncFolder(m_appDir);
    return {};
}

void InstallJournal::sweepSaveLeftovers() const
{
    // A save writes "name.XXXXXX" beside the file and renames it over the file when complete.
    const QDir dir(m_appDir);
    for (const QString& name : {fileName(), resumeFileName()}) {
        const QStringList found =
            dir.entryList({name + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
        for (const QString& leftover : found) {
            const QStringView suffix = QStringView(leftover).mid(name.size() + 1);
            if (std::all_of(suffix.begin(), suffix.end(),
                            [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; }))
                ::unlink(native(dir.filePath(leftover)).constData());
        }
    }
}

Status InstallJournal::rollBack(const QList<Item>& items) const
{
    QStringList failures;
    for (qsizetype n = items.size() - 1; n >= 0; --n) {
        const Item& i = items.at(n);
        const QString target = abs(i.finalPath);
        const QString backup = target + backupSuffix();
        if (i.hadOld) {
            // Without a backup the file was never touched. A backup that is a link to the file
            // itself is removed by rename() doing nothing, hence the unlink after it.
            if (exists(backup)) {
                if (std::rename(native(backup).constData(), native(target).constData()) != 0)
                    failures << QStringLiteral("%1: %2").arg(i.finalPath, systemError());
                ::unlink(native(backup).constData());
            }
        } else if (exists(target) && !exists(abs(i.tempPath))) {
            ::unlink(native(target).constData());
        }
    }
    syncFolder(m_appDir);
    if (!failures.isEmpty())
        return Error{QStringLiteral("cannot restore ") + failures.join(QStringLiteral(", "))};
    return {};
}

void InstallJournal::removeBackups(const QList<Item>& items) const
{
    for (const Item& i : items) {
        if (i.hadOld) {
            ::unlink(native(abs(i.finalPath) + backupSuffix()).constData());
            step();
        }
    }
}

InstallJournal::Recovery InstallJournal::recover(QString* error)
{
    sweepSaveLeftovers();
    QFile f(path());
    if (!f.exists())
        return Recovery::Nothing;
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return Recovery::Failed;
    };
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(path(), f.errorString()));
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    QList<Item> items;
    for (const QJsonValue& v : o.value(QStringLiteral("files")).toArray()) {
        const QJsonObject e = v.toObject();
        Item i{e.value(QStringLiteral("final")).toString(), e.value(QStringLiteral("temp")).toString(),
               e.value(QStringLiteral("hadOld")).toBool()};
        // The journal is our own file, but a path in it must still stay inside the folder.
        if (i.finalPath.isEmpty() || i.finalPath.startsWith(u'/') ||
            i.finalPath.split(u'/').contains(QStringLiteral("..")) || i.tempPath.startsWith(u'/') ||
            i.tempPath.split(u'/').contains(QStringLiteral("..")))
            return fail(QStringLiteral("%1 is damaged").arg(path()));
        items.append(i);
    }
    const QString state = o.value(QStringLiteral("state")).toString();
    if (state == u"done") {
        removeBackups(items);
        ::unlink(native(path()).constData());
        return Recovery::Finished;
    }
    if (state != u"replacing")
        return fail(QStringLiteral("%1 is damaged").arg(path()));
    if (Status s = rollBack(items); !s)
        return fail(s.error());
    ::unlink(native(path()).constData());
    return Recovery::RolledBack;
}
