#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;

// Writes the chunks of one download to its temporary file and hashes them (SHA-256) as they come,
// on the calling thread: the chunk prefetcher keeps the next chunks coming meanwhile, and a thread
// of its own for each file cost a hand-over for every chunk and a wait at the end of every file.
class ChunkWriter
{
public:
    // Opens (truncates) the file; error() says why when it cannot.
    explicit ChunkWriter(const QString& path);
    ~ChunkWriter();
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // Hashes and writes the bytes; after a failed write the rest is ignored.
    void append(const char* data, qint64 size);
    void append(const QByteArray& chunk) { append(chunk.constData(), chunk.size()); }
    // Starts writing the file to disk (without waiting for it: the replacement flushes every file
    // before it renames any) and closes it; false with error() set when a write failed. Gives the
    // hex SHA-256 of everything appended.
    bool finish(QByteArray* sha256Hex);

    // SHA-256 of a whole file in hex, empty when it cannot be read.
    static QByteArray fileHash(const QString& path);

private:
    class Sha256;

    std::unique_ptr<QFile> m_file;
    std::unique_ptr<Sha256> m_sha;
    qint64 m_written = 0;
    QString m_error;
};
