// The score display chosen in the options dialog reaches the tiles of the real main window
// (message 5200), against a real quorix-server holding the demo school.
#include "accountsession.h"
#include "appfolder.h"
#include "clientsignin.h"
#include "main/uClassPage.h"
#include "main/uFrameClassPanel.h"
#include "main/uFrameStudentPanel.h"
#include "main/ufrmDPMain.h"
#include "main/uStudentBoard.h"
#include "mainwindowtest.h"
#include "modal.h"
#include "quorixpub.h"
#include "quorixpubtesting.h"
#include "serverfixture.h"
#include "uDM.h"
#include "uFrameTitle.h"
#include "ufrmOptions.h"
#include "uWindowPieces.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

namespace qt = quorixpub::testing;

// Drives the real main window: a class is opened so a student tile exists, then each score-display
// choice in the options dialog is checked against what that tile shows.
class TestOptionsBoard : public QObject
{
    Q_OBJECT

private:
    ServerFixture m_server;
    AppFolder m_app;
    std::unique_ptr<qt::Scope> m_boxes;

private slots:
    void initTestCase()
    {
        const Status prepared = m_app.prepare();
        QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
        // The demo school is started and signed into before the shared scope exists; cleanup
        // undoes these steps in reverse order.
        const Status started = startDemoAndSignIn(m_server);
        QVERIFY2(started.ok(), qPrintable(started.error()));
        m_boxes = std::make_unique<qt::Scope>();
    }

    void cleanupTestCase()
    {
        m_boxes.reset();
        SetUserLogout();
        m_server.stop();
    }

    void scoreDisplayReachesTheTiles()
    {
        const std::unique_ptr<TfrmDPMain> owned = openMainWindow();
        QVERIFY(owned);
        TfrmDPMain& window = *owned;
        window.BackToClassList();
        // The class list must hold at least one card; the first class is opened so its board has
        // tiles.
        QVERIFY(!window.classPage()->cards().isEmpty());
        const Status opened = window.classPage()->OpenClass(window.classPage()->cards().first());
        QVERIFY2(opened.ok(), qPrintable(opened.error()));
        QVERIFY(window.board()->tiles().size() > 1);
        // The tile at index 1 is cast to a student panel; the check above requires at least two
        // tiles.
        auto* student = qobject_cast<TFrameStudentPanel*>(window.board()->tiles().at(1));
        QVERIFY(student);
        // Starting from showScore 0, applied to the board directly, so all scores show and LabelBY
        // is visible.
        window.dm()->settings.showScore = 0;
        window.board()->applyScoreDisplay(0);
        // isVisibleTo checks visibility relative to the tile, so it works whatever the window's
        // own state.
        QVERIFY(student->LabelBY->isVisibleTo(student));

        onModal<TfrmOptions>([&](TfrmOptions* dialog) {
            dialog->SelectEntry(TfrmOptions::PageScoreDisplay);
            QTest::mouseClick(dialog->rbOnlyTotal, Qt::LeftButton);
            // QTRY_VERIFY waits because the score-display message reaches the board after the
            // click returns.
            QTRY_VERIFY(student->LabelTotal->isVisibleTo(student));
            QVERIFY(!student->LabelBY->isVisibleTo(student));
            QTest::mouseClick(dialog->rbNoScore, Qt::LeftButton);
            QTRY_VERIFY(!student->LabelTotal->isVisibleTo(student));
            QVERIFY(!student->LabelBY->isVisibleTo(student));
            QTest::mouseClick(dialog->rbAllShow, Qt::LeftButton);
            QTRY_VERIFY(student->LabelBY->isVisibleTo(student));
            QTest::mouseClick(dialog->FrameTitle1->imgClose, Qt::LeftButton);
        });
        // Opens the options dialog, which runs the queued handler; the last choice made was
        // rbAllShow, so showScore ends back at 0.
        ShowOptions(*window.dm());
        QCOMPARE(window.dm()->settings.showScore, 0);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QuorixInstallFonts();
    TestOptionsBoard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_optionsboard.moc"
