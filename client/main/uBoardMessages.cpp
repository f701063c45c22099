/*
 * Carries window messages between the board and the honour-roll window. Outgoing messages find
 * that window by its caption and are delivered with sendEvent, so the receiver handles them before
 * the call returns. Incoming ones reach handleMessage and are dispatched on their number. wParam
 * carries the view, 0 for students and 1 for groups, and nothing is sent or handled while the host
 * has no board.
 */
#include "uBoardMessages.h"

#include "data/uDM.h"
#include "data/uPubType.h"
#include "uFrameGroupPanel.h"
#include "uFrameStudentPanel.h"
#include "ufrmMessage.h"
#include "uGroupBoard.h"
#include "uMainHost.h"
#include "uStudentBoard.h"
#include "uWindowMessages.h"
#include "uWindowPieces.h"

#include <QCoreApplication>
#include <QTimer>

TBoardMessages::TBoardMessages(Tdm& dm, TMainHost& host, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_host(host)
{
}

void TBoardMessages::SyncHonourRollView()
{
    QWidget* honourRoll = FindWindowByCaption(dpmsg::kHonourRollCaption);
    TStudentBoard* board = m_host.board();
    if (!honourRoll || !board)
        return;
    dpmsg::TWindowMessage message(dpmsg::kSyncView, board->isGroupView() ? 1 : 0, 0);
    QCoreApplication::sendEvent(honourRoll, &message);
}

void TBoardMessages::NotifyHonourRoll(const QString& code)
{
    QWidget* honourRoll = FindWindowByCaption(dpmsg::kHonourRollCaption);
    TStudentBoard* board = m_host.board();
    if (!honourRoll || !board)
        return;
    // The record points into this local string, which is valid only because sendEvent is
    // synchronous. The length counts the terminating null that c_str supplies, so "S01" gives 4.
    const std::u16string text = code.toStdU16String();
    dpmsg::TCodeRecord record;
    record.length = qint32(text.size() + 1);
    record.text = text.c_str();
    dpmsg::TWindowMessage message(dpmsg::kTargetEvaluated, board->isGroupView() ? 1 : 0,
                                  reinterpret_cast<qintptr>(&record));
    QCoreApplication::sendEvent(honourRoll, &message);
}

void TBoardMessages::handleMessage(int message, qintptr wParam, qintptr lParam)
{
    TStudentBoard* board = m_host.board();
    if (!board)
        return;
    switch (message) {
    case dpmsg::kScoreDisplay:
        // A selection mode shows check marks on the tiles; leaving it shows the new display.
        if (m_host.studentPageShown() && !board->isGroupView() && m_host.boardMode() == TBoardMode::Normal) {
            // With showScore 1 the totals are recalculated first, so the display applied next
            // shows current sums.
            if (m_dm.settings.showScore == 1)
                m_dm.RecalcTotalScores();
            board->applyScoreDisplay(m_dm.settings.showScore);
        }
        break;
    case dpmsg::kOpenTarget: {
        const QString code = dpmsg::TWindowMessage(message, wParam, lParam).codeText();
        // A request is acted on only when the board already shows the matching view; a student
        // code that arrives while the group view is shown is dropped.
        if (wParam == 0 && !board->isGroupView()) {
            if (TFrameStudentPanel* tile = board->studentTile(code))
                board->EvaluateTile(tile);
        } else if (wParam == 1 && board->isGroupView()) {
            if (TFrameGroupPanel* tile = board->groupTile(code))
                board->groupBoard()->GroupTileClick(tile);
        }
        break;
    }
    case dpmsg::kSyncView:
        if (board->isBuilding()) {
            // Not inside a build: the switch comes when the tiles are there, so that the view
            // buttons and the view stay in step.
            QTimer::singleShot(50, this, [this, wParam] { handleMessage(dpmsg::kSyncView, wParam, 0); });
            break;
        }
        // Only an unchecked button is switched, so a message naming the view already shown does
        // not switch it again.
        if (wParam == 0 && !board->btnStudent->isChecked()) {
            board->btnStudent->setChecked(true);
            board->SwitchBoardView(board->btnStudent);
        } else if (wParam == 1 && !board->btnGroup->isChecked()) {
            board->btnGroup->setChecked(true);
            board->SwitchBoardView(board->btnGroup);
        }
        break;
    default:
        break;
    }
}
