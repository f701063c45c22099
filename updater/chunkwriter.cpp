#include "chunkwriter.h"

#include <QFile>

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

// SHA-256 through OpenSSL, which uses the processor's SHA instructions where it has them: several
// times libsodium's portable code, and the hash runs over every downloaded byte.
class ChunkWriter::Sha256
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

ChunkWriter::ChunkWriter(const QString& path)
    : m_file(std::make_unique<QFile>(path))
    , m_sha(std::make_unique<Sha256>())
{
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        m_error = m_file->errorString();
}

ChunkWriter::~ChunkWriter() = default;

void ChunkWriter::append(const char* data, qint64 size)
{
    if (!m_error.isEmpty())
        return;
    m_sha->add(data, size);
    if (m_file->write(data, size) != size) {
        m_error = m_file->errorString();
        return;
    }
    // The disk starts on the chunk now rather than when the file is complete: the replacement
    // waits for every byte to be on disk, and a large file's bytes would otherwise all be left
    // for then.
    ::sync_file_range(m_file->handle(), m_written, size, SYNC_FILE_RANGE_WRITE);
    m_written += size;
}

bool ChunkWriter::finish(QByteArray* sha256Hex)
{
    if (!m_file->isOpen())
        return false;
    if (m_error.isEmpty()) {
        if (!m_file->flush())
            m_error = m_file->errorString();
        else
            // The disk starts on it now; the replacement flushes every file before it renames
            // any, so the next download need not wait for this one's flush.
            ::sync_file_range(m_file->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    m_file->close();
    const QByteArray digest = m_sha->hex();
    if (m_error.isEmpty() && digest.isEmpty())
        m_error = QStringLiteral("SHA-256 failed");
    *sha256Hex = digest;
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
