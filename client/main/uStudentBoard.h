#pragma once

#include "uBoardTypes.h"
#include "uLayoutRules.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QMenu;
class QScrollArea;
class TBitmapButton;
class TBoardTiles;
class TFrameGroupPanel;
class TFrameStudentPanel;
class TGroupBoard;
class TLetterFilterPanel;
class TMainHost;
class TBoardPhotos;
class TPhotoFetcher;
class Tdm;

// The board of the student page: the bar above it (views, tile size, order, grouping, search),
// the student view, the layout and order of the tiles, and the view switch. The group view
// (TGroupBoard) and the letter filter panel (TLetterFilterPanel) are its parts; the tiles and the
// board order list live in TBoardTiles.
class TStudentBoard : public QWidget
{
    Q_OBJECT
public:
    TStudentBoard(Tdm& dm, TMainHost& host, QWidget* parent = nullptr);
    ~TStudentBoard() override;

    // ---- views and building
    // Rebuilds the board in the view of the pressed button ("学生" or "小组").
    void SwitchBoardView(TBitmapButton* button);
    void BuildStudentBoard(const QString& year, const QString& grade, const QString& classCode);
    void BuildGroupView();
    void ClearBoard();
    void LayoutBoard(int w, int h);
    // Lays the shown view out again (after maximise or restore).
    void relayout();
    bool isGroupView() const { return m_groupView; }
    bool isBuilding() const { return m_building; }
    TGroupBoard* groupBoard() const { return m_groupBoard; }

    // ---- order, size, filter, photos
    void SortBoard(TBoardOrder order);
    void ApplyImageSize(QAction* item);
    // The current tile size (200, 160 or 120): the tag of btnImageSize.
    int imageSize() const;
    void FilterBoard(TBitmapButton* button);
    void ToggleFilterPanel();
    void RefreshPhotos();
    // Fetches the photos of the shown student tiles that the cache lacks, in the background, and
    // puts each into its tile as it arrives. Run after a student view is built.
    void FetchMissingPhotos();
    // Tests turn the background fetch off to see "下载学生照片" alone.
    bool fetchPhotosInBackground = true;
    TPhotoFetcher* photoFetcher() const;
    void setOrderCaption(const QString& caption);
    QString orderCaption() const;
    // Re-applies the score display to every student tile.
    void applyScoreDisplay(int scoreDisplay);

    // ---- evaluation of one tile: filled in by the evaluation dialog's code.
    void EvaluateTile(TFrameStudentPanel* tile);
    std::function<void(TFrameStudentPanel* tile)> evaluateTileHandler;

    // ---- tiles
    const TBoardTiles& boardTiles() const { return *m_tiles; }
    const QList<layoutrules::BoardPair>& boardOrder() const;
    // The tiles by control index (creation order).
    const QList<QWidget*>& tiles() const;
    TFrameStudentPanel* studentTile(const QString& code) const;
    TFrameStudentPanel* wholeClassTile() const;
    TFrameGroupPanel* groupTile(const QString& groupId) const;
    // One step of the wheel over the given widget: the filter panel when it is under the pointer,
    // else the board.
    void scrollByWheel(int delta, QWidget* under = nullptr);
    // Places the bar buttons for a window whose title bar is that wide.
    void placeBarButtons(int titleBarWidth);

    QWidget* pnlStudentButton = nullptr;
    TBitmapButton* btnStudent = nullptr;
    TBitmapButton* btnGroup = nullptr;
    TBitmapButton* btnImageSize = nullptr;
    TBitmapButton* btnOrder = nullptr;
    TBitmapButton* btnCreateGroup = nullptr;
    TBitmapButton* btnSearch = nullptr;
    QScrollArea* ScrollBoxStudents = nullptr;
    TLetterFilterPanel* pnlSearch = nullptr;
    QMenu* pmImageSize = nullptr;
    QMenu* pmOrder = nullptr;
    QAction* NOrderFirstPY = nullptr;
    QAction* NOrderClassNo = nullptr;
    QAction* NOrderTotal = nullptr;
    QAction* NOrderBYScore = nullptr;
    QAction* NOrderPPScore = nullptr;

signals:
    // The check mark of a tile changed (the selection modes count it).
    void checkChanged(QObject* checkImage);
    // A view switch built new tiles (a mode puts its marks on them).
    void viewRebuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFrameStudentPanel* createStudentTile(const QString& name, const QString& code, const QString& sex,
                                          const QString& classNo, const QString& photoFile, int praise,
                                          int improvement, int sequence, const QStringList& classKey);
    void showGroupBar();
    void hideFilterPanel();
    QStringList classKeyParts() const;

    Tdm& m_dm;
    TMainHost& m_host;
    std::unique_ptr<TBoardTiles> m_tiles;
    TGroupBoard* m_groupBoard = nullptr;
    QButtonGroup* m_viewButtons = nullptr;
    TBoardPhotos* m_photos = nullptr;
    bool m_groupView = false;
    bool m_building = false;
    int m_laidOutWidth = 0;
    int m_titleBarWidth = 0;
};
