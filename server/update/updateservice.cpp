/*
 * Answers the updater's remote calls using only the release store, and keeps a disk cache of
 * ready-made reply frames for file chunks. handle() checks the object, the method and the argument
 * count, then runs the matching kMethods entry. It turns a thrown Refused into an error reply and
 * sends back only by-reference arguments. At publishing time, prepareChunks() writes the encoded
 * reply of each DefaultChunk-sized piece of a release's files, behind a header that stamps the
 * source file and the requested path. preparedFrame() later serves such a file only when the
 * request has exactly that shape and the header still matches the live file, while chunkKey()
 * gives callers a key that changes whenever the live reply would.
 */
#include "updateservice.h"

#include "datapacket.h"
#include "frame.h"
#include "updateserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

#include <sys/stat.h>

namespace {

// Thrown by the handlers for any argument or store problem; only handle() catches it, and its
// message becomes the reply's error text.
struct Refused
{
    QString message;
};

// A null argument counts as absent and gives an empty string; any other non-string type is refused
// rather than converted.
QString textArg(const QVariantList& args, int i, const QString& what)
{
    const QVariant& v = args.at(i);
    if (v.isNull())
        return {};
    if (v.typeId() != QMetaType::QString)
        throw Refused{QStringLiteral("参数 %1 应为文本").arg(what)};
    return v.toString();
}

// A null argument gives 0, so a missing Position reads as the start and a missing ChunkSize is
// refused by fileChunk's positive check; only Int and LongLong pass, so a floating-point number is
// refused too.
qint64 intArg(const QVariantList& args, int i, const QString& what)
{
    const QVariant& v = args.at(i);
    if (v.isNull())
        return 0;
    if (v.typeId() != QMetaType::LongLong && v.typeId() != QMetaType::Int)
        throw Refused{QStringLiteral("参数 %1 应为整数").arg(what)};
    return v.toLongLong();
}

// Size defaults to 0, which the integer and blob fields use.
FieldDef fieldOf(const char* name, FieldType type, int size = 0)
{
    return FieldDef{QString::fromLatin1(name), type, size};
}

// Newer releases above the installed version, lowest first.
QList<StoredRelease> newerReleases(const ReleaseStore& store, const QString& app, const QString& installed)
{
    QList<StoredRelease> list;
    for (StoredRelease& r : store.releases(app)) {
        // Each release whose verMin is newer than the installed version is kept, in the order the
        // store lists them.
        if (versions::isNewer(r.manifest.verMin, installed))
            list.append(std::move(r));
    }
    return list;
}

// Answers GetAppNewVersion with one row per newer release, holding its version texts and memo in
// the column order declared here; with no newer release the packet has its columns and no rows.
QVariant appNewVersion(const ReleaseStore& store, QVariantList& args)
{
    const QString installed = textArg(args, 0, QStringLiteral("版本"));
    const QString app = textArg(args, 1, QStringLiteral("AppName"));
    DataPacket p;
    p.fields = {fieldOf("VerMain", FieldType::String, 20), fieldOf("VerName", FieldType::String, 50),
                fieldOf("VerMin", FieldType::String, 30), fieldOf("VerMemo", FieldType::String, 0)};
    for (const StoredRelease& r : newerReleases(store, app, installed)) {
        const ReleaseManifest& m = r.manifest;
        p.rows.append(Row{m.verMain, m.verName, m.verMin, m.memo});
    }
    return QVariant::fromValue(p);
}

QVariant appDownFiles(const ReleaseStore& store, QVariantList& args)
{
    const QString installed = textArg(args, 0, QStringLiteral("版本"));
    const QString app = textArg(args, 1, QStringLiteral("AppName"));
    DataPacket p;
    p.fields = {fieldOf("sFileName", FieldType::String, 100), fieldOf("sFileExt", FieldType::String, 20),
                fieldOf("sPathDest", FieldType::String, 200), fieldOf("sPathSrc", FieldType::String, 200),
                fieldOf("VerMin", FieldType::String, 30),     fieldOf("FileSize", FieldType::Integer),
                fieldOf("SHA256", FieldType::String, 64)};
    // Every release holds the whole set of files, so the newest one is all the updater needs.
    const QList<StoredRelease> newer = newerReleases(store, app, installed);
    if (!newer.isEmpty()) {
        // The last of the list is taken as the newest; an installed version at or above every
        // release yields the columns with no rows.
        const ReleaseManifest& m = newer.last().manifest;
        for (const ReleaseEntry& e : m.files) {
            // Every row repeats the chosen release's verMin, and the hash goes out as Latin-1 text
            // in a 64-character column.
            p.rows.append(Row{e.name, e.ext, e.dest, ReleaseStore::sourceFolder(e.dest), m.verMin, e.size,
                              QString::fromLatin1(e.sha256)});
        }
    }
    return QVariant::fromValue(p);
}

// Looks up the exact verMin among the app's releases by text equality, not version order; the
// first match is returned with its manifest bytes and signature, an empty signature travelling as
// null, and no match is refused.
QVariant releaseManifest(const ReleaseStore& store, QVariantList& args)
{
    const QString app = textArg(args, 0, QStringLiteral("AppName"));
    const QString verMin = textArg(args, 1, QStringLiteral("VerMin"));
    for (const StoredRelease& r : store.releases(app)) {
        if (r.manifest.verMin != verMin)
            continue;
        DataPacket p;
        p.fields = {fieldOf("Manifest", FieldType::Blob), fieldOf("Signature", FieldType::Blob)};
        p.rows.append(Row{r.manifestBytes, r.signature.isEmpty() ? QVariant() : QVariant(r.signature)});
        return QVariant::fromValue(p);
    }
    throw Refused{QStringLiteral("没有版本 %1 的文件清单").arg(verMin)};
}

// Answers FileToVariantEx, whose args are the remote path, the start position, the wanted chunk
// size and a slot for the file size; the chunk size actually used and the file size are written
// back into args, so the updater learns them through its by-reference arguments.
QVariant fileChunk(const ReleaseStore& store, QVariantList& args)
{
    const QString remote = textArg(args, 0, QStringLiteral("FileName"));
    const qint64 position = intArg(args, 1, QStringLiteral("Position"));
    qint64 chunk = intArg(args, 2, QStringLiteral("ChunkSize"));
    if (position < 0)
        throw Refused{QStringLiteral("Position 不能为负数")};
    if (chunk <= 0)
        throw Refused{QStringLiteral("ChunkSize 必须大于 0")};
    // A request above MaxChunk (4 << 20 = 4194304 bytes) is served at that size, and the clamped
    // value is what goes back in the third argument.
    chunk = std::min(chunk, UpdateService::MaxChunk);
    // The store turns the updater's path into a local file path or an error message, which is
    // refused as it stands.
    auto path = store.resolve(remote);
    if (!path)
        throw Refused{path.error()};
    QFile f(*path);
    if (!f.open(QIODevice::ReadOnly))
        throw Refused{QStringLiteral("无法读取文件 %1：%2").arg(remote, f.errorString())};
    const qint64 size = f.size();
    // Written before the end-of-file check, so even a call past the end reports the real size.
    args[2] = chunk;
    args[3] = size;
    // An empty file is one empty chunk; past the end there is no data.
    if (position > size || (position == size && size > 0))
        return QVariant();
    if (!f.seek(position))
        throw Refused{QStringLiteral("无法读取文件 %1：%2").arg(remote, f.errorString())};
    // Example: a 1,000,000-byte file asked at 524288 with chunk 524288 gets min(524288, 475712) =
    // 475712 bytes.
    QByteArray bytes = f.read(std::min(chunk, size - position));
    if (f.error() != QFileDevice::NoError)
        throw Refused{QStringLiteral("无法读取文件 %1：%2").arg(remote, f.errorString())};
    return bytes;
}

// Pairs a remote method descriptor with the function that serves it; the handler may rewrite args
// in place, and those values are what by-reference arguments carry back.
struct Method
{
    const RemoteMethod* remote;
    QVariant (*handler)(const ReleaseStore&, QVariantList&);
};

// The dispatch table of handle() and the list that methods() publishes, so an entry here is both
// reachable and advertised.
constexpr Method kMethods[] = {
    {.remote = &remote::GetAppNewVersion, .handler = appNewVersion},
    {.remote = &remote::GetAppDownFiles, .handler = appDownFiles},
    {.remote = &remote::GetReleaseManifest, .handler = releaseManifest},
    {.remote = &remote::FileToVariantEx, .handler = fileChunk},
};

// A prepared frame's file: this header, the path it answers (UTF-8), then the frame.
constexpr char preparedMagic[8] = {'Q', 'X', 'C', 'H', 'U', 'N', 'K', '1'};
// 8 bytes of magic, four 64-bit big-endian stamp fields and a 32-bit name length: 8 + 32 + 4 = 44
// bytes, followed by the name itself.
constexpr qsizetype preparedHeaderBytes = 8 + 4 * 8 + 4;
// Sits beside a release's files/ folder; prepareChunks() writes under it and preparedFrame() maps
// files/ to it.
const QString preparedFolder = QStringLiteral("chunks");

// What a prepared frame was made from: a file replaced, rewritten or touched since no longer matches.
struct FileStamp
{
    // Inode, size and modification time in seconds and nanoseconds, as stat reports them; all four
    // must be equal for a prepared frame to stand for the live file.
    quint64 ino = 0;
    qint64 size = 0;
    qint64 sec = 0;
    qint64 nsec = 0;
};

// Fills *stamp from stat and returns false, leaving *stamp untouched, when the file cannot be
// stat'ed.
bool stampOf(const QString& path, FileStamp* stamp)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *stamp = FileStamp{quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                       qint64(st.st_mtim.tv_nsec)};
    return true;
}

