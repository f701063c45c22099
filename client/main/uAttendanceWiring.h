#pragma once

#include <QList>
#include <QPixmap>

class QWidget;
class TFrameButton;
class TKQSheet;
class TKQTaking;
class TReportPage;
class TMainHost;
class TSelectionStrip;
class Tdm;

// Connects attendance taking: "考勤" on the tools strip enters the mode on the board, "保  存" on
// the selection strip saves, and a rebuilt board shows the states chosen so far. The taking lives
// as long as the window; images24 is the window's 24 x 24 image list.
TKQTaking* WireAttendance(Tdm& dm, TMainHost& host, TSelectionStrip& strip, QWidget* window,
                          TFrameButton* attendanceButton, const QList<QPixmap>& images24);

// Puts the attendance records sheet on the report page: the page's query step with "考勤记录" down
// fills it for the period shown, a deletion runs that step again, and the export takes its rows.
TKQSheet* WireAttendanceSheet(Tdm& dm, TMainHost& host, TReportPage* page, const QList<QPixmap>& images24);
