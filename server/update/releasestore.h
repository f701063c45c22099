#pragma once

#include "releasemanifest.h"
#include "result.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One release as the store holds it: the signed file list, its signature and its folder.
struct StoredRelease
{
    ReleaseManifest manifest;
    QByteArray manifestBytes; // exactly the bytes that were signed
    QByteArray signature;     // detached ed25519 signature, empty when the release has none
    QString folder;
};

struct PublishRequest
{
    QString app;     // empty or "VAVED": the application without a code
    QString verMain; // empty: the first group of verMin
    QString verMin;
    QString verName;
    QString memo;
    QString sourceDir;
};

// The folder of published releases beside the server's data:
//
//   <root>/<APP>/<VERMIN>/release.json   the file list (signed bytes)
//   <root>/<APP>/<VERMIN>/release.sig    its ed25519 signature
//   <root>/<APP>/<VERMIN>/files/<dest>/<name.ext>
//   <root>/<APP>/<VERMIN>/chunks/<dest>/<name.ext>/<position>   prepared reply frames
//
// APP is the application code, "VAVED" for the application without one. Remote paths name files
// as the updater builds them (sPathSrc\APP\VERMIN\name.ext, or VERMIN\QuorixVer.dll); a path is
// served only when it names a file of a stored release's list, so nothing else under the store,
// let alone outside it, can be read.
class ReleaseStore
{
public:
    explicit ReleaseStore(QString root);

    QString root() const { return m_root; }
    // The store folder of an application code: "VAVED" for an empty code.
    static QString appKey(const QString& app);
    // The sPathSrc of a file in the given destination folder.
    static QString sourceFolder(const QString& dest);

    // The releases of an application (code compared without regard to case), lowest version first.
    // Folders that do not hold a readable release are skipped.
    QList<StoredRelease> releases(const QString& app) const;
    // Every application code in the store.
    QStringList apps() const;

    // The local file that a remote path names, or an error when it names none.
    Result<QString> resolve(const QString& remotePath) const;

    // Copies every file of the source folder into a new release and signs its list with the
    // secret key. The release appears whole or not at all.
    Result<StoredRelease> publish(const PublishRequest& request, const QByteArray& secretKey) const;

private:
    Result<StoredRelease> load(const QString& folder) const;
    QString appFolder(const QString& app) const;

    QString m_root;
};
