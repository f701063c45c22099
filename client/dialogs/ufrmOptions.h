#pragma once

#include "uDPDialog.h"

#include <QList>

class QLabel;
class QRadioButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TDPEditTileList;
class TFrameDPEditPanel;
class Tdm;

// The options dialog "选项设置": a task list on the left and, on the right, the praise and
// needs-improvement item lists (edited through the item editor) and the per-user settings. Every
// setting is saved the moment it changes and takes effect at once.
class TfrmOptions : public TDPDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 837;
    static constexpr int kHeight = 502;

    // Entry numbers of the task list; each selects the page of the same number.
    enum Page
    {
        PagePraise = 0,
        PageImprovement = 1,
        PageScoreDisplay = 2,
        PageGroupRule = 3, // hidden entry: not reachable from the task list
        PageSystem = 4,
    };

    explicit TfrmOptions(Tdm& dm, QWidget* parent = nullptr);
    ~TfrmOptions() override;

    // Shows the page of the entry numbered so; rebuilds the item list of pages 0 and 1.
    void SelectEntry(int number);
    int currentEntry() const { return m_current; }
    // The task-list entry with that number.
    QTreeWidgetItem* entry(int number) const;
    // The tiles of an item page (0 or 1) in display order, the "添加" tile last.
    QList<TFrameDPEditPanel*> itemTiles(int page) const;

    // Opens the item editor for a tile (number above 0) or for a new item (the "添加" tile).
    void EditItem(TFrameDPEditPanel* tile);
    void AddItem();

    QTreeWidget* tvTasks = nullptr;
    QStackedWidget* pcOptions = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QWidget* TabSheet4 = nullptr;
    QWidget* TabSheet5 = nullptr;
    QScrollArea* sbTypeList = nullptr;
    QScrollArea* sbTypeListPP = nullptr;
    QRadioButton* rbAllShow = nullptr;     // ShowScore 0
    QRadioButton* rbOnlyTotal = nullptr;   // ShowScore 1
    QRadioButton* rbNoScore = nullptr;     // ShowScore 2
    QRadioButton* rbGroupSum = nullptr;    // GroupRule 0
    QRadioButton* rbGroupSingle = nullptr; // GroupRule 1
    QSlider* rbRangeSpeed = nullptr;       // RangeSpeed 1 (fast) .. 10 (slow)

protected:
    void done(int result) override;
    void FirstActivation() override;

private:
    QWidget* makePage(const QString& caption, const char* name);
    void buildItemList(int page);
    void rbAllShowClick(QRadioButton* button, int value);
    void rbGroupSingleClick(QRadioButton* button, int value);
    void rbRangeSpeedChange(int position);
    void TabSheet3Show();
    void TabSheet4Show();
    void TabSheet5Show();

    Tdm& m_dm;
    QList<TFrameDPEditPanel*> m_tiles[2];
    TDPEditTileList* m_lists[2] = {nullptr, nullptr};
    int m_current = -1;
    bool m_settingScore = false;
    bool m_settingGroup = false;
    bool m_settingSpeed = false;
};

// Shows the options dialog modally over the main window.
void ShowOptions(Tdm& dm);
