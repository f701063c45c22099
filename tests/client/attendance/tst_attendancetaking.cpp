// Taking attendance on the board of the real main window against a real quorix-server: the mode,
// the state menu, the save, and saves that fail on the way without losing the lesson or storing
// it twice.
#include "appfolder.h"
#include "attendance/uKQMenu.h"
#include "attendance/uKQStates.h"
#include "attendance/uKQTaking.h"
#include "attendanceschool.h"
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
#include "screenshot.h"
#include "serverfixture.h"
#include "uDM.h"
#include "uFrameButton.h"
#include "uPubType.h"
#include "uWindowPieces.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace qt = quorixpub::testing;
using StateMap = QMap<QString, int>;

class TestAttendanceTaking : public QObject
{
    Q_OBJECT

private:
    ServerFixture m_server;
    quint16 m_port = 0;
    AppFolder m_app;
    std::unique_ptr<qt::Scope> m_boxes;
    std::unique_ptr<TfrmDPMain> m_window;

    TStudentBoard* board() const { return m_window->board(); }
    TSelectionStrip* strip() const { return m_window->selectionStrip(); }
    TKQTaking* taking() const { return m_window->attendance(); }
    Tdm& dm() const { return *m_window->dm(); }
    TFrameStudentPanel* tile(const QString& code) const { return board()->studentTile(code); }

    bool openClass(const QString& key)
    {
        m_window->BackToClassList();
        for (TFrameClassPanel* card : m_window->classPage()->cards()) {
            if (ElementHint(card) == key)
                return m_window->classPage()->OpenClass(card).ok() && board()->tiles().size() > 1;
        }
        return false;
    }

    QList<TFrameStudentPanel*> studentTiles() const
    {
        QList<TFrameStudentPanel*> list;
        for (QWidget* w : board()->tiles()) {
            auto* t = qobject_cast<TFrameStudentPanel*>(w);
            if (t && ElementTag(t) > 0)
                list.append(t);
        }
        return list;
    }

    // Presses the tile's photo with the button and picks the state's item of the menu that opens.
    bool choose(const QString& code, int state, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(tile(code)->ImageStudent, button);
        if (!taking()->pmKQ->isVisible())
            return false;
        QAction* item = taking()->pmKQ->item(state);
        QTest::mouseClick(taking()->pmKQ, Qt::LeftButton, {}, taking()->pmKQ->actionGeometry(item).center());
        return !taking()->pmKQ->isVisible();
    }

    // This week's records of the first class on the server, newest first, and the details of the
    // newest one.
    struct Stored
    {
        int records = -1;
        StateMap newest;
    };
    Stored stored()
    {
        Stored s;
        if (!dm().ReloadClassKQ(QStringLiteral("0701"), QStringLiteral("001"), QStringLiteral("2024")))
            return s;
        s.records = dm().cdsKQInfo.recordCount();
        RecordSet& details = dm().cdsKQDetail;
        for (details.first(); !details.eof() && !details.isEmpty(); details.next())
            s.newest.insert(details.asString(u"StudentCode"), int(details.asInteger(u"KqState")));
        return s;
    }

    bool restartServer(const QStringList& extra = {})
    {
        if (m_server.port() != 0)
            m_port = m_server.port();
        m_server.stop();
        QString error;
        if (!m_server.start(&error, QStringList{QStringLiteral("--port"), QString::number(m_port)} + extra)) {
            qWarning() << error;
            return false;
        }
        return QTest::qWaitFor(
            [&] {
                QTcpSocket socket;
                socket.connectToHost(QStringLiteral("127.0.0.1"), m_server.port());
                return socket.waitForConnected(200);
            },
            10000);
    }

private slots:
    void initTestCase()
    {
        const Status prepared = m_app.prepare();
        QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
        QString error;
        QVERIFY2(m_server.seed(kqschool::school(), &error), qPrintable(error));
        const Status signedIn = startAndSignIn(m_server, kqschool::login, kqschool::password);
        QVERIFY2(signedIn.ok(), qPrintable(signedIn.error()));
        m_boxes = std::make_unique<qt::Scope>();
        m_window = openMainWindow(QSize(1280, 800));
        QVERIFY(m_window);
        QVERIFY(openClass(kqschool::classSeven));
        QCOMPARE(m_window->ImageList24.size(), 5);
        (void)qt::takeShown();
    }

    void init()
    {
        if (m_window->boardMode() != TBoardMode::Normal)
            strip()->LeaveSelectionMode();
        (void)qt::takeShown();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_boxes.reset();
        SetUserLogout();
        m_server.stop();
    }

