#pragma once

#include "installjournal.h"
#include "releasemanifest.h"
#include "remoteconnection.h"
#include "updatelog.h"
#include "updatersettings.h"
#include "versioncheck.h"

#include <QList>
#include <QString>

#include <atomic>

class ChunkPrefetcher;
#include <functional>

// What a run tells the window while it works. Called on the run's thread.
struct RunCallbacks
{
    std::function<void(const QString&)> status;               // the current step (labDownFile)
    std::function<void(int done, int total)> fileProgress;    // chunks of the current file; total 0 hides it
    std::function<void(int done, int total)> overallProgress; // files of the run; total 0 hides it
};

// One update run (RunUpdate): the file list, its signature and the safety checks, closing the
// application, the chunked downloads with their resume record, the checks of every file, and the
// replacement of the installed set through the journal. Everything happens on the calling
// thread; cancel() may be called from any thread and is honoured at the next checkpoint.
class UpdateRun
{
public:
    enum Result
    {
        Stopped = 0, // cancelled, a download failed, or the release was refused
        Done = 1,
        Error = 2 // the replacement failed (and was rolled back)
    };

    UpdateRun(UpdaterSettings& settings, QList<VersionRow> versions, QString installedVersion,
              QList<QByteArray> trustedKeys, RunCallbacks callbacks = {});

    int run();
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }

    // The text for the result page (success, or why the run was refused or failed).
    QString message() const { return m_message; }

    static QString resumeFileName() { return InstallJournal::resumeFileName(); }
    static constexpr qint64 ChunkSize = 524288;
    // Connections the downloads use at once: two calls in flight for each of the service's two
    // threads, so that neither waits for the next request.
    static constexpr int DownloadConnections = 4;

private:
    struct Planned
    {
        QString fileName;  // name.ext, as the resume record holds it
        QString finalPath; // relative, "/" separators
        QString tempPath;  // relative
        QString remote;    // the service's path
        ReleaseEntry entry;
    };
    enum class FileResult
    {
        Complete = 1,
        Failed = 3
    };

    bool connect();
    bool fetchFileList(DataPacket* list);
    bool checkRelease(const DataPacket& list, QList<Planned>* plan);
    FileResult downloadFile(const Planned& file, ChunkPrefetcher& chunks, int fileIndex);
    bool tempIsVerified(const Planned& file) const;
    void refuse(const QString& why);
    void status(const QString& text) const;

    UpdaterSettings& m_settings;
    QList<VersionRow> m_versions;
    QString m_installed;
    QList<QByteArray> m_keys;
    RunCallbacks m_callbacks;
    UpdateLog m_log;
    RemoteConnection m_conn;
    std::atomic<bool> m_cancelled{false};
    bool m_listFailed = false;
    bool m_refused = false;
    QString m_message;
};
