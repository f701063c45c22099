/*
 * Adapts the host's student board to the evaluation interface: it turns tiles into evaluation
 * targets, says whether an evaluation may start, puts an item's points on the tiles it concerns
 * and passes evaluated codes on to the honour roll. The host is held by reference and asked for
 * the board on every call, so a board that is absent or rebuilt between calls is seen each time.
 */
#include "uBoardEvaluation.h"

#include "uFrameGroupPanel.h"
#include "uFrameStudentPanel.h"
#include "uGroupBoard.h"
#include "uMainHost.h"
#include "uPubType.h"
#include "uStudentBoard.h"

#include <QLabel>

TBoardEvaluation::TBoardEvaluation(TMainHost& host)
    : m_host(host)
{
}

TEvaluationTarget TBoardEvaluation::targetOf(const TFrameStudentPanel* tile) const
{
    const TStudentBoard* board = m_host.board();
    // The whole-class tile is known only by being the board's whole-class tile; its target code is
    // "ALL" rather than the tile's own student code. Without a board every tile counts as a
    // student.
    const bool wholeClass = board && tile == board->wholeClassTile();
    return {wholeClass ? TEvaluationTarget::Kind::WholeClass : TEvaluationTarget::Kind::Student,
            wholeClass ? QStringLiteral("ALL") : tile->studentCode(), tile->LabelStudentName->text()};
}

TEvaluationTarget TBoardEvaluation::targetOf(const TFrameGroupPanel* tile, const QString& title)
{
    return {TEvaluationTarget::Kind::Group, tile->groupId(), title};
}

QString TBoardEvaluation::classKey() const
{
    return m_host.classKey();
}

bool TBoardEvaluation::canEvaluate() const
{
    // All three must hold: a board exists, it is in Normal mode rather than attendance or
    // selection, and the student page is on screen.
    return m_host.board() && m_host.boardMode() == TBoardMode::Normal && m_host.studentPageShown();
}

void TBoardEvaluation::showPoints(const TEvaluationTarget& target,
                                  const evaluationtext::TEvaluationChoice& item)
{
    TStudentBoard* board = m_host.board();
    if (!board)
        return;
    const QString type = item.itemType();
    TFrameStudentPanel* wholeClass = board->wholeClassTile();
    switch (target.kind) {
    case TEvaluationTarget::Kind::WholeClass:
        // Every student gains the points once, and the whole-class tile once for each of them.
        for (QWidget* w : board->tiles()) {
            auto* student = qobject_cast<TFrameStudentPanel*>(w);
            // Widgets that are not student panels, and tiles whose tag is not positive, gain
            // nothing; with 30 such students and an item of 2 points, the whole-class tile gains
            // 60.
            if (!student || ElementTag(student) <= 0)
                continue;
            student->AddPoints(type, item.value);
            if (wholeClass)
                wholeClass->AddPoints(type, item.value);
        }
        break;
    case TEvaluationTarget::Kind::Student:
        // The comparison keeps a code that leads to the whole-class tile from crediting it twice,
        // since that tile gets the points just below anyway.
        if (TFrameStudentPanel* tile = board->studentTile(target.code); tile && tile != wholeClass)
            tile->AddPoints(type, item.value);
        if (wholeClass)
            wholeClass->AddPoints(type, item.value);
        break;
    case TEvaluationTarget::Kind::Group:
        if (TFrameGroupPanel* tile = board->groupTile(target.code))
            board->groupBoard()->AddGroupPoints(tile, type, item.value, 0);
        break;
    }
}

void TBoardEvaluation::notifyHonourRoll(const QString& code)
{
    m_host.NotifyHonourRoll(code);
}
