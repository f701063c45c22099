#include "versionblock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string.h> // memmem

namespace {

// The marker is put together at run time: were it one literal here, every program that links
// this reader would carry it a second time, in front of no block.
QByteArray marker()
{
    QByteArray m("\x01");
    m += "QUORIX-VERSION";
    m += "-BLOCK";
    m += '\x01';
    return m;
}

constexpr qint64 kChunkBytes = 1 << 20;  // read size while scanning
constexpr qint64 kMaxBlockBytes = 16384; // a real block is a few hundred bytes
constexpr int kMaxEntries = 64;

// Keys are names like "ProductName"; anything else means that the bytes after a marker are
// not a block, for example when a stray marker sits right before the real one.
bool isKey(QByteArrayView key)
{
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

bool hasControl(QByteArrayView value)
{
    return std::any_of(value.begin(), value.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7f; });
}

// Parses the strings that follow a marker; nullopt when they do not form a block (a stray copy
// of the marker in other data).
std::optional<VersionBlock::Entries> parseEntries(const QByteArray& bytes)
{
    VersionBlock::Entries entries;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype nul = bytes.indexOf('\0', pos);
        if (nul < 0)
            return std::nullopt; // cut off
        if (nul == pos)
            return entries.isEmpty() ? std::nullopt : std::optional(entries);
        const QByteArray entry = bytes.sliced(pos, nul - pos);
        const qsizetype eq = entry.indexOf('=');
        if (eq <= 0 || entries.size() >= kMaxEntries || !isKey(entry.first(eq)) ||
            hasControl(entry.sliced(eq + 1)))
            return std::nullopt;
        const QString key = QString::fromUtf8(entry.first(eq));
        if (!entries.contains(key))
            entries.insert(key, QString::fromUtf8(entry.sliced(eq + 1)));
        pos = nul + 1;
    }
    return std::nullopt;
}

// glibc's memmem is several times faster than a generic search on megabytes of code.
qsizetype find(QByteArrayView haystack, QByteArrayView needle, qsizetype from)
{
    const void* hit =
        memmem(haystack.data() + from, size_t(haystack.size() - from), needle.data(), size_t(needle.size()));
    return hit ? static_cast<const char*>(hit) - haystack.data() : -1;
}

QString readError(const QString& path, const QString& why)
{
    return QStringLiteral("Cannot read the version of %1: %2").arg(path, why);
}

} // namespace

Result<VersionBlock::Entries> VersionBlock::read(const QString& path)
{
    QFile file(path);
    if (QFileInfo(path).isDir())
        return Error{readError(path, QStringLiteral("it is a folder"))};
    if (!file.open(QIODevice::ReadOnly))
        return Error{readError(path, file.errorString())};

    // Streamed in chunks rather than mapped: memory stays small for big files, and a file cut
    // short while we read simply ends the scan, where a mapping would die of a bus error.
    const QByteArray needle = marker();
    QByteArray buffer(kChunkBytes + needle.size(), Qt::Uninitialized);
    qint64 bufferStart = 0; // file offset of buffer[0]
    qsizetype kept = 0;     // bytes carried over from the previous chunk
    for (;;) {
        const qint64 got = file.read(buffer.data() + kept, kChunkBytes);
        if (got < 0)
            return Error{readError(path, file.errorString())};
        const QByteArrayView filled(buffer.constData(), kept + got);

        for (qsizetype at = find(filled, needle, 0); at >= 0; at = find(filled, needle, at + 1)) {
            const qint64 resume = file.pos();
            if (!file.seek(bufferStart + at + needle.size()))
                return Error{readError(path, file.errorString())};
            const QByteArray block = file.read(kMaxBlockBytes);
            if (file.error() != QFileDevice::NoError)
                return Error{readError(path, file.errorString())};
            if (auto entries = parseEntries(block))
                return *entries;
            if (!file.seek(resume))
                return Error{readError(path, file.errorString())};
        }

        if (got == 0)
            break;
        // Carry over the tail that may hold the start of a marker cut by the chunk boundary.
        kept = std::min<qsizetype>(filled.size(), needle.size() - 1);
        std::memmove(buffer.data(), filled.data() + filled.size() - kept, size_t(kept));
        bufferStart += filled.size() - kept;
    }
    return Error{readError(path, QStringLiteral("the file has no version block"))};
}

QString VersionBlock::value(const QString& path, const QString& key)
{
    const Result<Entries> entries = read(path);
    if (!entries)
        return notAvailable();
    return entries->value(key, notAvailable());
}

Result<VersionBlock::Entries> VersionBlock::ofRunningProgram()
{
    // /proc/self/exe opens the file this process was started from, even after an update has
    // replaced it on disk.
    if (QFileInfo::exists(QStringLiteral("/proc/self/exe")))
        return read(QStringLiteral("/proc/self/exe"));
    return read(QCoreApplication::applicationFilePath());
}
