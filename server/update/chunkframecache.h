#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <deque>
#include <mutex>

// Reply frames of file chunks, kept for the next updater that asks for the same chunk: a school
// updates its classroom computers at once, and each would otherwise cost the service the same
// compression again. Released files never change; the key holds the file's identity and time
// of change anyway, so a file replaced in the store is never answered from the cache. The oldest
// frames go first once the cache holds its capacity. Shared by the service's threads.
class ChunkFrameCache
{
public:
    explicit ChunkFrameCache(qint64 capacityBytes);

    // The frame kept under key, or an empty array.
    QByteArray find(const QString& key) const;
    void insert(const QString& key, const QByteArray& frame);

private:
    mutable std::mutex m_mutex;
    QHash<QString, QByteArray> m_frames;
    std::deque<QString> m_order; // oldest first
    qint64 m_bytes = 0;
    qint64 m_capacity;
};
