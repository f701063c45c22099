// The honour roll beside the real main window against a local quorix-server holding the demo
// school, on the largest of the demo teacher's classes (50 students): opening it (a full build of
// the entries), and following one evaluation, from the tile's update to the entry moved and
// painted (message 5202). Prints the median and spread of the wall time.
//
//   bench_honourroll [--runs N]     (default 50; offscreen unless QT_QPA_PLATFORM says otherwise)

#include "benchsupport.h"
#include "clientsignin.h"
#include "main/uClassPage.h"
#include "main/uFrameClassPanel.h"
#include "main/uFrameStudentPanel.h"
#include "main/ufrmDPMain.h"
#include "main/uStudentBoard.h"
#include "mainwindowtest.h"
#include "quorixpub.h"
#include "serverfixture.h"
#include "uDM.h"
#include "uFrameOrderPanel.h"
#include "ufrmScoreOrder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = bench::runsArgument(50);

    AppFolder appDir;
    bench::prepareClient(appDir);
    ServerFixture server(ServerFixture::Backend::Sqlite);
    if (Status s = startDemoAndSignIn(server); !s) {
        std::fprintf(stderr, "%s\n", qPrintable(s.error()));
        return 1;
    }

    const std::unique_ptr<TfrmDPMain> owned = openMainWindow();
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
    Tdm& dm = *window.dm();
    TStudentBoard* board = window.board();

    // Opening: created and built the first time, built again after each "隐藏".
    QList<double> opening;
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        TfrmScoreOrder* roll = ShowHonourRoll(dm, &window, false);
        roll->repaint();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (i > 0 || runs == 1)
            opening.append(ms); // the first showing also loads fonts and pictures: reported apart
        else
            std::printf("first opening (window created): %.2f ms\n", ms);
        if (i < runs)
            roll->HideRoll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TfrmScoreOrder* roll = HonourRollWindow();
    std::printf("%lld entries\n", static_cast<long long>(roll->panels().size()));
    report("opening (full build)", opening);

    // One evaluation: the record and the tile change first (as the board does), then the timed
    // part: the message, the entry's new score, rank and place, and the list painted.
    QList<TFrameStudentPanel*> tiles;
    for (QWidget* w : board->tiles()) {
        auto* tile = qobject_cast<TFrameStudentPanel*>(w);
        if (tile && tile != board->wholeClassTile())
            tiles.append(tile);
    }
    const QStringList key = window.classKey().split(QLatin1Char(','));
    QList<double> following;
    for (int i = 0; i < runs; ++i) {
        TFrameStudentPanel* tile =
            tiles.at(int(QRandomGenerator::global()->bounded(qsizetype(tiles.size()))));
        const int value = 1 + int(QRandomGenerator::global()->bounded(5));
        if (!dm.AddDPRecord(key.value(1), key.value(2), QStringLiteral("积极发言"), QStringLiteral("+"),
                            tile->studentCode(), key.value(0).toInt(), QString::number(value),
                            QStringLiteral("S"))) {
            std::fprintf(stderr, "the record was refused\n");
            return 1;
        }
        tile->AddPoints(QStringLiteral("+"), value);
        const int rebuilds = roll->rebuildCount();
        QElapsedTimer timer;
        timer.start();
        window.NotifyHonourRoll(tile->studentCode());
        roll->repaint();
        following.append(timer.nsecsElapsed() / 1e6);
        if (roll->rebuildCount() != rebuilds ||
            roll->panelOf(tile->studentCode())->scoreText().toInt() <= 0) {
            std::fprintf(stderr, "the entry did not follow\n");
            return 1;
        }
    }
    report("following one evaluation (5202, entry moved, list painted)", following);
    // The records stay local: nothing of this run is stored.
    dm.cdsDPDetail.cancelUpdates();
    dm.cdsDPScore.cancelUpdates();
    SetUserLogout();
    server.stop();
    return 0;
}
