#include "chunkwriter.h"

#include <QFile>

#include <sodium.h>
#include <unistd.h>

namespace {

QByteArray hexOf(const unsigned char (&digest)[crypto_hash_sha256_BYTES])
{
    return QByteArray(reinterpret_cast<const char*>(digest), crypto_hash_sha256_BYTES).toHex();
}

} // namespace

ChunkWriter::ChunkWriter(const QString& path)
    : m_file(std::make_unique<QFile>(path))
{
    if (sodium_init() < 0)
        m_error = QStringLiteral("libsodium cannot be initialised");
    else if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate))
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
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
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
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(chunk.constData()),
                                  quint64(chunk.size()));
        if (m_file->write(chunk) != chunk.size()) {
            std::lock_guard lock(m_mutex);
            m_error = m_file->errorString();
        }
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    QString error;
    if (!m_file->flush() || ::fsync(m_file->handle()) != 0)
        error = m_file->errorString();
    m_file->close();
    std::lock_guard lock(m_mutex);
    if (m_error.isEmpty())
        m_error = error;
    m_hash = hexOf(digest);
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
    if (sodium_init() < 0 || !f.open(QIODevice::ReadOnly))
        return {};
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    QByteArray block;
    while (!(block = f.read(1 << 20)).isEmpty())
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(block.constData()),
                                  quint64(block.size()));
    if (f.error() != QFileDevice::NoError)
        return {};
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return hexOf(digest);
}
