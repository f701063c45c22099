#pragma once

#include "releasestore.h"
#include "remotemethods.h"
#include "remoteprotocol.h"

#include <QStringList>

// The updater's remote object (remote::object::Update): which versions are newer, which files
// make the newest one, the signed file list, and the files themselves in chunks. It needs no
// sign-in and no database: everything it serves comes from the release store.
class UpdateService
{
public:
    static QString objectName() { return remote::objectName(remote::object::Update); }
    // The chunk size the updater asks for, and the most one call hands out.
    static constexpr qint64 DefaultChunk = 524288;
    static constexpr qint64 MaxChunk = 4 << 20;

    explicit UpdateService(const ReleaseStore& store);

    // Never throws; a refused call is an error reply with the reason. Only by-reference
    // arguments travel back.
    RemoteReply handle(const RemoteRequest& request) const;
    // The methods it serves.
    static QList<const RemoteMethod*> methods();

    // For a chunk request (FileToVariantEx) of a file of the store: a key that names its reply
    // exactly (the path as asked, position, chunk size, which arguments come back, and the file's
    // identity, size and time of change); empty for anything else.
    QString chunkKey(const RemoteRequest& request) const;

    // A fault aid for tests: FileToVariantEx answers Null ("no data") for files of these names
    // (the last part of the path, any case), from the first chunk on, as a broken or foreign
    // service might. Set before serving.
    void setNoChunks(QStringList fileNames) { m_noChunks = std::move(fileNames); }

private:
    const ReleaseStore& m_store;
    QStringList m_noChunks;
};
