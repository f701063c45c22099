#pragma once

#include "uEvaluationText.h"

#include <QString>

class Tdm;

// One target of the board that a single evaluation is given to.
struct TEvaluationTarget
{
    enum class Kind
    {
        Student,    // one student: code is the student's code
        WholeClass, // the whole-class tile: code is "ALL"
        Group       // one group: code is the group's ID
    };
    Kind kind = Kind::Student;
    QString code;
    QString title; // what the dialog's title names: the tile's name text, "全班", "小组 " + name
};

// What the evaluation of one target needs of the board it is shown on. The main window provides
// it; this library knows nothing else of the window.
class TEvaluationBoard
{
public:
    virtual ~TEvaluationBoard() = default;

    // The open class's key "year,grade,class".
    virtual QString classKey() const = 0;
    // True while a single target may be evaluated: the board in its normal mode, on screen.
    virtual bool canEvaluate() const = 0;
    // Adds the points on screen: a student's tile and the whole-class tile; for the whole class
    // every student tile and, once for each, the whole-class tile; a group's badge.
    virtual void showPoints(const TEvaluationTarget& target,
                            const evaluationtext::TEvaluationChoice& item) = 0;
    // Tells the honour-roll window that the student, the class ("ALL") or the group was evaluated.
    virtual void notifyHonourRoll(const QString& code) = 0;
};

// A click on a tile: asks for the item with the target's title, then ApplyEvaluation. Nothing
// happens when the board cannot evaluate now or the dialog is closed without a choice.
void EvaluateTarget(Tdm& dm, TEvaluationBoard& board, const TEvaluationTarget& target);

// Records the chosen item for the target, adds its points on screen, uploads at once (a failed
// upload shows its error and the record waits in the outbox), tells the honour roll and, for a
// group, saves the group's totals. False when nothing was recorded: the board cannot evaluate
// now, the class key does not read, or the data module refused the record. The points appear on
// screen only for a record that exists.
bool ApplyEvaluation(Tdm& dm, TEvaluationBoard& board, const TEvaluationTarget& target,
                     const evaluationtext::TEvaluationChoice& item);
