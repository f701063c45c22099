// The roll call and the honour roll in the real main window against a real quorix-server: a small
// school of three classes (seven students with known points, one student, forty students), driven
// from the tools strip as a teacher would.
#include "accountsession.h"
#include "appfolder.h"
#include "clientsignin.h"
#include "main/uClassPage.h"
#include "main/uFrameClassPanel.h"
#include "main/uFrameGroupPanel.h"
#include "main/uFrameStudentPanel.h"
#include "main/ufrmDPMain.h"
#include "main/uStudentBoard.h"
#include "mainwindowtest.h"
#include "modal.h"
#include "quorixpub.h"
#include "quorixpubtesting.h"
#include "screenshot.h"
#include "serverfixture.h"
#include "uDM.h"
#include "uFrameButton.h"
#include "uFrameDPPanel.h"
#include "uFrameOrderPanel.h"
#include "uFrameTitle.h"
#include "ufrmRange.h"
#include "ufrmScoreOrder.h"
#include "ufrmSendDP.h"
#include "uPubType.h"
#include "uRollCallDraw.h"
#include "uWindowPieces.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace qt = quorixpub::testing;

namespace {

const QString kSchool = QStringLiteral("S0100");
const QString kLogin = QStringLiteral("linlaoshi");
const QString kPassword = QStringLiteral("pw-roll-call");
const QString kClassSeven = QStringLiteral("2024,0701,001");
const QString kClassOne = QStringLiteral("2024,0701,002");
const QString kClassForty = QStringLiteral("2024,0701,003");
const QString kPlusTwo = QStringLiteral("进步之星");
const QString kMinusTwo = QStringLiteral("追逐打闹");
// The seven students of the first class and the points they start with.
const QStringList kSevenCodes{"24001", "24002", "24003", "24004", "24005", "24006", "24007"};
const QStringList kSevenNames{"李明", "王芳", "张伟", "刘洋", "陈静", "杨帆", "赵磊"};
const QList<int> kSevenPoints{12, 12, 9, 7, 7, 3, 0};

// One teacher with a class of seven, a class of one and a class of forty.
SchoolSeed toolsSchool()
{
    QStringList students;
    for (int i = 0; i < kSevenCodes.size(); ++i)
        students << QStringLiteral("%1,%2,%3,%4,,2024,0701,001")
                        .arg(kSevenCodes[i], kSevenNames[i],
                             i % 2 ? QStringLiteral("女") : QStringLiteral("男"))
                        .arg(i + 1);
    students << QStringLiteral("24101,孙丽,女,1,,2024,0701,002");
    for (int i = 0; i < 40; ++i)
        students << QStringLiteral("242%1,学生%2,男,%3,,2024,0701,003")
                        .arg(i, 2, 10, QLatin1Char('0'))
                        .arg(i + 1)
                        .arg(i + 1);
    SchoolSeed seed = SchoolSeed::bare(kSchool, QStringLiteral("实验中学"));
    seed.then(
            {"add-user", "--school", kSchool, "--login", kLogin, "--name", "林老师", "--password", kPassword})
        .then({"add-grade", "--school", kSchool, "--grade", "0701", "--year", "2024", "--name", "七年级"})
        .then({"add-class", "--school", kSchool, "--class", kClassSeven, "--name", "1班", "--head", kLogin})
        .then({"add-class", "--school", kSchool, "--class", kClassOne, "--name", "2班", "--head", kLogin})
        .then({"add-class", "--school", kSchool, "--class", kClassForty, "--name", "3班", "--head", kLogin})
        .students(kSchool, students);
    return seed;
}

} // namespace

class TestClassroomTools : public QObject
{
    Q_OBJECT

private:
    ServerFixture m_server;
    AppFolder m_app;
    std::unique_ptr<qt::Scope> m_boxes;
    std::unique_ptr<TfrmDPMain> m_window;

    TStudentBoard* board() const { return m_window->board(); }
    Tdm& dm() const { return *m_window->dm(); }
    TfrmScoreOrder* roll() const { return HonourRollWindow(); }

    bool openClass(const QString& key)
    {
        m_window->BackToClassList();
        for (TFrameClassPanel* card : m_window->classPage()->cards()) {
            if (ElementHint(card) == key)
                return m_window->classPage()->OpenClass(card).ok() && !board()->tiles().isEmpty();
        }
        return false;
    }

    TFrameStudentPanel* studentTile(const QString& code) const { return board()->studentTile(code); }

