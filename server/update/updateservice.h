#pragma once

#include "releasestore.h"
#include "remotemethods.h"
#include "remoteprotocol.h"
#include "result.h"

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
    // identity, size and time of change); empty for anything else. The file's path in the store
    // goes to *resolved when given, for preparedFrame().
    QString chunkKey(const RemoteRequest& request, QString* resolved = nullptr) const;

    // Writes the reply frame of every chunk of a release's files beside it, as the updater asks
    // for them (the path it builds, DefaultChunk, every argument by reference), so that the first
    // updater after publishing does not wait for the compression:
    //   <release>/chunks/<dest>/<name.ext>/<position>
    // Each frame records the file it was made from (inode, size, time of change) and the path it
    // answers.
    static Status prepareChunks(const QString& releaseFolder, const ReleaseManifest& manifest);
    // The prepared frame that answers request exactly as handle() and the frame encoder would, or
    // an empty array: when the request is not the one it was made for, when the file has changed
    // since, or when the release has no prepared frames. `resolved` is the file's path as
    // chunkKey() gave it, which saves looking it up again; empty: it is looked up.
    QByteArray preparedFrame(const RemoteRequest& request, const QString& resolved = {}) const;

    // A fault aid for tests: FileToVariantEx answers Null ("no data") for files of these names
    // (the last part of the path, any case), from the first chunk on, as a broken or foreign
    // service might. Set before serving.
    void setNoChunks(QStringList fileNames) { m_noChunks = std::move(fileNames); }

private:
    const ReleaseStore& m_store;
    QStringList m_noChunks;
};