// Builds the exact bytes that prepareChunks() writes and preparedFrame() compares against; because
// the requested name is appended, the same file asked under a differently spelled path does not
// match.
QByteArray preparedHeader(const FileStamp& stamp, const QByteArray& name)
{
    QByteArray h(preparedHeaderBytes, Qt::Uninitialized);
    char* p = h.data();
    std::memcpy(p, preparedMagic, 8);
    // Offsets: magic at 0, inode at 8, size at 16, seconds at 24, nanoseconds at 32, name length
    // at 40.
    qToBigEndian(stamp.ino, p + 8);
    qToBigEndian(stamp.size, p + 16);
    qToBigEndian(stamp.sec, p + 24);
    qToBigEndian(stamp.nsec, p + 32);
    qToBigEndian(quint32(name.size()), p + 40);
    return h + name;
}

// The remote path the updater builds for a file of the list.
QString remotePathOf(const ReleaseManifest& m, const ReleaseEntry& e)
{
    // Joins the parts with backslashes and leaves out the app part when the app key is VAVED; the
    // string is baked into each prepared header and reply, so it must equal what the updater
    // sends.
    const QString app = ReleaseStore::appKey(m.app);
    return ReleaseStore::sourceFolder(e.dest) + u'\\' +
           (app == QLatin1String("VAVED") ? QString() : app + u'\\') + m.verMin + u'\\' + e.name + u'.' +
           e.ext;
}

} // namespace