    // Chooses the named item in the next send-evaluation dialog; gives its title.
    static void chooseNext(bool praisePage, const QString& name, QString* title = nullptr)
    {
        onModal<TfrmSendDP>([=](TfrmSendDP* dialog) {
            if (title)
                *title = dialog->FrameTitle1->LabelTitle->text();
            if (!praisePage)
                QTest::mouseClick(dialog->btnDGJ, Qt::LeftButton);
            for (TFrameDPPanel* tile : dialog->itemTiles()) {
                if (tile->itemName() == name) {
                    QTest::mouseClick(tile->ImgItem, Qt::LeftButton);
                    return;
                }
            }
        });
    }

    int recordCount(const QString& objectType, const QString& code) const
    {
        RecordSet& details = dm().cdsDPDetail;
        int n = 0;
        for (details.first(); !details.eof(); details.next())
            n += details.asString(u"DPObjectType") == objectType && details.asString(u"DPObjectCode") == code;
        return n;
    }

    // The medal of each entry in rank order (-1 none).
    QList<int> medalsInRank() const
    {
        QList<int> medals;
        for (const QString& key : roll()->rankedKeys()) {
            TFrameOrderPanel* panel = roll()->panelOf(key);
            if (panel && !panel->isHidden())
                medals.append(panel->medal());
        }
        return medals;
    }

    // What a draw in the roll-call dialog showed, and the dialog's state at its end.
    struct DrawSeen
    {
        QStringList picks;
        QList<qint64> times;
        bool musicDuringDraw = false;
        bool sendEnabledDuringDraw = true;
        QString pick;
        QString name;
        bool sendEnabledAfter = false;
        bool stopVisibleAfter = true;
    };

    // Runs the roll call from the tools strip; the action decides how the dialog is left.
    void runRollCall(DrawSeen* seen, const std::function<void(TfrmRange*)>& beforeEnd = {}, bool send = false)
    {
        onModal<TfrmRange>([=](TfrmRange* dialog) {
            QElapsedTimer clock;
            clock.start();
            TRollCallDraw* draw = dialog->draw();
            // The first pick shows with the window, before this runs.
            if (draw->picksShown() == 1) {
                seen->picks.append(dialog->pick());
                seen->times.append(-1);
            }
            QObject::connect(draw, &TRollCallDraw::picked, dialog, [=] {
                seen->picks.append(dialog->pick());
                seen->times.append(clock.elapsed());
                seen->musicDuringDraw = seen->musicDuringDraw || dialog->music().started();
                seen->sendEnabledDuringDraw = seen->sendEnabledDuringDraw && dialog->btnSend->isEnabled();
            });
            if (beforeEnd)
                beforeEnd(dialog);
            if (!QTest::qWaitFor([&] { return !draw->running(); }, 30000))
                return;
            seen->pick = dialog->pick();
            seen->name = dialog->labName->text();
            seen->sendEnabledAfter = dialog->btnSend->isEnabled();
            seen->stopVisibleAfter = dialog->btnStop->isVisible();
            saveScreenshot(dialog, QStringLiteral("rollcall-picked"));
            if (send && dialog->isVisible())
                QTest::mouseClick(dialog->btnSend, Qt::LeftButton);
        });
        emit m_window->FrameButtonRange->clicked();
    }

private slots:
    void initTestCase()
    {
        const Status prepared = m_app.prepare();
        QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
        QString error;
        QVERIFY2(m_server.seed(toolsSchool(), &error), qPrintable(error));
        const Status signedIn = startAndSignIn(m_server, kLogin, kPassword);
        QVERIFY2(signedIn.ok(), qPrintable(signedIn.error()));
        m_boxes = std::make_unique<qt::Scope>();

        m_window = openMainWindow();
        QVERIFY(m_window);
        QVERIFY(QFile::exists(GetAppPath() + QStringLiteral("dm.mp3")));
        QVERIFY(dm().LoadDPItems());
        QVERIFY(
            dm().SaveDPItem(kPlusTwo, QStringLiteral("2"), QStringLiteral("+"), QStringLiteral("BY003"), {}));
        QVERIFY(dm().SaveDPItem(kMinusTwo, QStringLiteral("2"), QStringLiteral("-"), QStringLiteral("PP003"),
                                {}));

        // The first class's points, stored on the server and read back by opening the class.
        QVERIFY(openClass(kClassSeven));
        for (int i = 0; i < kSevenCodes.size(); ++i) {
            if (kSevenPoints[i] > 0)
                QVERIFY(dm().AddDPRecord(QStringLiteral("0701"), QStringLiteral("001"), kPlusTwo,
                                         QStringLiteral("+"), kSevenCodes[i], 2024,
                                         QString::number(kSevenPoints[i]), QStringLiteral("S")));
        }
        QVERIFY(dm().SaveDPDetails());
        QVERIFY(openClass(kClassSeven));
        QCOMPARE(studentTile(QStringLiteral("24001"))->praise(), 12);
        (void)qt::takeShown();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_boxes.reset();
        SetUserLogout();
        m_server.stop();
    }

