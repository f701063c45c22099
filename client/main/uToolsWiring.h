#pragma once

class QWidget;
class TFrameButton;
class TMainHost;
class Tdm;

// Connects the classroom tools of the tools strip: "随机" (roll call and evaluation of the pick),
// "计时器" (the timer) and "光荣榜" (the honour roll beside the window).
void WireClassroomTools(Tdm& dm, TMainHost& host, QWidget* window, TFrameButton* range, TFrameButton* timer,
                        TFrameButton* order);
