// The attendance records sheet on the report page of the real main window, against a real
// quorix-server holding records of fixed days: the list, the grid, changing one student's state
// and deleting a record, also when the server refuses.
#include "appfolder.h"
#include "attendance/uKQDeleteButton.h"
#include "attendance/uKQGrid.h"
#include "attendance/uKQSheet.h"
#include "attendance/uKQStates.h"
#include "attendanceschool.h"
#include "clientsignin.h"
#include "main/uClassPage.h"
#include "main/uFrameClassPanel.h"
#include "main/ufrmDPMain.h"
#include "main/uStudentBoard.h"
#include "mainwindowtest.h"
#include "quorixpub.h"
#include "quorixpubtesting.h"
#include "reports/uReportPage.h"
#include "screenshot.h"
#include "serverfixture.h"
#include "uDM.h"
#include "uFrameButton.h"
#include "uFrameKQRecord.h"
#include "ufrmMessage.h"
#include "uPubType.h"

#include <QDateEdit>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace qt = quorixpub::testing;

namespace {

using States = QList<std::pair<QString, int>>;

const QDate kFirstDay(2025, 9, 1);

} // namespace

class TestAttendanceSheet : public QObject
{
    Q_OBJECT

private:
    ServerFixture m_server;
    quint16 m_port = 0;
    AppFolder m_app;
    std::unique_ptr<qt::Scope> m_boxes;
    std::unique_ptr<TfrmDPMain> m_window;

    Tdm& dm() const { return *m_window->dm(); }
    TReportPage* page() const { return m_window->reportPage(); }
    TKQSheet* sheet() const { return m_window->attendanceSheet(); }
    TKQGrid* grid() const { return sheet()->KQGrid; }

    bool openClass(const QString& key)
    {
        m_window->BackToClassList();
        for (TFrameClassPanel* card : m_window->classPage()->cards()) {
            if (ElementHint(card) == key)
                return m_window->classPage()->OpenClass(card).ok();
        }
        return false;
    }

    // Stores one lesson of the class of thirty as taken on the given day and time.
    bool storeLesson(const QDate& day, const QTime& time, const States& states)
    {
        if (!dm().ReloadClassKQ(QStringLiteral("0701"), QStringLiteral("002"), QStringLiteral("2024")))
            return false;
        RecordSet& records = dm().cdsKQInfo;
        RecordSet& details = dm().cdsKQDetail;
        if (!records.append())
            return false;
        (void)records.setValue(u"SchoolCode", GetSchoolId());
        (void)records.setValue(u"GradeCode", QStringLiteral("0701"));
        (void)records.setValue(u"ClassCode", QStringLiteral("002"));
        (void)records.setValue(u"InYear", 2024);
        (void)records.setValue(u"TeacherCode", GetUserCode());
        (void)records.setValue(u"KqDate", day.toString(QStringLiteral("yyyy-MM-dd")));
        (void)records.setValue(u"CreateDate", QDateTime(day, time));
        (void)records.post();
        for (const auto& [code, state] : states) {
            (void)details.append();
            (void)details.setValue(u"KqID", 0);
            (void)details.setValue(u"StudentCode", code);
            (void)details.setValue(u"KqState", state);
            (void)details.setValue(u"CreateDate", QDateTime(day, time));
            (void)details.post();
        }
        return dm().SaveKQ();
    }

    // The report page's query step for the days given, with "考勤记录" down.
    void showDays(const QDate& from, const QDate& to)
    {
        page()->dFrom->setDate(from);
        page()->dTo->setDate(to);
        page()->ChooseRecordKind(1);
        page()->Query();
    }

    bool restartServer(const QStringList& extra = {})
    {
        if (m_server.port() != 0)
            m_port = m_server.port();
        m_server.stop();
        QString error;
        if (!m_server.start(&error, QStringList{QStringLiteral("--port"), QString::number(m_port)} + extra))
            return false;
        return QTest::qWaitFor(
            [&] {
                QTcpSocket socket;
                socket.connectToHost(QStringLiteral("127.0.0.1"), m_server.port());
                return socket.waitForConnected(200);
            },
            10000);
    }

    QList<int> tops(const QList<QWidget*>& widgets) const
    {
        QList<int> list;
        for (QWidget* w : widgets)
            list.append(w->y());
        return list;
    }

