#include "chunkwriter.h"

#include <QFile>

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// SHA-256 through OpenSSL, which uses the processor's SHA instructions where it has them: several
// times libsodium's portable code, and the hash runs over every downloaded byte.
class Sha256
{
public:
    Sha256()
        : m_ctx(EVP_MD_CTX_new())
    {
        m_ok = m_ctx && EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) == 1;
    }
    ~Sha256() { EVP_MD_CTX_free(m_ctx); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const char* data, qint64 size)
    {
        m_ok = m_ok && EVP_DigestUpdate(m_ctx, data, size_t(size)) == 1;
    }
    // Hex digest; empty when hashing failed.
    QByteArray hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!m_ok || EVP_DigestFinal_ex(m_ctx, digest, &length) != 1)
            return {};
        return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
    }

private:
    EVP_MD_CTX* m_ctx;
    bool m_ok = false;
};

} // namespace

ChunkWriter::ChunkWriter(const QString& path)
    : m_file(std::make_unique<QFile>(path))
{
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        m_error = m_file->errorString();
    else
        m_thread = std::thread([this] { work(); });
}

ChunkWriter::~ChunkWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool ChunkWriter::ok() const
{
    std::lock_guard lock(m_mutex);
    return m_error.isEmpty();
}

QString ChunkWriter::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void ChunkWriter::append(QByteArray chunk)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(chunk));
    }
    m_wake.notify_all();
}

void ChunkWriter::work()
{
    Sha256 sha;
    for (;;) {
        QByteArray chunk;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty())
                break;
            chunk = std::move(m_queue.front());
            m_queue.pop_front();
            if (!m_error.isEmpty())
                continue; // after a failed write only the queue is drained
        }
        sha.add(chunk.constData(), chunk.size());
        if (m_file->write(chunk) != chunk.size()) {
            std::lock_guard lock(m_mutex);
            m_error = m_file->errorString();
        }
    }
    QString error;
    if (!m_file->flush())
        error = m_file->errorString();
    else
        // The disk starts on it now; the replacement flushes every file before it renames any,
        // so the next download need not wait for this one's flush.
        ::sync_file_range(m_file->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
    m_file->close();
    const QByteArray digest = sha.hex();
    std::lock_guard lock(m_mutex);
    if (m_error.isEmpty())
        m_error = digest.isEmpty() ? QStringLiteral("SHA-256 failed") : error;
    m_hash = digest;
}

bool ChunkWriter::finish(QByteArray* sha256Hex)
{
    if (!m_thread.joinable())
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
    m_thread.join();
    std::lock_guard lock(m_mutex);
    *sha256Hex = m_hash;
    return m_error.isEmpty();
}

QByteArray ChunkWriter::fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    Sha256 sha;
    QByteArray block;
    while (!(block = f.read(1 << 20)).isEmpty())
        sha.add(block.constData(), block.size());
    if (f.error() != QFileDevice::NoError)
        return {};
    return sha.hex();
}
