// One evaluation of a student on the board of the real main window against a local quorix-server
// holding the demo school: from the click on an item tile of the send-evaluation dialog to the
// record stored on the server and the student's and the whole-class tile updated (what a click on
// a student tile runs). Prints the median and spread of the wall time.
//
//   bench_evaluate [--runs N]     (default 50; offscreen unless QT_QPA_PLATFORM says otherwise)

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
#include "quorixpubtesting.h"
#include "serverfixture.h"
#include "uDM.h"
#include "uFrameDPPanel.h"
#include "ufrmSendDP.h"
#include "uWindowPieces.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

struct Badges
{
    int praise = 0;
    int improvement = 0;
    bool operator==(const Badges&) const = default;
};

Badges badgesOf(const TFrameStudentPanel* tile)
{
    return {tile->praise(), tile->improvement()};
}

// The tile's labels, not only its numbers, show the expected scores.
bool shows(const TFrameStudentPanel* tile, const Badges& expected)
{
    return badgesOf(tile) == expected && tile->LabelBY->text() == Tdm::ScoreText(expected.praise, false) &&
           tile->LabelPP->text() == Tdm::ScoreText(expected.improvement, false) &&
           tile->LabelTotal->text() == Tdm::ScoreText(expected.praise + expected.improvement, false);
}

Badges plus(Badges b, const QString& itemType, int value)
{
    (itemType == QStringLiteral("+") ? b.praise : b.improvement) += value;
    return b;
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
    // A box of the library (a save error) is cancelled at once and noted instead of waiting for a
    // person; a run that showed one counts as failed.
    auto boxes = std::make_unique<quorixpub::testing::Scope>();

    std::unique_ptr<TfrmDPMain> window = openMainWindow();
    if (!window) {
        std::fprintf(stderr, "the class list was not built\n");
        return 1;
    }
    window->BackToClassList();
    auto openClass = [&] {
        const QList<TFrameClassPanel*> cards = window->classPage()->cards();
        return !cards.isEmpty() && window->classPage()->OpenClass(cards.first()).ok() &&
               window->board()->tiles().size() > 1;
    };
    if (!openClass()) {
        std::fprintf(stderr, "the demo class could not be opened\n");
        return 1;
    }
    Tdm& dm = *window->dm();
    TStudentBoard* board = window->board();
    TFrameStudentPanel* student = qobject_cast<TFrameStudentPanel*>(board->tiles().value(1));
    TFrameStudentPanel* wholeClass = board->wholeClassTile();
    if (!student || !wholeClass) {
        std::fprintf(stderr, "the board shows no student tile\n");
        return 1;
    }
    const QString code = student->studentCode();
    (void)quorixpub::testing::takeShown();

    // Runs the board's own path for the student tile; the dialog is answered by a click on its
    // first item tile, and the clock starts at that click.
    QElapsedTimer timer;
    auto evaluateOnce = [&]() -> double {
        const Badges before = badgesOf(student);
        const Badges classBefore = badgesOf(wholeClass);
        QString itemType;
        int value = 0;
        bool clicked = false;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TfrmSendDP*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog->itemTiles().isEmpty())
                return;
            poll.stop();
            TFrameDPPanel* item = dialog->itemTiles().first();
            itemType = item->itemType();
            value = item->signedValue();
            clicked = true;
            timer.start();
            QTest::mouseClick(item->ImgItem, Qt::LeftButton);
        });
        poll.start();
        const int calls = dm.remoteCallCount();
        EvaluateBoardTile(dm, *window, student);
        QCoreApplication::processEvents(); // the tiles repaint
        const double ms = timer.nsecsElapsed() / 1e6;
        poll.stop();
        const bool stored = clicked && dm.remoteCallCount() != calls && dm.cdsDPDetail.changeCount() == 0 &&
                            quorixpub::testing::takeShown().isEmpty();
        const bool updated = shows(student, plus(before, itemType, value)) &&
                             shows(wholeClass, plus(classBefore, itemType, value));
        return stored && updated ? ms : -1.0;
    };
    if (evaluateOnce() < 0) { // warm-up
        std::fprintf(stderr, "the evaluation was not stored\n");
        return 1;
    }
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double one = evaluateOnce();
        if (one < 0) {
            std::fprintf(stderr, "the evaluation was not stored\n");
            return 1;
        }
        ms.append(one);
    }
    // What the server holds, read back by opening the class again, matches what the tile shows.
    const Badges shown = badgesOf(student);
    if (!openClass() || !board->studentTile(code) || badgesOf(board->studentTile(code)) != shown) {
        std::fprintf(stderr, "the server does not hold the evaluations the board shows\n");
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("evaluate one student on the board (item click to record stored and tiles updated): "
                "median %.1f ms, min %.1f ms, p90 %.1f ms, max %.1f ms over %d runs\n",
                ms.at(ms.size() / 2), ms.first(), ms.at(int(ms.size() * 9 / 10)), ms.last(), runs);
    window.reset();
    boxes.reset();
    SetUserLogout();
    server.stop();
    return 0;
}
