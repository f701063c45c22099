#pragma once

#include <QObject>
#include <QStringList>

class TBoardTiles;
class TPhotoFetcher;
class Tdm;

// The students' photos on the board's tiles: "下载学生照片" downloads the class's photos and shows
// them at once; after a student view is built, the photos that the cache lacks are fetched in the
// background and each goes into its tile as it arrives.
class TBoardPhotos : public QObject
{
    Q_OBJECT
public:
    TBoardPhotos(Tdm& dm, const TBoardTiles& tiles, QObject* parent = nullptr);

    // classKey: year, grade and class of the open class.
    void RefreshPhotos(const QStringList& classKey);
    void FetchMissingPhotos();
    void stop();
    TPhotoFetcher* fetcher() const { return m_fetcher; }

private:
    void photoArrived(const QString& hint);

    Tdm& m_dm;
    const TBoardTiles& m_tiles;
    TPhotoFetcher* m_fetcher;
};
