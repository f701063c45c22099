#pragma once

#include <QString>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Asks for the chunks of one file after the first over a few connections at once, and hands
// them out in order. One call at a time leaves the link idle while each reply is prepared and
// read; with several in flight it stays busy. Every connection retries its chunk as a single one
// would: on an error it reconnects, at most ten times, and asks for the same offset again.
class ChunkPrefetcher
{
public:
    struct Source
    {
        QString host;
        quint16 port = 0;
        QString object;
        QString remotePath;
        qint64 chunkSize = 0; // as the service left it after the first call
        qint64 fileSize = 0;
    };
    struct Chunk
    {
        bool ok = false;
        QVariant value; // the bytes, or null
        QString error;  // when !ok: why the chunk could not be had
    };
    // A failed call (reason) before its reconnection; called on the fetching threads.
    using FailureReport = std::function<void(const QString&)>;

    ChunkPrefetcher(Source source, int connections, const std::atomic<bool>& cancelled,
                    FailureReport onFailure);
    ~ChunkPrefetcher();
    ChunkPrefetcher(const ChunkPrefetcher&) = delete;
    ChunkPrefetcher& operator=(const ChunkPrefetcher&) = delete;

    // The chunk at index (1 for the one at chunkSize, ...), waiting for it.
    Chunk take(qint64 index);

private:
    void fetchLoop(int lane);

    Source m_source;
    int m_lanes;
    qint64 m_count; // chunks after the first
    const std::atomic<bool>& m_cancelled;
    FailureReport m_onFailure;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<qint64, Chunk> m_ready;
    qint64 m_taken = 0;              // highest index handed out
    std::atomic<bool> m_stop{false}; // the reader is gone: retries end too
    std::vector<std::thread> m_threads;
};
