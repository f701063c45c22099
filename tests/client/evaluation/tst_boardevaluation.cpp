// Evaluating on the board of the real main window against a real quorix-server holding the demo
// school: one student, the whole class, the ticked students of the selection strip, re-scoring,
// and a failed upload that must not lose the evaluation.
#include "accountsession.h"
#include "appfolder.h"
#include "clientsignin.h"
#include "main/uClassPage.h"
#include "main/uFrameClassPanel.h"
#include "main/uFrameGroupPanel.h"
#include "main/uFrameStudentPanel.h"
#include "main/ufrmDPMain.h"
#include "main/uMainMenus.h"
#include "main/uMainStatusBar.h"
#include "main/uSelection.h"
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
#include "uFrameTitle.h"
#include "ufrmAbout.h"
#include "ufrmOptions.h"
#include "ufrmSendDP.h"
#include "uWindowMessages.h"
#include "uWindowPieces.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

namespace qt = quorixpub::testing;

namespace {

// Item names that a plain comma split would tear apart.
const QString kPraiseItem = QStringLiteral("课堂 展示");
const QString kImproveItem = QStringLiteral("迟到,早退");

struct Scores
{
    int praise = 0;
    int improvement = 0;
    bool operator==(const Scores&) const = default;
};

Scores scoresOf(const TFrameStudentPanel* tile)
{
    return {tile->praise(), tile->improvement()};
}

} // namespace

class TestBoardEvaluation : public QObject
{
    Q_OBJECT

private:
    ServerFixture m_server;
    quint16 m_port = 0; // the server's, kept while it is stopped
    AppFolder m_app;
    std::unique_ptr<qt::Scope> m_boxes;
    std::unique_ptr<TfrmDPMain> m_window;

    TStudentBoard* board() const { return m_window->board(); }
    TSelectionStrip* strip() const { return m_window->selectionStrip(); }
    Tdm& dm() const { return *m_window->dm(); }

    TFrameStudentPanel* studentAt(int index) const
    {
        return qobject_cast<TFrameStudentPanel*>(board()->tiles().value(index));
    }

    // Opens the first class again: the tiles then show what the server holds.
    bool reopenClass()
    {
        const Status opened = m_window->classPage()->OpenClass(m_window->classPage()->cards().first());
        return opened.ok() && board()->tiles().size() > 1;
    }

    // Chooses the named item in the next send-evaluation dialog.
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

    // Records of the open class's week with this item name, by object type.
    int countRecords(const QString& itemName, const QString& objectType, const QString& code = QString())
    {
        RecordSet& details = dm().cdsDPDetail;
        int n = 0;
        if (!details.isActive())
            return -1;
        for (details.first(); !details.eof(); details.next()) {
            if (details.asString(u"ItemName") == itemName &&
                details.asString(u"DPObjectType") == objectType &&
                (code.isEmpty() || details.asString(u"DPObjectCode") == code))
                ++n;
        }
        return n;
    }

    QList<Scores> allScores() const
    {
        QList<Scores> list;
        for (QWidget* w : board()->tiles()) {
            if (auto* tile = qobject_cast<TFrameStudentPanel*>(w))
                list.append(scoresOf(tile));
        }
        return list;
    }

    bool waitForServer()
    {
        return QTest::qWaitFor(
            [&] {
                QTcpSocket socket;
                socket.connectToHost(QStringLiteral("127.0.0.1"), m_server.port());
                return socket.waitForConnected(200);
            },
            10000);
    }

    // Starts the server again on its port, with extra serve options (a method that fails).
    bool restartServer(const QStringList& extra = {})
    {
        if (m_server.port() != 0)
            m_port = m_server.port();
        const quint16 port = m_port;
        m_server.stop();
        QString error;
        if (!m_server.start(&error, QStringList{QStringLiteral("--port"), QString::number(port)} + extra)) {
            qWarning() << error;
            return false;
        }
        return waitForServer();
    }

