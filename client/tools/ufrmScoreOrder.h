#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class TFrameOrderPanel;
class Tdm;

// The honour roll "光荣榜": a tall window at the right edge of the screen ranking the open class's
// students, or its groups, by total score, with gold, silver and bronze for the three best score
// levels. It follows every evaluation at once (message 5202), a click on an entry acts as a click
// on the tile (5201 to the main window), and the student and group views of the two windows
// follow each other (5203). It never changes the record sets it reads.
class TfrmScoreOrder : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 252;
    static constexpr int kTitleHeight = 61;
    static constexpr int kGripHeight = 9;

    // owner: the main window; the honour roll lives as long as it does.
    TfrmScoreOrder(Tdm& dm, QWidget* owner);
    ~TfrmScoreOrder() override;

    // The tool button: takes the board's view, shows the window and places both windows.
    void Open(bool groups);
    // Throws the entries away and builds them again from the record sets.
    void Rebuild();
    // Follows one evaluated student or group: new score, new rank, new medals.
    void UpdateEntry(const QString& key);
    // "学生" (false) or "分组" (true) clicked: rebuild and tell the main window.
    void SwitchMode(bool groups);
    // "隐藏".
    void HideRoll();

    bool groupMode() const;
    // Entry panels in creation order (the record set's order).
    const QList<TFrameOrderPanel*>& panels() const { return m_panels; }
    // Entry keys in rank order.
    const QStringList& rankedKeys() const { return m_ranked; }
    TFrameOrderPanel* panelOf(const QString& key) const;
    // Full rebuilds since creation: shows that an update did not rebuild.
    int rebuildCount() const { return m_rebuilds; }
    bool hideNegative() const;
    void setHideNegative(bool hide);

    QLabel* imgTitle = nullptr;
    QScrollArea* ScrollBoxOrder = nullptr;
    QWidget* pnlBottom = nullptr;
    QPushButton* btnStudent = nullptr;
    QPushButton* btnGroup = nullptr;
    QPushButton* btnHide = nullptr;
    QCheckBox* cbHideNegative = nullptr;
    QWidget* pnlGrip = nullptr;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Entry
    {
        QString key;
        int panel = 0; // index into m_panels
        int score = 0;
        int order = 0;       // tie order: the score record set's (students) or the group record set's
        bool ranked = false; // a student with a score row
    };

    // The keys the record sets hold now, in their order; stale() when the entries show others.
    QStringList currentKeys();
    bool stale();
    void clearEntries();
    void buildStudents();
    void buildGroups();
    int studentScore(const QString& code, bool* hasRow = nullptr);
    int groupScore(const QString& groupId);
    void rank();
    void placePanels();
    void setModeButton(bool groups);
    void hover(TFrameOrderPanel* panel);
    void entryClicked(TFrameOrderPanel* panel);
    void sendToMain(int message, qintptr wParam, const QString& key);
    void layoutParts();

    Tdm& m_dm;
    QList<TFrameOrderPanel*> m_panels;
    QList<Entry> m_entries;
    QStringList m_ranked;
    QWidget* m_list = nullptr;
    QPointer<TFrameOrderPanel> m_hover;
    bool m_built = false; // the rebuild mark
    int m_rebuilds = 0;
    bool m_dragging = false;
    QPoint m_dragOffset;
    bool m_sizing = false;
    bool m_sized = false;
    int m_sizeStartY = 0;
    int m_sizeLastY = 0;
};

// The tool button "光荣榜": creates the honour roll on first use (owned by the main window) and
// opens it with the board's view.
TfrmScoreOrder* ShowHonourRoll(Tdm& dm, QWidget* mainWindow, bool groups);
// The honour roll once created; null before.
TfrmScoreOrder* HonourRollWindow();