// Stops at the first failure and returns it; frames already written stay on disk.
Status UpdateService::prepareChunks(const QString& releaseFolder, const ReleaseManifest& manifest)
{
    const QDir release(releaseFolder);
    for (const ReleaseEntry& e : manifest.files) {
        const QString source = release.filePath(QStringLiteral("files/") + e.localPath());
        const QString target = release.filePath(preparedFolder + u'/' + e.localPath());
        // The file's own path becomes a directory whose entries are named by chunk position.
        if (!QDir().mkpath(target))
            return Error{QStringLiteral("cannot create %1").arg(target)};
        QFile in(source);
        FileStamp stamp;
        if (!in.open(QIODevice::ReadOnly) || !stampOf(source, &stamp))
            return Error{QStringLiteral("cannot read %1: %2").arg(source, in.errorString())};
        const QString name = remotePathOf(manifest, e);
        const QByteArray header = preparedHeader(stamp, name.toUtf8());
        // An empty file is one empty chunk.
        for (qint64 position = 0; position < stamp.size || position == 0; position += DefaultChunk) {
            RemoteReply reply;
            reply.ok = true;
            // Reads continue from where the previous chunk ended, with no seek. Example: a
            // 1,200,000-byte file gives chunks at 0, 524288 and 1048576, the last holding 151424
            // bytes.
            reply.result = in.read(std::min(DefaultChunk, stamp.size - position));
            if (in.error() != QFileDevice::NoError)
                return Error{QStringLiteral("cannot read %1: %2").arg(source, in.errorString())};
            // These are the arguments handle() would send back with all four by reference:
            // fileChunk writes min(DefaultChunk, MaxChunk) = DefaultChunk and the size into the
            // last two.
            reply.args = QVariantList{name, position, DefaultChunk, stamp.size};
            auto frame = updateframes::encodeReply(remoteprotocol::toCbor(reply), true);
            if (!frame)
                return Error{frame.error()};
            // Each chunk goes to its own file named by position, truncated first so that a re-run
            // replaces an older frame.
            QFile out(target + u'/' + QString::number(position));
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(header) != header.size() ||
                out.write(*frame) != frame->size() || !out.flush())
                return Error{QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString())};
        }
    }
    return {};
}

