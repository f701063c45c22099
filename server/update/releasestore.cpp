/*
 * Manages a tree of published releases: one folder per application, and in it one folder per
 * version holding the signed file list, its signature and a files folder. releases() and load()
 * read that tree for listing. resolve() maps a path an updater asks for onto a real file inside
 * the tree. publish() copies a source folder into a hidden staging folder, hashing each file, then
 * builds and signs the list and renames the staging folder into place. Application folders are
 * matched without regard to case.
 */
#include "releasestore.h"

#include "signingkey.h"
#include "versionblock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const QString manifestName = QStringLiteral("release.json");
const QString signatureName = QStringLiteral("release.sig");
const QString filesName = QStringLiteral("files");
const QString carrierName = QStringLiteral("QuorixVer.dll");

// An empty code and VAVED in any case both mean the application without a code.
bool isPlainApp(const QString& app)
{
    return app.isEmpty() || app.compare(QStringLiteral("VAVED"), Qt::CaseInsensitive) == 0;
}

Result<QByteArray> readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("cannot read %1: %2").arg(path, f.errorString())};
    return f.readAll();
}

// Flushes Qt's buffer and then fsyncs, so the bytes are on disk before the staging folder is
// renamed.
Status writeDurably(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush() ||
        ::fsync(f.handle()) != 0)
        return Error{QStringLiteral("cannot write %1: %2").arg(path, f.errorString())};
    return {};
}

// Copies a file and hashes the bytes written, so that the list describes exactly what is served.
Result<QByteArray> copyHashed(const QString& from, const QString& to, qint64* size)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("cannot read %1: %2").arg(from, in.errorString())};
    if (!QDir().mkpath(QFileInfo(to).path()))
        return Error{QStringLiteral("cannot create the folder of %1").arg(to)};
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Error{QStringLiteral("cannot write %1: %2").arg(to, out.errorString())};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    *size = 0;
    QByteArray block;
    // Reads in 1 MiB blocks. An empty read ends the loop both at end of file and on a read error,
    // and the check after the loop tells these apart.
    while (!(block = in.read(1 << 20)).isEmpty()) {
        hash.addData(block);
        *size += block.size();
        if (out.write(block) != block.size())
            return Error{QStringLiteral("cannot write %1: %2").arg(to, out.errorString())};
    }
    if (in.error() != QFileDevice::NoError)
        return Error{QStringLiteral("cannot read %1: %2").arg(from, in.errorString())};
    if (!out.flush() || ::fsync(out.handle()) != 0)
        return Error{QStringLiteral("cannot write %1: %2").arg(to, out.errorString())};
    // The hex digest covers exactly the bytes written to the copy.
    return hash.result().toHex();
}

} // namespace

ReleaseStore::ReleaseStore(QString root)
    : m_root(std::move(root))
{
}

QString ReleaseStore::appKey(const QString& app)
{
    return isPlainApp(app) ? QStringLiteral("VAVED") : app;
}

QString ReleaseStore::sourceFolder(const QString& dest)
{
    // Remote paths use backslashes: dest bin gives files\bin, and an empty dest gives files.
    return dest.isEmpty() ? filesName : filesName + u'\\' + dest;
}

// Case-insensitive, so a folder spelled vaved on disk still answers for VAVED; an empty result
// means no folder matched.
QString ReleaseStore::appFolder(const QString& app) const
{
    const QString key = appKey(app);
    const QStringList names = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return QDir(m_root).filePath(name);
    }
    return {};
}

QStringList ReleaseStore::apps() const
{
    QStringList list;
    for (const QString& name : QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!name.startsWith(u'.'))
            list << name;
    }
    return list;
}

Result<StoredRelease> ReleaseStore::load(const QString& folder) const
{
    auto bytes = readAll(QDir(folder).filePath(manifestName));
    if (!bytes)
        return Error{bytes.error()};
    // Paths are not judged here: every path asked for is checked again by resolve(), and the
    // updater refuses a list with a path it would not write.
    auto manifest = ReleaseManifest::fromJson(*bytes, false);
    if (!manifest)
        return Error{manifest.error()};
    StoredRelease r;
    r.manifest = std::move(*manifest);
    r.manifestBytes = std::move(*bytes);
    r.folder = folder;
    // A release without its signature is still listed: the updater refuses it with a clear
    // message instead of the release silently vanishing.
    if (auto sig = readAll(QDir(folder).filePath(signatureName)))
        r.signature = *sig;
    return r;
}

QList<StoredRelease> ReleaseStore::releases(const QString& app) const
{
    QList<StoredRelease> list;
    const QString folder = appFolder(app);
    if (folder.isEmpty())
        return list;
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Staging folders start with a dot and are skipped here, along with any folder whose name
        // is not a version.
        if (name.startsWith(u'.') || !versions::isValid(name))
            continue;
        auto r = load(QDir(folder).filePath(name));
        // A folder counts only when its list names that same version, so a renamed folder or an
        // unreadable list is left out instead of failing the whole listing.
        if (r && r->manifest.verMin == name)
            list.append(std::move(*r));
    }
    // Ordered by versions::compare rather than by folder name.
    std::sort(list.begin(), list.end(), [](const StoredRelease& a, const StoredRelease& b) {
        return versions::compare(a.manifest.verMin, b.manifest.verMin) < 0;
    });
    return list;
}

