/*
 * Runs the board's selection strip and the single-tile evaluations. The free functions wrap the
 * host in a TBoardEvaluation and pass one target to the evaluation library. TSelectionStrip
 * switches the board between its normal, selection and attendance modes. It keeps the running
 * count in the element tag of the visible action button, and a tile's ticked state in the tag of
 * its check image. The send and rescore handlers read those tags, write through the data module,
 * and leave the mode only when every step succeeded.
 */
#include "uSelection.h"

#include "data/uConstDP.h"
#include "data/uDM.h"
#include "data/uPubType.h"
#include "evaluation/ufrmSendDP.h"
#include "uBoardEvaluation.h"
#include "uFrameGroupPanel.h"
#include "uFrameStudentPanel.h"
#include "uGroupBoard.h"
#include "uMainHost.h"
#include "uStudentBoard.h"
#include "uWindowPieces.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// Resource name of the ticked or unticked check picture.
QString checkPicture(bool ticked)
{
    return ticked ? QStringLiteral(":/PNG/Check") : QStringLiteral(":/PNG/UnCheck");
}

} // namespace

void EvaluateBoardTile(Tdm& dm, TMainHost& host, TFrameStudentPanel* tile)
{
    // A null tile is ignored, so signal handlers can pass whatever sender they have.
    if (!tile)
        return;
    TBoardEvaluation board(host);
    EvaluateTarget(dm, board, board.targetOf(tile));
}

bool ApplyTileEvaluation(Tdm& dm, TMainHost& host, TFrameStudentPanel* tile,
                         const evaluationtext::TEvaluationChoice& item)
{
    if (!tile)
        return false;
    TBoardEvaluation board(host);
    return ApplyEvaluation(dm, board, board.targetOf(tile), item);
}

bool ApplyGroupEvaluation(Tdm& dm, TMainHost& host, TFrameGroupPanel* tile,
                          const evaluationtext::TEvaluationChoice& item)
{
    if (!tile)
        return false;
    TBoardEvaluation board(host);
    // Group targets are built without a tile-specific second argument, so an empty string is
    // passed.
    return ApplyEvaluation(dm, board, TBoardEvaluation::targetOf(tile, QString()), item);
}

TSelectionStrip::TSelectionStrip(Tdm& dm, TMainHost& host, QStackedWidget* pages, QWidget* strip)
    : QObject(strip)
    , m_dm(dm)
    , m_host(host)
    , m_pages(pages)
    , m_strip(strip)
{
    cbSelectAll = new QCheckBox(QStringLiteral("全选"), strip);
    cbSelectAll->setObjectName(QStringLiteral("cbSelectAll"));
    cbSelectAll->setFont(dpstyle::songFont(15));
    cbSelectAll->setCursor(Qt::PointingHandCursor);
    cbSelectAll->adjustSize();
    cbSelectAll->move(131, 25);
    // The check box's tag works as a guard: SelectionChanged holds it at 1 while it updates the
    // box, and SelectAll returns at once while it is 1.
    SetElementTag(cbSelectAll, 0);

    // The three action buttons share one geometry, so only one of them is shown at a time. Which
    // one is shown tells selectionCount, SelectionChanged and SelectAll which counter to use.
    auto actionButton = [strip](const char* name, const QString& caption, int fontPx, bool bold) {
        auto* button = new TBitmapButton(strip);
        button->setObjectName(QLatin1String(name));
        button->setText(caption);
        button->setFont(dpstyle::songFont(fontPx, bold));
        button->setFaces(QStringLiteral(":/BMP/Button"), QStringLiteral(":/BMP/ButtonHot"));
        button->setCaptionColor(Qt::white);
        button->setGeometry(253, 19, 120, 34);
        SetElementTag(button, 0);
        return button;
    };
    btnDP = actionButton("btnDP", QStringLiteral("发送点评(0)"), 12, false);
    btnClear = actionButton("btnClear", QStringLiteral("重新计分(0)"), 12, false);
    btnKQSave = actionButton("btnKQSave", QStringLiteral("保  存"), 15, true);
    btnClear->hide();
    btnKQSave->hide();

    btnCancel = new QPushButton(QStringLiteral("取  消"), strip);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFont(dpstyle::songFont(15));
    btnCancel->setCursor(Qt::PointingHandCursor);
    btnCancel->setGeometry(416, 22, 90, 30);
    btnCancel->setStyleSheet(
        QStringLiteral("QPushButton { color: rgb(0, 128, 255); background: white;"
                       " border: 1px solid rgb(0, 128, 255); border-radius: 3px; }"
                       "QPushButton:hover { color: white; background: rgb(0, 128, 255); }"));

    connect(cbSelectAll, &QCheckBox::clicked, this, [this] { SelectAll(); });
    connect(btnDP, &QAbstractButton::clicked, this, [this] { (void)SendToSelection(); });
    connect(btnClear, &QAbstractButton::clicked, this, [this] { (void)RescoreSelection(); });
    connect(btnCancel, &QAbstractButton::clicked, this, &TSelectionStrip::LeaveSelectionMode);
}