    void doubleClickCell(int column, int row)
    {
        const QRect cell = grid()->cellRect(column, row);
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // The stored state of a student in the selected record, as the server now gives it.
    int serverState(const QString& code)
    {
        const qint64 id = sheet()->selectedLine()->recordId();
        const Status loaded =
            dm().LoadKQRecords(QStringLiteral("0701"), QStringLiteral("002"), QStringLiteral("2024"),
                               QStringLiteral("2025-09-01"), QStringLiteral("2025-09-04"));
        if (!loaded)
            return -9;
        return dm().cdsKQDetail.locate(QStringLiteral("KqID;StudentCode"), {id, code})
                   ? int(dm().cdsKQDetail.asInteger(u"KqState"))
                   : -1;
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
        QVERIFY(openClass(kqschool::classThirty));
        QCOMPARE(dm().cdsStudents.recordCount(), 30);
        QVERIFY(sheet());
        QCOMPARE(page()->attendanceSheet(), sheet());

        // Two lessons on 09-01 and one on 09-02, in that order; the first has two late students
        // (the 11th and the 21st of the class), the second one on leave and one absent, the
        // third was corrected to everyone present.
        using namespace kqschool;
        QVERIFY(storeLesson(kFirstDay, QTime(8, 0), {{thirtyCode(10), 1}, {thirtyCode(20), 1}}));
        QVERIFY(storeLesson(kFirstDay, QTime(10, 30), {{thirtyCode(3), 3}, {thirtyCode(4), 2}}));
        QVERIFY(storeLesson(kFirstDay.addDays(1), QTime(8, 5), {{thirtyCode(5), 0}}));
        emit m_window->FrameButtonReport->clicked();
        (void)qt::takeShown();
    }

    void init()
    {
        showDays(kFirstDay, kFirstDay.addDays(2));
        (void)qt::takeShown();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_boxes.reset();
        SetUserLogout();
        m_server.stop();
    }

    // Day headings and record lines at their places, with the totals and who took them; the
    // first line is selected and fills the grid.
    void listShowsDaysAndRecords()
    {
        QVERIFY(sheet()->isVisible());
        const QList<QLabel*> headings = sheet()->dayHeadings();
        const QList<TFrameKQRecord*> lines = sheet()->recordLines();
        QCOMPARE(headings.size(), 2);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(tops({headings.begin(), headings.end()}), (QList<int>{5, 113}));
        QCOMPARE(tops({lines.begin(), lines.end()}), (QList<int>{29, 71, 137}));
        QCOMPARE(headings[0]->text(), QStringLiteral("09-01"));
        QCOMPARE(headings[1]->text(), QStringLiteral("09-02"));
        QCOMPARE(lines[0]->x(), 20);
        QCOMPARE(lines[0]->LabelTotalInfo->text(), QStringLiteral("迟到 2人"));
        QCOMPARE(lines[1]->LabelTotalInfo->text(), QStringLiteral("缺勤 1人 | 请假 1人"));
        QCOMPARE(lines[2]->LabelTotalInfo->text(), QString());
        QCOMPARE(lines[1]->txtCreater->text(), QStringLiteral("10:30 由 周老师 老师记录"));
        QCOMPARE(sheet()->selectedLine(), lines[0]);
        QVERIFY(!sheet()->labNoKQ->isVisible());
        saveScreenshot(m_window.get(), QStringLiteral("attendance-sheet"));

        // On a small screen the caption and the grid stay whole, right of the list.
        m_window->resize(1024, 640);
        QCoreApplication::processEvents();
        const QRect panel = sheet()->pnlKQGrid->rect();
        QVERIFY(panel.contains(sheet()->LabelKQYCNum->geometry()));
        QVERIFY(panel.contains(grid()->geometry()));
        QVERIFY(grid()->width() >= grid()->contentWidth());
        QCOMPARE(grid()->y() + grid()->height(), sheet()->height());
        saveScreenshot(m_window.get(), QStringLiteral("attendance-sheet-small"));
        m_window->resize(1280, 800);
        QCoreApplication::processEvents();
    }

    // Thirty students with two late: 31 rows, the late ones first, then the others in the class's
    // order, present.
    void gridListsLateStudentsFirst()
    {
        QCOMPARE(grid()->rowCount(), 31);
        QCOMPARE(sheet()->studentAtRow(1), kqschool::thirtyCode(10));
        QCOMPARE(sheet()->studentAtRow(2), kqschool::thirtyCode(20));
        QCOMPARE(sheet()->stateAtRow(1), 1);
        QCOMPARE(sheet()->stateAtRow(2), 1);
        QStringList others;
        for (int row = 3; row <= 30; ++row) {
            QCOMPARE(sheet()->stateAtRow(row), 0);
            others.append(sheet()->studentAtRow(row));
        }
        QStringList expected;
        for (int i = 0; i < 30; ++i) {
            if (i != 10 && i != 20)
                expected.append(kqschool::thirtyCode(i));
        }
        QCOMPARE(others, expected);
        QCOMPARE(sheet()->LabelKQYCNum->text(),
                 QStringLiteral("未正常出勤 <迟到 2人> ※ 双击单元格可修改考勤状态"));
        // The grid fills the sheet below its top.
        QCOMPARE(grid()->y() + grid()->height(), sheet()->height());
    }

    // Clicking another line shows its record; a record where everybody is present has nothing
    // between the caption's brackets.
    void clickingALineSelectsItsRecord()
    {
        const QList<TFrameKQRecord*> lines = sheet()->recordLines();
        QTest::mouseClick(lines[2]->txtCreater, Qt::LeftButton);
        QCOMPARE(sheet()->selectedLine(), lines[2]);
        QCOMPARE(sheet()->LabelKQYCNum->text(), QStringLiteral("未正常出勤 <> ※ 双击单元格可修改考勤状态"));
        QCOMPARE(sheet()->studentAtRow(1), kqschool::thirtyCode(5));
        QCOMPARE(sheet()->stateAtRow(1), 0);
        QTest::mouseClick(lines[1], Qt::LeftButton);
        QCOMPARE(sheet()->selectedLine(), lines[1]);
        QCOMPARE(sheet()->stateAtRow(1) + sheet()->stateAtRow(2), 3 + 2);
        // The selected line again builds nothing: the working copy is not made anew.
        dm().cdsTemp.close();
        QTest::mouseClick(lines[1]->LabelTotalInfo, Qt::LeftButton);
        QVERIFY(!dm().cdsTemp.isActive());
        QTest::mouseClick(lines[0], Qt::LeftButton);
        QVERIFY(dm().cdsTemp.isActive());
    }

    void doubleClickThatChangesNothing_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::newRow("the name column") << 0 << 1;
        QTest::newRow("the state already set") << 2 << 1;
        QTest::newRow("the heading row") << 3 << 0;
    }

