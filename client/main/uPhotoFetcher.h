#pragma once

#include "remoteconnection.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QThread;

// Fetches the photos that the photo cache lacks on a worker thread, so that a class opens as fast
// as before and the students' photos still appear soon after, one by one. Each photo is written
// into the cache whole and then announced; a photo that the server does not hold is skipped
// silently, and a server that cannot be reached ends the fetch with a line in the local log.
// The user-interface thread only hands the list over and receives the announcements.
class TPhotoFetcher : public QObject
{
    Q_OBJECT
public:
    struct Photo
    {
        QString remotePath; // as the server names the file: "StudentPics\<school>\0\<file>"
        QString cachePath;  // the file in the photo cache
        QString hint;       // the photo hint of the tile that shows it
    };
    struct Server
    {
        QString host;
        quint16 port = 0;
        QString object;  // the remote object that serves files
        QString session; // the signed-in session's token
        TlsSettings tls; // as the library's connections encrypt
    };

    explicit TPhotoFetcher(QObject* parent = nullptr);
    // Tells every fetch to stop and waits for their threads (at most the call in hand).
    ~TPhotoFetcher() override;

    // Starts fetching the photos in the order given. A fetch still running is told to stop; its
    // later arrivals are not announced.
    void fetch(const Server& server, const QList<Photo>& photos);
    // Tells the running fetch to stop after the photo in hand, without waiting for it.
    void stop();
    bool isRunning() const { return m_running; }

signals:
    // A photo of the current fetch is in the cache now.
    void photoArrived(const QString& hint);
    // The current fetch went through its list (a stopped one says nothing more).
    void finished();

private:
    struct Run
    {
        std::shared_ptr<std::atomic_bool> stop;
        std::unique_ptr<QThread> thread;
    };
    void pruneFinished();

    std::vector<Run> m_runs;
    int m_generation = 0;
    bool m_running = false;
};