int TSelectionStrip::tileCount() const
{
    TStudentBoard* board = m_host.board();
    // Counts every tile, including the one at index 0; callers compare tileCount() - 1 with the
    // count because that tile is never counted as selected.
    return board ? int(board->tiles().size()) : 0;
}

int TSelectionStrip::selectionCount() const
{
    // The count lives in the element tag of whichever action button is visible; with neither
    // visible (attendance) it is 0.
    if (!btnDP->isHidden())
        return ElementTag(btnDP);
    if (!btnClear->isHidden())
        return ElementTag(btnClear);
    return 0;
}

void TSelectionStrip::enterMode(bool rescore)
{
    TStudentBoard* board = m_host.board();
    if (!board)
        return;
    // Shows the selection page of the tools strip and sets the board mode before the tiles change
    // their views.
    m_pages->setCurrentWidget(m_strip);
    m_host.setBoardMode(TBoardMode::Selection);
    // Entering the mode anew drops a failed upload from an earlier send, so the next press asks
    // for an item again.
    m_sendPending = false;
    cbSelectAll->show();
    btnDP->setVisible(!rescore);
    btnClear->setVisible(rescore);
    btnKQSave->hide();
    // The view must not change under the ticks; re-scoring leaves the view buttons alone.
    board->btnStudent->setVisible(rescore);
    board->btnGroup->setVisible(rescore);

    const QPixmap unchecked = dpstyle::stylePixmap(checkPicture(false));
    for (QWidget* w : board->tiles()) {
        // Tiles with a tag of 0 or less are skipped; the whole-class tile is created with sequence
        // 0, so it keeps its normal view.
        if (ElementTag(w) <= 0)
            continue;
        if (auto* student = qobject_cast<TFrameStudentPanel*>(w)) {
            student->ImageCheck->setPixmap(unchecked);
            // A check image tag of 1 means ticked and 0 means unticked; SelectionChanged,
            // SelectAll and the send loops read it.
            SetElementTag(student->ImageCheck, 0);
            student->ShowSelectionView();
        } else if (auto* group = qobject_cast<TFrameGroupPanel*>(w)) {
            group->ImageCheck->setPixmap(unchecked);
            SetElementTag(group->ImageCheck, 0);
            group->SetSelectMode(true);
        }
    }
    // Zeroes both counters and the visible caption after the new button visibility is set, so the
    // right caption is reset.
    ResetSelectionCount();
}

void TSelectionStrip::RefreshSelectionView()
{
    if (m_host.boardMode() == TBoardMode::Selection)
        enterMode(!btnClear->isHidden());
}

void TSelectionStrip::EnterMultiSelect()
{
    enterMode(false);
}

void TSelectionStrip::EnterRescore()
{
    enterMode(true);
}

void TSelectionStrip::EnterAttendance()
{
    TStudentBoard* board = m_host.board();
    // Attendance exists only in the student view; the call does nothing in the group view or
    // without a board.
    if (!board || board->isGroupView())
        return;
    m_pages->setCurrentWidget(m_strip);
    m_host.setBoardMode(TBoardMode::Attendance);
    m_sendPending = false;
    cbSelectAll->hide();
    btnDP->hide();
    btnClear->hide();
    btnKQSave->show();
    board->btnStudent->hide();
    board->btnGroup->hide();
    for (QWidget* w : board->tiles()) {
        if (ElementTag(w) <= 0)
            continue;
        if (auto* student = qobject_cast<TFrameStudentPanel*>(w))
            student->ShowAttendanceView();
    }
}

void TSelectionStrip::ResetSelectionCount()
{
    SetElementTag(btnDP, 0);
    SetElementTag(btnClear, 0);
    cbSelectAll->setChecked(false);
    // Only the visible button's caption is rewritten; the hidden one only has its tag zeroed.
    if (!btnDP->isHidden())
        btnDP->setText(QStringLiteral("发送点评(0)"));
    else if (!btnClear->isHidden())
        btnClear->setText(QStringLiteral("重新计分(0)"));
}