    // These double clicks send nothing: no waiting, no tip, no change.
    void doubleClickThatChangesNothing()
    {
        QFETCH(int, column);
        QFETCH(int, row);
        const QString before = sheet()->LabelKQYCNum->text();
        QVERIFY(restartServer({QStringLiteral("--fail-calls"), QStringLiteral("UpKQPerson")}));
        auto healthy = qScopeGuard([&] { (void)restartServer(); });
        doubleClickCell(column, row);
        QCOMPARE(qt::takeShown().size(), 0); // a call would have failed with a box
        QCOMPARE(sheet()->stateAtRow(1), 1);
        QCOMPARE(sheet()->LabelKQYCNum->text(), before);
    }

    // A late student made present: the server stores 0, the detail stays with state 0, the
    // totals drop him; a refused change keeps everything as it was.
    void doubleClickChangesOneState()
    {
        const QString code = sheet()->studentAtRow(1);
        QVERIFY(restartServer({QStringLiteral("--fail-calls"), QStringLiteral("UpKQPerson")}));
        doubleClickCell(1, 1);
        const QList<qt::ShownDialog> shown = qt::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().text.startsWith(QStringLiteral("保存数据发生错误：")));
        QCOMPARE(sheet()->stateAtRow(1), 1);
        QCOMPARE(sheet()->selectedLine()->LabelTotalInfo->text(), QStringLiteral("迟到 2人"));
        QVERIFY(restartServer());

