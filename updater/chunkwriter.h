#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class QFile;

// Writes the chunks of one download to its temporary file and hashes them (SHA-256) on a thread
// of its own, so that the next chunk is already on its way while this one goes to disk.
class ChunkWriter
{
public:
    // Opens (truncates) the file; error() says why when it cannot.
    explicit ChunkWriter(const QString& path);
    ~ChunkWriter();
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    bool ok() const;
    QString error() const;
    void append(QByteArray chunk);
    // Waits for every chunk, starts writing the file to disk (without waiting for it: the
    // replacement flushes every file before it renames any) and closes it; false with error() set
    // when a write failed. Gives the hex SHA-256 of everything appended.
    bool finish(QByteArray* sha256Hex);

    // SHA-256 of a whole file in hex, empty when it cannot be read.
    static QByteArray fileHash(const QString& path);

private:
    void work();

    std::unique_ptr<QFile> m_file;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_queue;
    bool m_closing = false;
    QString m_error;
    QByteArray m_hash;
    std::thread m_thread;
};