    // The scores the server holds for a student (the tile after reopening the class).
    Scores serverScores(const QString& code)
    {
        if (!reopenClass())
            return {-9999, -9999};
        return scoresOf(board()->studentTile(code));
    }

private slots:
    void initTestCase()
    {
        const Status prepared = m_app.prepare();
        QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
        const Status started = startDemoAndSignIn(m_server);
        QVERIFY2(started.ok(), qPrintable(started.error()));
        m_boxes = std::make_unique<qt::Scope>();

        m_window = openMainWindow();
        QVERIFY(m_window);
        m_window->BackToClassList();
        QVERIFY(!m_window->classPage()->cards().isEmpty());
        QVERIFY(reopenClass());
        QVERIFY(dm().LoadDPItems());
        QVERIFY(dm().SaveDPItem(kPraiseItem, QStringLiteral("3"), QStringLiteral("+"),
                                QStringLiteral("BY003"), QString()));
        QVERIFY(dm().SaveDPItem(kImproveItem, QStringLiteral("2"), QStringLiteral("-"),
                                QStringLiteral("PP003"), QString()));
        (void)qt::takeShown();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_boxes.reset();
        SetUserLogout();
        m_server.stop();
    }

    // The system menu's "设置" and "关于系统" open their dialogs over the main window.
    void systemMenuOpensDialogs()
    {
        bool options = false;
        bool about = false;
        onModal<TfrmOptions>([&](TfrmOptions*) { options = true; });
        m_window->menus->NOptions->trigger();
        onModal<TfrmAbout>([&](TfrmAbout*) { about = true; });
        m_window->menus->NSysAbout->trigger();
        QVERIFY(options);
        QVERIFY(about);
    }

    // One student: the record carries the signed value, the student's and the whole-class badge
    // move by it, the upload happens at once and the server's totals agree after reopening.
    void evaluateStudent_data()
    {
        QTest::addColumn<bool>("praisePage");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("value");
        QTest::newRow("praise of 3") << true << kPraiseItem << 3;
        QTest::newRow("needs improvement of 2") << false << kImproveItem << -2;
    }
    void evaluateStudent()
    {
        QFETCH(bool, praisePage);
        QFETCH(QString, item);
        QFETCH(int, value);
        TFrameStudentPanel* tile = studentAt(1);
        TFrameStudentPanel* wholeClass = board()->wholeClassTile();
        QVERIFY(tile && wholeClass);
        const QString code = tile->studentCode();
        const Scores before = scoresOf(tile);
        const Scores classBefore = scoresOf(wholeClass);
        const int recordsBefore = countRecords(item, QStringLiteral("S"), code);

        QString title;
        chooseNext(praisePage, item, &title);
        QTest::mouseClick(tile->LabelStudentName, Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("发送反馈给 ") + tile->LabelStudentName->text());

        const Scores expected = praisePage ? Scores{before.praise + value, before.improvement}
                                           : Scores{before.praise, before.improvement + value};
        QCOMPARE(scoresOf(tile), expected);
        QCOMPARE(scoresOf(wholeClass),
                 (praisePage ? Scores{classBefore.praise + value, classBefore.improvement}
                             : Scores{classBefore.praise, classBefore.improvement + value}));
        QCOMPARE(countRecords(item, QStringLiteral("S"), code), recordsBefore + 1);
        QCOMPARE(dm().cdsDPDetail.changeCount(), 0); // uploaded
        QVERIFY(qt::takeShown().isEmpty());

        const QList<Scores> shown = allScores();
        QVERIFY(reopenClass());
        QCOMPARE(scoresOf(board()->studentTile(code)), expected);
        QCOMPARE(allScores(), shown);
        QCOMPARE(countRecords(item, QStringLiteral("S"), code), recordsBefore + 1);
        RecordSet& details = dm().cdsDPDetail;
        for (details.first(); !details.eof(); details.next()) {
            if (details.asString(u"ItemName") == item && details.asString(u"DPObjectCode") == code)
                QCOMPARE(int(details.asInteger(u"ItemValue")), value);
        }
    }

