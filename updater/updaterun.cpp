/*
 * Carries out one update from the version list to the installed files. run() lets the install
 * journal recover an interrupted replacement, connects with host fail-over, fetches the file list,
 * and has checkRelease verify the signed manifest and turn each row into a Planned file with
 * final, temporary and remote paths. It then closes the running application, downloads through one
 * ChunkPrefetcher while a resume record names the file in progress, and gives all final and
 * temporary pairs to the journal to replace together. refuse() and m_message carry the reason for
 * the result page; m_cancelled is polled between steps.
 */
#include "updaterun.h"

#include "chunkprefetcher.h"
#include "chunkwriter.h"
#include "datapacket.h"
#include "installjournal.h"
#include "processkiller.h"
#include "releasetrust.h"
#include "resumerecord.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QThread>

#include <unistd.h>

namespace {

const QString updateObject = remote::objectName(remote::object::Update);
// The carrier file added to the plan of the plain application; its entry comes from the manifest's
// carrier, not from the file list.
const QString carrierName = QStringLiteral("QuorixVer.dll");

// The application without a code, for remote paths and the version library: the comparison is
// exact here, unlike the choice of the version file.
bool plainApp(const QString& appName)
{
    return appName.isEmpty() || appName == u"VAVED";
}

QString cell(const DataPacket& p, const Row& row, const char* name)
{
    // The field is looked up by name on each call; a missing field or a short row gives an empty
    // string rather than an error.
    const int i = p.fieldIndex(QString::fromLatin1(name));
    return i >= 0 && i < row.size() ? row.at(i).toString() : QString();
}

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

UpdateRun::UpdateRun(UpdaterSettings& settings, QList<VersionRow> versions, QString installedVersion,
                     QList<QByteArray> trustedKeys, RunCallbacks callbacks)
    : m_settings(settings)
    , m_versions(std::move(versions))
    , m_installed(std::move(installedVersion))
    , m_keys(std::move(trustedKeys))
    , m_callbacks(std::move(callbacks))
    , m_log(settings.appDir())
{
    m_conn.setObjectName(updateObject);
    m_conn.setTimeouts(20000, 30000);
}

void UpdateRun::status(const QString& text) const
{
    if (m_callbacks.status)
        m_callbacks.status(text);
}

void UpdateRun::refuse(const QString& why)
{
    // Marks the run as refused and logs the reason with a star prefix, the mark used for run-level
    // log lines; the same text goes to the status line and to the result page.
    m_refused = true;
    m_message = QStringLiteral("升级失败，") + why;
    m_log.write(QStringLiteral("★ ") + m_message);
    status(m_message);
}

bool UpdateRun::connect()
{
    // Host, port and TLS are set again on every attempt because switchServer changes the host; a
    // failed open moves to the next host after 200 ms while fail-over has hosts left.
    for (;;) {
        m_conn.setHost(m_settings.host());
        m_conn.setPort(m_settings.port());
        m_conn.setTls(m_settings.tls());
        if (m_conn.open())
            return true;
        if (m_settings.failoverLeft() < 1 || !m_settings.switchServer())
            return false;
        QThread::msleep(200);
    }
}

bool UpdateRun::fetchFileList(DataPacket* list)
{
    status(QStringLiteral("正在获取新版本数据......"));
    // The application name is passed by reference: the value the service returns in the second
    // argument replaces the stored AppName, so later remote paths and manifest checks use it.
    QList<RemoteArg> args{m_installed, RemoteArg::ref(m_settings.appName())};
    auto r = m_conn.call(remote::GetAppDownFiles, args);
    if (!r || !r->canConvert<DataPacket>())
        return false;
    m_settings.setAppName(args.at(1).value.toString());
    *list = r->value<DataPacket>();
    // An empty list counts as a failure, which run() reports as a list error.
    return !list->rows.isEmpty();
}

bool UpdateRun::checkRelease(const DataPacket& list, QList<Planned>* plan)
{
    // The last version row is the target; its VerMin must be newer than the installed version, so
    // an older or equal release is refused before the manifest is even asked for.
    const VersionRow& target = m_versions.last();
    const QString appName = m_settings.appName();
    if (!versions::isNewer(target.verMin, m_installed)) {
        refuse(
            QStringLiteral("升级包版本<%1>不比当前版本<%2>新，已拒绝升级！").arg(target.verMin, m_installed));
        return false;
    }
    // The signed file list of the target version: without it nothing can be trusted.
    QList<RemoteArg> args{RemoteArg::ref(appName), target.verMin};
    auto r = m_conn.call(remote::GetReleaseManifest, args);
    if (!r) {
        refuse(QStringLiteral("升级服务没有提供签名的文件清单（%1），已拒绝升级！").arg(r.error()));
        return false;
    }
    const DataPacket mp = r->canConvert<DataPacket>() ? r->value<DataPacket>() : DataPacket{};
    const int mi = mp.fieldIndex(u"Manifest");
    const int si = mp.fieldIndex(u"Signature");
    if (mp.rows.isEmpty() || mi < 0 || si < 0) {
        refuse(QStringLiteral("升级服务没有提供签名的文件清单，已拒绝升级！"));
        return false;
    }
    const QByteArray manifestBytes = mp.rows.first().value(mi).toByteArray();
    const QByteArray signature = mp.rows.first().value(si).toByteArray();
    if (signature.isEmpty()) {
        refuse(QStringLiteral("升级包没有发布者签名，已拒绝升级！"));
        return false;
    }
    // The manifest bytes are parsed only after their signature checks out against the keys given
    // to the constructor.
    if (Status s = releasetrust::verify(manifestBytes, signature, m_keys); !s) {
        refuse(QStringLiteral("升级包签名校验失败（%1），已拒绝升级！").arg(s.error()));
        return false;
    }
    auto manifest = ReleaseManifest::fromJson(manifestBytes, false); // the paths are judged row by row below
    if (!manifest) {
        refuse(QStringLiteral("文件清单无效（%1），已拒绝升级！").arg(manifest.error()));
        return false;
    }
    // The manifest must name this application (the plain one as VAVED, ignoring case) and exactly
    // the target VerMin, so a validly signed manifest of another application or version is not
    // accepted.
    const QString appKey = plainApp(appName) ? QStringLiteral("VAVED") : appName;
    if (manifest->app.compare(appKey, Qt::CaseInsensitive) != 0 || manifest->verMin != target.verMin) {
        refuse(QStringLiteral("签名的文件清单属于<%1 %2>，不是<%3 %4>，已拒绝升级！")
                   .arg(manifest->app, manifest->verMin, appKey, target.verMin));
        return false;
    }

    // Every path is checked before anything is downloaded or closed.
    QSet<QString> finals;
    QSet<QString> temps;
    for (const Row& row : list.rows) {
        const QString name = cell(list, row, "sFileName");
        const QString ext = cell(list, row, "sFileExt");
        const QString dest = cell(list, row, "sPathDest");
        const QString src = cell(list, row, "sPathSrc");
        const QString verMin = cell(list, row, "VerMin");
        const QString fileName = name + u'.' + ext;
        // File name, both folders, the version folder and, for a coded application, AppName are
        // checked as path parts before being joined into local or remote paths; the first failing
        // check refuses the whole release.
        for (const Status& s :
             {releasepaths::checkPart(fileName, QStringLiteral("文件名")),
              releasepaths::checkFolder(dest, QStringLiteral("目标文件夹")),
              releasepaths::checkFolder(src, QStringLiteral("来源文件夹")),
              releasepaths::checkPart(verMin, QStringLiteral("版本文件夹")),
              plainApp(appName) ? Status() : releasepaths::checkPart(appName, QStringLiteral("AppName"))}) {
            if (!s) {
                refuse(QStringLiteral("升级文件路径不安全（%1），已拒绝升级！").arg(s.error()));
                return false;
            }
        }
        const ReleaseEntry* entry = manifest->find(dest, fileName);
        // Each row must match a signed entry by folder and name and carry the manifest's VerMin,
        // so its download is judged against the signed size and hash.
        if (!entry || verMin != manifest->verMin) {
            refuse(QStringLiteral("文件 %1 不在已签名的文件清单中，已拒绝升级！")
                       .arg(nativePath(dest.isEmpty() ? fileName : dest + u'\\' + fileName)));
            return false;
        }
        Planned p;
        p.fileName = fileName;
        p.entry = *entry;
        // Example: dest "sub\bin", name "a", ext "dll" give finalPath "sub/bin/a.dll" and tempPath
        // "sub/bin/a.tmp"; for a coded application APP with src "S" and VerMin "2.0", remote is
        // "S\APP\2.0\a.dll".
        const QString prefix = dest.isEmpty() ? QString() : QString(dest).replace(u'\\', u'/') + u'/';
        p.finalPath = prefix + fileName;
        p.tempPath = prefix + name + QStringLiteral(".tmp");
        p.remote =
            src + u'\\' + (plainApp(appName) ? QString() : appName + u'\\') + verMin + u'\\' + fileName;
        // The updater's own records are not for a release to overwrite.
        static const QStringList reserved{resumeFileName().toLower(), InstallJournal::fileName().toLower(),
                                          UpdateLog::fileName().toLower()};
        // Paths are compared lowercased, as in the duplicate checks, so case variants of a
        // reserved or already planned name are caught too.
        if (reserved.contains(p.finalPath.toLower()) ||
            p.finalPath.endsWith(InstallJournal::backupSuffix(), Qt::CaseInsensitive)) {
            refuse(QStringLiteral("文件 %1 与升级程序自己的文件同名，已拒绝升级！").arg(p.finalPath));
            return false;
        }
        if (finals.contains(p.finalPath.toLower())) {
            refuse(QStringLiteral("文件 %1 在清单中出现两次，已拒绝升级！").arg(p.finalPath));
            return false;
        }
        finals.insert(p.finalPath.toLower());
        plan->append(p);
    }
    // The plain application always gets the carrier appended last; its remote path is VerMin and
    // the name only, with no source folder, and it joins finals so temporary names cannot clash
    // with it.
    if (plainApp(appName)) {
        if (!manifest->carrier) {
            refuse(QStringLiteral("签名的文件清单缺少 QuorixVer.dll，已拒绝升级！"));
            return false;
        }
        Planned p;
        p.fileName = carrierName;
        p.entry = *manifest->carrier;
        p.finalPath = carrierName;
        p.tempPath = QStringLiteral("VerFile.tmp");
        p.remote = manifest->verMin + u'\\' + carrierName;
        finals.insert(p.finalPath.toLower());
        plan->append(p);
    }
    // Two files that differ only in extension would share one temporary name ("a.tmp"), and a
    // temporary name could be a listed file: such a file gets its full name plus ".tmp".
    for (Planned& p : *plan) {
        if (temps.contains(p.tempPath.toLower()) || finals.contains(p.tempPath.toLower()))
            p.tempPath = p.finalPath + QStringLiteral(".tmp");
        temps.insert(p.tempPath.toLower());
    }
    return true;
}

bool UpdateRun::tempIsVerified(const Planned& file) const
{
    // A leftover temporary counts only as a regular file of the signed size whose hash equals the
    // signed SHA-256; size is tested first, so the hash is computed only for files of the right
    // length.
    const QString path = m_settings.appDir() + file.tempPath;
    return QFileInfo(path).size() == file.entry.size && QFileInfo(path).isFile() &&
           ChunkWriter::fileHash(path) == file.entry.sha256;
}

UpdateRun::FileResult UpdateRun::downloadFile(const Planned& file, ChunkPrefetcher& chunks, int fileIndex)
{
    const QString local = m_settings.appDir() + file.tempPath;
    const QString shown = nativePath(local);
    // Whatever did not arrive whole and exact is removed: a later run never takes it for done.
    std::unique_ptr<ChunkWriter> out;
    // Every failure path ends here: the writer is closed before the file is removed, and the
    // result is Failed.
    const auto discard = [&] {
        out.reset();
        QFile::remove(local);
        return FileResult::Failed;
    };
    const auto writeFailed = [&](const QString& why) {
        status(QStringLiteral("文件更新失败，错误：") + why);
        m_message = QStringLiteral("升级失败，文件更新失败，错误：") + why;
        m_log.write(QStringLiteral("  →更新本地文件 ") + shown + QStringLiteral("  失败，错误：") + why);
        return discard();
    };
    // A temporary left by an earlier attempt is removed first, so none of its bytes survive into
    // this download.
    QFile::remove(local);
    if (!QDir().mkpath(QFileInfo(local).path()))
        return writeFailed(QStringLiteral("无法创建文件夹 ") + nativePath(QFileInfo(local).path()));
    out = std::make_unique<ChunkWriter>(local);
    if (!out->ok())
        return writeFailed(out->error());
    qint64 received = 0;
    const qint64 first = chunks.firstChunk(fileIndex);
    // This file's chunks are numbered from firstChunk(fileIndex) in the prefetcher's sequence;
    // count is how many chunks the signed size needs.
    const qint64 count = ChunkPrefetcher::chunkCount(file.entry.size, ChunkSize);
    const auto unlisted = [&](const QString& why) {
        m_log.write(QStringLiteral("  →下载文件 ") + shown + QStringLiteral("  失败，") + why);
        refuse(QStringLiteral("文件 %1 与签名的文件清单不符，已拒绝升级！").arg(file.fileName));
        return discard();
    };
    // An unlisted reply refuses the release, while a failed first chunk is reported as a network
    // error of the download.
    ChunkPrefetcher::Chunk c = chunks.take(first);
    if (c.unlisted)
        return unlisted(c.error);
    if (!c.ok) {
        status(QStringLiteral("文件下载失败，网络错误：") + c.error);
        m_message = QStringLiteral("升级失败，文件下载失败，网络错误：") + c.error;
        m_log.write(QStringLiteral("  →下载文件 ") + shown + QStringLiteral("  失败，网络错误：") + c.error);
        return discard();
    }
    // One step per whole chunk plus two, at least 2: a 1,200,000-byte file gives 1200000 / 524288
    // = 2, so a total of 4, with the first chunk counted as step 1.
    const int progressTotal = int(std::clamp<qint64>(file.entry.size / ChunkSize + 2, 2, 1 << 30));
    int done = 1;
    if (m_callbacks.fileProgress)
        m_callbacks.fileProgress(done, progressTotal);
    bool completed = false;
    QString failure;
    // The chunks come over a few connections at once, asked for ahead across the files
    // (ChunkPrefetcher); Null before the last one leaves the file incomplete.
    for (qint64 k = 0; !c.value.isNull(); ++k) {
        QByteArray bytes = c.value.toByteArray();
        c.value = QVariant(); // the writer holds the only copy
        received += bytes.size();
        // Going past the signed size stops at once, before the extra bytes are written.
        if (received > file.entry.size) {
            failure = QStringLiteral("收到的数据比清单中的文件大");
            break;
        }
        out->append(std::move(bytes));
        if (m_cancelled)
            break;
        // Reaching count chunks is the only way the loop marks the file complete; a null value
        // earlier leaves completed false.
        if (k + 1 >= count) {
            completed = true;
            break;
        }
        c = chunks.take(first + k + 1);
        if (c.unlisted)
            return unlisted(c.error);
        if (!c.ok) {
            failure = c.error;
            break;
        }
        if (m_callbacks.fileProgress)
            m_callbacks.fileProgress(++done, progressTotal);
    }
    // A cancel discards the partial file without a message; run() records the cancel.
    if (m_cancelled)
        return discard();
    if (!completed && failure.isEmpty())
        failure = QStringLiteral("文件不完整");
    if (!failure.isEmpty()) {
        m_log.write(QStringLiteral("  →下载文件 ") + shown + QStringLiteral("  失败，网络错误：") + failure);
        m_message = QStringLiteral("升级失败，文件 %1 下载失败：%2").arg(file.fileName, failure);
        return discard();
    }
    QByteArray sha;
    if (!out->finish(&sha))
        return writeFailed(out->error());
    // Both the byte count and the writer's hash must match the signed entry; a mismatch refuses
    // the release instead of counting as a network error.
    if (received != file.entry.size || sha != file.entry.sha256) {
        m_log.write(QStringLiteral("  →下载文件 ") + shown + QStringLiteral("  失败，文件校验错误"));
        refuse(QStringLiteral("文件 %1 与签名的文件清单不符，已拒绝升级！").arg(file.fileName));
        return discard();
    }
    m_log.write(QStringLiteral("  →成功更新本地文件 ") + shown);
    return FileResult::Complete;
}

int UpdateRun::run()
{
    // Stopped is the default, so every early return from the lambda below ends as Stopped unless a
    // step set Error or Done.
    int result = Stopped;
    const QString appDir = m_settings.appDir();
    InstallJournal journal(appDir);
    QString recoverError;
    // A replacement interrupted earlier must be recovered before anything new is written; when
    // that fails the run ends with Error without connecting.
    if (journal.recover(&recoverError) == InstallJournal::Recovery::Failed) {
        refuse(QStringLiteral("上次升级留下的文件无法恢复（%1）").arg(recoverError));
        return Error;
    }
    DataPacket list;
    QList<Planned> plan;
    bool replaced = false;
    std::unique_ptr<ResumeRecord> record;
    // The lambda, called at once, lets each step return early while the cleanup after it still
    // runs for every outcome.
    [&] {
        if (m_versions.isEmpty())
            return;
        // Only connection and list failures set m_listFailed, which picks the list-error message
        // after the lambda; an empty version list skips everything and ends as Stopped.
        if (!connect() || !fetchFileList(&list)) {
            m_listFailed = true;
            return;
        }
        if (!checkRelease(list, &plan))
            return;
        const VersionRow& target = m_versions.last();
        if (m_callbacks.overallProgress)
            m_callbacks.overallProgress(0, 0);
        m_log.write(
            QStringLiteral("★ 版本升级到: ") + target.verMin + QStringLiteral("    ") +
            QLocale::system().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        m_log.write(QStringLiteral("  →正在关闭进程 ") + m_settings.curApp() + QStringLiteral("..."));
        // The 500 ms pause follows only when at least one process was ended.
        if (processkiller::killProcessByName(m_settings.curApp()) > 0)
            QThread::msleep(500);
        if (m_cancelled)
            return;
        m_log.write(QStringLiteral("  →开始下载升级文件 ..."));
        // One step more than the files, so the bar stays short of its end until the replacement is
        // done.
        const int total = int(plan.size()) + 1;
        int overall = 0;
        if (m_callbacks.overallProgress)
            m_callbacks.overallProgress(overall, total);
        if (m_callbacks.fileProgress)
            m_callbacks.fileProgress(0, 1);
        const QString pending = ResumeRecord::read(appDir + resumeFileName());
        // beforePending stays true up to the file a broken run was fetching; when that name is not
        // in the plan, no file is reused.
        bool beforePending =
            !pending.isEmpty() &&
            std::any_of(plan.begin(), plan.end(), [&](const Planned& p) { return p.fileName == pending; });
        status(QStringLiteral("正在下载文件......"));
        // Files before the one a broken run was fetching are taken from that run, but only when
        // their bytes are exactly the listed ones; the others are fetched, their chunks asked
        // for ahead across the files.
        QList<bool> fetch;
        QList<ChunkPrefetcher::File> wanted;
        for (const Planned& p : std::as_const(plan)) {
            if (beforePending && p.fileName == pending)
                beforePending = false;
            // Example: plan a, b, c with pending b: a is reused if its temporary verifies, while b
            // and c are always fetched.
            fetch.append(!(beforePending && tempIsVerified(p)));
            if (fetch.last())
                wanted.append({p.remote, p.entry.size, nativePath(appDir + p.tempPath)});
        }
        // The downloads have connections of their own; this one would only hold a slot of the
        // service's threads.
        m_conn.close();
        // The prefetcher gets only the files to fetch, so its file indexes follow the fetched
        // counter, not the plan index.
        ChunkPrefetcher chunks(
            ChunkPrefetcher::Server{m_settings.host(), m_settings.port(), updateObject, m_settings.tls()},
            wanted, ChunkSize, DownloadConnections, m_cancelled,
            [this](const QString& label, const QString& error) {
                status(QStringLiteral("网络连接中断！"));
                m_log.write(QStringLiteral("  →下载文件 ") + label + QStringLiteral("  失败，网络错误：") +
                            error);
            });
        int fetched = 0;
        // Settled before the run ends: a save still on its way would outlive the record's removal.
        record = std::make_unique<ResumeRecord>(appDir + resumeFileName());
        for (qsizetype i = 0; i < plan.size(); ++i) {
            const Planned& p = plan.at(i);
            m_log.write(QStringLiteral("  →正在下载文件→") + p.fileName);
            if (fetch.at(i)) {
                // The record names a file before its download starts, so after an interruption
                // only the files before it are candidates for reuse.
                record->set(p.fileName);
                if (downloadFile(p, chunks, fetched++) != FileResult::Complete)
                    return;
            }
            if (m_cancelled)
                return;
            if (m_callbacks.overallProgress)
                m_callbacks.overallProgress(++overall, total);
        }
        if (m_callbacks.fileProgress)
            m_callbacks.fileProgress(0, 0);
        status(QStringLiteral("更新本地文件..."));
        QList<InstallJournal::Entry> entries;
        for (const Planned& p : std::as_const(plan))
            entries.append({p.finalPath, p.tempPath});
        // All final and temporary pairs go to the journal in one call; a failure ends the run with
        // Error.
        if (Status s = journal.replaceAll(entries); !s) {
            m_log.write(QStringLiteral("  →更新本地文件失败，错误：") + s.error());
            refuse(QStringLiteral("替换本地文件出错，已恢复原有版本：") + s.error());
            result = Error;
            return;
        }
        replaced = true;
        if (m_callbacks.overallProgress)
            m_callbacks.overallProgress(0, 0);
        m_log.write(QStringLiteral("★ 升级成功"));
        status(QStringLiteral("升级完成！"));
        m_message = QStringLiteral("恭喜您，版本成功升级至<") + target.verName + u':' + target.verMin +
                    QStringLiteral(">\n") + QStringLiteral("    新版特点：\n") + target.verMemo;
        result = Done;
    }();
    record.reset();
    m_conn.close();
    // A cancel after the replacement succeeded still ends as Done, because the new files are
    // already in place.
    if (m_cancelled && !replaced) {
        // The resume record goes, so nothing of this run would be reused: its downloads go too.
        for (const Planned& p : std::as_const(plan))
            QFile::remove(appDir + p.tempPath);
        m_log.write(QStringLiteral("★ 升级被取消"));
        status(QStringLiteral("升级被取消！"));
        result = Stopped;
    } else if (m_listFailed) {
        m_log.write(QStringLiteral("★ 升级失败，获取升级文件错误！"));
        status(QStringLiteral("升级失败，获取升级文件错误！"));
        m_message = QStringLiteral("升级失败，获取升级文件错误！");
    }
    // After other failures the resume record file stays, so the next run can reuse verified
    // temporaries before the pending file; it is removed only after success or a cancel.
    if ((m_cancelled && !replaced) || result == Done)
        QFile::remove(appDir + resumeFileName());
    return result;
}
