/*
 * Connects attendance taking and the attendance sheet to the main window. TBoardKQ presents the
 * host's board and selection strip through the TKQBoard interface. TAttendanceWiring, a child of
 * the window, owns that adapter and the TKQTaking that uses it, so both are freed with the window.
 * The two wiring functions then connect buttons and report-page signals to them.
 */
#include "uAttendanceWiring.h"

#include "attendance/uKQSheet.h"
#include "attendance/uKQTaking.h"
#include "reports/uReportPage.h"
#include "uBoardTiles.h"
#include "uFrameButton.h"
#include "uFrameStudentPanel.h"
#include "uMainHost.h"
#include "uSelection.h"
#include "uStudentBoard.h"
#include "uWindowPieces.h"

#include <memory>

namespace {

// The board and the selection strip as attendance taking sees them.
class TBoardKQ : public TKQBoard
{
public:
    TBoardKQ(TMainHost& host, TSelectionStrip& strip, QWidget* window)
        : m_host(host)
        , m_strip(strip)
        , m_window(window)
    {
    }

    QString classKey() const override { return m_host.classKey(); }
    bool attendanceMode() const override { return m_host.boardMode() == TBoardMode::Attendance; }

    QList<TKQTile> studentTiles() const override
    {
        QList<TKQTile> list;
        TStudentBoard* board = m_host.board();
        // With no board or in group view there are no student tiles to take attendance on, so the
        // list is empty.
        if (!board || board->isGroupView())
            return list;
        for (TFrameStudentPanel* tile : board->boardTiles().studentTilesInOrder())
            list.append({tile, tile->studentCode(), tile->ImageCheck, tile->ImageStudent});
        return list;
    }

    void showAttendanceMode() override { m_strip.EnterAttendance(); }

    bool inAttendanceView(QWidget* tile) const override
    {
        auto* student = qobject_cast<TFrameStudentPanel*>(tile);
        // Only student tiles count; a viewMarker of 1 marks a tile shown in the attendance view.
        return student && student->viewMarker() == 1;
    }

    void leaveAttendanceMode() override { m_strip.LeaveSelectionMode(); }
    QWidget* window() const override { return m_window; }

private:
    TMainHost& m_host;
    TSelectionStrip& m_strip;
    QWidget* m_window;
};

// The taking and the board view it works through, freed together with the window.
class TAttendanceWiring : public QObject
{
public:
    TAttendanceWiring(Tdm& dm, TMainHost& host, TSelectionStrip& strip, QWidget* window,
                      const QList<QPixmap>& images24)
        : QObject(window)
        , m_board(host, strip, window)
        , taking(new TKQTaking(dm, m_board, images24, this))
    {
    }

private:
    // Declared before taking, so it is built first and exists when TKQTaking receives a reference
    // to it.
    TBoardKQ m_board;

public:
    TKQTaking* taking;
};

} // namespace

TKQTaking* WireAttendance(Tdm& dm, TMainHost& host, TSelectionStrip& strip, QWidget* window,
                          TFrameButton* attendanceButton, const QList<QPixmap>& images24)
{
    auto* wiring = new TAttendanceWiring(dm, host, strip, window, images24);
    TKQTaking* taking = wiring->taking;
    // Using taking as the connection context drops these connections when taking is deleted.
    QObject::connect(attendanceButton, &TFrameButton::clicked, taking, &TKQTaking::Enter);
    // The result of Save is not used here.
    QObject::connect(strip.btnKQSave, &QAbstractButton::clicked, taking, [taking] { (void)taking->Save(); });
    // A rebuilt board shows the states chosen so far.
    if (TStudentBoard* board = host.board())
        QObject::connect(board, &TStudentBoard::viewRebuilt, taking, &TKQTaking::RefreshTiles);
    return taking;
}

TKQSheet* WireAttendanceSheet(Tdm& dm, TMainHost& host, TReportPage* page, const QList<QPixmap>& images24)
{
    auto* sheet = new TKQSheet(dm, images24);
    page->setAttendanceSheet(sheet);
    QObject::connect(page, &TReportPage::attendanceQueryRequested, sheet,
                     [sheet, &host](const TReportPeriod& period) {
                         // The end passed to the sheet is the day after the period's last day; a
                         // period ending on the 30th is queried with the 31st as its end.
                         sheet->setPeriod(host.classKey(), period.from, period.to.addDays(1));
                         (void)sheet->Query();
                     });
    // Lets the sheet run the page's query again.
    sheet->queryAgain = [page] { page->Query(); };
    page->setAttendanceExport([sheet] { return sheet->exportRows(); });
    return sheet;
}
