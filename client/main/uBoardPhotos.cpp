#include "uBoardPhotos.h"

#include "data/uAppConst.h"
#include "data/uDM.h"
#include "data/uPubType.h"
#include "quorixpub.h"
#include "uBoardTiles.h"
#include "uFrameStudentPanel.h"
#include "uPhotoFetcher.h"
#include "uWindowPieces.h"

#include <QFileInfo>
#include <QSet>

TBoardPhotos::TBoardPhotos(Tdm& dm, const TBoardTiles& tiles, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_tiles(tiles)
    , m_fetcher(new TPhotoFetcher(this))
{
    connect(m_fetcher, &TPhotoFetcher::photoArrived, this, &TBoardPhotos::photoArrived);
}

void TBoardPhotos::stop()
{
    m_fetcher->stop();
}

void TBoardPhotos::RefreshPhotos(const QStringList& key)
{
    if (key.size() < 3)
        return;
    m_fetcher->stop();
    m_dm.DownloadPhotos(key[0], key[1], key[2]);
    // Every tile on screen takes its photo from the cache now, not at the next rebuild.
    for (QWidget* tile : m_tiles.tiles()) {
        auto* student = qobject_cast<TFrameStudentPanel*>(tile);
        if (student && !ElementHint(student->ImageStudent).isEmpty()) {
            m_dm.LoadStudentPhoto(student->ImageStudent);
            student->ImageStudent->update();
        }
    }
    m_tiles.container()->update();
}

namespace {

// A photo hint from the board: school, year, grade, class and a plain file name. Anything else
// (a file name with a path in it) would put a file outside the photo cache.
bool isCachablePhotoHint(const QString& hint)
{
    const QStringList parts = hint.split(QLatin1Char('\\'));
    if (parts.size() != 5)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains(QLatin1Char('/')) || part.contains(QLatin1Char(':')))
            return false;
    }
    return true;
}

} // namespace

void TBoardPhotos::FetchMissingPhotos()
{
    const QString cache = GetAppPath() + appconst::kUserDataDir + QLatin1Char('/');
    QList<TPhotoFetcher::Photo> missing;
    QSet<QString> seen;
    for (QWidget* tile : m_tiles.tiles()) {
        auto* student = qobject_cast<TFrameStudentPanel*>(tile);
        const QString hint = student ? ElementHint(student->ImageStudent) : QString();
        if (!isCachablePhotoHint(hint) || seen.contains(hint))
            continue;
        seen.insert(hint);
        const QString path = cache + QString(hint).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (QFileInfo::exists(path))
            continue;
        missing.append({QStringLiteral("StudentPics\\") + hint.section(QLatin1Char('\\'), 0, 0) +
                            QStringLiteral("\\0\\") + hint.section(QLatin1Char('\\'), -1),
                        path, hint});
    }
    if (missing.isEmpty())
        return;
    // The library's file object names the server; the worker opens its own connection to it.
    TPhotoFetcher::Server server;
    {
        const RemoteConnection& files = RemoteSysQry();
        server = {files.host(), files.port(), files.objectName(), GetSessionToken(), files.tls()};
        RemoteSysQryClose();
    }
    m_fetcher->fetch(server, missing);
}

void TBoardPhotos::photoArrived(const QString& hint)
{
    for (QWidget* tile : m_tiles.tiles()) {
        auto* student = qobject_cast<TFrameStudentPanel*>(tile);
        if (student && ElementHint(student->ImageStudent) == hint)
            m_dm.LoadStudentPhoto(student->ImageStudent);
    }
}
