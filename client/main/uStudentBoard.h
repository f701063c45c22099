#pragma once

#include "uLayoutRules.h"

#include <QList>
#include <QWidget>

#include <functional>

class QAction;
class QButtonGroup;
class QMenu;
class QScrollArea;
class TBitmapButton;
class TFrameGroupPanel;
class TFrameStudentPanel;
class TMainHost;
class TPhotoFetcher;
class Tdm;

// The board of the student page: the bar above it (views, tile size, order, grouping, search),
// the tiles of the students or of the groups, the board order list, and the letter filter panel.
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

    // ---- order, size, filter, photos
    // 0 name key, 1 total, 2 praise, 3 needs-improvement, 4 class number.
    void SortBoard(int order);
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
    TPhotoFetcher* photoFetcher() const { return m_photos; }
    void setOrderCaption(const QString& caption);
    QString orderCaption() const;
    // Re-applies the score display to every student tile.
    void applyScoreDisplay(int scoreDisplay);

    // ---- groups
    void AddGroupTile();
    void GroupTileClick(QWidget* control);
    void AddGroupPoints(TFrameGroupPanel* tile, const QString& itemType, int value, int memberCount);

    // ---- evaluation of one tile: filled in by the evaluation dialog's code.
    void EvaluateTile(TFrameStudentPanel* tile);

    // ---- tiles
    const QList<layoutrules::BoardPair>& boardOrder() const { return m_order; }
    // The tiles by control index (creation order).
    const QList<QWidget*>& tiles() const { return m_tiles; }
    TFrameStudentPanel* studentTile(const QString& code) const;
    TFrameStudentPanel* wholeClassTile() const;
    TFrameGroupPanel* groupTile(const QString& groupId) const;
    QList<TBitmapButton*> filterButtons() const { return m_filterButtons; }
    TBitmapButton* allFilterButton() const;
    // One step of the wheel over the given widget: the filter panel when it is under the pointer,
    // else the board.
    void scrollByWheel(int delta, QWidget* under = nullptr);
    // Places the bar buttons for a window whose title bar is that wide.
    void placeBarButtons(int titleBarWidth);

    // Entry points of the dialogs that later parts of the client provide. Unset, the add-group
    // tile and the group tiles do nothing visible. Each returns the dialog's modal result.
    std::function<void(TFrameStudentPanel* tile)> evaluateTileHandler;
    std::function<int(const QString& classKey, const QString& pictureName)> newGroupDialog;
    std::function<int(const QString& groupId, const QString& nameText)> groupMembersDialog;
    std::function<int(const QString& groupId, const QString& groupName, const QString& classKey,
                      const QString& pictureName)>
        groupEditorDialog;
    // The selection counter of the multi-select mode, called after every check mark change.
    std::function<void(QObject* sender)> selectionCounter;
    // Called when a view switch has built new tiles (a selection mode puts its ticks on them).
    std::function<void()> viewRebuilt;

    QWidget* pnlStudentButton = nullptr;
    TBitmapButton* btnStudent = nullptr;
    TBitmapButton* btnGroup = nullptr;
    TBitmapButton* btnImageSize = nullptr;
    TBitmapButton* btnOrder = nullptr;
    TBitmapButton* btnCreateGroup = nullptr;
    TBitmapButton* btnSearch = nullptr;
    QScrollArea* ScrollBoxStudents = nullptr;
    QWidget* pnlSearch = nullptr;
    QScrollArea* ScrollBoxSearch = nullptr;
    QMenu* pmImageSize = nullptr;
    QMenu* pmOrder = nullptr;
    QAction* NOrderFirstPY = nullptr;
    QAction* NOrderClassNo = nullptr;
    QAction* NOrderTotal = nullptr;
    QAction* NOrderBYScore = nullptr;
    QAction* NOrderPPScore = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFrameStudentPanel* createStudentTile(const QString& name, const QString& code, const QString& sex,
                                          const QString& classNo, const QString& photoFile, int praise,
                                          int improvement, int sequence, const QStringList& classKey);
    TFrameGroupPanel* createGroupTile(const QString& id, const QString& name, const QString& picture,
                                      int praise, int improvement, int sequence);
    TBitmapButton* addFilterButton(const QString& caption, const QString& hint, bool letter);
    void clearFilterButtons();
    void LayoutFilterButtons();
    void hideFilterPanel();
    void freeTile(QWidget* tile);
    void photoArrived(const QString& hint);
    int groupMemberCount(const QString& groupId);
    QStringList classKeyParts() const;

    Tdm& m_dm;
    TMainHost& m_host;
    QWidget* m_container = nullptr;
    QWidget* m_searchContainer = nullptr;
    QButtonGroup* m_viewButtons = nullptr;
    QButtonGroup* m_filterGroup = nullptr;
    TPhotoFetcher* m_photos = nullptr;
    QList<layoutrules::BoardPair> m_order;
    QList<QWidget*> m_tiles;
    QList<TBitmapButton*> m_filterButtons; // "全" first, then in creation order
    bool m_groupView = false;
    bool m_building = false;
    int m_laidOutWidth = 0;
    int m_titleBarWidth = 0;
};

// The selection text shared with the group-members dialog: the class key going in, the
// evaluation text (type, value, item name[, member codes joined by ";"]) coming back.
QString& GroupSelectionText();