        doubleClickCell(1, 1);
        QCOMPARE(qt::takeShown().size(), 0);
        QCOMPARE(MessageTipWindow()->labMessage->text(), QStringLiteral("成功修改考勤状态！"));
        QCOMPARE(sheet()->stateAtRow(1), 0);
        QCOMPARE(sheet()->selectedLine()->LabelTotalInfo->text(), QStringLiteral("迟到 1人"));
        QCOMPARE(sheet()->LabelKQYCNum->text(),
                 QStringLiteral("未正常出勤 <迟到 1人> ※ 双击单元格可修改考勤状态"));
        const qint64 id = sheet()->selectedLine()->recordId();
        QVERIFY(dm().cdsKQDetail.locate(QStringLiteral("KqID;StudentCode"), {id, code}));
        QCOMPARE(dm().cdsKQDetail.asInteger(u"KqState"), 0);
        QCOMPARE(dm().cdsKQDetail.changeCount(), 0);
        QCOMPARE(serverState(code), 0);
        // Read again, the stored detail of state 0 keeps its place; back to late for the tests
        // that follow.
        showDays(kFirstDay, kFirstDay.addDays(2));
        QCOMPARE(sheet()->studentAtRow(1), code);
        QCOMPARE(sheet()->stateAtRow(1), 0);
        doubleClickCell(2, 1);
        QCOMPARE(serverState(code), 1);
    }

    // The export takes every student of every lesson with the state word, then a summary per
    // student.
    void exportRowsCoverEveryLessonAndStudent()
    {
        const QList<QVariantList> rows = sheet()->exportRows();
        QCOMPARE(rows.size(), 1 + 3 * 30 + 30);
        QCOMPARE(rows[0].value(5).toString(), QStringLiteral("考勤"));
        const QVariantList late = rows[1 + 10];
        QCOMPARE(late.value(0).toString(), QStringLiteral("2025-09-01"));
        QCOMPARE(late.value(1).toString(), QStringLiteral("08:00"));
        QCOMPARE(late.value(3).toString(), kqschool::thirtyCode(10));
        QCOMPARE(late.value(5).toString(), QStringLiteral("迟到"));
        QCOMPARE(rows[1 + 30 + 3].value(5).toString(), QStringLiteral("请假"));
        const QVariantList summary = rows[1 + 90 + 4];
        QCOMPARE(summary.value(0).toString(), QStringLiteral("合计"));
        QCOMPARE(summary.value(5).toString(), QStringLiteral("迟到 0次，缺勤 1次，请假 0次"));

        // The page's export of the shown sheet writes them.
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("kq.csv"));
        QCOMPARE(page()->exportTo(csv), QString());
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        QVERIFY(written.contains(QStringLiteral("迟到 0次，缺勤 1次，请假 0次")));
    }

    // Deleting asks first; a refused deletion keeps the list; a confirmed one reads the period
    // again without the record.
    void deletingARecord()
    {
        const qint64 second = sheet()->recordLines()[1]->recordId();
        qt::queueAnswer(qt::pressCancel());
        QVERIFY(!sheet()->DeleteRecord(int(second)));
        QCOMPARE(qt::takeShown().size(), 1);
        QCOMPARE(sheet()->recordLines().size(), 3);

        QVERIFY(restartServer({QStringLiteral("--fail-calls"), QStringLiteral("DelKQData")}));
        qt::queueAnswer(qt::pressConfirm());
        QVERIFY(!sheet()->DeleteRecord(int(second)));
        QList<qt::ShownDialog> shown = qt::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].text, QStringLiteral("您确定要删除此考勤记录吗？删除后不可恢复！"));
        QVERIFY(shown[1].text.startsWith(QStringLiteral("删除考勤数据发生错误：")));
        QCOMPARE(MessageTipWindow()->labMessage->text(), QStringLiteral("考勤记录删除 失败！！！"));
        QCOMPARE(sheet()->recordLines().size(), 3);
        QVERIFY(restartServer());

        // Through the button on the hovered line, as the teacher does it.
        TFrameKQRecord* line = sheet()->recordLines()[1];
        QTest::mouseMove(line);
        QVERIFY(
            QTest::qWaitFor([&] { return sheet()->frameDelete && sheet()->frameDelete->isVisible(); }, 2000));
        QCOMPARE(ElementTag(sheet()->frameDelete), int(second));
        qt::queueAnswer(qt::pressConfirm());
        QTest::mouseClick(sheet()->frameDelete, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return sheet()->recordLines().size() == 2; }, 5000));
        QCOMPARE(MessageTipWindow()->labMessage->text(), QStringLiteral("考勤记录删除成功！"));
        const QList<TFrameKQRecord*> left = sheet()->recordLines();
        QCOMPARE(tops({left.begin(), left.end()}), (QList<int>{29, 95}));
    }

    // A period without records shows the notice instead of the list and the grid.
    void periodWithoutRecords()
    {
        showDays(kFirstDay.addDays(-10), kFirstDay.addDays(-5));
        QVERIFY(sheet()->labNoKQ->isVisible());
        QCOMPARE(sheet()->labNoKQ->text(), QStringLiteral("没有考勤记录！"));
        QVERIFY(!grid()->isVisible());
        QVERIFY(sheet()->recordLines().isEmpty());
        QVERIFY(sheet()->exportRows().isEmpty());
    }
};

QTEST_MAIN(TestAttendanceSheet)
#include "tst_attendancesheet.moc"