    // The whole-class tile: one "C" record for "ALL"; every student gains the points once and the
    // whole-class tile once per student.
    void evaluateWholeClass()
    {
        TFrameStudentPanel* wholeClass = board()->wholeClassTile();
        const QList<Scores> before = allScores();
        const int students = int(before.size()) - 1;
        QVERIFY(students > 0);
        const int recordsBefore = countRecords(kPraiseItem, QStringLiteral("C"), QStringLiteral("ALL"));

        chooseNext(true, kPraiseItem);
        QTest::mouseClick(wholeClass->LabelStudentName, Qt::LeftButton);

        const QList<Scores> after = allScores();
        QCOMPARE(after[0].praise, before[0].praise + 3 * students);
        for (int i = 1; i <= students; ++i)
            QCOMPARE(after[i], (Scores{before[i].praise + 3, before[i].improvement}));
        QCOMPARE(countRecords(kPraiseItem, QStringLiteral("C"), QStringLiteral("ALL")), recordsBefore + 1);

        QVERIFY(reopenClass());
        QCOMPARE(allScores(), after);
    }

    // In a selection mode a tile click opens no dialog; cancelling the dialog keeps the ticks.
    void selectionModeGuards()
    {
        emit m_window->FrameButtonMuti->clicked();
        QCOMPARE(m_window->boardMode(), TBoardMode::Selection);
        QCOMPARE(m_window->pageOptions->currentWidget(), m_window->tsMutiSelect);
        QVERIFY(board()->btnStudent->isHidden());
        // A dialog that opened anyway is closed by the timer, so a fault never hangs the test.
        auto opened = std::make_shared<bool>(false);
        QTimer::singleShot(300, [opened] {
            if (auto* dialog = qobject_cast<TfrmSendDP*>(QApplication::activeModalWidget())) {
                *opened = true;
                dialog->reject();
            }
        });
        QTest::mouseClick(studentAt(1)->LabelStudentName, Qt::LeftButton);
        QTest::qWait(400);
        QVERIFY(!*opened);

        QTest::mouseClick(studentAt(1)->ImageCheck, Qt::LeftButton);
        QCOMPARE(strip()->btnDP->text(), QStringLiteral("发送点评(1)"));
        onModal<TfrmSendDP>([](TfrmSendDP* dialog) { dialog->reject(); });
        QVERIFY(!strip()->SendToSelection());
        QCOMPARE(m_window->boardMode(), TBoardMode::Selection);
        QVERIFY(studentAt(1)->checked());

        // Ticking all one by one ticks "全选"; unticking one unticks it again.
        const int n = int(board()->tiles().size()) - 1;
        for (int i = 2; i <= n; ++i)
            QTest::mouseClick(studentAt(i)->ImageCheck, Qt::LeftButton);
        QVERIFY(strip()->cbSelectAll->isChecked());
        QTest::mouseClick(studentAt(2)->ImageCheck, Qt::LeftButton);
        QVERIFY(!strip()->cbSelectAll->isChecked());
        QCOMPARE(strip()->selectionCount(), n - 1);
        saveScreenshot(m_window->pnlButtom, QStringLiteral("selection-multi"));

        QTest::mouseClick(strip()->btnCancel, Qt::LeftButton);
        QCOMPARE(m_window->boardMode(), TBoardMode::Normal);
        QCOMPARE(m_window->pageOptions->currentWidget(), m_window->tsTools);
        QVERIFY(!studentAt(1)->checked());
        QVERIFY(!board()->btnStudent->isHidden());
        QVERIFY(studentAt(1)->ImageCheck->isHidden());
    }

