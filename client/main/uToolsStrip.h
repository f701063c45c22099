#pragma once

class QLabel;
class QWidget;
class TFrameButton;

// The tool buttons of the tools strip's tool page, from the left.
struct TToolButtons
{
    TFrameButton* back = nullptr;        // "班级列表"
    TFrameButton* report = nullptr;      // "班级报表"
    TFrameButton* multiSelect = nullptr; // "多选"
    TFrameButton* rollCall = nullptr;    // "随机"
    TFrameButton* attendance = nullptr;  // "考勤"
    TFrameButton* rescore = nullptr;     // "重新计分"
    TFrameButton* timer = nullptr;       // "计时器"
    TFrameButton* honourRoll = nullptr;  // "光荣榜"
};

// Creates the tool buttons on the strip at their design places.
TToolButtons CreateToolButtons(QWidget* strip);
// The tools keep their design places; a hidden one ("考勤" in the group view) gives its place to
// the tools after it, so that the strip has no hole. Run when a tool is shown or hidden.
void PackToolButtons(QWidget* strip);
// Puts the navigation title under the tools strip, or, without the strip (on the class page),
// in the strip's place so that no empty band sits above it.
void PlaceNavigation(QWidget* area, QWidget* strip, QLabel* title);
