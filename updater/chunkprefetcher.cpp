/*
 * Splits each listed file into fixed-size chunk jobs in one running index order, then starts one
 * thread per lane. Lane k fetches indices k, k+lanes, and so on over its own connection, and parks
 * each result in a shared map. take() waits for an index, removes it and records it as the highest
 * taken, which releases lanes held back by the read-ahead window. The destructor sets the stop
 * flag and joins every lane, so waits and retries end when the reader leaves early.
 */
#include "chunkprefetcher.h"

#include "remotemethods.h"

#include <QThread>

#include <pthread.h>

ChunkPrefetcher::ChunkPrefetcher(Server server, QList<File> files, qint64 chunkSize, int connections,
                                 const std::atomic<bool>& cancelled, FailureReport onFailure)
    : m_server(std::move(server))
    , m_files(std::move(files))
    , m_chunkSize(std::max<qint64>(1, chunkSize))
    , m_lanes(std::max(1, connections))
    , m_cancelled(cancelled)
    , m_onFailure(std::move(onFailure))
{
    // m_firstChunk[f] is the job index where file f begins: sizes 10 and 0 with chunk size 4 give
    // jobs 0 to 2 for the first file and job 3 for the second, so firstChunk is {0, 3}.
    for (int f = 0; f < m_files.size(); ++f) {
        m_firstChunk.push_back(qint64(m_jobs.size()));
        const qint64 count = chunkCount(m_files.at(f).size, m_chunkSize);
        for (qint64 i = 0; i < count; ++i)
            m_jobs.push_back(Job{f, i * m_chunkSize});
    }
    // No more threads than jobs: three jobs and five connections start only three lanes.
    for (int lane = 0; lane < m_lanes && lane < qint64(m_jobs.size()); ++lane)
        m_threads.emplace_back([this, lane] { fetchLoop(lane); });
}

ChunkPrefetcher::~ChunkPrefetcher()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_moved.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

qint64 ChunkPrefetcher::chunkCount(qint64 size, qint64 chunkSize)
{
    // Rounds up: size 10 with chunk size 4 gives 3, and a zero or negative size still gives one
    // chunk.
    return size <= 0 ? 1 : (size + chunkSize - 1) / chunkSize;
}

ChunkPrefetcher::Chunk ChunkPrefetcher::take(qint64 index)
{
    if (index < 0 || index >= qint64(m_jobs.size()))
        return Chunk{false, {}, QStringLiteral("没有这个块")};
    std::unique_lock lock(m_mutex);
    m_arrived.wait(lock, [&] { return m_ready.count(index) > 0; });
    Chunk c = std::move(m_ready.at(index));
    m_ready.erase(index);
    // Lanes wait on this value to decide whether their next index may be fetched; they are
    // notified after the lock is released.
    m_taken = index;
    lock.unlock();
    m_moved.notify_all();
    return c;
}

ChunkPrefetcher::Chunk ChunkPrefetcher::fetch(RemoteConnection& conn, const Job& job)
{
    const File& file = m_files.at(job.file);
    Chunk chunk;
    int tries = 0;
    // Only reopening the connection counts as a try; a failed call closes the connection, so the
    // next pass reopens it and counts that.
    while (tries < 10 && !m_cancelled && !m_stop) {
        if (!conn.isOpen()) {
            ++tries;
            (void)conn.open();
            if (!conn.isOpen())
                QThread::msleep(500);
            continue;
        }
        qint64 position = job.position;
        qint64 size = m_chunkSize;
        qint64 fileSize = file.size;
        QList<RemoteArg> args{RemoteArg::ref(file.remotePath), RemoteArg::ref(position), RemoteArg::ref(size),
                              RemoteArg::ref(fileSize)};
        // args.at(2) and args.at(3) are read back after the call and checked against what was
        // asked for.
        auto r = conn.call(remote::FileToVariantEx, args);
        if (!r) {
            if (m_onFailure)
                m_onFailure(file.label, r.error());
            conn.close();
            continue;
        }
        chunk.ok = true;
        chunk.value = std::move(*r);
        // Positions were worked out from the listed size and the chunk size asked for: a
        // service that answers otherwise is not followed.
        if (args.at(3).value.toLongLong() != file.size) {
            chunk.ok = false;
            chunk.unlisted = true;
            chunk.error = QStringLiteral("服务提供的文件大小（%1 字节）与签名的文件清单不符")
                              .arg(args.at(3).value.toLongLong());
        } else if (args.at(2).value.toLongLong() != m_chunkSize) {
            chunk.ok = false;
            chunk.error = QStringLiteral("服务返回的块大小无效");
        }
        return chunk;
    }
    chunk.error = m_cancelled ? QStringLiteral("已取消") : QStringLiteral("网络连接中断");
    return chunk;
}

void ChunkPrefetcher::fetchLoop(int lane)
{
    // Named for profilers and debuggers.
    pthread_setname_np(pthread_self(), "chunk-fetch");
    RemoteConnection conn(m_server.host, m_server.port, m_server.object);
    conn.setTimeouts(20000, 30000);
    conn.setTls(m_server.tls);
    (void)conn.open();
    for (qint64 index = lane; index < qint64(m_jobs.size()); index += m_lanes) {
        {
            // Never more than two rounds ahead of the reader: memory stays a few chunks.
            std::unique_lock lock(m_mutex);
            // With 4 lanes and nothing taken yet (m_taken -1), indices up to 7 may be fetched.
            m_moved.wait(lock, [&] { return m_stop || index <= m_taken + 2 * m_lanes; });
            if (m_stop)
                return;
        }
        // The fetch runs outside the lock, so the lanes' calls overlap.
        Chunk chunk = fetch(conn, m_jobs.at(size_t(index)));
        {
            std::lock_guard lock(m_mutex);
            m_ready[index] = std::move(chunk);
        }
        m_arrived.notify_one(); // only the reader waits for chunks
    }
}