    // "考勤" puts every student tile in its attendance view, present, with only "保  存" and
    // "取  消" on the strip; the whole-class tile stays as it is. Leaving with "取  消" and coming
    // back starts everyone present again.
    void enteringStartsEveryonePresentAndCancelForgets()
    {
        emit m_window->FrameButtonKq->clicked();
        QCOMPARE(m_window->boardMode(), TBoardMode::Attendance);
        QVERIFY(strip()->btnKQSave->isVisible());
        QVERIFY(strip()->btnCancel->isVisible());
        QVERIFY(!strip()->cbSelectAll->isVisible());
        QVERIFY(!strip()->btnDP->isVisible());
        QVERIFY(!strip()->btnClear->isVisible());
        const QList<TFrameStudentPanel*> tiles = studentTiles();
        QCOMPARE(tiles.size(), kqschool::sevenCodes.size());
        for (TFrameStudentPanel* t : tiles) {
            QCOMPARE(t->viewMarker(), 1);
            QVERIFY(t->ImageCheck->isVisible());
            QCOMPARE(ElementTag(t->ImageCheck), 0);
            QVERIFY(!t->LabelBY->isVisible() && !t->LabelPP->isVisible() && !t->LabelTotal->isVisible());
        }
        QCOMPARE(board()->wholeClassTile()->viewMarker(), 0);
        QVERIFY(!board()->wholeClassTile()->ImageCheck->isVisible());
        // The icon is round: its corners are transparent, its centre is not.
        const QImage icon = tiles.first()->ImageCheck->pixmap().toImage();
        QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);
        QVERIFY(icon.pixelColor(icon.width() / 2, icon.height() / 2).alpha() > 200);

        QVERIFY(choose(QStringLiteral("24002"), 1));
        QVERIFY(choose(QStringLiteral("24003"), 3));
        QCOMPARE(ElementTag(tile(QStringLiteral("24002"))->ImageCheck), 1);
        QTest::mouseClick(strip()->btnCancel, Qt::LeftButton);
        QCOMPARE(m_window->boardMode(), TBoardMode::Normal);
        QCOMPARE(tile(QStringLiteral("24002"))->viewMarker(), 0);
        QVERIFY(!tile(QStringLiteral("24002"))->ImageCheck->isVisible());