    // ---- roll call --------------------------------------------------------------------------------

    // Without an open class there is nothing to draw and nothing to evaluate.
    void rollCallWithoutClass()
    {
        TfrmRange dialog(dm(), QString(), false);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.labName->text(), QStringLiteral("无可选名单！"));
        QVERIFY(!dialog.btnRange->isEnabled());
        QVERIFY(!dialog.btnSend->isEnabled());
        QVERIFY(!dialog.draw()->running());
        QVERIFY(dialog.pick().isEmpty());
        saveScreenshot(&dialog, QStringLiteral("rollcall-no-class"));
        dialog.reject();
        QVERIFY(dialog.resultText().isEmpty());
    }

    // A full draw: 25 picks, one per RangeSpeed x 50 ms, music while it runs, the buttons locked
    // until it ends; the last pick is the result, with its name on show.
    void fullDrawKeepsItsPace_data()
    {
        QTest::addColumn<int>("speed");
        QTest::newRow("RangeSpeed 5") << 5;
        QTest::newRow("RangeSpeed 1") << 1;
    }
    void fullDrawKeepsItsPace()
    {
        QFETCH(int, speed);
        QVERIFY(openClass(kClassSeven));
        dm().settings.rangeSpeed = speed;
        const int interval = speed * 50;
        const int records = dm().cdsDPDetail.recordCount();
        DrawSeen seen;
        runRollCall(&seen, [&](TfrmRange* dialog) {
            QCOMPARE(dialog->size(), QSize(TfrmRange::kWidth, TfrmRange::kHeight));
            QCOMPARE(dialog->FrameTitle1->title(), QStringLiteral("随机抽选"));
            QVERIFY(dialog->btnStop->isVisible());
            QCOMPARE(dialog->draw()->stepInterval(), interval);
            if (speed == 5 && QTest::qWaitFor([&] { return seen.picks.size() >= 8; }, 10000))
                saveScreenshot(dialog, QStringLiteral("rollcall-drawing"));
        });
        QCOMPARE(seen.picks.size(), TRollCallDraw::kSteps);
        for (int i = 2; i < seen.times.size(); ++i)
            QVERIFY2(
                seen.times[i] - seen.times[i - 1] >= interval - 1,
                qPrintable(
                    QStringLiteral("pick %1 after %2 ms").arg(i).arg(seen.times[i] - seen.times[i - 1])));
        QVERIFY(seen.musicDuringDraw);
        QVERIFY(!seen.sendEnabledDuringDraw);
        QVERIFY(seen.sendEnabledAfter);
        QVERIFY(!seen.stopVisibleAfter);
        QCOMPARE(seen.pick, seen.picks.last());
        QVERIFY(kSevenCodes.contains(seen.pick));
        QCOMPARE(seen.name, kSevenNames[kSevenCodes.indexOf(seen.pick)]);
        // Closed without "发送点评": nothing was evaluated.
        QCOMPARE(dm().cdsDPDetail.recordCount(), records);
        QVERIFY(!QFile::exists(GetAppPath() + QStringLiteral("dm.mp3")) ||
                QFile(GetAppPath() + QStringLiteral("dm.mp3")).open(QIODevice::ReadOnly));
    }

    // "停止" ends the draw at once: no further pick, the one on show is the pick; "再抽一次"
    // starts a new draw of its own.
    void stopEndsTheDrawAtOnce()
    {
        QVERIFY(openClass(kClassSeven));
        dm().settings.rangeSpeed = 5;
        DrawSeen seen;
        int picksAtStop = 0;
        int picksLater = 0;
        QString shownAtStop;
        bool secondDraw = false;
        runRollCall(&seen, [&](TfrmRange* dialog) {
            QVERIFY(QTest::qWaitFor([&] { return seen.picks.size() >= 3; }, 5000));
            QTest::mouseClick(dialog->btnStop, Qt::LeftButton);
            picksAtStop = int(seen.picks.size());
            shownAtStop = dialog->labName->text();
            QVERIFY(!dialog->draw()->running());
            QVERIFY(dialog->btnSend->isEnabled());
            QVERIFY(dialog->btnRange->isEnabled());
            QVERIFY(!dialog->music().started());
            QTest::qWait(600);
            picksLater = int(seen.picks.size());
            QTest::mouseClick(dialog->btnRange, Qt::LeftButton);
            secondDraw = dialog->draw()->running() && dialog->draw()->picksShown() == 1;
            QTest::mouseClick(dialog->btnStop, Qt::LeftButton);
        });
        QVERIFY(picksAtStop >= 3 && picksAtStop <= 4);
        QCOMPARE(picksLater, picksAtStop);
        QVERIFY(secondDraw);
        QCOMPARE(seen.pick, seen.picks.last());
        QVERIFY(!shownAtStop.isEmpty());
    }

    // A class of one always picks its one student.
    void classOfOne()
    {
        QVERIFY(openClass(kClassOne));
        dm().settings.rangeSpeed = 1;
        // Without its music file the draw runs silent.
        const QString music = GetAppPath() + QStringLiteral("dm.mp3");
        QVERIFY(QFile::rename(music, music + QStringLiteral(".away")));
        auto putBack = qScopeGuard([&] { QFile::rename(music + QStringLiteral(".away"), music); });
        DrawSeen seen;
        runRollCall(&seen);
        QVERIFY(!seen.musicDuringDraw);
        QCOMPARE(seen.picks.size(), TRollCallDraw::kSteps);
        QCOMPARE(seen.picks, QStringList(TRollCallDraw::kSteps, QStringLiteral("24101")));
        QCOMPARE(seen.name, QStringLiteral("孙丽"));
        // The class filter of the roll call does not outlive it: the next class shows everyone.
        QVERIFY(openClass(kClassForty));
        QCOMPARE(dm().cdsStudents.recordCount(), 40);
    }

    // Closing during a draw lets it run out, then the window closes with nothing evaluated.
    void closeDuringDraw()
    {
        QVERIFY(openClass(kClassSeven));
        dm().settings.rangeSpeed = 1;
        const int records = dm().cdsDPDetail.recordCount();
        bool openAfterClose = false;
        bool askedForEvaluation = false;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<TfrmSendDP*>(QApplication::activeModalWidget())) {
                askedForEvaluation = true;
                dialog->reject();
            }
        });
        watch.start();
        DrawSeen seen;
        runRollCall(&seen, [&](TfrmRange* dialog) {
            QVERIFY(QTest::qWaitFor([&] { return seen.picks.size() >= 3; }, 5000));
            QTest::mouseClick(dialog->FrameTitle1->imgClose, Qt::LeftButton);
            openAfterClose = dialog->isVisible() && dialog->draw()->running();
            QVERIFY(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 10000));
        });
        QTest::qWait(100);
        watch.stop();
        QVERIFY(openAfterClose);
        QCOMPARE(seen.picks.size(), TRollCallDraw::kSteps);
        QVERIFY(!askedForEvaluation);
        QCOMPARE(dm().cdsDPDetail.recordCount(), records);
    }

    // "发送点评" gives the pick to the evaluation: the dialog is titled with the name and the
    // item lands on the picked student's tile and record.
    void sendEvaluatesThePickedStudent()
    {
        QVERIFY(openClass(kClassSeven));
        dm().settings.rangeSpeed = 1;
        QString title;
        chooseNext(true, kPlusTwo, &title);
        DrawSeen seen;
        QHash<QString, int> before;
        for (const QString& code : kSevenCodes)
            before.insert(code, studentTile(code)->praise());
        const int classBefore = board()->wholeClassTile()->praise();
        runRollCall(&seen, {}, true);
        QVERIFY(kSevenCodes.contains(seen.pick));
        QCOMPARE(title, QStringLiteral("发送反馈给 ") + seen.name);
        for (const QString& code : kSevenCodes)
            QCOMPARE(studentTile(code)->praise(), before.value(code) + (code == seen.pick ? 2 : 0));
        QCOMPARE(board()->wholeClassTile()->praise(), classBefore + 2);
        QCOMPARE(recordCount(QStringLiteral("S"), seen.pick), 2 - (seen.pick == QStringLiteral("24007")));
        QCOMPARE(dm().cdsDPDetail.changeCount(), 0); // uploaded at once
        // Restore the known points for the honour roll below.
        QVERIFY(dm().AddDPRecord(QStringLiteral("0701"), QStringLiteral("001"), kMinusTwo,
                                 QStringLiteral("-"), seen.pick, 2024, QStringLiteral("-2"),
                                 QStringLiteral("S")));
        QVERIFY(dm().SaveDPDetails());
    }

    // In the group view the roll call draws groups and the evaluation reaches the group's tile.
    void groupViewDrawsGroups()
    {
        QVERIFY(openClass(kClassSeven));
        QVERIFY(dm().MakeRandomGroups(2, 2024, QStringLiteral("0701"), QStringLiteral("001")));
        QVERIFY(dm().SaveRegrouping());
        QTest::mouseClick(board()->btnGroup, Qt::LeftButton);
        QVERIFY(board()->isGroupView());
        QHash<QString, int> before;
        for (dm().cdsGroupInfo.first(); !dm().cdsGroupInfo.eof(); dm().cdsGroupInfo.next()) {
            const QString id = dm().cdsGroupInfo.asString(u"ID");
            QVERIFY(board()->groupTile(id));
            before.insert(id, board()->groupTile(id)->praise());
        }
        QCOMPARE(before.size(), 2);
        dm().settings.rangeSpeed = 1;
        QString title;
        chooseNext(true, kPlusTwo, &title);
        DrawSeen seen;
        runRollCall(&seen, {}, true);
        QVERIFY(before.contains(seen.pick));
        for (const QString& pick : std::as_const(seen.picks))
            QVERIFY(before.contains(pick));
        QCOMPARE(title, QStringLiteral("发送反馈给 小组 ") + seen.name);
        QCOMPARE(recordCount(QStringLiteral("G"), seen.pick), 1);
        // Under the members' rule the group's badge shows the item once per member.
        QVERIFY(dm().cdsGroupItems.setFilter(Tdm::GroupMemberFilter(seen.pick)));
        dm().cdsGroupItems.setFiltered(true);
        const int members = dm().cdsGroupItems.recordCount();
        dm().cdsGroupItems.setFiltered(false);
        QVERIFY(members > 0);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(board()->groupTile(it.key())->praise(),
                     it.value() + (it.key() == seen.pick ? 2 * members : 0));
        // Back to the known totals for the honour roll below.
        QVERIFY(dm().AddDPRecord(QStringLiteral("0701"), QStringLiteral("001"), kMinusTwo,
                                 QStringLiteral("-"), seen.pick, 2024, QStringLiteral("-2"),
                                 QStringLiteral("G")));
        QVERIFY(dm().SaveDPDetails());
        QTest::mouseClick(board()->btnStudent, Qt::LeftButton);
        QVERIFY(!board()->isGroupView());
    }

    // ---- honour roll ------------------------------------------------------------------------------

    // The tool button opens the roll at the right edge of the screen beside the main window, which
    // moves to the left edge; the roll takes the main window's top and height.
    void honourRollBesideTheMainWindow()
    {
        QVERIFY(openClass(kClassSeven));
        emit m_window->FrameButtonOrder->clicked();
        QVERIFY(roll());
        QVERIFY(roll()->isVisible());
        QCOMPARE(roll()->windowTitle(), QStringLiteral("光荣榜"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(m_window->x(), 0);
        QCOMPARE(roll()->width(), TfrmScoreOrder::kWidth);
        QCOMPARE(roll()->x(), screen.width() - TfrmScoreOrder::kWidth - 1);
        QCOMPARE(roll()->y(), m_window->y());
        QCOMPARE(roll()->height(), m_window->height());
        QVERIFY(!roll()->groupMode());
        QCOMPARE(roll()->panels().size(), kSevenCodes.size());
        saveDesktopScreenshot({m_window.get(), roll()}, QStringLiteral("honourroll-beside-main"));
        saveScreenshot(roll(), QStringLiteral("honourroll"));
    }

    // Ranked by total: 12, 12, 9, 7, 7, 3, 0 give gold, gold, silver, bronze, bronze and nothing.
    void medalsFollowScoreLevels()
    {
        QCOMPARE(roll()->rankedKeys(), kSevenCodes);
        QCOMPARE(medalsInRank(), (QList<int>{0, 0, 1, 2, 2, -1, -1}));
        QStringList texts;
        for (const QString& key : roll()->rankedKeys())
            texts.append(roll()->panelOf(key)->scoreText());
        QCOMPARE(texts, (QStringList{"+12", "+12", "+9", "+7", "+7", "+3", "0"}));
        for (int i = 0; i < kSevenCodes.size(); ++i)
            QCOMPARE(roll()->panelOf(kSevenCodes[i])->y(), TFrameOrderPanel::kHeight * i);
    }

    // Other score patterns, set on the score record set the roll reads (taken back afterwards).
    void medalLevels_data()
    {
        QTest::addColumn<QList<int>>("totals"); // of 24001..24006; 24007 has no score row (0)
        QTest::addColumn<QList<int>>("medals"); // of 24001..24007
        QTest::newRow("nobody scored") << QList<int>{0, 0, 0, 0, 0, 0} << QList<int>{0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("six equal") << QList<int>{4, 4, 4, 4, 4, 4} << QList<int>{0, 0, 0, 0, 0, 0, 1};
        QTest::newRow("negatives") << QList<int>{5, -1, -1, -3, 0, 0} << QList<int>{0, 2, 2, -1, 1, 1, 1};
        QTest::newRow("dense levels") << QList<int>{10, 10, 8, 5, 1, 1} << QList<int>{0, 0, 1, 2, -1, -1, -1};
    }
    void medalLevels()
    {
        QFETCH(QList<int>, totals);
        QFETCH(QList<int>, medals);
        RecordSet& scores = dm().cdsDPScore;
        for (int i = 0; i < totals.size(); ++i) {
            QVERIFY(scores.locate(QStringLiteral("StudentCode"), {kSevenCodes[i]}));
            QVERIFY(scores.edit());
            QVERIFY(scores.setValue(u"BYScore", std::max(0, totals[i])));
            QVERIFY(scores.setValue(u"PPScore", std::min(0, totals[i])));
            QVERIFY(scores.post());
        }
        roll()->Rebuild();
        auto restore = qScopeGuard([&] {
            scores.cancelUpdates();
            roll()->Rebuild();
        });
        for (int i = 0; i < kSevenCodes.size(); ++i)
            QVERIFY2(roll()->panelOf(kSevenCodes[i])->medal() == medals[i], qPrintable(kSevenCodes[i]));
        // Ranked by total, the highest first.
        int last = INT_MAX;
        for (const QString& key : roll()->rankedKeys()) {
            const int total = roll()->panelOf(key)->scoreText().toInt();
            QVERIFY(total <= last);
            last = total;
        }
    }

    // +2 on the board moves the student up at once: new score text, new place, new medal, and no
    // rebuild of the list. The whole class evaluated rebuilds it.
    void boardEvaluationMovesTheEntry()
    {
        const int rebuilds = roll()->rebuildCount();
        TFrameOrderPanel* panel = roll()->panelOf(QStringLiteral("24005"));
        QCOMPARE(roll()->rankedKeys().indexOf(QStringLiteral("24005")), 4);
        chooseNext(true, kPlusTwo);
        emit studentTile(QStringLiteral("24005"))->tileClicked(studentTile(QStringLiteral("24005")));
        QCOMPARE(roll()->panelOf(QStringLiteral("24005")), panel);
        QCOMPARE(panel->scoreText(), QStringLiteral("+9"));
        QCOMPARE(roll()->rankedKeys().indexOf(QStringLiteral("24005")), 3);
        QCOMPARE(panel->y(), 3 * TFrameOrderPanel::kHeight);
        QCOMPARE(panel->medal(), 1);
        QCOMPARE(roll()->panelOf(QStringLiteral("24004"))->y(), 4 * TFrameOrderPanel::kHeight);
        QCOMPARE(roll()->rebuildCount(), rebuilds);

        chooseNext(false, kMinusTwo);
        emit studentTile(QStringLiteral("24005"))->tileClicked(studentTile(QStringLiteral("24005")));
        QCOMPARE(panel->scoreText(), QStringLiteral("+7"));
        QCOMPARE(roll()->rankedKeys(), kSevenCodes);
        QCOMPARE(medalsInRank(), (QList<int>{0, 0, 1, 2, 2, -1, -1}));

        chooseNext(true, kPlusTwo);
        emit board()->wholeClassTile()->tileClicked(board()->wholeClassTile());
        QCOMPARE(roll()->rebuildCount(), rebuilds + 1);
        QCOMPARE(roll()->panelOf(QStringLiteral("24007"))->scoreText(), QStringLiteral("+2"));
        chooseNext(false, kMinusTwo);
        emit board()->wholeClassTile()->tileClicked(board()->wholeClassTile());
        QCOMPARE(roll()->panelOf(QStringLiteral("24007"))->scoreText(), QStringLiteral("0"));
    }

    // A click on an entry acts as a click on the student's tile: the evaluation dialog for him.
    void entryClickOpensTheEvaluation()
    {
        QString title;
        onModal<TfrmSendDP>([&](TfrmSendDP* dialog) { title = dialog->FrameTitle1->LabelTitle->text(); });
        TFrameOrderPanel* panel = roll()->panelOf(QStringLiteral("24003"));
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(60, 20));
        QCOMPARE(title, QStringLiteral("发送反馈给 ") +
                            studentTile(QStringLiteral("24003"))->LabelStudentName->text());
        QCOMPARE(panel->scoreText(), QStringLiteral("+9")); // cancelled: nothing given
    }

    // Switching the board to groups switches the roll, and "学生" on the roll switches the board
    // back; each side rebuilds once, nothing loops.
    void viewsFollowEachOther()
    {
        int rebuilds = roll()->rebuildCount();
        QTest::mouseClick(board()->btnGroup, Qt::LeftButton);
        QVERIFY(board()->isGroupView());
        QVERIFY(roll()->groupMode());
        QCOMPARE(roll()->rebuildCount(), rebuilds + 1);
        QCOMPARE(roll()->panels().size(), 2);
        for (TFrameOrderPanel* panel : roll()->panels())
            QVERIFY(board()->groupTile(panel->key()));
        saveScreenshot(roll(), QStringLiteral("honourroll-groups"));

        rebuilds = roll()->rebuildCount();
        QTest::mouseClick(roll()->btnStudent, Qt::LeftButton);
        QVERIFY(!roll()->groupMode());
        QVERIFY(!board()->isGroupView());
        QVERIFY(board()->btnStudent->isChecked());
        QCOMPARE(roll()->rebuildCount(), rebuilds + 1);
        QCOMPARE(roll()->rankedKeys(), kSevenCodes);

        QTest::mouseClick(roll()->btnGroup, Qt::LeftButton);
        QVERIFY(board()->isGroupView());
        QTest::mouseClick(board()->btnStudent, Qt::LeftButton);
        QVERIFY(!roll()->groupMode());
        QCOMPARE(roll()->rebuildCount(), rebuilds + 3);
    }

    // A group evaluated by the roll call moves its entry in place, as a student's does.
    void groupEvaluationFollowsInPlace()
    {
        QTest::mouseClick(board()->btnGroup, Qt::LeftButton);
        QVERIFY(roll()->groupMode());
        const int rebuilds = roll()->rebuildCount();
        QHash<QString, int> before;
        for (TFrameOrderPanel* panel : roll()->panels())
            before.insert(panel->key(), panel->scoreText().toInt());
        dm().settings.rangeSpeed = 1;
        chooseNext(true, kPlusTwo);
        DrawSeen seen;
        runRollCall(&seen, {}, true);
        QVERIFY(before.contains(seen.pick));
        QVERIFY(dm().cdsGroupItems.setFilter(Tdm::GroupMemberFilter(seen.pick)));
        dm().cdsGroupItems.setFiltered(true);
        const int members = dm().cdsGroupItems.recordCount();
        dm().cdsGroupItems.setFiltered(false);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(roll()->panelOf(it.key())->scoreText().toInt(),
                     it.value() + (it.key() == seen.pick ? 2 * members : 0));
        QCOMPARE(roll()->rebuildCount(), rebuilds);
        const QStringList ranked = roll()->rankedKeys();
        QVERIFY(roll()->panelOf(ranked.first())->scoreText().toInt() >=
                roll()->panelOf(ranked.last())->scoreText().toInt());
        QCOMPARE(roll()->panelOf(ranked.last())->y(), TFrameOrderPanel::kHeight);
        // Back to the known totals.
        QVERIFY(dm().AddDPRecord(QStringLiteral("0701"), QStringLiteral("001"), kMinusTwo,
                                 QStringLiteral("-"), seen.pick, 2024, QStringLiteral("-2"),
                                 QStringLiteral("G")));
        QVERIFY(dm().SaveDPDetails());
        QTest::mouseClick(board()->btnStudent, Qt::LeftButton);
        QVERIFY(!roll()->groupMode());
    }

    // A group entry clicked while the board shows students does nothing on the board.
    void groupEntryInTheStudentView()
    {
        QVERIFY(!board()->isGroupView());
        ShowHonourRoll(dm(), m_window.get(), true);
        QVERIFY(roll()->groupMode());
        QVERIFY(!board()->isGroupView());
        const int records = dm().cdsDPDetail.recordCount();
        bool dialogShown = false;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                dialogShown = true;
                modal->close();
            }
        });
        watch.start();
        QTest::mouseClick(roll()->panels().first(), Qt::LeftButton, {}, QPoint(60, 20));
        QTest::qWait(100);
        watch.stop();
        QVERIFY(!dialogShown);
        QVERIFY(!board()->isGroupView());
        QCOMPARE(dm().cdsDPDetail.recordCount(), records);
        ShowHonourRoll(dm(), m_window.get(), false);
        QVERIFY(!roll()->groupMode());
        QCOMPARE(roll()->rankedKeys(), kSevenCodes);
    }

    // "隐藏" hides the roll; the next opening rebuilds it from the record sets, and opening
    // another class rebuilds it for that class.
    void hideAndReopen()
    {
        QTest::mouseClick(roll()->btnHide, Qt::LeftButton);
        QVERIFY(!roll()->isVisible());
        const int rebuilds = roll()->rebuildCount();
        emit m_window->FrameButtonOrder->clicked();
        QVERIFY(roll()->isVisible());
        QCOMPARE(roll()->rebuildCount(), rebuilds + 1);
        QCOMPARE(roll()->rankedKeys(), kSevenCodes);

        // A class where nobody has points yet: forty entries at "0", every one gold.
        QVERIFY(openClass(kClassForty));
        QCOMPARE(roll()->panels().size(), 40);
        QCOMPARE(medalsInRank(), QList<int>(40, 0));
        for (TFrameOrderPanel* panel : roll()->panels())
            QCOMPARE(panel->scoreText(), QStringLiteral("0"));
        // The wheel scrolls the list one entry a turn.
        QScrollBar* bar = roll()->ScrollBoxOrder->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QWheelEvent down(QPointF(50, 50), roll()->mapToGlobal(QPointF(50, 50)), {}, {0, -120}, Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(roll()->panels().first(), &down);
        QCOMPARE(bar->value(), TFrameOrderPanel::kHeight);
        QVERIFY(openClass(kClassSeven));
        QCOMPARE(roll()->rankedKeys(), kSevenCodes);
    }

    // Needs-improvement totals can stay off the projector; the choice is kept for the user.
    void hideNegativeTotals()
    {
        chooseNext(false, kMinusTwo);
        emit studentTile(QStringLiteral("24007"))->tileClicked(studentTile(QStringLiteral("24007")));
        QCOMPARE(roll()->panelOf(QStringLiteral("24007"))->scoreText(), QStringLiteral("-2"));
        QVERIFY(!roll()->panelOf(QStringLiteral("24007"))->isHidden());
        const QPoint box(8, roll()->cbHideNegative->height() / 2);
        QTest::mouseClick(roll()->cbHideNegative, Qt::LeftButton, {}, box);
        QVERIFY(roll()->hideNegative());
        QVERIFY(roll()->panelOf(QStringLiteral("24007"))->isHidden());
        QCOMPARE(medalsInRank(), (QList<int>{0, 0, 1, 2, 2, -1}));
        saveScreenshot(roll(), QStringLiteral("honourroll-hide-negative"));
        QCOMPARE(dm().ReadUserConfig(QStringLiteral("OrderHideNegative")), QStringLiteral("1"));
        {
            TfrmScoreOrder another(dm(), nullptr);
            QVERIFY(another.hideNegative());
        }
        QTest::mouseClick(roll()->cbHideNegative, Qt::LeftButton, {}, box);
        QVERIFY(!roll()->panelOf(QStringLiteral("24007"))->isHidden());
        QCOMPARE(dm().ReadUserConfig(QStringLiteral("OrderHideNegative")), QStringLiteral("0"));
    }

    // The pointer marks one entry at a time; the title picture moves the window and the bottom
    // grip makes it taller by the pointer's way.
    void hoverMoveAndResize()
    {
        const auto enter = [](QWidget* panel) {
            QEnterEvent event(QPointF(5, 5), QPointF(5, 5), panel->mapToGlobal(QPointF(5, 5)));
            QCoreApplication::sendEvent(panel, &event);
        };
        TFrameOrderPanel* first = roll()->panelOf(kSevenCodes[0]);
        TFrameOrderPanel* second = roll()->panelOf(kSevenCodes[1]);
        enter(first);
        QVERIFY(first->highlighted());
        enter(second);
        QVERIFY(!first->highlighted());
        QVERIFY(second->highlighted());

        const auto drag = [](QWidget* handle, QPoint from, QPoint by) {
            QTest::mousePress(handle, Qt::LeftButton, {}, from);
            QMouseEvent move(QEvent::MouseMove, QPointF(from + by), handle->mapToGlobal(QPointF(from + by)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &move);
            QTest::mouseRelease(handle, Qt::LeftButton, {}, from + by);
        };
        const QPoint start = roll()->pos();
        drag(roll()->imgTitle, QPoint(60, 30), QPoint(-40, 25));
        QCOMPARE(roll()->pos(), start + QPoint(-40, 25));
        const int height = roll()->height();
        drag(roll()->pnlGrip, QPoint(100, 4), QPoint(0, -60));
        QCOMPARE(roll()->height(), height - 60);
        QCOMPARE(roll()->pnlGrip->y(), roll()->height() - TfrmScoreOrder::kGripHeight);
        emit m_window->FrameButtonOrder->clicked(); // back beside the main window
        QCOMPARE(roll()->height(), m_window->height());
    }
};

QTEST_MAIN(TestClassroomTools)
#include "tst_classroomtools.moc"