// Any mismatch returns an empty array so the caller falls back to the live reply.
QByteArray UpdateService::preparedFrame(const RemoteRequest& request, const QString& resolved) const
{
    // Prepared frames were encoded with all four arguments echoed back, so a request that passes
    // any argument by value would expect a different reply.
    if (!remote::FileToVariantEx.is(request.object, request.method) || request.args.size() != 4 ||
        request.byRef.size() != 4 || request.byRef.contains(false))
        return {};
    const QVariantList& a = request.args;
    const auto isInt = [](const QVariant& v) {
        return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
    };
    // Only DefaultChunk requests at a non-negative multiple of it can match; position 1048576 maps
    // to file 1048576, while position 1000 or chunk size 65536 falls back.
    if (a.at(0).typeId() != QMetaType::QString || !isInt(a.at(1)) || !isInt(a.at(2)) ||
        a.at(2).toLongLong() != DefaultChunk || a.at(1).toLongLong() < 0 ||
        a.at(1).toLongLong() % DefaultChunk)
        return {};
    const QString name = a.at(0).toString();
    // For withheld files handle() answers null, which no prepared frame holds.
    if (!m_noChunks.isEmpty() && m_noChunks.contains(name.section(u'\\', -1), Qt::CaseInsensitive))
        return {};
    // A resolved path from chunkKey() is used as given; otherwise the store resolves the name now.
    const Result<QString> path = resolved.isEmpty() ? m_store.resolve(name) : Result<QString>(resolved);
    // An empty canonical root, as for a missing store folder, rejects every request; the trailing
    // slash in the prefix test keeps a sibling folder whose name merely starts like the root from
    // matching.
    const QString root = QFileInfo(m_store.root()).canonicalFilePath();
    if (!path || root.isEmpty() || !path->startsWith(root + u'/'))
        return {};
    // <root>/<APP>/<VERMIN>/files/<dest>/<name.ext> is prepared in <root>/<APP>/<VERMIN>/chunks/...
    QStringList parts = path->mid(root.size() + 1).split(u'/');
    // At least APP, VERMIN, files and a name are needed, and the third part must be files, which
    // is swapped for the chunks folder.
    if (parts.size() < 4 || parts.at(2) != QLatin1String("files"))
        return {};
    parts[2] = preparedFolder;
    // The position number is the final part, the same file name prepareChunks() used.
    const QString prepared = root + u'/' + parts.join(u'/') + u'/' + QString::number(a.at(1).toLongLong());
    // The prepared frames are part of the store: a link planted there must not lead out of it.
    const QString canonical = QFileInfo(prepared).canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(root + u'/'))
        return {};
    FileStamp stamp;
    // The live file's stamp goes into the expected header, so a file replaced, resized or touched
    // since preparation no longer matches byte for byte.
    if (!stampOf(*path, &stamp))
        return {};
    // The header first, then the frame straight into its own array: reading the whole file and
    // slicing the frame out of it cost a copy of every chunk.
    QFile f(canonical);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    const QByteArray header = preparedHeader(stamp, name.toUtf8());
    // Whatever follows the header is the frame; an empty remainder or a differing header means the
    // prepared file does not answer this request.
    const qint64 frameBytes = f.size() - header.size();
    if (frameBytes <= 0 || f.read(header.size()) != header)
        return {};
    QByteArray bytes(frameBytes, Qt::Uninitialized);
    // The read must fill the whole array and end exactly at the end of the file.
    if (f.read(bytes.data(), frameBytes) != frameBytes || !f.atEnd())
        return {};
    // A frame cut short or with bytes after it (a damaged store) is not sent: the updater would
    // take it for a broken reply and retry in vain. The live frame answers instead.
    if (frameBytes < frame::HeaderBytes ||
        qFromBigEndian<quint32>(bytes.constData()) != quint64(frameBytes - frame::HeaderBytes))
        return {};
    return bytes;
}

// Holds a reference to store, which must outlive the service.
UpdateService::UpdateService(const ReleaseStore& store)
    : m_store(store)
{
}