        emit m_window->FrameButtonKq->clicked();
        for (TFrameStudentPanel* t : studentTiles()) {
            QCOMPARE(ElementTag(t->ImageCheck), 0);
            QCOMPARE(taking()->stateOf(t->studentCode()), 0);
        }
    }

    void menuOpensOnAnyButton_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("onIcon");
        QTest::newRow("left on the photo") << Qt::LeftButton << false;
        QTest::newRow("right on the photo") << Qt::RightButton << false;
        QTest::newRow("right on the icon") << Qt::RightButton << true;
        QTest::newRow("middle on the icon") << Qt::MiddleButton << true;
    }

    // Any button on a tile's photo or state icon opens the state menu on that tile; outside the
    // mode the same press opens nothing.
    void menuOpensOnAnyButton()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, onIcon);
        TFrameStudentPanel* t = tile(QStringLiteral("24005"));
        QWidget* target = onIcon ? static_cast<QWidget*>(t->ImageCheck) : t->ImageStudent;
        QTest::mousePress(target, button);
        QVERIFY(!taking()->pmKQ->isVisible());

        emit m_window->FrameButtonKq->clicked();
        QTest::mousePress(target, button);
        QVERIFY(taking()->pmKQ->isVisible());
        QCOMPARE(taking()->currentStudent(), QStringLiteral("24005"));
        QCOMPARE(taking()->pmKQ->actions().size(), 4);
        if (QTest::currentDataTag() == QByteArray("right on the photo")) {
            QVERIFY(QTest::qWaitForWindowExposed(taking()->pmKQ));
            taking()->pmKQ->setActiveAction(taking()->pmKQ->item(1));
            saveDesktopScreenshot({m_window.get(), taking()->pmKQ}, QStringLiteral("attendance-menu"));
        }
        taking()->pmKQ->hide();
    }

    // Three late, one on leave, and one late put back to present: one record with four details.
    // Then the board is back to normal and the record's totals read "迟到 3人 | 请假 1人".
    void saveSendsOneRecordWithTheAbsentees()
    {
        const Stored before = stored();
        QVERIFY(before.records >= 0);
        emit m_window->FrameButtonKq->clicked();
        for (const char* code : {"24001", "24003", "24006", "24007"})
            QVERIFY(choose(QString::fromLatin1(code), 1));
        QVERIFY(choose(QStringLiteral("24004"), 3));
        QVERIFY(choose(QStringLiteral("24007"), 0));
        QCOMPARE(ElementTag(tile(QStringLiteral("24007"))->ImageCheck), 0);
        QCOMPARE(tile(QStringLiteral("24004"))->ImageCheck->toolTip(), QStringLiteral("请假"));
        saveScreenshot(m_window.get(), QStringLiteral("attendance-mode"));

        QTest::mouseClick(strip()->btnKQSave, Qt::LeftButton);
        QCOMPARE(qt::takeShown().size(), 0);
        QCOMPARE(m_window->boardMode(), TBoardMode::Normal);
        for (TFrameStudentPanel* t : studentTiles()) {
            QCOMPARE(t->viewMarker(), 0);
            QVERIFY(!t->ImageCheck->isVisible());
        }
        const Stored after = stored();
        QCOMPARE(after.records, before.records + 1);
        const StateMap expected{{"24001", 1}, {"24003", 1}, {"24006", 1}, {"24004", 3}};
        QCOMPARE(after.newest, expected);
        dm().cdsKQInfo.first();
        QCOMPARE(kq::totalsText(dm().CountKQStates(int(dm().cdsKQInfo.asInteger(u"ID")))),
                 QStringLiteral("迟到 3人 | 请假 1人"));
        QCOMPARE(dm().cdsKQInfo.asString(u"TeacherCode"), GetUserCode());
    }

    // With everyone present nothing is sent, no box is shown and the board stays in the mode.
    void everyonePresentSendsNothing()
    {
        const Stored before = stored();
        emit m_window->FrameButtonKq->clicked();
        QVERIFY(choose(QStringLiteral("24002"), 2));
        QVERIFY(choose(QStringLiteral("24002"), 0));
        QTest::mouseClick(strip()->btnKQSave, Qt::LeftButton);
        QCOMPARE(m_window->boardMode(), TBoardMode::Attendance);
        QCOMPARE(qt::takeShown().size(), 0);
        QCOMPARE(stored().records, before.records);
    }

    // Attendance taken twice on one day is two lessons: two records.
    void twoLessonsTheSameDayAreTwoRecords()
    {
        const Stored before = stored();
        for (int lesson = 0; lesson < 2; ++lesson) {
            emit m_window->FrameButtonKq->clicked();
            QVERIFY(choose(QStringLiteral("24005"), 2));
            QTest::mouseClick(strip()->btnKQSave, Qt::LeftButton);
            QCOMPARE(m_window->boardMode(), TBoardMode::Normal);
        }
        QCOMPARE(stored().records, before.records + 2);
    }

    void failedSaveKeepsTheLesson_data()
    {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<QString>("boxStart");
        QTest::addColumn<int>("storedByFirstPress");
        QTest::newRow("the send fails")
            << QStringList{"--fail-calls", "UpKQData"} << QStringLiteral("保存数据发生错误：") << 0;
        QTest::newRow("the reload before it fails")
            << QStringList{"--fail-calls", "QKQInfos"}
            << QStringLiteral("保存数据发生错误：无法读取本班的考勤记录，考勤没有保存") << 0;
        QTest::newRow("the reply is lost")
            << QStringList{"--lose-replies", "UpKQData"} << QStringLiteral("保存数据发生错误：") << 1;
    }

    // A save that fails on the way shows one error box and keeps the mode and the chosen states;
    // the next press stores the lesson exactly once, even when the first one was stored and only
    // its reply was lost.
    void failedSaveKeepsTheLesson()
    {
        QFETCH(QStringList, fault);
        QFETCH(QString, boxStart);
        QFETCH(int, storedByFirstPress);
        const Stored before = stored();
        emit m_window->FrameButtonKq->clicked();
        QVERIFY(choose(QStringLiteral("24002"), 1));
        QVERIFY(choose(QStringLiteral("24006"), 2));

        QVERIFY(restartServer(fault));
        auto healthy = qScopeGuard([&] { (void)restartServer(); });
        QTest::mouseClick(strip()->btnKQSave, Qt::LeftButton);
        const QList<qt::ShownDialog> shown = qt::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, qt::DialogKind::Error);
        QVERIFY2(shown.first().text.startsWith(boxStart), qPrintable(shown.first().text));
        QCOMPARE(m_window->boardMode(), TBoardMode::Attendance);
        QCOMPARE(ElementTag(tile(QStringLiteral("24002"))->ImageCheck), 1);
        QCOMPARE(ElementTag(tile(QStringLiteral("24006"))->ImageCheck), 2);
        QCOMPARE(tile(QStringLiteral("24006"))->viewMarker(), 1);
        healthy.dismiss();
        QVERIFY(restartServer());
        QCOMPARE(stored().records, before.records + storedByFirstPress);

        // The teacher corrects one state and presses again.
        QVERIFY(choose(QStringLiteral("24006"), 3));
        QTest::mouseClick(strip()->btnKQSave, Qt::LeftButton);
        QCOMPARE(qt::takeShown().size(), 0);
        QCOMPARE(m_window->boardMode(), TBoardMode::Normal);
        const Stored after = stored();
        QCOMPARE(after.records, before.records + 1);
        QCOMPARE(after.newest, (StateMap{{"24002", 1}, {"24006", 3}}));
    }
};

QTEST_MAIN(TestAttendanceTaking)
#include "tst_attendancetaking.moc"
