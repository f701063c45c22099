// Opening the largest class of the demo school in the real main window against a local
// quorix-server: the class's data and the board of tiles, as a click on its card does. Prints the
// median and spread of the wall time per opening and the client's peak memory.
//
//   bench_openboard [--runs N]     (default 30; offscreen unless QT_QPA_PLATFORM says otherwise)

#include "benchsupport.h"
#include "clientsignin.h"
#include "main/uClassPage.h"
#include "main/uFrameClassPanel.h"
#include "main/ufrmDPMain.h"
#include "main/uStudentBoard.h"
#include "mainwindowtest.h"
#include "quorixpub.h"
#include "serverfixture.h"
#include "uDM.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

long peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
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
    if (!largest) {
        std::fprintf(stderr, "the demo teacher has no class\n");
        return 1;
    }

    auto openOnce = [&] {
        QElapsedTimer timer;
        timer.start();
        const Status opened = window.classPage()->OpenClass(largest);
        QCoreApplication::processEvents();
        const double ms = timer.nsecsElapsed() / 1e6;
        window.BackToClassList();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return opened ? ms : -1.0;
    };
    openOnce(); // warm-up
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double one = openOnce();
        if (one < 0) {
            std::fprintf(stderr, "opening the class failed\n");
            return 1;
        }
        ms.append(one);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("open %s (%d students, data and board): median %.1f ms, min %.1f ms, p90 %.1f ms, "
                "max %.1f ms over %d runs; peak memory %ld KiB\n",
                qPrintable(largest->displayName()), largest->studentCount(), ms.at(ms.size() / 2), ms.first(),
                ms.at(int(ms.size() * 9 / 10)), ms.last(), runs, peakMemoryKiB());
    SetUserLogout();
    server.stop();
    return 0;
}