QString UpdateService::chunkKey(const RemoteRequest& request, QString* resolved) const
{
    if (!remote::FileToVariantEx.is(request.object, request.method) || request.args.size() != 4)
        return {};
    const QVariantList& a = request.args;
    const auto isInt = [](const QVariant& v) {
        return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
    };
    if (a.at(0).typeId() != QMetaType::QString || !isInt(a.at(1)) || !isInt(a.at(2)))
        return {};
    const QString name = a.at(0).toString();
    if (!m_noChunks.isEmpty() && m_noChunks.contains(name.section(u'\\', -1), Qt::CaseInsensitive))
        return {};
    // Unlike preparedFrame(), positions, chunk sizes and by-reference flags of any value are
    // accepted here; they go into the key instead.
    const auto path = m_store.resolve(name);
    struct stat st
    {
    };
    if (!path || ::stat(QFile::encodeName(*path).constData(), &st) != 0)
        return {};
    if (resolved)
        *resolved = *path;
    // One character per argument, '1' for by reference; flags past request.byRef's length count as
    // '0', as handle() nulls those arguments. Example: byRef {true, false} gives 1000.
    QString byRef;
    for (qsizetype i = 0; i < 4; ++i)
        byRef += i < request.byRef.size() && request.byRef.at(i) ? u'1' : u'0';
    // The chunk size is clamped as fileChunk clamps it, so asking for 8 MiB or 4 MiB gives the
    // same key for the same reply; device, inode, size and modification time tie the key to the
    // file's current contents.
    return QStringLiteral("%1\n%2\n%3\n%4\n%5:%6:%7:%8.%9")
        .arg(name)
        .arg(a.at(1).toLongLong())
        .arg(std::min(a.at(2).toLongLong(), MaxChunk))
        .arg(byRef)
        .arg(qulonglong(st.st_dev))
        .arg(qulonglong(st.st_ino))
        .arg(qlonglong(st.st_size))
        .arg(qlonglong(st.st_mtim.tv_sec))
        .arg(qlonglong(st.st_mtim.tv_nsec));
}

// Lists the descriptors in kMethods order.
QList<const RemoteMethod*> UpdateService::methods()
{
    QList<const RemoteMethod*> served;
    for (const Method& m : kMethods)
        served.append(m.remote);
    return served;
}

RemoteReply UpdateService::handle(const RemoteRequest& request) const
{
    RemoteReply reply;
    // The object name is compared ignoring case, before any method lookup.
    if (request.object.compare(objectName(), Qt::CaseInsensitive) != 0) {
        reply.error = QStringLiteral("服务器没有远程对象 %1").arg(request.object);
        return reply;
    }
    const Method* method = nullptr;
    // Every entry is checked, and the last match wins.
    for (const Method& m : kMethods) {
        if (m.remote->is(request.object, request.method))
            method = &m;
    }
    if (!method) {
        reply.error = QStringLiteral("远程对象 %1 没有方法 %2").arg(request.object, request.method);
        return reply;
    }
    // Checking the count against the descriptor here lets the handlers index args up to argCount
    // without their own bounds checks.
    if (request.args.size() != method->remote->argCount) {
        reply.error = QStringLiteral("参数个数错误：%1 需要 %2 个参数，收到 %3 个")
                          .arg(method->remote->methodName())
                          .arg(method->remote->argCount)
                          .arg(request.args.size());
        return reply;
    }
    // A copy, since handlers write into it while request stays const.
    QVariantList args = request.args;
    try {
        // The fault aid's files: no data, the by-reference arguments as they came.
        const bool withheld =
            method->handler == fileChunk && !m_noChunks.isEmpty() &&
            m_noChunks.contains(args.value(0).toString().section(u'\\', -1), Qt::CaseInsensitive);
        // A withheld call skips the handler entirely, so the last two arguments come back as the
        // request sent them rather than as the chunk size and file size.
        reply.result = withheld ? QVariant() : method->handler(m_store, args);
        reply.ok = true;
        reply.args = args;
        // Any argument not flagged by reference, including those past the end of byRef, is sent
        // back as null.
        for (qsizetype i = 0; i < reply.args.size(); ++i) {
            if (i >= request.byRef.size() || !request.byRef.at(i))
                reply.args[i] = QVariant();
        }
    } catch (const Refused& e) {
        // A refusal leaves ok false and args empty.
        reply.error = e.message;
    }
    return reply;
}
