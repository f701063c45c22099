#include "uEvaluateTarget.h"

#include "uConstDP.h"
#include "uDM.h"
#include "ufrmSendDP.h"

namespace {

QString objectTypeOf(TEvaluationTarget::Kind kind)
{
    switch (kind) {
    case TEvaluationTarget::Kind::WholeClass:
        return dpconst::kObjClass;
    case TEvaluationTarget::Kind::Group:
        return dpconst::kObjGroup;
    case TEvaluationTarget::Kind::Student:
        break;
    }
    return dpconst::kObjStudent;
}

} // namespace

void EvaluateTarget(Tdm& dm, TEvaluationBoard& board, const TEvaluationTarget& target)
{
    if (!board.canEvaluate())
        return;
    if (const std::optional<evaluationtext::TEvaluationChoice> item = AskEvaluationItem(dm, target.title))
        (void)ApplyEvaluation(dm, board, target, *item);
}

bool ApplyEvaluation(Tdm& dm, TEvaluationBoard& board, const TEvaluationTarget& target,
                     const evaluationtext::TEvaluationChoice& item)
{
    if (!board.canEvaluate() || target.code.isEmpty())
        return false;
    const Result<evaluationtext::TEvaluationParts> parts =
        evaluationtext::EvaluationForClass(board.classKey(), item);
    if (!parts || !dm.AddDPRecord(*parts, target.code, objectTypeOf(target.kind)))
        return false;
    board.showPoints(target, item);
    const bool group = target.kind == TEvaluationTarget::Kind::Group;
    // Under the members' rule the group row shows the members' new sum, as the honour roll reads it.
    if (group && dm.settings.groupRule == dpconst::kGroupRuleSum && dm.cdsGroupInfo.isActive() &&
        dm.cdsGroupInfo.locate(QStringLiteral("ID"), {target.code}))
        (void)dm.SumGroupScore(target.code);
    // A failed upload shows its error and keeps the record pending for the next save.
    (void)dm.SaveDPDetails();
    board.notifyHonourRoll(target.code);
    if (group)
        (void)dm.SaveGroupScores();
    return true;
}
