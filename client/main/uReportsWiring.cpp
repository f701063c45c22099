/*
 * Creates the report page on the report sheet and connects the buttons that move between the page
 * and the class board.
 */
#include "uReportsWiring.h"

#include "reports/uReportPage.h"
#include "uFrameButton.h"
#include "uMainHost.h"
#include "uStudentBoard.h"
#include "uWindowPieces.h"

#include <QLayout>
#include <QStackedWidget>

TReportPage* WireReportPage(Tdm& dm, TMainHost& host, QStackedWidget* pages, QWidget* reportSheet,
                            QStackedWidget* strips, QWidget* reportStrip, TFrameButton* open,
                            TFrameButton* back)
{
    // The page reads the class key through this lambda each time it asks, so it sees the current
    // class; the host is held by reference and must outlive the page.
    auto* page = new TReportPage(
        dm, [&host] { return host.classKey(); }, reportSheet);
    reportSheet->layout()->addWidget(page);
    QObject::connect(open, &TFrameButton::clicked, page, [=] {
        pages->setCurrentWidget(reportSheet);
        strips->setCurrentWidget(reportStrip);
        strips->setVisible(true);
        page->OpenPage();
    });
    QObject::connect(back, &TFrameButton::clicked, page, [&host] {
        host.showStudentPage();
        host.showToolsStrip(true);
        if (TStudentBoard* board = host.board())
            board->SwitchBoardView(board->btnGroup->isChecked() ? board->btnGroup : board->btnStudent);
    });
    return page;
}