// A remote path is backslash-separated and ends in version\file; every part is checked first, and
// a path of fewer than two parts is refused.
Result<QString> ReleaseStore::resolve(const QString& remotePath) const
{
    const Error refused{QStringLiteral("不允许读取该文件：%1").arg(remotePath)};
    const QStringList parts = remotePath.split(u'\\');
    for (const QString& part : parts) {
        if (!releasepaths::checkPart(part, QStringLiteral("part")))
            return refused;
    }
    if (parts.size() < 2)
        return refused;
    const QString fileName = parts.last();
    const QString ver = parts.at(parts.size() - 2);
    if (!versions::isValid(ver))
        return refused;

    struct Candidate
    {
        QString app;
        QStringList src; // sPathSrc parts
        bool carrier;
    };
    QList<Candidate> candidates;
    if (parts.size() == 2)
        candidates.append({QString(), {}, true});
    if (parts.size() >= 3)
        candidates.append({QString(), parts.mid(0, parts.size() - 2), false});
    if (parts.size() >= 4)
        candidates.append({parts.at(parts.size() - 3), parts.mid(0, parts.size() - 3), false});

    for (const Candidate& c : candidates) {
        const QString folder = appFolder(c.app);
        // A named reading that spells the plain application is skipped, so that application is
        // reached only through the first two readings.
        if (folder.isEmpty() || (!c.app.isEmpty() && isPlainApp(c.app)))
            continue;
        auto release = load(QDir(folder).filePath(ver));
        if (!release || release->manifest.verMin != ver)
            continue;
        const ReleaseEntry* entry = nullptr;
        // The carrier is found by file name alone; other files need a source path that starts with
        // files, and the parts after it form the entry's dest.
        if (c.carrier) {
            if (release->manifest.carrier && fileName.compare(carrierName, Qt::CaseInsensitive) == 0)
                entry = &*release->manifest.carrier;
        } else if (!c.src.isEmpty() && c.src.first().compare(filesName, Qt::CaseInsensitive) == 0) {
            entry = release->manifest.find(c.src.mid(1).join(u'\\'), fileName);
        }
        if (!entry)
            continue;
        const QString path = QDir(release->folder).filePath(filesName + u'/' + entry->localPath());
        // The list's names are checked, but a link planted in the store must not lead out of it.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        const QString root = QFileInfo(m_root).canonicalFilePath();
        // canonicalFilePath resolves links and is empty for a missing file; the result must lie
        // strictly under the store's own canonical root and be a regular file.
        if (canonical.isEmpty() || root.isEmpty() || !canonical.startsWith(root + u'/') ||
            !QFileInfo(canonical).isFile())
            return refused;
        // The first reading that finds an entry decides: a path refused above returns at once
        // instead of trying the next reading.
        return canonical;
    }
    return refused;
}