void TSelectionStrip::SelectionChanged(QObject* checkImage)
{
    if (!checkImage)
        return;
    // The guard tag is held at 1 for the whole update, so a change to the box made here does not
    // tick or untick every tile.
    SetElementTag(cbSelectAll, 1);
    // The tile has already flipped its check image's tag, so 1 here means it was just ticked and
    // adds one, and anything else subtracts one.
    const bool ticked = ElementTag(checkImage) == 1;
    auto count = [&](TBitmapButton* button, const QString& caption) {
        const int n = ElementTag(button) + (ticked ? 1 : -1);
        SetElementTag(button, n);
        button->setText(caption + QString::number(n) + QLatin1Char(')'));
        // Example: with the class tile plus 30 students, ticking the 30th student gives 31 - 1 ==
        // 30 and ticks the box; unticking one gives 29 and clears it.
        cbSelectAll->setChecked(tileCount() - 1 == n);
    };
    if (!btnDP->isHidden())
        count(btnDP, QStringLiteral("发送点评("));
    else if (!btnClear->isHidden())
        count(btnClear, QStringLiteral("重新计分("));
    SetElementTag(cbSelectAll, 0);
}

void TSelectionStrip::SelectAll()
{
    TStudentBoard* board = m_host.board();
    // Returns while SelectionChanged holds the guard.
    if (!board || ElementTag(cbSelectAll) == 1)
        return;
    // The box has already taken its new state from the click, so that state says whether to tick
    // or untick every tile.
    const bool ticked = cbSelectAll->isChecked();
    const QPixmap picture = dpstyle::stylePixmap(checkPicture(ticked));
    int n = 0;
    for (QWidget* w : board->tiles()) {
        TClickLabel* check = nullptr;
        if (auto* student = qobject_cast<TFrameStudentPanel*>(w))
            check = student->ImageCheck;
        else if (auto* group = qobject_cast<TFrameGroupPanel*>(w))
            check = group->ImageCheck;
        if (!check)
            continue;
        check->setPixmap(picture);
        SetElementTag(check, ticked ? 1 : 0);
        // Every check image gets the picture and the tag, but only tiles with a positive tag are
        // counted. With 30 students, 31 images change and the count becomes 30.
        if (ticked && ElementTag(w) > 0)
            ++n;
    }
    if (!btnDP->isHidden()) {
        btnDP->setText(QStringLiteral("发送点评(") + QString::number(n) + QLatin1Char(')'));
        SetElementTag(btnDP, n);
    } else if (!btnClear->isHidden()) {
        btnClear->setText(QStringLiteral("重新计分(") + QString::number(n) + QLatin1Char(')'));
        SetElementTag(btnClear, n);
    }
}

bool TSelectionStrip::SendToSelection()
{
    TStudentBoard* board = m_host.board();
    // The count comes from the button's tag; with nothing ticked the press does nothing.
    const int count = ElementTag(btnDP);
    if (!board || count <= 0)
        return false;
    if (m_sendPending) {
        // The evaluation was given and shown already, only its upload failed: this press sends
        // what waits, it does not give the evaluation a second time.
        if (!m_dm.SaveDPDetails())
            return false;
        LeaveSelectionMode();
        return true;
    }
    const bool groupView = board->isGroupView();
    const std::optional<evaluationtext::TEvaluationChoice> item =
        AskEvaluationItem(m_dm, groupView ? QStringLiteral("已选小组") : QStringLiteral("已选学生"));
    if (!item)
        return false;
    // The item name travels whole even with a space or a comma in it.
    const auto parts = evaluationtext::EvaluationForClass(m_host.classKey(), *item);
    // A choice that yields no evaluation for this class ends the send with nothing recorded.
    if (!parts)
        return false;

    const QList<QWidget*> tiles = board->tiles();
    TFrameStudentPanel* wholeClass = board->wholeClassTile();
    bool recorded = true;
    // The whole-class tile gets the same points for each student, so the class total grows with
    // the students' totals.
    auto addStudentPoints = [&](TFrameStudentPanel* student) {
        student->AddPoints(parts->item.itemType(), parts->item.value);
        if (wholeClass)
            wholeClass->AddPoints(parts->item.itemType(), parts->item.value);
    };
    // A group whose record is refused gets no points on its badge, and the whole send reports
    // failure.
    auto recordGroup = [&](TFrameGroupPanel* group) {
        if (!m_dm.AddDPRecord(*parts, group->groupId(), dpconst::kObjGroup)) {
            recorded = false;
            return;
        }
        board->groupBoard()->AddGroupPoints(group, parts->item.itemType(), parts->item.value, 0);
    };

    // Every countable tile ticked: in the student view this is one class record ("ALL" as a class
    // object) instead of one record per student.
    if (tileCount() - 1 == count) {
        if (!groupView) {
            recorded = m_dm.AddDPRecord(*parts, QStringLiteral("ALL"), dpconst::kObjClass);
            // If the class record is refused, no tile gets points, because the loop condition
            // fails at once.
            for (qsizetype i = 1; recorded && i < tiles.size(); ++i) {
                if (auto* student = qobject_cast<TFrameStudentPanel*>(tiles[i]))
                    addStudentPoints(student);
            }
        } else {
            // The group view has no class-wide record, so each group is still recorded on its own.
            for (qsizetype i = 1; i < tiles.size(); ++i) {
                if (auto* group = qobject_cast<TFrameGroupPanel*>(tiles[i]))
                    recordGroup(group);
            }
        }
    } else {
        // Starting at 1 skips the whole-class tile; unticked tiles are passed over.
        for (qsizetype i = 1; i < tiles.size(); ++i) {
            if (auto* student = qobject_cast<TFrameStudentPanel*>(tiles[i])) {
                if (!student->checked())
                    continue;
                if (m_dm.AddDPRecord(*parts, student->studentCode(), dpconst::kObjStudent))
                    addStudentPoints(student);
                else
                    recorded = false;
            } else if (auto* group = qobject_cast<TFrameGroupPanel*>(tiles[i])) {
                if (group->checked())
                    recordGroup(group);
            }
        }
    }
    // A failed upload (or a record the data module refused) keeps the mode and the ticks; the
    // records made stay pending and go with the next successful save.
    const bool saved = m_dm.SaveDPDetails();
    if (!saved || !recorded) {
        // Only a failed upload sets the pending flag. A refused record with a good upload leaves
        // the flag false, so the next press asks for an item again.
        m_sendPending = m_sendPending || !saved;
        return false;
    }
    LeaveSelectionMode();
    return true;
}

