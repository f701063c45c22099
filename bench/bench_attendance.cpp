// Attendance in the real main window against a local quorix-server holding the demo school, on
// the largest of the demo teacher's classes (50 students): entering attendance mode (from the
// click on "考勤" to the board painted), saving a lesson with five students not present (from the
// click on "保  存" to the record stored, the class's attendance read back and the board painted
// in its normal view), and the records sheet of a term (one lesson a day for 100 school days):
// the read of the period and the build of the list and the grid, apart. Prints the median and
// spread of the wall time.
//
//   bench_attendance [--runs N]     (default 30; offscreen unless QT_QPA_PLATFORM says otherwise)

#include "attendance/uKQGrid.h"
#include "attendance/uKQMenu.h"
#include "attendance/uKQSheet.h"
#include "attendance/uKQTaking.h"
#include "benchsupport.h"
#include "clientsignin.h"
#include "main/uClassPage.h"
#include "main/uFrameClassPanel.h"
#include "main/uFrameStudentPanel.h"
#include "main/ufrmDPMain.h"
#include "main/uSelection.h"
#include "main/uStudentBoard.h"
#include "mainwindowtest.h"
#include "quorixpub.h"
#include "serverfixture.h"
#include "uDM.h"
#include "uFrameButton.h"
#include "uPubType.h"
#include "uWindowPieces.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

void report(const char* what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.2f ms, min %.2f ms, p90 %.2f ms, max %.2f ms over %lld runs\n", what,
                ms.at(ms.size() / 2), ms.first(), ms.at(int(ms.size() * 9 / 10)), ms.last(),
                static_cast<long long>(ms.size()));
}

// One stored lesson on a given day: the first `absent` students late.
bool storeLesson(Tdm& dm, const QStringList& key, const QStringList& codes, const QDate& day)
{
    if (!dm.ReloadClassKQ(key.value(1), key.value(2), key.value(0)))
        return false;
    RecordSet& records = dm.cdsKQInfo;
    RecordSet& details = dm.cdsKQDetail;
    (void)records.append();
    (void)records.setValue(u"SchoolCode", GetSchoolId());
    (void)records.setValue(u"GradeCode", key.value(1));
    (void)records.setValue(u"ClassCode", key.value(2));
    (void)records.setValue(u"InYear", key.value(0));
    (void)records.setValue(u"TeacherCode", GetUserCode());
    (void)records.setValue(u"KqDate", day.toString(QStringLiteral("yyyy-MM-dd")));
    (void)records.setValue(u"CreateDate", QDateTime(day, QTime(8, 0)));
    (void)records.post();
    for (int i = 0; i < 3; ++i) {
        (void)details.append();
        (void)details.setValue(u"KqID", 0);
        (void)details.setValue(u"StudentCode", codes.at((day.dayOfYear() + i * 7) % codes.size()));
        (void)details.setValue(u"KqState", 1 + i);
        (void)details.post();
    }
    return dm.SaveKQ();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = bench::runsArgument(30);

    AppFolder appDir;
    bench::prepareClient(appDir);
    ServerFixture server(ServerFixture::Backend::Sqlite);
    if (Status s = startDemoAndSignIn(server); !s) {
        std::fprintf(stderr, "%s\n", qPrintable(s.error()));
        return 1;
    }
    const std::unique_ptr<TfrmDPMain> owned = openMainWindow(QSize(1280, 800));
    if (!owned) {
        std::fprintf(stderr, "the class list was not built\n");
        return 1;
    }
    TfrmDPMain& window = *owned;
    window.BackToClassList();
    TFrameClassPanel* largest = nullptr;
    for (TFrameClassPanel* card : window.classPage()->cards()) {
        if (!largest || card->studentCount() > largest->studentCount())
            largest = card;
    }
    if (!largest || !window.classPage()->OpenClass(largest)) {
        std::fprintf(stderr, "the demo teacher's class could not be opened\n");
        return 1;
    }
    window.board()->fetchPhotosInBackground = false;
    Tdm& dm = *window.dm();
    TKQTaking* taking = window.attendance();
    TSelectionStrip* strip = window.selectionStrip();
    QList<TFrameStudentPanel*> tiles;
    for (QWidget* w : window.board()->tiles()) {
        auto* tile = qobject_cast<TFrameStudentPanel*>(w);
        if (tile && ElementTag(tile) > 0)
            tiles.append(tile);
    }
    std::printf("%lld students\n", static_cast<long long>(tiles.size()));

    QList<double> entering;
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        emit window.FrameButtonKq->clicked();
        window.repaint();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (window.boardMode() != TBoardMode::Attendance) {
            std::fprintf(stderr, "attendance mode did not start\n");
            return 1;
        }
        if (i > 0)
            entering.append(ms); // the first also rounds the four pictures: reported apart
        else
            std::printf("first entering (icons made): %.2f ms\n", ms);
        strip->LeaveSelectionMode();
    }
    report("entering attendance mode (click to board painted)", entering);

    QList<double> saving;
    for (int i = 0; i < runs; ++i) {
        emit window.FrameButtonKq->clicked();
        for (int k = 0; k < 5; ++k) {
            QTest::mousePress(tiles.at((i * 5 + k) % tiles.size())->ImageStudent, Qt::LeftButton);
            taking->pmKQ->hide();
            taking->setCurrentState(1 + k % 3);
        }
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(strip->btnKQSave, Qt::LeftButton);
        window.repaint();
        saving.append(timer.nsecsElapsed() / 1e6);
        if (window.boardMode() != TBoardMode::Normal) {
            std::fprintf(stderr, "the save failed\n");
            return 1;
        }
    }
    report("saving a lesson (click to stored, read back and painted)", saving);

    // The term: one lesson a day for 100 days, stored before the timing.
    const QStringList key = window.classKey().split(QLatin1Char(','));
    QStringList codes;
    for (TFrameStudentPanel* tile : std::as_const(tiles))
        codes.append(tile->studentCode());
    const QDate first(2025, 9, 1);
    for (int d = 0; d < 100; ++d) {
        if (!storeLesson(dm, key, codes, first.addDays(d))) {
            std::fprintf(stderr, "the term could not be stored\n");
            return 1;
        }
    }
    TKQSheet sheet(dm, window.ImageList24);
    sheet.resize(1100, 700);
    sheet.show();
    sheet.setPeriod(window.classKey(), first, first.addDays(100));
    QList<double> reading;
    QList<double> building;
    for (int i = 0; i < std::max(3, runs / 3); ++i) {
        QElapsedTimer timer;
        timer.start();
        const Status loaded = dm.LoadKQRecords(key.value(1), key.value(2), key.value(0),
                                               first.toString(QStringLiteral("yyyy-MM-dd")),
                                               first.addDays(100).toString(QStringLiteral("yyyy-MM-dd")));
        reading.append(timer.nsecsElapsed() / 1e6);
        if (!loaded || dm.cdsKQInfo.recordCount() != 100) {
            std::fprintf(stderr, "the term was not read\n");
            return 1;
        }
        timer.restart();
        sheet.BuildKQList();
        sheet.repaint();
        building.append(timer.nsecsElapsed() / 1e6);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("%lld record lines, %d grid rows\n", static_cast<long long>(sheet.recordLines().size()),
                sheet.KQGrid->rowCount());
    report("reading the term (100 records, their details)", reading);
    report("building the term's sheet (list, grid, painted)", building);
    SetUserLogout();
    server.stop();
    return 0;
}
