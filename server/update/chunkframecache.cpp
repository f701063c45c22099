/*
 * Keeps chunk frames in a map bounded by total bytes and guarded by one mutex; frames are evicted
 * in the order they were inserted.
 */
#include "chunkframecache.h"

ChunkFrameCache::ChunkFrameCache(qint64 capacityBytes)
    : m_capacity(capacityBytes)
{
}

QByteArray ChunkFrameCache::find(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_frames.value(key);
}

void ChunkFrameCache::insert(const QString& key, const QByteArray& frame)
{
    // A frame larger than the whole capacity is never kept, since evicting everything would still
    // leave no room.
    if (key.isEmpty() || frame.size() > m_capacity)
        return;
    std::lock_guard lock(m_mutex);
    if (m_frames.contains(key))
        return; // another thread made the same frame meanwhile
    while (!m_order.empty() && m_bytes + frame.size() > m_capacity) {
        m_bytes -= m_frames.take(m_order.front()).size();
        m_order.pop_front();
    }
    m_frames.insert(key, frame);
    m_order.push_back(key);
    m_bytes += frame.size();
}
