#pragma once

#include "uEvaluationText.h"

#include <QObject>

class QCheckBox;
class QPushButton;
class QStackedWidget;
class QWidget;
class TBitmapButton;
class TFrameGroupPanel;
class TFrameStudentPanel;
class TMainHost;
class Tdm;

// Evaluates one tile of the board: a student, or the whole class ("ALL"), through the
// evaluation library's single-target evaluation (EvaluateTarget). Nothing happens outside the
// normal board mode or while the report page is shown.
void EvaluateBoardTile(Tdm& dm, TMainHost& host, TFrameStudentPanel* tile);
// The same once the item was chosen (ApplyEvaluation). False when nothing was recorded.
bool ApplyTileEvaluation(Tdm& dm, TMainHost& host, TFrameStudentPanel* tile,
                         const evaluationtext::TEvaluationChoice& item);
// The same for a group tile: the group's record, its badge, the upload, the honour roll and the
// group's totals.
bool ApplyGroupEvaluation(Tdm& dm, TMainHost& host, TFrameGroupPanel* tile,
                          const evaluationtext::TEvaluationChoice& item);

// The selection strip of the tools strip and the two selection modes of the board: "多选" gives
// one evaluation to the ticked students or groups, "重新计分" sets their totals back to zero.
// Which action button is visible tells the handlers which mode is active.
class TSelectionStrip : public QObject
{
    Q_OBJECT
public:
    // strip is the selection page of the tools strip pages; the controls are built on it.
    TSelectionStrip(Tdm& dm, TMainHost& host, QStackedWidget* pages, QWidget* strip);

    void EnterMultiSelect();
    void EnterRescore();
    // Attendance mode: the strip with "保  存" and "取  消" only, board mode 1, the student tiles in
    // their attendance view. The view buttons hide, so that the view does not change under the
    // chosen states.
    void EnterAttendance();
    // The check image of a tile was just toggled.
    void SelectionChanged(QObject* checkImage);
    void SelectAll();
    // True when the evaluation was recorded and uploaded (the mode is left then).
    bool SendToSelection();
    // True when the cleared totals were uploaded (the mode is left then).
    bool RescoreSelection();
    void ResetSelectionCount();
    // The board built new tiles while a selection mode was on (a view switch): the mode starts
    // again on them, with nothing ticked and the count at zero.
    void RefreshSelectionView();
    void LeaveSelectionMode();

    // The count of the visible action button.
    int selectionCount() const;

    QCheckBox* cbSelectAll = nullptr;
    TBitmapButton* btnDP = nullptr;
    TBitmapButton* btnClear = nullptr;
    TBitmapButton* btnKQSave = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void enterMode(bool rescore);
    int tileCount() const;

    Tdm& m_dm;
    TMainHost& m_host;
    QStackedWidget* m_pages;
    QWidget* m_strip;
    // A send whose evaluation was given but whose upload failed: the next press only sends.
    bool m_sendPending = false;
};
