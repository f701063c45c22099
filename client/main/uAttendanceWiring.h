#pragma once

#include <QList>
#include <QPixmap>

class QWidget;
class TFrameButton;
class TKQTaking;
class TMainHost;
class TSelectionStrip;
class Tdm;

// Connects attendance taking: "考勤" on the tools strip enters the mode on the board, "保  存" on
// the selection strip saves, and a rebuilt board shows the states chosen so far. The taking lives
// as long as the window; images24 is the window's 24 x 24 image list.
TKQTaking* WireAttendance(Tdm& dm, TMainHost& host, TSelectionStrip& strip, QWidget* window,
                          TFrameButton* attendanceButton, const QList<QPixmap>& images24);