bool TSelectionStrip::RescoreSelection()
{
    TStudentBoard* board = m_host.board();
    if (!board || ElementTag(btnClear) < 1)
        return false;
    // Gathers the ticked tiles first, so that no tile changes before both server steps are tried.
    QList<TFrameStudentPanel*> students;
    QList<TFrameGroupPanel*> groups;
    for (QWidget* w : board->tiles()) {
        // The whole-class tile (tag 0) is never reset directly; its totals are recomputed below.
        if (ElementTag(w) <= 0)
            continue;
        if (auto* student = qobject_cast<TFrameStudentPanel*>(w); student && student->checked())
            students << student;
        else if (auto* group = qobject_cast<TFrameGroupPanel*>(w); group && group->checked())
            groups << group;
    }
    // Evaluations still waiting go first, so that the reset clears them too instead of their
    // points arriving after it. Either step failing keeps the mode, the ticks and the scores.
    if (!m_dm.SaveDPDetails())
        return false;
    QStringList codes;
    for (TFrameStudentPanel* student : std::as_const(students))
        codes << student->studentCode();
    QStringList ids;
    for (TFrameGroupPanel* group : std::as_const(groups))
        ids << group->groupId();
    // Students are reset on the server and shown at zero on their tiles before the groups are
    // tried.
    if (!m_dm.ResetStudentScores(codes))
        return false;
    for (TFrameStudentPanel* student : std::as_const(students))
        student->SetScores(0, 0);
    if (!m_dm.ResetGroupScores(ids))
        return false;
    for (TFrameGroupPanel* group : std::as_const(groups))
        group->SetScores(0, 0);
    // In the student view, the whole-class tile is refilled from the data module's fresh sum
    // rather than set to zero, because unticked students keep their points.
    if (!board->isGroupView()) {
        if (TFrameStudentPanel* wholeClass = board->wholeClassTile()) {
            const TScorePair sum = m_dm.SumDPScores();
            wholeClass->SetScores(sum.by, sum.pp);
        }
    }
    LeaveSelectionMode();
    return true;
}

void TSelectionStrip::LeaveSelectionMode()
{
    m_sendPending = false;
    // Shows the tools strip again in place of the selection page.
    m_host.showToolsStrip(true);
    m_host.setBoardMode(TBoardMode::Normal);
    TStudentBoard* board = m_host.board();
    if (board) {
        for (QWidget* w : board->tiles()) {
            if (ElementTag(w) <= 0)
                continue;
            if (auto* student = qobject_cast<TFrameStudentPanel*>(w)) {
                // Each tile returns to the normal view with the user's score display setting.
                student->ShowNormalView(m_dm.settings.showScore);
                SetElementTag(student->ImageCheck, 0);
            } else if (auto* group = qobject_cast<TFrameGroupPanel*>(w)) {
                group->SetSelectMode(false);
                SetElementTag(group->ImageCheck, 0);
            }
        }
    }
    // The counters are zeroed after the mode change, while the action buttons keep their
    // visibility from the mode.
    ResetSelectionCount();
    if (board) {
        // The view buttons come back in every case; both selection modes and attendance may have
        // hidden them.
        board->btnStudent->show();
        board->btnGroup->show();
    }
}
