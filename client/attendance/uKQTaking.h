#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;
class TKQStateMenu;
class Tdm;

// One student tile as attendance taking sees it.
struct TKQTile
{
    QWidget* tile = nullptr;
    QString studentCode;
    QLabel* stateIcon = nullptr; // shown in the attendance view
    QWidget* photo = nullptr;    // a press on it opens the state menu too
};

// What attendance taking needs of the board and the window around it.
class TKQBoard
{
public:
    virtual ~TKQBoard() = default;
    // "year,grade,class" of the open class; empty when none.
    virtual QString classKey() const = 0;
    // True while the board is in its attendance mode.
    virtual bool attendanceMode() const = 0;
    // The student tiles, the whole-class tile left out, in board order.
    virtual QList<TKQTile> studentTiles() const = 0;
    // The selection strip with "保  存" and "取  消" only, board mode 1, every student tile in its
    // attendance view.
    virtual void showAttendanceMode() = 0;
    virtual bool inAttendanceView(QWidget* tile) const = 0;
    // Back to the normal mode: the tools strip, the tiles' normal view, their states 0.
    virtual void leaveAttendanceMode() = 0;
    // Owner of the boxes.
    virtual QWidget* window() const = 0;
};

// Attendance taking on the board: the mode, the state of each student, the state menu and the
// save of one attendance record with a detail for each student who is not present.
class TKQTaking : public QObject
{
    Q_OBJECT
public:
    // images24: the main window's 24 x 24 image list, state pictures first (read when drawn).
    TKQTaking(Tdm& dm, TKQBoard& board, const QList<QPixmap>& images24, QObject* parent = nullptr);
    ~TKQTaking() override;

    // "考勤": every student starts present.
    void Enter();
    // The board built its tiles again while the mode was on: they show the states chosen so far.
    void RefreshTiles();
    // "保  存": true when the record is stored and the mode left.
    bool Save();

    // The state chosen for a student (0 when none was).
    int stateOf(const QString& studentCode) const;
    // What a menu item does: sets the state of the current tile.
    void setCurrentState(int state);
    QString currentStudent() const { return m_current; }
    // The key that names this lesson's save: the same for every press of "保  存" until the mode
    // is left, so that a resend stores the lesson once.
    QString saveKey() const { return m_key; }

    TKQStateMenu* pmKQ = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showState(const TKQTile& tile, int state);
    const TKQTile* tileOf(const QString& code, QList<TKQTile>& tiles) const;

    Tdm& m_dm;
    TKQBoard& m_board;
    QHash<QString, int> m_states;
    QString m_current;
    QString m_key;
};
