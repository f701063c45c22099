/*
 * Joins the roll call to the evaluation: the picked code and name go to the evaluation dialog, and
 * its choice to the board's tile.
 */
#include "uRollCallPick.h"

#include "commatext.h"
#include "ufrmRange.h"
#include "ufrmSendDP.h"

void EvaluateRollCallPick(Tdm& dm, TRollCallBoard& board)
{
    const bool groups = board.groupView();
    const QStringList pick = commatext::split(RunRollCall(dm, board.classKey(), groups));
    if (pick.size() != 2 || pick[0].isEmpty())
        return;
    const QString target = groups ? QStringLiteral("小组 ") + pick[1] : pick[1];
    if (const std::optional<evaluationtext::TEvaluationChoice> item = AskEvaluationItem(dm, target))
        (void)board.evaluateTile(pick[0], *item);
}
