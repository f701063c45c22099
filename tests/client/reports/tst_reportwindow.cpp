// The report page inside the real main window: "班级报表" opens it on this week's records,
// deleting a record there takes its points off the board, "返回班级" goes back to the board.
#include "main/uClassPage.h"
#include "main/uFrameClassPanel.h"
#include "main/uFrameStudentPanel.h"
#include "main/ufrmDPMain.h"
#include "main/uStudentBoard.h"
#include "mainwindowtest.h"
#include "modal.h"
#include "reportfixture.h"
#include "screenshot.h"
#include "uFrameButton.h"
#include "ufrmMessage.h"
#include "uPubType.h"
#include "uReportPage.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace qt = quorixpub::testing;

// prepareSchool, tearDownSession, serverTotals and m_boxes come from the ReportSchoolTest fixture.
// This class adds the real main window on top of that seeded school.
class TestReportWindow : public ReportSchoolTest
{
    Q_OBJECT

private:
    // The window is reset in cleanupTestCase before tearDownSession runs.
    std::unique_ptr<TfrmDPMain> m_window;

    Tdm& dm() const { return *m_window->dm(); }

    // Goes back to the class list first, so it works even while a board or report is showing. The
    // card is matched by ElementHint against the class key. Returns true only when OpenClass
    // succeeds and the board has at least one tile. Returns false when no card matches.
    bool openClass(const QString& key)
    {
        m_window->BackToClassList();
        for (TFrameClassPanel* card : m_window->classPage()->cards()) {
            if (ElementHint(card) == key)
                return m_window->classPage()->OpenClass(card).ok() && !m_window->board()->tiles().isEmpty();
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(prepareSchool(&error), qPrintable(error));
        // The scope is created before the window and kept for the whole test case. The answer
        // queued later in openDeleteAndGoBack is given while this scope is alive.
        m_boxes = std::make_unique<qt::Scope>();
        m_window = openMainWindow(QSize(1280, 800));
        QVERIFY(m_window);
    }

    void cleanupTestCase()
    {
        m_window.reset();
        tearDownSession();
    }

    void openDeleteAndGoBack()
    {
        const QString key = reportseed::key(reportseed::smallClass);
        QVERIFY(openClass(key));
        QVERIFY(dm().LoadDPItems());
        // Adds a "+" record worth 2 for student 24002 in the small class. It is saved before the
        // class is reopened, so the tile can show "+2".
        QVERIFY(dm().AddDPRecord(reportseed::grade, reportseed::smallClass, QStringLiteral("积极发言"),
                                 QStringLiteral("+"), QStringLiteral("24002"), 2024, QStringLiteral("2"),
                                 QStringLiteral("S")));
        QVERIFY(dm().SaveDPDetails());
        // Reopening reloads the board, so the tile reflects the saved record rather than an older
        // load.
        QVERIFY(openClass(key));
        TFrameStudentPanel* tile = m_window->board()->studentTile(QStringLiteral("24002"));
        QVERIFY(tile);
        QCOMPARE(tile->LabelBY->text(), QStringLiteral("+2"));

        TReportPage* page = m_window->reportPage();
        QVERIFY(page);
        // The date is read before and after the click. The check on dTo then accepts either day if
        // the run crosses midnight.
        const QDate dayBefore = QDate::currentDate();
        emit m_window->FrameButtonReport->clicked();
        const QDate dayAfter = QDate::currentDate();
        QCOMPARE(m_window->pageList->currentWidget(), m_window->TabSheetReport);
        QCOMPARE(m_window->pageOptions->currentWidget(), m_window->tsClassReport);
        QVERIFY(m_window->FrameButtonBackStudents->isVisible());
        QVERIFY(page->isVisible());
        QCOMPARE(page->mbDate->text(), QStringLiteral("本周"));
        // "本周" ends today, whichever day that is (a run across midnight sees either).
        QVERIFY(page->dTo->date() == dayBefore || page->dTo->date() == dayAfter);
        // With the attendance sheet wired in, the page opens on the attendance records.
        page->btnReportDP->click();
        // The first type's first child is the added item. simplified() collapses the spacing
        // between name and points before the text is compared.
        QVERIFY(page->tvDPTypeList->topLevelItemCount() > 0);
        QCOMPARE(page->tvDPTypeList->topLevelItem(0)->child(0)->text(0).simplified(),
                 QStringLiteral("积极发言 +2分"));
        // Exactly one detail line, the record added above, which is the line deleted next.
        QCOMPARE(page->SBDPClassDetail->lineCount(), 1);
        saveScreenshot(m_window.get(), QStringLiteral("report-window"));

        // Deleted on the report: the server takes the points back, the board shows it.
        TFrameKQRecord* line = page->SBDPClassDetail->showLine(0);
        QVERIFY(line);
        // The delete button only appears on hover. A synthetic enter event sent straight to the
        // line stands in for moving the mouse.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(line, &enter);
        QVERIFY(page->SBDPClassDetail->deleteButton()->isVisible());
        // The confirm answer is queued before the click, so the confirmation box is answered as
        // soon as it appears.
        qt::queueAnswer(qt::pressConfirm());
        QTest::mouseClick(
            page->SBDPClassDetail->deleteButton()->findChild<QLabel*>(QStringLiteral("imgDelete")),
            Qt::LeftButton);
        QCOMPARE(MessageTipWindow()->labMessage->text(), QStringLiteral("点评记录删除成功！"));
        // With its only record deleted, the report shows its no-data notice.
        QVERIFY(TReportPage::noDataNotice(page->tsDPReport));

        emit m_window->FrameButtonBackStudents->clicked();
        QCOMPARE(m_window->pageList->currentWidget(), m_window->TabSheetStudent);
        QCOMPARE(m_window->pageOptions->currentWidget(), m_window->tsTools);
        tile = m_window->board()->studentTile(QStringLiteral("24002"));
        QVERIFY(tile);
        // Back on the board without reopening, the tile's points label is already empty.
        QCOMPARE(tile->LabelBY->text(), QString());
        // Reopened, the class shows what the server holds.
        QVERIFY(openClass(key));
        QCOMPARE(m_window->board()->studentTile(QStringLiteral("24002"))->LabelBY->text(), QString());
        // serverTotals reads the server side. A first value of 0 shows the deletion reached the
        // server and not only the screen.
        QCOMPARE(serverTotals(reportseed::smallClass, QStringLiteral("24002")).first, 0);
    }
};

// A hand-written main creates the QApplication and installs fonts before the test runs. QTEST_MAIN
// would leave no place for QuorixInstallFonts.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QuorixInstallFonts();
    TestReportWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportwindow.moc"
