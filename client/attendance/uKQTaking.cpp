/*
 * Runs attendance taking on the board. Enter starts a session with a fresh key and no states, and
 * RefreshTiles shows each tile's state and hooks its icon and photo. A press on either pops up the
 * state menu, and the chosen state goes to the pressed student. States live in m_states by student
 * code, where a missing code means 0. Save reloads the class's records, appends one record and a
 * detail for each student not in state 0, and only a successful send ends the session and leaves
 * the mode.
 */
#include "uKQTaking.h"

#include "commatext.h"
#include "quorixpub.h"
#include "uConstDP.h"
#include "uDM.h"
#include "uKQMenu.h"
#include "uKQStates.h"
#include "uPubType.h"

#include <QDateTime>
#include <QLabel>
#include <QMouseEvent>
#include <QUuid>

namespace {

// The pressable widgets carry their student's code under this property; eventFilter reads it back.
const char* const kCodeProperty = "kqStudentCode";

} // namespace

TKQTaking::TKQTaking(Tdm& dm, TKQBoard& board, const QList<QPixmap>& images24, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_board(board)
{
    // The menu's chosen state always goes to the student pressed last, kept in m_current.
    pmKQ = new TKQStateMenu(images24, board.window());
    connect(pmKQ, &TKQStateMenu::stateChosen, this, &TKQTaking::setCurrentState);
}

TKQTaking::~TKQTaking() = default;

void TKQTaking::Enter()
{
    // Without a class nothing starts, and the previous states are kept.
    if (m_board.classKey().isEmpty())
        return;
    m_states.clear();
    m_current.clear();
    // One lesson, one key: every press of "保  存" in this mode sends it.
    m_key = QUuid::createUuid().toString(QUuid::WithBraces);
    m_board.showAttendanceMode();
    RefreshTiles();
}

void TKQTaking::RefreshTiles()
{
    // Outside attendance mode the tiles are left untouched.
    if (!m_board.attendanceMode())
        return;
    const QList<TKQTile> tiles = m_board.studentTiles();
    for (const TKQTile& tile : tiles) {
        // Students not yet chosen show state 0.
        showState(tile, m_states.value(tile.studentCode, 0));
        for (QWidget* pressable : {static_cast<QWidget*>(tile.stateIcon), tile.photo}) {
            if (!pressable)
                continue;
            pressable->setProperty(kCodeProperty, tile.studentCode);
            pressable->installEventFilter(this);
        }
    }
}

void TKQTaking::showState(const TKQTile& tile, int state)
{
    if (!tile.stateIcon)
        return;
    tile.stateIcon->setPixmap(kq::roundStateIcon(state));
    tile.stateIcon->setToolTip(kq::stateWord(state));
    SetElementTag(tile.stateIcon, state);
}

// The returned pointer points into the caller's list, so each caller keeps its own tiles list
// alive while it uses the tile.
const TKQTile* TKQTaking::tileOf(const QString& code, QList<TKQTile>& tiles) const
{
    for (const TKQTile& tile : tiles) {
        if (tile.studentCode == code)
            return &tile;
    }
    return nullptr;
}

int TKQTaking::stateOf(const QString& studentCode) const
{
    return m_states.value(studentCode, 0);
}

void TKQTaking::setCurrentState(int state)
{
    // A press must come first, and codes outside 0 to 3 are ignored.
    if (m_current.isEmpty() || state < 0 || state >= kq::kStateCount || !m_board.attendanceMode())
        return;
    QList<TKQTile> tiles = m_board.studentTiles();
    const TKQTile* tile = tileOf(m_current, tiles);
    // A student whose tile has gone keeps the earlier state.
    if (!tile)
        return;
    m_states.insert(m_current, state);
    showState(*tile, state);
}

bool TKQTaking::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return QObject::eventFilter(watched, event);
    // Widgets without a code, such as those of other tiles, are passed on untouched.
    const QString code = watched->property(kCodeProperty).toString();
    if (code.isEmpty() || !m_board.attendanceMode())
        return QObject::eventFilter(watched, event);
    QList<TKQTile> tiles = m_board.studentTiles();
    const TKQTile* tile = tileOf(code, tiles);
    if (!tile || !m_board.inAttendanceView(tile->tile))
        return QObject::eventFilter(watched, event);
    // Any button: the right one as well, since a teacher at the board presses whichever is handy.
    m_current = code;
    pmKQ->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    // Returning true consumes the press, so the tile itself does not react to it.
    return true;
}

bool TKQTaking::Save()
{
    if (!m_board.attendanceMode())
        return false;
    const QStringList key = commatext::split(m_board.classKey());
    if (key.size() < 3)
        return false;
    // The class key holds year, grade and class in that order.
    const QString year = key.at(0);
    const QString grade = key.at(1);
    const QString classCode = key.at(2);
    // The record sets must hold the server's rows before anything is appended to them; without
    // them nothing is sent, and the chosen states stay for the next press.
    if (const Status loaded = m_dm.ReloadClassKQ(grade, classCode, year); !loaded) {
        QuorixMsgBoxError(dpconst::kSaveError +
                              QStringLiteral("无法读取本班的考勤记录，考勤没有保存，"
                                             "已选的考勤状态仍保留，可稍后再按“保  存”。\n") +
                              loaded.error(),
                          m_board.window());
        return false;
    }
    RecordSet& records = m_dm.cdsKQInfo;
    RecordSet& details = m_dm.cdsKQDetail;
    const QDateTime now = QDateTime::currentDateTime();
    auto failed = [this](const Status& s) {
        QuorixMsgBoxError(dpconst::kSaveError + s.error(), m_board.window());
        return false;
    };
    // Any failure from here returns false with its error box, keeping the chosen states and the
    // key.
    if (Status s = records.append(); !s)
        return failed(s);
    (void)records.setValue(u"SchoolCode", GetSchoolId());
    (void)records.setValue(u"GradeCode", grade);
    (void)records.setValue(u"ClassCode", classCode);
    (void)records.setValue(u"InYear", year);
    (void)records.setValue(u"TeacherCode", GetUserCode());
    (void)records.setValue(u"KqDate", now.date().toString(QStringLiteral("yyyy-MM-dd")));
    (void)records.setValue(u"CreateDate", now);
    // RecordKey is written only when the record set has such a field.
    if (records.fieldIndex(u"RecordKey") >= 0)
        (void)records.setValue(u"RecordKey", m_key);
    if (Status s = records.post(); !s)
        return failed(s);
    const QList<TKQTile> tiles = m_board.studentTiles();
    for (const TKQTile& tile : tiles) {
        const int state = m_states.value(tile.studentCode, 0);
        // Present students get no detail; SelectRecord in the sheet fills them back in as state 0.
        if (state < 1)
            continue;
        if (Status s = details.append(); !s)
            return failed(s);
        (void)details.setValue(u"KqID", 0);
        (void)details.setValue(u"StudentCode", tile.studentCode);
        (void)details.setValue(u"KqState", state);
        (void)details.setValue(u"CreateDate", now);
        if (Status s = details.post(); !s)
            return failed(s);
    }
    // Everyone present sends nothing and keeps the mode; a failed send has shown its error.
    if (!m_dm.SaveKQ())
        return false;
    // Only after a successful send are the key and states cleared and the mode left.
    m_key.clear();
    m_states.clear();
    m_current.clear();
    m_board.leaveAttendanceMode();
    return true;
}
