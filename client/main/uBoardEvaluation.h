#pragma once

#include "evaluation/uEvaluateTarget.h"

class TFrameGroupPanel;
class TFrameStudentPanel;
class TMainHost;

// The student board as a single evaluation sees it: the open class, whether the board is in its
// normal mode on screen, the points on its tiles and the honour roll.
class TBoardEvaluation : public TEvaluationBoard
{
public:
    explicit TBoardEvaluation(TMainHost& host);

    // The target a student tile (or the whole-class tile) stands for.
    TEvaluationTarget targetOf(const TFrameStudentPanel* tile) const;
    // The target a group tile stands for; title is the group's tile title.
    static TEvaluationTarget targetOf(const TFrameGroupPanel* tile, const QString& title);

    QString classKey() const override;
    bool canEvaluate() const override;
    void showPoints(const TEvaluationTarget& target, const evaluationtext::TEvaluationChoice& item) override;
    void notifyHonourRoll(const QString& code) override;

private:
    TMainHost& m_host;
};