    // Three ticked students get three "S" records; all ticked (by "全选") one "C" record.
    void multiSelect_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("three students") << false;
        QTest::newRow("all students") << true;
    }
    void multiSelect()
    {
        QFETCH(bool, all);
        const QList<Scores> before = allScores();
        const int students = int(before.size()) - 1;
        QVERIFY(students > 3);
        const int sBefore = countRecords(kImproveItem, QStringLiteral("S"));
        const int cBefore = countRecords(kImproveItem, QStringLiteral("C"));

        strip()->EnterMultiSelect();
        if (all) {
            QTest::mouseClick(strip()->cbSelectAll, Qt::LeftButton);
        } else {
            for (int i : {1, 2, 3})
                QTest::mouseClick(studentAt(i)->ImageCheck, Qt::LeftButton);
        }
        const int ticked = all ? students : 3;
        QCOMPARE(strip()->btnDP->text(), QStringLiteral("发送点评(%1)").arg(ticked));
        QString title;
        chooseNext(false, kImproveItem, &title);
        QTest::mouseClick(strip()->btnDP, Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("发送反馈给 已选学生"));

        QCOMPARE(m_window->boardMode(), TBoardMode::Normal);
        QCOMPARE(strip()->btnDP->text(), QStringLiteral("发送点评(0)"));
        QCOMPARE(countRecords(kImproveItem, QStringLiteral("S")), sBefore + (all ? 0 : 3));
        QCOMPARE(countRecords(kImproveItem, QStringLiteral("C")), cBefore + (all ? 1 : 0));
        const QList<Scores> after = allScores();
        QCOMPARE(after[0].improvement, before[0].improvement - 2 * ticked);
        for (int i = 1; i <= students; ++i) {
            const bool gained = all || i <= 3;
            QCOMPARE(after[i], (Scores{before[i].praise, before[i].improvement - (gained ? 2 : 0)}));
        }
        QVERIFY(reopenClass());
        QCOMPARE(allScores(), after);
    }

    // Re-scoring two students: their totals become zero on screen and on the server, the
    // whole-class tile shows what remains, and their records stay.
    void rescoreTwoStudents()
    {
        const int recordsBefore = countRecords(kPraiseItem, QStringLiteral("S"));
        const QString first = studentAt(1)->studentCode();
        const QString second = studentAt(2)->studentCode();
        QVERIFY(scoresOf(studentAt(1)) != Scores{});

        emit m_window->FrameButtonClear->clicked();
        QVERIFY(!strip()->btnClear->isHidden());
        QVERIFY(strip()->btnDP->isHidden());
        QVERIFY(!board()->btnStudent->isHidden());
        QTest::mouseClick(studentAt(1)->ImageCheck, Qt::LeftButton);
        QTest::mouseClick(studentAt(2)->ImageCheck, Qt::LeftButton);
        QCOMPARE(strip()->btnClear->text(), QStringLiteral("重新计分(2)"));
        saveScreenshot(m_window->pnlButtom, QStringLiteral("selection-rescore"));
        QTest::mouseClick(strip()->btnClear, Qt::LeftButton);

        QCOMPARE(m_window->boardMode(), TBoardMode::Normal);
        QCOMPARE(scoresOf(studentAt(1)), Scores{});
        QCOMPARE(scoresOf(studentAt(2)), Scores{});
        Scores rest;
        const QList<Scores> after = allScores();
        for (int i = 1; i < after.size(); ++i) {
            rest.praise += after[i].praise;
            rest.improvement += after[i].improvement;
        }
        QCOMPARE(after[0], rest);

        QVERIFY(reopenClass());
        QCOMPARE(scoresOf(board()->studentTile(first)), Scores{});
        QCOMPARE(scoresOf(board()->studentTile(second)), Scores{});
        QCOMPARE(countRecords(kPraiseItem, QStringLiteral("S")), recordsBefore);
    }

    // The group view: every ticked group gets its own "G" record (all ticked included: there is
    // no whole-class record for groups) and its badge the points of its members.
    void groupViewMultiSelect_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("all groups") << true;
        QTest::newRow("one group") << false;
    }
    void groupViewMultiSelect()
    {
        QFETCH(bool, all);
        const QStringList key = m_window->classKey().split(QLatin1Char(','));
        QCOMPARE(key.size(), 3);
        if (all) {
            // Groups of their own, so that the counts below are known.
            QVERIFY(dm().MakeRandomGroups(4, key[0].toInt(), key[1], key[2]));
            QVERIFY(dm().SaveRegrouping());
        }
        QTest::mouseClick(board()->btnGroup, Qt::LeftButton);
        auto backToStudents = qScopeGuard([&] { QTest::mouseClick(board()->btnStudent, Qt::LeftButton); });
        QVERIFY(board()->isGroupView());
        auto groupAt = [&](int i) { return qobject_cast<TFrameGroupPanel*>(board()->tiles().value(i)); };
        const int groups = int(board()->tiles().size()) - 1;
        QVERIFY(groups >= 2);
        QList<int> before;
        QList<int> members;
        for (int i = 1; i <= groups; ++i) {
            before.append(groupAt(i)->praise());
            const QString text = groupAt(i)->labelGroupName->text();
            members.append(text.section(QLatin1Char('('), -1).chopped(1).toInt());
        }
        const int recordsBefore = countRecords(kPraiseItem, QStringLiteral("G"));

        strip()->EnterMultiSelect();
        QVERIFY(board()->btnGroup->isHidden());
        QVERIFY(!groupAt(1)->ImageCheck->isHidden());
        if (all)
            QTest::mouseClick(strip()->cbSelectAll, Qt::LeftButton);
        else
            QTest::mouseClick(groupAt(1)->ImageCheck, Qt::LeftButton);
        QCOMPARE(strip()->selectionCount(), all ? groups : 1);
        if (all)
            saveScreenshot(m_window->pnlButtom, QStringLiteral("selection-groups"));
        QString title;
        chooseNext(true, kPraiseItem, &title);
        QTest::mouseClick(strip()->btnDP, Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("发送反馈给 已选小组"));

        QCOMPARE(m_window->boardMode(), TBoardMode::Normal);
        QCOMPARE(countRecords(kPraiseItem, QStringLiteral("G")), recordsBefore + (all ? groups : 1));
        for (int i = 1; i <= groups; ++i) {
            const bool gained = all || i == 1;
            QCOMPARE(groupAt(i)->praise(), before[i - 1] + (gained ? 3 * members[i - 1] : 0));
            QVERIFY(groupAt(i)->ImageCheck->isHidden());
        }
    }

    // Re-scoring one group in the group view: its badge and its stored total become zero, the
    // other groups keep theirs, and its records stay.
    void rescoreOneGroup()
    {
        QTest::mouseClick(board()->btnGroup, Qt::LeftButton);
        auto backToStudents = qScopeGuard([&] { QTest::mouseClick(board()->btnStudent, Qt::LeftButton); });
        QVERIFY(board()->isGroupView());
        auto groupAt = [&](int i) { return qobject_cast<TFrameGroupPanel*>(board()->tiles().value(i)); };
        QVERIFY(board()->tiles().size() >= 3);
        QVERIFY(groupAt(1)->praise() > 0); // from the group evaluations above
        const QString cleared = groupAt(1)->groupId();
        const QString kept = groupAt(2)->groupId();
        const int keptPraise = groupAt(2)->praise();
        const int recordsBefore = countRecords(kPraiseItem, QStringLiteral("G"));

        emit m_window->FrameButtonClear->clicked();
        QVERIFY(!strip()->btnClear->isHidden());
        QVERIFY(!board()->btnStudent->isHidden());
        QTest::mouseClick(groupAt(1)->ImageCheck, Qt::LeftButton);
        QCOMPARE(strip()->btnClear->text(), QStringLiteral("重新计分(1)"));
        QTest::mouseClick(strip()->btnClear, Qt::LeftButton);

        QCOMPARE(m_window->boardMode(), TBoardMode::Normal);
        QCOMPARE(groupAt(1)->praise(), 0);
        QCOMPARE(groupAt(1)->improvement(), 0);
        QCOMPARE(board()->groupTile(kept)->praise(), keptPraise);

        QVERIFY(reopenClass());
        QTest::mouseClick(board()->btnGroup, Qt::LeftButton);
        QVERIFY(board()->isGroupView());
        QCOMPARE(board()->groupTile(cleared)->praise(), 0);
        QCOMPARE(board()->groupTile(cleared)->improvement(), 0);
        QCOMPARE(board()->groupTile(kept)->praise(), keptPraise);
        QCOMPARE(countRecords(kPraiseItem, QStringLiteral("G")), recordsBefore);
    }

    // A failed upload keeps the mode, the ticks and the pending record; the next successful save
    // sends it.
    void failedUploadKeepsEvaluation()
    {
        const QString code = studentAt(4)->studentCode();
        const int recordsBefore = countRecords(kPraiseItem, QStringLiteral("S"), code);
        const Scores before = scoresOf(studentAt(4));
        strip()->EnterMultiSelect();
        QTest::mouseClick(studentAt(4)->ImageCheck, Qt::LeftButton);

        const quint16 port = m_server.port();
        m_server.stop();
        chooseNext(true, kPraiseItem);
        QTest::mouseClick(strip()->btnDP, Qt::LeftButton);
        QVERIFY(!qt::takeShown().isEmpty()); // the save error
        QCOMPARE(m_window->boardMode(), TBoardMode::Selection);
        QVERIFY(studentAt(4)->checked());
        QCOMPARE(strip()->btnDP->text(), QStringLiteral("发送点评(1)"));
        QCOMPARE(dm().PendingRecordCount(), 1);
        QVERIFY(m_window->RzPanel1->labPending->isVisible());
        QCOMPARE(m_window->RzPanel1->labPending->text(), QStringLiteral("1 条点评待上传"));

        QString error;
        QVERIFY2(m_server.start(&error, {QStringLiteral("--port"), QString::number(port)}),
                 qPrintable(error));
        QVERIFY(waitForServer());
        strip()->LeaveSelectionMode();
        // The next evaluation's upload carries the pending record with it.
        chooseNext(true, kPraiseItem);
        QTest::mouseClick(studentAt(5)->LabelStudentName, Qt::LeftButton);
        QCOMPARE(dm().PendingRecordCount(), 0);
        QVERIFY(!m_window->RzPanel1->labPending->isVisible());

        QVERIFY(reopenClass());
        QCOMPARE(countRecords(kPraiseItem, QStringLiteral("S"), code), recordsBefore + 1);
        QCOMPARE(scoresOf(board()->studentTile(code)), (Scores{before.praise + 3, before.improvement}));
    }

    // Pressing "发送点评" again after a failed upload sends what waits; it does not give the
    // evaluation a second time.
    void retryingAFailedSendGivesOnce()
    {
        QVERIFY(reopenClass());
        const QString code = studentAt(6)->studentCode();
        const Scores before = scoresOf(studentAt(6));
        strip()->EnterMultiSelect();
        QTest::mouseClick(studentAt(6)->ImageCheck, Qt::LeftButton);
        m_port = m_server.port();
        m_server.stop();
        chooseNext(true, kPraiseItem);
        QTest::mouseClick(strip()->btnDP, Qt::LeftButton);
        QVERIFY(!qt::takeShown().isEmpty());
        QCOMPARE(scoresOf(studentAt(6)), (Scores{before.praise + 3, before.improvement}));
        QVERIFY(restartServer());

        bool askedAgain = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<TfrmSendDP*>(QApplication::activeModalWidget())) {
                askedAgain = true;
                dialog->reject();
            }
        });
        watch.start(10);
        QTest::mouseClick(strip()->btnDP, Qt::LeftButton);
        watch.stop();
        QVERIFY(!askedAgain);
        QCOMPARE(m_window->boardMode(), TBoardMode::Normal);
        QCOMPARE(dm().PendingRecordCount(), 0);
        QCOMPARE(scoresOf(studentAt(6)), (Scores{before.praise + 3, before.improvement}));
        QCOMPARE(serverScores(code), (Scores{before.praise + 3, before.improvement}));
    }

    // An evaluation whose upload failed, then a re-score of another student: the re-score sends
    // the waiting record first, and the board and the server agree afterwards.
    void aWaitingRecordAndAReScoreOfAnotherAddUp()
    {
        QVERIFY(reopenClass());
        const QString given = studentAt(7)->studentCode();
        const QString cleared = studentAt(8)->studentCode();
        const Scores before = scoresOf(studentAt(7));
        m_port = m_server.port();
        m_server.stop();
        chooseNext(true, kPraiseItem);
        QTest::mouseClick(studentAt(7)->LabelStudentName, Qt::LeftButton);
        QVERIFY(!qt::takeShown().isEmpty());
        QCOMPARE(dm().PendingRecordCount(), 1);
        QVERIFY(restartServer());

        // A reset the server refuses fails visibly: the mode, the ticks and the scores stay.
        QVERIFY(restartServer({QStringLiteral("--fail-calls"), QStringLiteral("UpDPScores")}));
        const Scores clearedBefore = scoresOf(board()->studentTile(cleared));
        strip()->EnterRescore();
        QTest::mouseClick(board()->studentTile(cleared)->ImageCheck, Qt::LeftButton);
        QTest::mouseClick(strip()->btnClear, Qt::LeftButton);
        QVERIFY(!qt::takeShown().isEmpty());
        QCOMPARE(m_window->boardMode(), TBoardMode::Selection);
        QVERIFY(board()->studentTile(cleared)->checked());
        QCOMPARE(scoresOf(board()->studentTile(cleared)), clearedBefore);
        QCOMPARE(dm().PendingRecordCount(), 0); // the waiting record went first all the same

        QVERIFY(restartServer());
        QTest::mouseClick(strip()->btnClear, Qt::LeftButton);
        QCOMPARE(m_window->boardMode(), TBoardMode::Normal);
        QCOMPARE(scoresOf(board()->studentTile(cleared)), Scores{});
        QCOMPARE(scoresOf(board()->studentTile(given)), (Scores{before.praise + 3, before.improvement}));
        QCOMPARE(serverScores(given), (Scores{before.praise + 3, before.improvement}));
        QCOMPARE(scoresOf(board()->studentTile(cleared)), Scores{});
    }

    // A read that fails while a class opens stops the opening: no board on the previous class's
    // data.
    void aFailedReadStopsTheOpening_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("week records") << QStringLiteral("QDPDetails");
        QTest::newRow("score totals") << QStringLiteral("QDPScore");
        QTest::newRow("groups") << QStringLiteral("QGroupAndItems");
    }
    void aFailedReadStopsTheOpening()
    {
        QFETCH(QString, method);
        QVERIFY(reopenClass());
        m_window->BackToClassList();
        QVERIFY(restartServer({QStringLiteral("--fail-calls"), method}));
        const Status opened = m_window->classPage()->OpenClass(m_window->classPage()->cards().first());
        QVERIFY(opened.ok());
        const QList<qt::ShownDialog> shown = qt::takeShown();
        QVERIFY(!shown.isEmpty());
        QVERIFY(shown.first().text.contains(method));
        QVERIFY(m_window->classPageShown());
        QCOMPARE(m_window->classKey(), QString());
        QCOMPARE(m_window->navTitle(), QStringLiteral("我的班级"));
        QVERIFY(restartServer());
        QVERIFY(reopenClass());
    }

    // A view switch from the honour roll while students are ticked starts the selection again on
    // the new tiles: no stale count that could send to every group.
    void aViewSwitchStartsTheSelectionAgain()
    {
        QVERIFY(reopenClass());
        strip()->EnterMultiSelect();
        QTest::mouseClick(studentAt(1)->ImageCheck, Qt::LeftButton);
        QTest::mouseClick(studentAt(2)->ImageCheck, Qt::LeftButton);
        QCOMPARE(strip()->btnDP->text(), QStringLiteral("发送点评(2)"));
        for (const qintptr view : {qintptr(1), qintptr(0)}) {
            dpmsg::TWindowMessage message(dpmsg::kSyncView, view, 0);
            QCoreApplication::sendEvent(m_window.get(), &message);
            QCOMPARE(board()->isGroupView(), view == 1);
            QCOMPARE(m_window->boardMode(), TBoardMode::Selection);
            QCOMPARE(strip()->btnDP->text(), QStringLiteral("发送点评(0)"));
            QVERIFY(!strip()->cbSelectAll->isChecked());
        }
        QVERIFY(studentAt(1)->ImageCheck->isVisible());
        QVERIFY(!studentAt(1)->checked());
        strip()->LeaveSelectionMode();
    }

    // An application folder where the last class cannot be remembered still opens the class.
    void aClassOpensWhereTheLastClassCannotBeRemembered()
    {
        const QString ini = m_app.iniPath();
        QFile::remove(ini);
        QVERIFY(QDir().mkpath(ini)); // a folder where the file should be: every save fails
        auto restore = qScopeGuard([&] { QDir(ini).removeRecursively(); });
        QVERIFY(reopenClass());
        QVERIFY(m_window->studentPageShown());
        QVERIFY(qt::takeShown().isEmpty());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QuorixInstallFonts();
    TestBoardEvaluation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_boardevaluation.moc"
