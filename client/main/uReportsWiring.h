#pragma once

class QStackedWidget;
class QWidget;
class TFrameButton;
class TMainHost;
class TReportPage;
class Tdm;

// Puts the report page on the window's report sheet and connects "班级报表" (show the sheet with
// the strip that holds "返回班级", then open the page on "本周") and "返回班级" (back to the board
// in the view that was shown). Returns the page, owned by the sheet.
TReportPage* WireReportPage(Tdm& dm, TMainHost& host, QStackedWidget* pages, QWidget* reportSheet,
                            QStackedWidget* strips, QWidget* reportStrip, TFrameButton* open,
                            TFrameButton* back);
