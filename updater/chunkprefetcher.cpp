#include "chunkprefetcher.h"

#include "remoteconnection.h"

#include <QThread>

ChunkPrefetcher::ChunkPrefetcher(Source source, int connections, const std::atomic<bool>& cancelled,
                                 FailureReport onFailure)
    : m_source(std::move(source))
    , m_lanes(std::max(1, connections))
    , m_cancelled(cancelled)
    , m_onFailure(std::move(onFailure))
{
    m_count = m_source.chunkSize > 0 ? (m_source.fileSize - 1) / m_source.chunkSize : 0;
    for (int lane = 0; lane < m_lanes && lane < m_count; ++lane)
        m_threads.emplace_back([this, lane] { fetchLoop(lane); });
}

ChunkPrefetcher::~ChunkPrefetcher()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

ChunkPrefetcher::Chunk ChunkPrefetcher::take(qint64 index)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_ready.count(index) > 0; });
    Chunk c = std::move(m_ready.at(index));
    m_ready.erase(index);
    m_taken = index;
    lock.unlock();
    m_changed.notify_all();
    return c;
}

void ChunkPrefetcher::fetchLoop(int lane)
{
    RemoteConnection conn(m_source.host, m_source.port, m_source.object);
    conn.setTimeouts(20000, 30000);
    (void)conn.open();
    for (qint64 index = lane + 1; index <= m_count; index += m_lanes) {
        {
            // Never more than two rounds ahead of the reader: memory stays a few chunks.
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stop || index <= m_taken + 2 * m_lanes; });
            if (m_stop)
                return;
        }
        Chunk chunk;
        int tries = 0;
        while (tries < 10 && !m_cancelled && !m_stop) {
            if (conn.isOpen()) {
                qint64 position = index * m_source.chunkSize;
                qint64 size = m_source.chunkSize;
                qint64 fileSize = m_source.fileSize;
                QList<RemoteArg> args{RemoteArg::ref(m_source.remotePath), RemoteArg::ref(position),
                                      RemoteArg::ref(size), RemoteArg::ref(fileSize)};
                auto r = conn.call(remote::FileToVariantEx, args);
                if (r) {
                    chunk.ok = true;
                    chunk.value = std::move(*r);
                    if (args.at(2).value.toLongLong() != m_source.chunkSize ||
                        args.at(3).value.toLongLong() != m_source.fileSize) {
                        chunk.ok = false;
                        chunk.error = QStringLiteral("文件在下载过程中发生了变化");
                    }
                    break;
                }
                if (m_onFailure)
                    m_onFailure(r.error());
                conn.close();
                continue;
            }
            ++tries;
            (void)conn.open();
            if (!conn.isOpen())
                QThread::msleep(500);
        }
        if (!chunk.ok && chunk.error.isEmpty())
            chunk.error = m_cancelled ? QStringLiteral("已取消") : QStringLiteral("网络连接中断");
        {
            std::lock_guard lock(m_mutex);
            m_ready[index] = std::move(chunk);
        }
        m_changed.notify_all();
    }
}
