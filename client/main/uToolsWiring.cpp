/*
 * Adapts the student board to the roll call's TRollCallBoard interface and connects the random,
 * timer and honour roll buttons. The adapter asks the host for the board on every call, so it
 * follows view switches and returns false while no board exists.
 */
#include "uToolsWiring.h"

#include "tools/ufrmScoreOrder.h"
#include "tools/ufrmTimer.h"
#include "tools/uRollCallPick.h"
#include "uFrameButton.h"
#include "uFrameGroupPanel.h"
#include "uFrameStudentPanel.h"
#include "uMainHost.h"
#include "uSelection.h"
#include "uStudentBoard.h"

#include <memory>

namespace {

// The board as the roll call sees it: the pick is evaluated on its tile as a click would.
class TBoardRollCall : public TRollCallBoard
{
public:
    TBoardRollCall(Tdm& dm, TMainHost& host)
        : m_dm(dm)
        , m_host(host)
    {
    }

    QString classKey() const override { return m_host.classKey(); }
    bool groupView() const override { return m_host.board() && m_host.board()->isGroupView(); }

    bool evaluateTile(const QString& code, const evaluationtext::TEvaluationChoice& item) override
    {
        TStudentBoard* board = m_host.board();
        if (!board)
            return false;
        // In the group view the picked code is a group id, so it is looked up among the group
        // tiles.
        if (board->isGroupView()) {
            TFrameGroupPanel* tile = board->groupTile(code);
            return tile && ApplyGroupEvaluation(m_dm, m_host, tile, item);
        }
        TFrameStudentPanel* tile = board->studentTile(code);
        // The whole-class tile is no pick.
        if (!tile || tile == board->wholeClassTile())
            return false;
        return ApplyTileEvaluation(m_dm, m_host, tile, item);
    }

private:
    Tdm& m_dm;
    TMainHost& m_host;
};

} // namespace

void WireClassroomTools(Tdm& dm, TMainHost& host, QWidget* window, TFrameButton* range, TFrameButton* timer,
                        TFrameButton* order)
{
    // The lambda holds a copy of the shared pointer, which keeps the adapter alive for as long as
    // the connection lasts.
    auto rollCall = std::make_shared<TBoardRollCall>(dm, host);
    QObject::connect(range, &TFrameButton::clicked, window,
                     [&dm, rollCall] { EvaluateRollCallPick(dm, *rollCall); });
    QObject::connect(timer, &TFrameButton::clicked, window, [] { ShowClassTimer(); });
    // The group view is read when the button is clicked, so the honour roll matches the view shown
    // at that moment.
    QObject::connect(order, &TFrameButton::clicked, window, [&dm, &host, window] {
        (void)ShowHonourRoll(dm, window, host.board() && host.board()->isGroupView());
    });
}
