// One evaluation of a student against a local quorix-server: from the click on an item tile of the
// send-evaluation dialog to the record stored on the server and the student's and the whole-class
// tile updated (the steps a click on a student tile runs after the dialog). Prints the median and
// spread of the wall time.
//
//   bench_evaluate [--runs N]     (default 50; offscreen unless QT_QPA_PLATFORM says otherwise)

#include "accountsession.h"
#include "benchsupport.h"
#include "main/uFrameStudentPanel.h"
#include "main/uWindowPieces.h"
#include "quorixpub.h"
#include "serverfixture.h"
#include "uDM.h"
#include "uEvaluationText.h"
#include "uFrameDPPanel.h"
#include "ufrmSendDP.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = bench::runsArgument(50);

    QTemporaryDir appDir;
    bench::prepareClient(appDir);

    ServerFixture server(ServerFixture::Backend::Sqlite);
    QString error;
    if (!server.seedSchool(&error) || !server.start(&error)) {
        std::fprintf(stderr, "server: %s\n", qPrintable(error));
        return 1;
    }
    if (Status s = AccountSession::instance().signIn(QStringLiteral("127.0.0.1"), server.port(),
                                                     QStringLiteral("teachera"), seed::password);
        !s) {
        std::fprintf(stderr, "sign-in: %s\n", qPrintable(s.error()));
        return 1;
    }
    Result<std::unique_ptr<Tdm>> created = Tdm::create(nullptr);
    if (!created) {
        std::fprintf(stderr, "data module: %s\n", qPrintable(created.error()));
        return 1;
    }
    Tdm& dm = *created.value();
    const QString classKey = QStringLiteral("2024,0701,001");
    if (!dm.LoadDPItems() || !dm.LoadDPScores(QStringLiteral("0701"), QStringLiteral("001"), 2024) ||
        !dm.LoadWeekDPDetails(QStringLiteral("0701"), QStringLiteral("001"), 2024)) {
        std::fprintf(stderr, "the class could not be read\n");
        return 1;
    }
    TFrameStudentPanel student;
    student.setStudent(QStringLiteral("学生"), QStringLiteral("24001"), QStringLiteral("1"));
    TFrameStudentPanel wholeClass;
    wholeClass.setStudent(QStringLiteral("全班"), QStringLiteral("ALL"), QString());

    QElapsedTimer timer;
    auto evaluateOnce = [&]() -> double {
        auto* poll = new QTimer;
        poll->setInterval(1);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto* dialog = qobject_cast<TfrmSendDP*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog->itemTiles().isEmpty())
                return;
            poll->stop();
            poll->deleteLater();
            timer.start();
            QTest::mouseClick(dialog->itemTiles().first()->ImgItem, Qt::LeftButton);
        });
        poll->start();
        const QString text = AskEvaluation(dm, QStringLiteral("学生(1)"));
        const auto parts = evaluationtext::SplitEvaluationParts(classKey, text);
        if (!parts)
            return -1;
        if (!dm.AddDPRecord(parts->grade, parts->classCode, parts->itemName, parts->itemType,
                            QStringLiteral("24001"), parts->year.toInt(), QString::number(parts->value),
                            QStringLiteral("S")))
            return -1;
        student.AddPoints(parts->itemType, parts->value);
        wholeClass.AddPoints(parts->itemType, parts->value);
        const int calls = dm.remoteCallCount();
        if (!dm.SaveDPDetails() || dm.remoteCallCount() == calls || dm.cdsDPDetail.changeCount() != 0)
            return -1;
        QCoreApplication::processEvents(); // the tiles repaint
        return timer.nsecsElapsed() / 1e6;
    };
    evaluateOnce(); // warm-up
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double one = evaluateOnce();
        if (one < 0) {
            std::fprintf(stderr, "the evaluation was not stored\n");
            return 1;
        }
        ms.append(one);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("evaluate one student (item click to record stored and tiles updated): median %.1f ms, "
                "min %.1f ms, p90 %.1f ms, max %.1f ms over %d runs\n",
                ms.at(ms.size() / 2), ms.first(), ms.at(int(ms.size() * 9 / 10)), ms.last(), runs);
    created.value().reset();
    SetUserLogout();
    server.stop();
    return 0;
}
