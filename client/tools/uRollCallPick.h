#pragma once

#include "uEvaluationText.h"

#include <QString>

class Tdm;

// What the roll call's evaluation needs of the board it was started from. The main window
// provides it; the tools know nothing else of the window.
class TRollCallBoard
{
public:
    virtual ~TRollCallBoard() = default;

    // The open class's key "year,grade,class"; empty when none is open.
    virtual QString classKey() const = 0;
    // True when the board shows groups.
    virtual bool groupView() const = 0;
    // Gives the item chosen in the send-evaluation dialog to the tile of the student or group
    // with that code, as choosing it after a click on the tile would: the record, the points on
    // screen, the upload and the honour roll. False when no tile carries the code.
    virtual bool evaluateTile(const QString& code, const evaluationtext::TEvaluationChoice& item) = 0;
};

// The tool "随机": the roll call, then the send-evaluation dialog for the one picked ("小组 " and
// the name for a group), then the evaluation of the picked student's or group's tile.
void EvaluateRollCallPick(Tdm& dm, TRollCallBoard& board);
