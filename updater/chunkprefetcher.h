#pragma once

#include "remoteconnection.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Asks for the chunks of a run's downloads, file after file, over a few connections at once, and
// hands them out in order. One call at a time leaves the link idle while each reply is prepared
// and read, and waiting for a file's first chunk before asking for the rest left it idle at every
// file; with several calls in flight across the files it stays busy. The sizes come from the
// signed file list, so every chunk's position is known before the first reply. Every connection
// retries its chunk as a single one would: on an error it reconnects, at most ten times, and asks
// for the same offset again.
class ChunkPrefetcher
{
public:
    struct Server
    {
        QString host;
        quint16 port = 0;
        QString object;
        TlsSettings tls;
    };
    struct File
    {
        QString remotePath;
        qint64 size = 0; // as listed
        QString label;   // for the failure report: the local path being written
    };
    struct Chunk
    {
        bool ok = false;
        QVariant value;        // the bytes, or null
        QString error;         // when !ok: why the chunk could not be had
        bool unlisted = false; // when !ok: the service's answer does not fit the signed list
    };
    // A failed call (the file's label, the reason) before its reconnection; called on the
    // fetching threads.
    using FailureReport = std::function<void(const QString& label, const QString& error)>;

    ChunkPrefetcher(Server server, QList<File> files, qint64 chunkSize, int connections,
                    const std::atomic<bool>& cancelled, FailureReport onFailure);
    ~ChunkPrefetcher();
    ChunkPrefetcher(const ChunkPrefetcher&) = delete;
    ChunkPrefetcher& operator=(const ChunkPrefetcher&) = delete;

    // How many chunks a file of this size takes: an empty file is one empty chunk.
    static qint64 chunkCount(qint64 size, qint64 chunkSize);
    // The index of the first chunk of files[file].
    qint64 firstChunk(int file) const { return m_firstChunk.at(file); }
    // The chunk at index (0 for the first chunk of the first file, ...), waiting for it. Chunks
    // are taken in order.
    Chunk take(qint64 index);

private:
    struct Job
    {
        int file;
        qint64 position;
    };
    void fetchLoop(int lane);
    Chunk fetch(RemoteConnection& conn, const Job& job);

    Server m_server;
    QList<File> m_files;
    qint64 m_chunkSize;
    std::vector<Job> m_jobs;
    std::vector<qint64> m_firstChunk;
    int m_lanes;
    const std::atomic<bool>& m_cancelled;
    FailureReport m_onFailure;
    std::mutex m_mutex;
    std::condition_variable m_arrived; // a chunk is ready: the reader waits for it
    std::condition_variable m_moved;   // the reader took one: the window moved on
    std::map<qint64, Chunk> m_ready;
    qint64 m_taken = -1;             // highest index handed out
    std::atomic<bool> m_stop{false}; // the reader is gone: retries end too
    std::vector<std::thread> m_threads;
};
