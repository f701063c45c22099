#include "updateservice.h"

#include "datapacket.h"

#include <QFile>

#include <sys/stat.h>

namespace {

struct Refused
{
    QString message;
};

QString textArg(const QVariantList& args, int i, const QString& what)
{
    const QVariant& v = args.at(i);
    if (v.isNull())
        return {};
    if (v.typeId() != QMetaType::QString)
        throw Refused{QStringLiteral("参数 %1 应为文本").arg(what)};
    return v.toString();
}

qint64 intArg(const QVariantList& args, int i, const QString& what)
{
    const QVariant& v = args.at(i);
    if (v.isNull())
        return 0;
    if (v.typeId() != QMetaType::LongLong && v.typeId() != QMetaType::Int)
        throw Refused{QStringLiteral("参数 %1 应为整数").arg(what)};
    return v.toLongLong();
}

FieldDef fieldOf(const char* name, FieldType type, int size = 0)
{
    return FieldDef{QString::fromLatin1(name), type, size};
}

// Newer releases above the installed version, lowest first.
QList<StoredRelease> newerReleases(const ReleaseStore& store, const QString& app, const QString& installed)
{
    QList<StoredRelease> list;
    for (StoredRelease& r : store.releases(app)) {
        if (versions::isNewer(r.manifest.verMin, installed))
            list.append(std::move(r));
    }
    return list;
}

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
        const ReleaseManifest& m = newer.last().manifest;
        for (const ReleaseEntry& e : m.files) {
            p.rows.append(Row{e.name, e.ext, e.dest, ReleaseStore::sourceFolder(e.dest), m.verMin, e.size,
                              QString::fromLatin1(e.sha256)});
        }
    }
    return QVariant::fromValue(p);
}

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

QVariant fileChunk(const ReleaseStore& store, QVariantList& args)
{
    const QString remote = textArg(args, 0, QStringLiteral("FileName"));
    const qint64 position = intArg(args, 1, QStringLiteral("Position"));
    qint64 chunk = intArg(args, 2, QStringLiteral("ChunkSize"));
    if (position < 0)
        throw Refused{QStringLiteral("Position 不能为负数")};
    if (chunk <= 0)
        throw Refused{QStringLiteral("ChunkSize 必须大于 0")};
    chunk = std::min(chunk, UpdateService::MaxChunk);
    auto path = store.resolve(remote);
    if (!path)
        throw Refused{path.error()};
    QFile f(*path);
    if (!f.open(QIODevice::ReadOnly))
        throw Refused{QStringLiteral("无法读取文件 %1：%2").arg(remote, f.errorString())};
    const qint64 size = f.size();
    args[2] = chunk;
    args[3] = size;
    // An empty file is one empty chunk; past the end there is no data.
    if (position > size || (position == size && size > 0))
        return QVariant();
    if (!f.seek(position))
        throw Refused{QStringLiteral("无法读取文件 %1：%2").arg(remote, f.errorString())};
    QByteArray bytes = f.read(std::min(chunk, size - position));
    if (f.error() != QFileDevice::NoError)
        throw Refused{QStringLiteral("无法读取文件 %1：%2").arg(remote, f.errorString())};
    return bytes;
}

struct Method
{
    const RemoteMethod* remote;
    QVariant (*handler)(const ReleaseStore&, QVariantList&);
};

constexpr Method kMethods[] = {
    {.remote = &remote::GetAppNewVersion, .handler = appNewVersion},
    {.remote = &remote::GetAppDownFiles, .handler = appDownFiles},
    {.remote = &remote::GetReleaseManifest, .handler = releaseManifest},
    {.remote = &remote::FileToVariantEx, .handler = fileChunk},
};

} // namespace

UpdateService::UpdateService(const ReleaseStore& store)
    : m_store(store)
{
}

QString UpdateService::chunkKey(const RemoteRequest& request) const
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
    const auto path = m_store.resolve(name);
    struct stat st
    {
    };
    if (!path || ::stat(QFile::encodeName(*path).constData(), &st) != 0)
        return {};
    QString byRef;
    for (qsizetype i = 0; i < 4; ++i)
        byRef += i < request.byRef.size() && request.byRef.at(i) ? u'1' : u'0';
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
    if (request.object.compare(objectName(), Qt::CaseInsensitive) != 0) {
        reply.error = QStringLiteral("服务器没有远程对象 %1").arg(request.object);
        return reply;
    }
    const Method* method = nullptr;
    for (const Method& m : kMethods) {
        if (m.remote->is(request.object, request.method))
            method = &m;
    }
    if (!method) {
        reply.error = QStringLiteral("远程对象 %1 没有方法 %2").arg(request.object, request.method);
        return reply;
    }
    if (request.args.size() != method->remote->argCount) {
        reply.error = QStringLiteral("参数个数错误：%1 需要 %2 个参数，收到 %3 个")
                          .arg(method->remote->methodName())
                          .arg(method->remote->argCount)
                          .arg(request.args.size());
        return reply;
    }
    QVariantList args = request.args;
    try {
        // The fault aid's files: no data, the by-reference arguments as they came.
        const bool withheld =
            method->handler == fileChunk && !m_noChunks.isEmpty() &&
            m_noChunks.contains(args.value(0).toString().section(u'\\', -1), Qt::CaseInsensitive);
        reply.result = withheld ? QVariant() : method->handler(m_store, args);
        reply.ok = true;
        reply.args = args;
        for (qsizetype i = 0; i < reply.args.size(); ++i) {
            if (i >= request.byRef.size() || !request.byRef.at(i))
                reply.args[i] = QVariant();
        }
    } catch (const Refused& e) {
        reply.error = e.message;
    }
    return reply;
}