Result<StoredRelease> ReleaseStore::publish(const PublishRequest& request, const QByteArray& secretKey) const
{
    const QString key = appKey(request.app);
    if (Status s = releasepaths::checkPart(key, QStringLiteral("application code")); !s)
        return Error{s.error()};
    if (!versions::isValid(request.verMin))
        return Error{QStringLiteral("--version must be a version number like 2.1.0.15, not \"%1\"")
                         .arg(request.verMin)};
    const QDir source(request.sourceDir);
    if (request.sourceDir.isEmpty() || !source.exists())
        return Error{QStringLiteral("the release folder %1 does not exist").arg(request.sourceDir)};
    // Compared with versions::compare, so a version equal to a published one is refused even if it
    // is spelled differently.
    for (const StoredRelease& r : releases(request.app)) {
        if (versions::compare(r.manifest.verMin, request.verMin) == 0)
            return Error{QStringLiteral("version %1 of %2 is published already").arg(r.manifest.verMin, key)};
    }
    if (!QDir().mkpath(QDir(m_root).filePath(key)))
        return Error{QStringLiteral("cannot create the release store %1").arg(m_root)};
    const QString appDir = appFolder(request.app);

    ReleaseManifest m;
    m.app = key;
    m.verMin = request.verMin;
    m.verMain = request.verMain.isEmpty() ? request.verMin.section(u'.', 0, 0) : request.verMain;
    m.verName = request.verName;
    m.memo = request.memo;

    // Everything goes into a hidden folder first and is renamed into place at the end, so a
    // failed or interrupted publish leaves no half release for the service to offer.
    const QString staging = QDir(appDir).filePath(
        QStringLiteral(".staging-%1-%2").arg(::getpid()).arg(QRandomGenerator::global()->generate()));
    // Removes the staging folder on every early return; the path is cleared only after the rename
    // succeeds, so the published folder stays.
    struct Cleanup
    {
        QString dir;
        ~Cleanup()
        {
            if (!dir.isEmpty())
                QDir(dir).removeRecursively();
        }
    } cleanup{staging};

    QStringList relPaths;
    // Hidden and system files are included, while links and special files stop the publish, so the
    // list covers exactly the regular files present.
    QDirIterator it(request.sourceDir,
                    QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString rel = source.relativeFilePath(info.filePath());
        if (info.isSymLink())
            return Error{QStringLiteral("%1 is a symbolic link; publish real files only").arg(rel)};
        if (info.isFile())
            relPaths << rel;
        else if (!info.isDir())
            return Error{QStringLiteral("%1 is not a regular file").arg(rel)};
    }
    if (relPaths.isEmpty())
        return Error{QStringLiteral("the release folder %1 holds no files").arg(request.sourceDir)};
    // Sorted so the file order in the list does not depend on directory iteration.
    relPaths.sort();

    for (const QString& rel : std::as_const(relPaths)) {
        QStringList parts = rel.split(u'/');
        const QString fileName = parts.takeLast();
        ReleaseEntry e;
        e.dest = parts.join(u'\\');
        // dot > 0 keeps a leading dot in the name: .config gets no extension and is refused below,
        // and a.tar.gz gives name a.tar and extension gz.
        const qsizetype dot = fileName.lastIndexOf(u'.');
        e.name = dot > 0 ? fileName.left(dot) : fileName;
        e.ext = dot > 0 ? fileName.mid(dot + 1) : QString();
        if (Status s = releasepaths::checkFolder(e.dest, rel); !s)
            return Error{s.error()};
        if (Status s = releasepaths::checkPart(fileName, rel); !s)
            return Error{s.error()};
        if (e.ext.isEmpty())
            return Error{
                QStringLiteral("%1 has no extension; the updater names files as name.extension").arg(rel)};
        // Only the top-level carrier library of the application without a code becomes the
        // carrier; anywhere else it is an ordinary file.
        const bool isCarrier =
            key == u"VAVED" && e.dest.isEmpty() && fileName.compare(carrierName, Qt::CaseInsensitive) == 0;
        // Checked against the entries taken so far, before any bytes are copied.
        if (!isCarrier && m.find(e.dest, fileName))
            return Error{
                QStringLiteral("%1 is there twice (file names do not differ by case alone on Windows)")
                    .arg(rel)};
        auto sha = copyHashed(source.filePath(rel), QDir(staging).filePath(filesName + u'/' + e.localPath()),
                              &e.size);
        if (!sha)
            return Error{sha.error()};
        // Sizes above 2147483647 bytes, the largest signed 32-bit value, are refused after
        // copying.
        if (e.size > 2147483647)
            return Error{QStringLiteral("%1 is larger than 2 GB").arg(rel)};
        e.sha256 = *sha;
        if (isCarrier)
            m.carrier = e;
        else
            m.files.append(e);
    }
    if (key == u"VAVED") {
        // The application without a code reads its installed version from QuorixVer.dll: a
        // release whose library says another version would be offered again after every update.
        if (!m.carrier)
            return Error{QStringLiteral(
                "a release without an application code needs QuorixVer.dll at the top of its folder")};
        // The version is read from the staged copy, the very bytes that will be served.
        const QString carried = VersionBlock::value(QDir(staging).filePath(filesName + u'/' + carrierName),
                                                    QStringLiteral("ProductVersion"));
        if (carried != request.verMin)
            return Error{
                QStringLiteral("QuorixVer.dll says version %1, not %2").arg(carried, request.verMin)};
    }

    StoredRelease r;
    r.manifest = m;
    r.manifestBytes = m.toJson();
    // Signs the exact bytes written below, so the signature matches the list file that is served.
    r.signature = signingkey::sign(r.manifestBytes, secretKey);
    if (r.signature.isEmpty())
        return Error{QStringLiteral("the file list could not be signed")};
    if (Status s = writeDurably(QDir(staging).filePath(manifestName), r.manifestBytes); !s)
        return Error{s.error()};
    if (Status s = writeDurably(QDir(staging).filePath(signatureName), r.signature); !s)
        return Error{s.error()};
    r.folder = QDir(appDir).filePath(m.verMin);
    // Refused if a folder for this version appeared since the duplicate check above.
    if (QFileInfo::exists(r.folder))
        return Error{QStringLiteral("%1 exists already").arg(r.folder)};
    // One rename moves the whole staged release into place, so the service sees either no release
    // or all of it.
    if (std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(r.folder).constData()) != 0)
        return Error{QStringLiteral("cannot move the release into %1: %2")
                         .arg(r.folder, QString::fromLocal8Bit(strerror(errno)))};
    cleanup.dir.clear();
    return r;
}
