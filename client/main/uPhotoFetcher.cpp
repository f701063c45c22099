#include "uPhotoFetcher.h"

#include "quorixpub.h"
#include "remoteconnection.h"
#include "wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <functional>

namespace {

// The worker: one connection for the whole list, closed when it ends. Runs on its own thread and
// touches nothing of the user-interface thread; `arrived` posts to it.
void fetchAll(const TPhotoFetcher::Server& server, const QList<TPhotoFetcher::Photo>& photos,
              const std::atomic_bool& stop, const std::function<void(const QString&)>& arrived)
{
    RemoteConnection connection(server.host, server.port, server.object);
    connection.setSessionToken(server.session);
    connection.setTls(server.tls);
    // Short: a hanging server must not keep a thread that the window waits for when it closes.
    connection.setTimeouts(3000, 10000);
    for (const TPhotoFetcher::Photo& photo : photos) {
        if (stop)
            return;
        // Fetched meanwhile ("下载学生照片", another class opening): only announce it.
        if (QFileInfo::exists(photo.cachePath)) {
            arrived(photo.hint);
            continue;
        }
        QList<RemoteArg> args{RemoteArg::ref(photo.remotePath)};
        const Result<QVariant> reply = connection.call(remote::SFileToVar, args);
        if (!reply) {
            // A transport failure closes the connection: the server is gone, try nothing more.
            // A refusal for one file leaves it open: go on with the next photo.
            if (!connection.isOpen()) {
                WriteLogs(QStringLiteral("后台下载学生照片失败：") + reply.error());
                return;
            }
            continue;
        }
        const QByteArray bytes = reply->isNull() ? QByteArray() : reply->toByteArray();
        if (bytes.isEmpty())
            continue; // the server holds no photo of this student: the placeholder stays
        if (!QDir().mkpath(QFileInfo(photo.cachePath).path()) || !wholefile::write(photo.cachePath, bytes))
            continue; // a full disk or a read-only folder: the placeholder stays
        arrived(photo.hint);
    }
}

} // namespace

TPhotoFetcher::TPhotoFetcher(QObject* parent)
    : QObject(parent)
{
}

TPhotoFetcher::~TPhotoFetcher()
{
    for (Run& run : m_runs)
        *run.stop = true;
    for (Run& run : m_runs)
        run.thread->wait();
}

void TPhotoFetcher::stop()
{
    for (Run& run : m_runs)
        *run.stop = true;
    m_running = false;
}

void TPhotoFetcher::pruneFinished()
{
    std::erase_if(m_runs, [](const Run& run) { return run.thread->isFinished(); });
}

void TPhotoFetcher::fetch(const Server& server, const QList<Photo>& photos)
{
    stop();
    pruneFinished();
    const int generation = ++m_generation;
    auto stopFlag = std::make_shared<std::atomic_bool>(false);
    // Announcements are posted to this object's thread; those of an older fetch are dropped.
    auto arrived = [this, generation](const QString& hint) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, hint] {
                if (generation == m_generation && m_running)
                    emit photoArrived(hint);
            },
            Qt::QueuedConnection);
    };
    std::unique_ptr<QThread> thread(QThread::create([this, server, photos, stopFlag, arrived, generation] {
        fetchAll(server, photos, *stopFlag, arrived);
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == m_generation && m_running) {
                    m_running = false;
                    emit finished();
                }
            },
            Qt::QueuedConnection);
    }));
    thread->setObjectName(QStringLiteral("PhotoFetch"));
    m_running = true;
    thread->start(QThread::LowPriority);
    m_runs.push_back({stopFlag, std::move(thread)});
}
