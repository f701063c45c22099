// The report page driven as a teacher would, against a real quorix-server: the class report with
// its weights, item lines, chart and record lines, the periods, deleting a record, the personal
// view's sums, order, highlight and search, and the no-data notices.
#include "modal.h"
#include "reportfixture.h"
#include "screenshot.h"
#include "uFrameKQRecord.h"
#include "ufrmMessage.h"
#include "uReportChart.h"
#include "uReportPage.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace qt = quorixpub::testing;

namespace {

// Weeks (Sunday to Saturday) that each scenario keeps to itself.
const QDate kExampleWeek(2025, 3, 2);    // the four-record example; "本周" on Wednesday 5 March
const QDate kWeightDay(2025, 4, 8);      // weights, one day per case
const QDate kPersonWeek(2025, 5, 4);     // the personal view
const QDate kDeleteWeek(2025, 6, 1);     // deleting
const QDate kEmptyWeek(2025, 7, 6);      // nothing given
const QDate kSummedWeek(2025, 8, 3);     // the summed read against the per-record one
const QDate kOtherListWeek(2025, 8, 17); // deleting from one list after the other list's read

QDateTime at(const QDate& day, int hour, int minute = 0)
{
    return QDateTime(day, QTime(hour, minute));
}

QStringList childLines(QTreeWidget* tree)
{
    QStringList lines;
    QTreeWidgetItem* root = tree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        lines.append(root->child(i)->text(0).simplified());
    return lines;
}

QStringList columnTexts(QTreeWidget* list, int column)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts.append(list->topLevelItem(i)->text(column));
    return texts;
}

} // namespace

class TestReportPage : public ReportSchoolTest
{
    Q_OBJECT

private:
    std::unique_ptr<TReportPage> m_page;
    QString m_classCode = reportseed::smallClass;
    QDate m_today = kExampleWeek.addDays(3);

    // The page shown on a class, as the main window has it after opening the class.
    void openPage(const QString& classCode, const QDate& today)
    {
        m_classCode = classCode;
        m_today = today;
        QVERIFY(openClass(*m_dm, classCode));
        if (!m_page) {
            m_page = std::make_unique<TReportPage>(*m_dm, [this] { return reportseed::key(m_classCode); });
            m_page->today = [this] { return m_today; };
            m_page->resize(1180, 640);
            m_page->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        }
        m_page->ShowView(0);
        m_page->OpenPage();
    }

    void queryDays(const QDate& from, const QDate& to)
    {
        m_page->dFrom->setDate(from);
        m_page->dTo->setDate(to);
        QTest::mouseClick(m_page->btnQuery, Qt::LeftButton);
    }

    static QStringList errorBoxes()
    {
        QStringList texts;
        for (const qt::ShownDialog& shown : qt::takeShown()) {
            if (shown.kind == qt::DialogKind::Error)
                texts.append(shown.text);
        }
        return texts;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(prepareSchool(&error), qPrintable(error));
        m_boxes = std::make_unique<qt::Scope>();
        m_dm = freshDm();
        QVERIFY(m_dm);
        m_dm->LoadParams();
        QVERIFY(setGroupRule(*m_dm, 0));

        // Three praise records of one item and one needs-improvement record, to students.
        QVERIFY(give(reportseed::smallClass, {{QStringLiteral("积极发言"), 1, QStringLiteral("S"),
                                               QStringLiteral("24001"), at(kExampleWeek.addDays(1), 9)},
                                              {QStringLiteral("积极发言"), 1, QStringLiteral("S"),
                                               QStringLiteral("24002"), at(kExampleWeek.addDays(1), 10)},
                                              {QStringLiteral("上课讲话"), -2, QStringLiteral("S"),
                                               QStringLiteral("24003"), at(kExampleWeek.addDays(2), 11)},
                                              {QStringLiteral("积极发言"), 1, QStringLiteral("S"),
                                               QStringLiteral("24001"), at(kExampleWeek.addDays(2), 14, 30)},
                                              // The Saturday before: last week's.
                                              {QStringLiteral("作业优秀"), 2, QStringLiteral("S"),
                                               QStringLiteral("24004"), at(kExampleWeek.addDays(-1), 8)}}));
        QVERIFY(addGroup(reportseed::bigClass, QStringLiteral("{00000000-0000-0000-0000-00000000B001}"),
                         QStringLiteral("火箭队"),
                         {QStringLiteral("24101"), QStringLiteral("24102"), QStringLiteral("24103"),
                          QStringLiteral("24104"), QStringLiteral("24105")}));
    }

    void cleanupTestCase()
    {
        m_page.reset();
        tearDownSession();
    }

    void init() { qt::takeShown(); }

    // The example: root and two item lines (+3分, -2分), two slices of 3 and -2 in their two
    // colour families, the title's three totals; the first item's records, then all of them.
    void classReportExample()
    {
        openPage(reportseed::smallClass, kExampleWeek.addDays(3));
        QCOMPARE(m_page->mbDate->text(), QStringLiteral("本周"));
        QCOMPARE(m_page->dFrom->date(), kExampleWeek);
        QCOMPARE(m_page->dTo->date(), kExampleWeek.addDays(3));
        QCOMPARE(m_page->recordKind(), 0);
        QTreeWidget* items = m_page->tvDPTypeList;
        QCOMPARE(items->topLevelItem(0)->text(0), QStringLiteral("本周点评(全班)"));
        QCOMPARE(childLines(items),
                 (QStringList{QStringLiteral("积极发言 +3分"), QStringLiteral("上课讲话 -2分")}));
        // Item lines are padded to 24 GBK bytes.
        QCOMPARE(items->topLevelItem(0)->child(0)->text(0), QStringLiteral("积极发言            +3分"));

        const TReportChart* chart = m_page->DPClassChart;
        QCOMPARE(chart->titleLines(),
                 (QStringList{QStringLiteral("全班-累计得分： +1分"), QStringLiteral("    表扬： +3分"),
                              QStringLiteral("  待改进： -2分")}));
        QCOMPARE(chart->slices().size(), 2);
        QCOMPARE(chart->slices().at(0).points, 3);
        QCOMPARE(chart->slices().at(1).points, -2);
        QVERIFY(chart->slices().at(0).label.contains(QStringLiteral("+3分")));
        QVERIFY(chart->slices().at(1).label.contains(QStringLiteral("-2分")));
        // Blue-green for praise, red-orange for needs-improvement.
        QVERIFY(chart->slices().at(0).colour.blue() > chart->slices().at(0).colour.red());
        QVERIFY(chart->slices().at(1).colour.red() > chart->slices().at(1).colour.blue());

        // The first item is selected: its three records.
        QCOMPARE(items->currentItem(), items->topLevelItem(0)->child(0));
        TRecordListBox* list = m_page->SBDPClassDetail;
        QCOMPARE(list->lineCount(), 3);
        TFrameKQRecord* line = list->showLine(0);
        QVERIFY(line);
        QCOMPARE(line->objectName(), QStringLiteral("frameDpRecord_0"));
        QCOMPARE(line->pos(), QPoint(20, 5));
        QCOMPARE(line->LabelTotalInfo->text(), QStringLiteral("+1分表扬 给 李明，因为 积极发言"));
        QCOMPARE(line->txtCreater->text(), kExampleWeek.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) +
                                               QStringLiteral(" 09:00 由 甲老师 老师点评"));
        QCOMPARE(list->showLine(2)->pos(), QPoint(20, 5 + 42 * 2));

        // The root: every record of the period; the needs-improvement item: its one record.
        items->setCurrentItem(items->topLevelItem(0));
        QCOMPARE(list->lineCount(), 4);
        items->setCurrentItem(items->topLevelItem(0)->child(1));
        QCOMPARE(list->lineCount(), 1);
        QCOMPARE(list->showLine(0)->LabelTotalInfo->text(),
                 QStringLiteral("-2分批评 给 张伟，因为 上课讲话"));
        saveScreenshot(m_page.get(), QStringLiteral("report-class"));
    }

    // "上周" reaches the Saturday before; dates edited by hand keep the period word.
    void periodsAndHandEditedDates()
    {
        openPage(reportseed::smallClass, kExampleWeek); // a Sunday
        QCOMPARE(m_page->dFrom->date(), kExampleWeek);
        QCOMPARE(m_page->dTo->date(), kExampleWeek);
        QVERIFY(m_page->noDataNotice(m_page->tsDPReport) &&
                m_page->noDataNotice(m_page->tsDPReport)->isVisible());

        QAction* lastWeek = m_page->pmDateMenu->actions().at(1);
        QCOMPARE(lastWeek->text(), QStringLiteral("上周"));
        lastWeek->trigger();
        QCOMPARE(m_page->mbDate->text(), QStringLiteral("上周"));
        QCOMPARE(m_page->dFrom->date(), kExampleWeek.addDays(-7));
        QCOMPARE(m_page->dTo->date(), kExampleWeek.addDays(-1));
        QVERIFY(!m_page->noDataNotice(m_page->tsDPReport));
        QCOMPARE(childLines(m_page->tvDPTypeList), QStringList{QStringLiteral("作业优秀 +2分")});

        // The teacher widens the period by hand: the word stays "上周".
        queryDays(kExampleWeek.addDays(-7), kExampleWeek.addDays(6));
        QCOMPARE(m_page->tvDPTypeList->topLevelItem(0)->text(0), QStringLiteral("上周点评(全班)"));
        QCOMPARE(m_page->classReport().totals.total(), 3);
        QCOMPARE(m_page->shownPeriod().word, QStringLiteral("上周"));

        // "上月" on 1 January: the December before.
        m_today = QDate(2027, 1, 1);
        m_page->pmDateMenu->actions().at(3)->trigger();
        QCOMPARE(m_page->mbDate->text(), QStringLiteral("上月"));
        QCOMPARE(m_page->dFrom->date(), QDate(2026, 12, 1));
        QCOMPARE(m_page->dTo->date(), QDate(2026, 12, 31));

        // Opening the page again starts on "本周".
        m_page->OpenPage();
        QCOMPARE(m_page->mbDate->text(), QStringLiteral("本周"));
    }

    // Whole class of 40: value × 40; a group of 5: × 5 under rule 0, once under rule 1.
    void weights_data()
    {
        QTest::addColumn<QString>("objectType");
        QTest::addColumn<QString>("objectCode");
        QTest::addColumn<int>("rule");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("expected");
        const QString group = QStringLiteral("{00000000-0000-0000-0000-00000000B001}");
        QTest::newRow("whole class") << QStringLiteral("C") << QStringLiteral("ALL") << 0 << 0 << 80;
        QTest::newRow("group, rule 0") << QStringLiteral("G") << group << 0 << 1 << 10;
        QTest::newRow("group, rule 1") << QStringLiteral("G") << group << 1 << 2 << 2;
        QTest::newRow("student, rule 1") << QStringLiteral("S") << QStringLiteral("24107") << 1 << 3 << 2;
    }
    void weights()
    {
        QFETCH(QString, objectType);
        QFETCH(QString, objectCode);
        QFETCH(int, rule);
        QFETCH(int, day);
        QFETCH(int, expected);
        QVERIFY(setGroupRule(*m_dm, rule));
        const QDate date = kWeightDay.addDays(day);
        QVERIFY(give(reportseed::bigClass,
                     {{QStringLiteral("乐于助人"), 2, objectType, objectCode, at(date, 9)}}));
        openPage(reportseed::bigClass, date);
        queryDays(date, date);
        QCOMPARE(m_page->classReport().items.size(), 1);
        QCOMPARE(m_page->classReport().items.at(0).sum, expected);
        QCOMPARE(m_page->classReport().totals.praise, expected);
        QCOMPARE(childLines(m_page->tvDPTypeList),
                 QStringList{QStringLiteral("乐于助人 +%1分").arg(expected)});
        // The personal view counts the record once for whoever it reaches.
        if (objectType == QLatin1String("C"))
            QCOMPARE(m_page->personRows().at(39).praise, 2);
        QVERIFY(setGroupRule(*m_dm, 0));
    }

    // An item whose points add up to 0 keeps its line, with an empty score, also when it is the
    // last one in name order.
    void zeroSumItemsKeepTheirLines()
    {
        const QDate day = kWeightDay.addDays(5);
        QVERIFY(give(
            reportseed::smallClass,
            {{QStringLiteral("积极发言"), 1, QStringLiteral("S"), QStringLiteral("24001"), at(day, 9)},
             {QStringLiteral("阅读之星"), 0, QStringLiteral("S"), QStringLiteral("24002"), at(day, 9)},
             {QStringLiteral("作业优秀"), 0, QStringLiteral("S"), QStringLiteral("24002"), at(day, 9)}}));
        openPage(reportseed::smallClass, day);
        queryDays(day, day);
        // GBK order: 积 (BB FD) < 阅 (D4 C4) < 作 (D7 F7).
        QCOMPARE(childLines(m_page->tvDPTypeList),
                 (QStringList{QStringLiteral("积极发言 +1分"), QStringLiteral("阅读之星"),
                              QStringLiteral("作业优秀")}));
        QCOMPARE(m_page->DPClassChart->slices().size(), 1);
    }

    // The personal view: own, whole-class and current-group records count; a former group's do not.
    void personalView()
    {
        const QString g1 = QStringLiteral("{00000000-0000-0000-0000-00000000A001}");
        const QString g2 = QStringLiteral("{00000000-0000-0000-0000-00000000A002}");
        QVERIFY(addGroup(reportseed::smallClass, g1, QStringLiteral("一组"), {QStringLiteral("24001")}));
        QVERIFY(addGroup(reportseed::smallClass, g2, QStringLiteral("二组"),
                         {QStringLiteral("24002"), QStringLiteral("24003")}));
        const QDate d = kPersonWeek.addDays(1);
        QVERIFY(give(
            reportseed::smallClass,
            {{QStringLiteral("积极发言"), 2, QStringLiteral("S"), QStringLiteral("24001"), at(d, 8)},
             {QStringLiteral("认真听讲"), 1, QStringLiteral("C"), QStringLiteral("ALL"), at(d, 9)},
             {QStringLiteral("上课讲话"), -1, QStringLiteral("G"), g1, at(d, 10)},
             {QStringLiteral("作业优秀"), 3, QStringLiteral("G"), g2, at(d, 11)},
             {QStringLiteral("上课讲话"), -2, QStringLiteral("S"), QStringLiteral("24003"), at(d, 12)}}));
        openPage(reportseed::smallClass, kPersonWeek.addDays(2));
        m_page->ShowView(1);
        QCOMPARE(m_page->shownView(), 1);
        QVERIFY(m_page->btnReportDP->isHidden() && m_page->btnReportKQ->isHidden());
        QTreeWidget* list = m_page->lvStudentList;
        QCOMPARE(columnTexts(list, 0), (QStringList{QStringLiteral("李明"), QStringLiteral("王芳"),
                                                    QStringLiteral("张伟"), QStringLiteral("刘洋")}));
        QCOMPARE(columnTexts(list, 2), (QStringList{QStringLiteral("+3"), QStringLiteral("+4"),
                                                    QStringLiteral("+4"), QStringLiteral("+1")}));
        QCOMPARE(columnTexts(list, 3),
                 (QStringList{QStringLiteral("-1"), QString(), QStringLiteral("-2"), QString()}));
        QCOMPARE(columnTexts(list, 4), (QStringList{QStringLiteral("+2"), QStringLiteral("+4"),
                                                    QStringLiteral("+2"), QStringLiteral("+1")}));
        QCOMPARE(columnTexts(list, 5).first(), QStringLiteral("24001"));

        // The top student's chart and items show at once, his records only once a row is chosen.
        QCOMPARE(m_page->personShown(), QStringLiteral("24001"));
        QCOMPARE(m_page->DPPersonChart->titleLines().first(), QStringLiteral("李明-累计得分： +2分"));
        QCOMPARE(m_page->tvPersonTypeList->topLevelItem(0)->text(0), QStringLiteral("本周点评(李明)"));
        QCOMPARE(childLines(m_page->tvPersonTypeList).size(), 3);
        QCOMPARE(m_page->SBDPPersonDetail->lineCount(), 0);
        QVERIFY(list->selectedItems().isEmpty());
        saveScreenshot(m_page.get(), QStringLiteral("report-person"));

        // Choosing 张伟: his own, the class's and his group's records.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->topLevelItem(2)).center());
        QCOMPARE(m_page->personShown(), QStringLiteral("24003"));
        QCOMPARE(m_page->SBDPPersonDetail->lineCount(), 3);
        QCOMPARE(m_page->SBDPPersonDetail->showLine(0)->objectName(), QStringLiteral("frameDpPerson_0"));
        QCOMPARE(m_page->DPPersonChart->titleLines(),
                 (QStringList{QStringLiteral("张伟-累计得分： +2分"), QStringLiteral("    表扬： +4分"),
                              QStringLiteral("  待改进： -2分")}));
        // A child line: that item's records of the student only.
        QTreeWidgetItem* root = m_page->tvPersonTypeList->topLevelItem(0);
        QTreeWidgetItem* talk = nullptr;
        for (int i = 0; i < root->childCount(); ++i) {
            if (root->child(i)->text(0).startsWith(QStringLiteral("上课讲话")))
                talk = root->child(i);
        }
        QVERIFY(talk);
        m_page->tvPersonTypeList->setCurrentItem(talk);
        QCOMPARE(m_page->SBDPPersonDetail->lineCount(), 1);
        QCOMPARE(m_page->SBDPPersonDetail->showLine(0)->LabelTotalInfo->text(),
                 QStringLiteral("-2分批评 给 张伟，因为 上课讲话"));

        // 李明 moves to group 2: group 1's record no longer counts for him, group 2's does.
        QVERIFY(joinGroup(g2, {QStringLiteral("24001")}));
        QVERIFY(openClass(*m_dm, reportseed::smallClass));
        m_page->Query();
        QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("+6"));
        QCOMPARE(list->topLevelItem(0)->text(3), QString());
        QVERIFY(joinGroup(g1, {QStringLiteral("24001")}));
        QVERIFY(openClass(*m_dm, reportseed::smallClass));
    }

    // Sorting by a column, the highlight rule and the name search.
    void personalOrderHighlightSearch()
    {
        openPage(reportseed::smallClass, kPersonWeek.addDays(2));
        m_page->ShowView(1);
        QTreeWidget* list = m_page->lvStudentList;
        QHeaderView* header = list->header();
        // "总分" once: highest first, equal totals in the students' order.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(4) + 10, 5));
        QCOMPARE(columnTexts(list, 0), (QStringList{QStringLiteral("王芳"), QStringLiteral("李明"),
                                                    QStringLiteral("张伟"), QStringLiteral("刘洋")}));
        // "座号" next: ascending.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 10, 5));
        QCOMPARE(columnTexts(list, 1), (QStringList{QStringLiteral("1"), QStringLiteral("2"),
                                                    QStringLiteral("3"), QStringLiteral("4")}));

        // "待改进" ">=" 2: the rows with -2 or lower.
        m_page->cbPersonFindItem->setCurrentIndex(1);
        m_page->cbPersonFindComp->setCurrentIndex(1);
        QTest::keyClicks(m_page->edtPersonFindValue, QStringLiteral("2"));
        QList<bool> lit;
        for (int i = 0; i < 4; ++i)
            lit.append(m_page->personRowHighlighted(i));
        QCOMPARE(lit, (QList<bool>{false, false, true, false}));
        QCOMPARE(list->topLevelItem(2)->background(0).color(), GetTitleBackColor());
        QCOMPARE(list->topLevelItem(2)->foreground(0).color(), QColor(Qt::white));
        // "总分" "=" 4.
        m_page->cbPersonFindItem->setCurrentIndex(2);
        m_page->cbPersonFindComp->setCurrentIndex(2);
        m_page->edtPersonFindValue->setText(QStringLiteral("4"));
        QVERIFY(m_page->personRowHighlighted(1) && !m_page->personRowHighlighted(0));
        // A blank value highlights nothing.
        m_page->edtPersonFindValue->clear();
        QVERIFY(!m_page->personRowHighlighted(1));

        // The name search chooses the first row whose name holds the text.
        m_page->edtSearch->setText(QStringLiteral("伟"));
        QTest::keyClick(m_page->edtSearch, Qt::Key_Return);
        QCOMPARE(list->currentItem()->text(0), QStringLiteral("张伟"));
        QCOMPARE(m_page->personShown(), QStringLiteral("24003"));
        m_page->edtSearch->setText(QStringLiteral("无名"));
        QTest::keyClick(m_page->edtSearch, Qt::Key_Return);
        QVERIFY(MessageTipWindow());
        QCOMPARE(MessageTipWindow()->labMessage->text(), QStringLiteral("未找到姓名含 [无名] 的学生！"));
        QCOMPARE(list->currentItem()->text(0), QStringLiteral("张伟"));
    }

    // A student without records: three empty cells; "总分" "=" 0 highlights the row. A second
    // query keeps the order rule's state but blanks its value.
    void personalEmptyRowsAndZeroRule()
    {
        const QDate day = kPersonWeek.addDays(5);
        QVERIFY(give(reportseed::smallClass, {{QStringLiteral("积极发言"), 2, QStringLiteral("S"),
                                               QStringLiteral("24002"), at(day, 8)}}));
        openPage(reportseed::smallClass, day);
        queryDays(day, day);
        m_page->ShowView(1);
        QTreeWidget* list = m_page->lvStudentList;
        int empty = -1;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(5) == QLatin1String("24004"))
                empty = i;
        }
        QVERIFY(empty >= 0);
        for (int c = 2; c <= 4; ++c)
            QCOMPARE(list->topLevelItem(empty)->text(c), QString());
        m_page->cbPersonFindItem->setCurrentIndex(2);
        m_page->cbPersonFindComp->setCurrentIndex(2);
        m_page->edtPersonFindValue->setText(QStringLiteral("0"));
        QVERIFY(m_page->personRowHighlighted(empty));
        m_page->Query();
        QVERIFY(m_page->edtPersonFindValue->text().isEmpty());
        QCOMPARE(m_page->cbPersonFindItem->currentIndex(), 2);
    }

    // A period without records: the notice on both sheets, charts and lists hidden.
    void noDataNotice()
    {
        openPage(reportseed::smallClass, kEmptyWeek.addDays(2));
        for (QWidget* sheet : {m_page->tsDPReport, m_page->tsPersonReport}) {
            QLabel* notice = TReportPage::noDataNotice(sheet);
            QVERIFY(notice);
            QCOMPARE(notice->text(), QStringLiteral("您还没有点评记录！"));
            QCOMPARE(notice->y(), 40);
        }
        QVERIFY(m_page->DPClassChart->isHidden() && m_page->tvDPTypeList->isHidden() &&
                m_page->SBDPClassDetail->isHidden());
        QVERIFY(m_page->pnlPersonRight->isHidden() && m_page->DPPersonChart->isHidden());
        QCOMPARE(m_page->lvStudentList->topLevelItemCount(), 0);
        saveScreenshot(m_page.get(), QStringLiteral("report-class-empty"));
        m_page->ShowView(1);
        saveScreenshot(m_page.get(), QStringLiteral("report-person-empty"));
        m_page->ShowView(0);
    }

    // The export files hold the screen's numbers: the class view's CSV, the personal view's CSV
    // in the list's order, and the workbook's three sheets; the print makes two A4 pages.
    void exportAndPrint()
    {
        openPage(reportseed::smallClass, kExampleWeek.addDays(3));
        QTemporaryDir dir;
        const QString classCsv = dir.filePath(QStringLiteral("class.csv"));
        QCOMPARE(m_page->exportTo(classCsv), QString());
        QFile file(classCsv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        QStringList expected{QStringLiteral("项目,类别,得分")};
        for (const TReportItem& item : m_page->classReport().items)
            expected.append(
                QStringLiteral("%1,%2,%3")
                    .arg(item.name, item.sum > 0 ? QStringLiteral("表扬") : QStringLiteral("待改进"))
                    .arg(item.sum));
        expected << QStringLiteral("累计得分,合计,1") << QStringLiteral("表扬,合计,3")
                 << QStringLiteral("待改进,合计,-2") << QString()
                 << QStringLiteral("时间,项目,类别,分值,对象,老师");
        QCOMPARE(lines.mid(0, expected.size()), expected);
        QCOMPARE(expected.at(1), QStringLiteral("积极发言,表扬,3"));
        QCOMPARE(lines.size(), expected.size() + 4 + 1); // four records and the end of the last line
        QVERIFY(lines.contains(kExampleWeek.addDays(2).toString(QStringLiteral("yyyy-MM-dd")) +
                               QStringLiteral(" 11:00,上课讲话,待改进,-2,张伟,甲老师")));

        // The personal view after a sort: its CSV follows the list's order.
        m_page->ShowView(1);
        QHeaderView* header = m_page->lvStudentList->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(2) + 10, 5));
        const QString personCsv = dir.filePath(QStringLiteral("person.csv"));
        QCOMPARE(m_page->exportTo(personCsv), QString());
        QFile people(personCsv);
        QVERIFY(people.open(QIODevice::ReadOnly));
        const QStringList rows =
            QString::fromUtf8(people.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(rows.first(), QStringLiteral("姓名,座号,表扬,待改进,总分,学号"));
        QCOMPARE(rows.size(), 5);
        for (int i = 0; i < 4; ++i) {
            QTreeWidgetItem* shown = m_page->lvStudentList->topLevelItem(i);
            const QStringList cells = rows.at(i + 1).split(QLatin1Char(','));
            QCOMPARE(cells.at(0), shown->text(0));
            for (int c = 2; c <= 4; ++c)
                QCOMPARE(cells.at(c).toInt(), shown->text(c).toInt());
            QCOMPARE(cells.at(5), shown->text(5));
        }

        // The workbook: three sheets, a frozen header row, numbers as numbers.
        const QString book = dir.filePath(QStringLiteral("report.xlsx"));
        QCOMPARE(m_page->exportTo(book), QString());
        auto part = [&](const QString& name) {
            QProcess unzip;
            unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), book, name});
            unzip.waitForFinished(10000);
            return QString::fromUtf8(unzip.readAllStandardOutput());
        };
        const QString workbook = part(QStringLiteral("xl/workbook.xml"));
        QVERIFY2(!workbook.isEmpty(), "unzip could not read the workbook");
        for (const QString& sheet :
             {QStringLiteral("班级表现"), QStringLiteral("点评记录"), QStringLiteral("个人表现")})
            QVERIFY2(workbook.contains(QStringLiteral("name=\"%1\"").arg(sheet)), qPrintable(sheet));
        const QString items = part(QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(items.contains(QStringLiteral("ySplit=\"1\"")));
        QVERIFY(items.contains(QStringLiteral("<c r=\"C2\" s=\"2\"><v>3</v></c>")) ||
                items.contains(QStringLiteral("<v>3</v>")));
        QVERIFY(items.contains(QStringLiteral("<v>-2</v>")));
        const QString person = part(QStringLiteral("xl/worksheets/sheet3.xml"));
        const QRegularExpression values(QStringLiteral("<c r=\"E(\\d+)\"[^>]*><v>(-?\\d+)</v>"));
        QList<int> totals;
        for (auto m = values.globalMatch(person); m.hasNext();) {
            const QRegularExpressionMatch cell = m.next();
            if (cell.captured(1) != QLatin1String("1")) // the header row's text
                totals.append(cell.captured(2).toInt());
        }
        QList<int> shownTotals;
        for (int i = 0; i < 4; ++i)
            shownTotals.append(m_page->lvStudentList->topLevelItem(i)->text(4).toInt());
        QCOMPARE(totals, shownTotals);
        QVERIFY(part(QStringLiteral("xl/sharedStrings.xml")).contains(QStringLiteral("积极发言")));

        // "导出" as the teacher uses it: the file dialog, then the tip.
        const QString chosen = dir.filePath(QStringLiteral("chosen.csv"));
        onModal<QFileDialog>([&](QFileDialog* dialog) {
            // Typed into the name field: selectFile() leaves the field alone once it has the focus,
            // which the dialog gives it at a moment of its own.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(chosen);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QTest::mouseClick(m_page->btnExport, Qt::LeftButton);
        QVERIFY(QFile::exists(chosen));
        QCOMPARE(MessageTipWindow()->labMessage->text(), QStringLiteral("报表导出成功！"));

        // Printed to PDF: one A4 page for each view.
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        QCOMPARE(m_page->printToPdf(pdf), QString());
        QFile printed(pdf);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        const QByteArray pdfBytes = printed.readAll();
        QVERIFY(pdfBytes.startsWith("%PDF"));
        QCOMPARE(pdfBytes.count("/Type /Page\n") + pdfBytes.count("/Type /Page\r") +
                     pdfBytes.count("/Type /Page>") + pdfBytes.count("/Type /Page "),
                 2);
        const QString shots = screenshotDir();
        if (!shots.isEmpty())
            QFile::copy(pdf, shots + QStringLiteral("/report-print.pdf"));
        m_page->ShowView(0);
    }

    // The hover button deletes a record after the question; the server takes its points back.
    void deleteRecord()
    {
        const QDate d = kDeleteWeek.addDays(1);
        QVERIFY(
            give(reportseed::smallClass,
                 {{QStringLiteral("勇于提问"), 1, QStringLiteral("S"), QStringLiteral("24004"), at(d, 9)},
                  {QStringLiteral("勇于提问"), 1, QStringLiteral("C"), QStringLiteral("ALL"), at(d, 10)}}));
        const auto before = serverTotals(reportseed::smallClass, QStringLiteral("24004"));
        const auto beforeOther = serverTotals(reportseed::smallClass, QStringLiteral("24001"));
        openPage(reportseed::smallClass, kDeleteWeek.addDays(2));
        TRecordListBox* list = m_page->SBDPClassDetail;
        QCOMPARE(list->lineCount(), 2);
        TFrameKQRecord* line = list->showLine(1);
        QVERIFY(line);
        QCOMPARE(line->LabelTotalInfo->text(), QStringLiteral("+1分表扬 给 全班，因为 勇于提问"));
        const qint64 id = line->recordId();

        // Hovering a text of the line brings the button to its top right corner.
        QVERIFY(list->deleteButton()->isHidden());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(line->txtCreater, &enter);
        QTRY_VERIFY(list->deleteButton()->isVisible());
        QCOMPARE(list->deleteButton()->pos(), QPoint(line->x() + line->width() - 25, line->y() + 1));
        QCOMPARE(list->deleteButtonRecordId(), id);
        saveScreenshot(m_page.get(), QStringLiteral("report-delete-hover"));
        auto* image = list->deleteButton()->findChild<QLabel*>(QStringLiteral("imgDelete"));
        QVERIFY(image);

        // Cancelled: nothing happens.
        qt::queueAnswer(qt::pressCancel());
        QTest::mouseClick(image, Qt::LeftButton);
        QCOMPARE(list->lineCount(), 2);

        qt::queueAnswer(qt::pressConfirm());
        QTest::mouseClick(image, Qt::LeftButton);
        const QList<qt::ShownDialog> shown = qt::takeShown();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.last().text, QStringLiteral("您确定要删除此点评记录吗？删除后不可恢复！"));
        QCOMPARE(MessageTipWindow()->labMessage->text(), QStringLiteral("点评记录删除成功！"));
        QCOMPARE(m_page->classReport().totals.praise, 1);
        QCOMPARE(list->lineCount(), 1);
        // Reopened, the class shows what the server took back: the whole class's point.
        QCOMPARE(serverTotals(reportseed::smallClass, QStringLiteral("24004")).first, before.first - 1);
        QCOMPARE(serverTotals(reportseed::smallClass, QStringLiteral("24001")).first, beforeOther.first - 1);

        // A record someone else deleted meanwhile: the failure tip, the list stays.
        TFrameKQRecord* last = list->showLine(0);
        QVERIFY(m_a.call(QStringLiteral("QuorixDPUpdate.DPUpdate"), QStringLiteral("DelDPData"),
                         {RemoteArg::ref(last->recordId())})
                    .ok());
        QCoreApplication::sendEvent(last->LabelTotalInfo, &enter);
        qt::queueAnswer(qt::pressConfirm());
        QTest::mouseClick(image, Qt::LeftButton);
        QCOMPARE(MessageTipWindow()->labMessage->text(), QStringLiteral("点评记录删除 失败！！！"));
        QCOMPARE(list->lineCount(), 1);
    }

    // What the views show, as text: the class items and totals, the personal rows, and for two
    // students (one in a group) their items, totals and record lines; the class view's record
    // lines of the first item.
    QStringList shownViews()
    {
        QStringList shown;
        auto report = [&shown](const QString& who, const TDPReport& r) {
            for (const TReportItem& item : r.items)
                shown << QStringLiteral("%1 %2 %3 %4")
                             .arg(who, item.name)
                             .arg(item.sum)
                             .arg(item.praise ? QStringLiteral("表扬") : QStringLiteral("待改进"));
            shown << QStringLiteral("%1 totals %2 %3").arg(who).arg(r.totals.praise).arg(r.totals.improve);
        };
        auto lines = [&shown](const QString& who, TRecordListBox* list) {
            for (int i = 0; i < list->lineCount(); ++i) {
                TFrameKQRecord* line = list->showLine(i);
                shown << QStringLiteral("%1 %2 %3 %4")
                             .arg(who)
                             .arg(line->recordId())
                             .arg(line->LabelTotalInfo->text(), line->txtCreater->text());
            }
        };
        report(QStringLiteral("class"), m_page->classReport());
        lines(QStringLiteral("class lines"), m_page->SBDPClassDetail);
        for (const TPersonRow& row : m_page->personRows())
            shown << QStringLiteral("row %1 %2 %3").arg(row.code).arg(row.praise).arg(row.improve);
        m_page->ShowView(1);
        QTreeWidget* students = m_page->lvStudentList;
        for (const QString& code : {QStringLiteral("24101"), QStringLiteral("24120")}) {
            const QList<QTreeWidgetItem*> found = students->findItems(code, Qt::MatchExactly, 5);
            if (found.size() != 1)
                return {QStringLiteral("no row of ") + code};
            students->setCurrentItem(found.first());
            report(code, m_page->personReport());
            lines(code + QStringLiteral(" lines"), m_page->SBDPPersonDetail);
            // One item of the student's.
            m_page->tvPersonTypeList->setCurrentItem(m_page->tvPersonTypeList->topLevelItem(0)->child(0));
            lines(code + QStringLiteral(" item lines"), m_page->SBDPPersonDetail);
        }
        m_page->ShowView(0);
        return shown;
    }

    // The views built from the server's sums are those built from every record, as a server
    // without the summed read sends them: student, group (rule 0 and 1) and whole-class records,
    // and an item whose praise and needs-improvement records sum to nothing.
    void summedViewsEqualPerRecordViews()
    {
        const QString group = QStringLiteral("{00000000-0000-0000-0000-00000000B001}"); // 24101...24105
        const QDate d = kSummedWeek.addDays(1);
        QVERIFY(
            give(reportseed::bigClass,
                 {{QStringLiteral("积极发言"), 2, QStringLiteral("S"), QStringLiteral("24101"), at(d, 8)},
                  {QStringLiteral("积极发言"), 1, QStringLiteral("S"), QStringLiteral("24101"), at(d, 9)},
                  {QStringLiteral("积极发言"), 3, QStringLiteral("S"), QStringLiteral("24120"), at(d, 10)},
                  {QStringLiteral("团结合作"), 2, QStringLiteral("G"), group, at(d, 11)},
                  {QStringLiteral("团结合作"), 1, QStringLiteral("G"), group, at(d.addDays(1), 8)},
                  {QStringLiteral("卫生值日"), 1, QStringLiteral("C"), QStringLiteral("ALL"), at(d, 12)},
                  {QStringLiteral("上课讲话"), -2, QStringLiteral("S"), QStringLiteral("24120"), at(d, 13)},
                  {QStringLiteral("上课讲话"), -1, QStringLiteral("G"), group, at(d, 14)},
                  // One item name with both kinds: its sum is 0.
                  {QStringLiteral("值日"), 1, QStringLiteral("S"), QStringLiteral("24120"), at(d, 15)},
                  {QStringLiteral("值日"), -1, QStringLiteral("S"), QStringLiteral("24101"), at(d, 16)}}));
        QMap<int, QStringList> summed;
        for (const bool older : {false, true}) {
            if (older) {
                m_page.reset();
                m_dm.reset();
                m_server.stop();
                QString error;
                QVERIFY2(startAndSignIn(&error, {QStringLiteral("--without-methods"),
                                                 QStringLiteral("QDPSummary,QDPDetailsFor")}),
                         qPrintable(error));
                m_dm = freshDm();
                QVERIFY(m_dm);
                m_dm->LoadParams();
            }
            for (const int rule : {0, 1}) {
                QVERIFY(setGroupRule(*m_dm, rule));
                openPage(reportseed::bigClass, kSummedWeek.addDays(3));
                QCOMPARE(m_page->summarised(), !older);
                QCOMPARE(m_page->recordCount(), 10);
                QVERIFY(errorBoxes().isEmpty());
                const QStringList shown = shownViews();
                QVERIFY(!shown.filter(QStringLiteral("24120 item lines ")).isEmpty());
                QVERIFY(!shown.filter(QStringLiteral("24101 lines ")).isEmpty());
                QVERIFY(shown.contains(QStringLiteral("class 值日 0 表扬")));
                QVERIFY(shown.contains(QStringLiteral("class 团结合作 %1 表扬").arg(rule == 0 ? 15 : 3)));
                if (!older)
                    summed.insert(rule, shown);
                else
                    QCOMPARE(shown, summed.value(rule));
            }
        }
        // The usual server again, for the tests that follow.
        m_page.reset();
        m_dm.reset();
        m_server.stop();
        QString error;
        QVERIFY2(startAndSignIn(&error), qPrintable(error));
        m_dm = freshDm();
        QVERIFY(m_dm);
        m_dm->LoadParams();
        QVERIFY(setGroupRule(*m_dm, 0));
    }

    // The personal list's read of a student's records comes between the class list's read and a
    // deletion from the class list: the deleted record's points still leave the board's totals.
    void deleteAfterTheOtherListsRead()
    {
        const QDate d = kOtherListWeek.addDays(1);
        QVERIFY(
            give(reportseed::smallClass,
                 {{QStringLiteral("勇于提问"), 1, QStringLiteral("S"), QStringLiteral("24004"), at(d, 9)},
                  {QStringLiteral("作业优秀"), 2, QStringLiteral("S"), QStringLiteral("24003"), at(d, 10)}}));
        openPage(reportseed::smallClass, kOtherListWeek.addDays(2));
        QVERIFY(m_dm->LoadDPScores(reportseed::grade, reportseed::smallClass, 2024));
        auto localPraise = [this](const QString& student) {
            return m_dm->cdsDPScore.locate(QStringLiteral("StudentCode"), {student})
                       ? m_dm->cdsDPScore.asInteger(u"BYScore")
                       : qint64(-1000);
        };
        const qint64 before = localPraise(QStringLiteral("24004"));
        TRecordListBox* list = m_page->SBDPClassDetail;
        QCOMPARE(list->lineCount(), 1);
        QCOMPARE(list->showLine(0)->LabelTotalInfo->text(),
                 QStringLiteral("+1分表扬 给 刘洋，因为 勇于提问"));

        m_page->ShowView(1);
        const QList<QTreeWidgetItem*> row =
            m_page->lvStudentList->findItems(QStringLiteral("24003"), Qt::MatchExactly, 5);
        QCOMPARE(row.size(), 1);
        m_page->lvStudentList->setCurrentItem(row.first());
        QCOMPARE(m_page->SBDPPersonDetail->lineCount(), 1);
        m_page->ShowView(0);

        TFrameKQRecord* line = list->showLine(0);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(line, &enter);
        QTRY_VERIFY(list->deleteButton()->isVisible());
        qt::queueAnswer(qt::pressConfirm());
        QTest::mouseClick(list->deleteButton()->findChild<QLabel*>(QStringLiteral("imgDelete")),
                          Qt::LeftButton);
        QCOMPARE(MessageTipWindow()->labMessage->text(), QStringLiteral("点评记录删除成功！"));
        QVERIFY(errorBoxes().isEmpty());
        QCOMPARE(localPraise(QStringLiteral("24004")), before - 1);
        QCOMPARE(m_page->classReport().items.size(), 1);
    }

    // Failed calls leave everything where it was: a read the server refuses keeps the views, a
    // deletion the server fails deletes nothing, locally or on the server.
    void failedCalls()
    {
        openPage(reportseed::smallClass, kExampleWeek.addDays(3));
        const QStringList lines = childLines(m_page->tvDPTypeList);
        m_classCode = QStringLiteral("002"); // teacherB's class
        QTest::mouseClick(m_page->btnQuery, Qt::LeftButton);
        const QStringList boxes = errorBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().startsWith(QStringLiteral("读取数据发生错误：")), qPrintable(boxes.first()));
        QCOMPARE(childLines(m_page->tvDPTypeList), lines);
        QCOMPARE(m_page->classReport().totals.total(), 1);
        m_classCode = reportseed::smallClass;

        m_page.reset();
        m_dm.reset();
        m_server.stop();
        QString error;
        QVERIFY2(startAndSignIn(&error, {QStringLiteral("--fail-calls"), QStringLiteral("DelDPData")}),
                 qPrintable(error));
        m_dm = freshDm();
        QVERIFY(m_dm);
        openPage(reportseed::smallClass, kExampleWeek.addDays(3));
        const auto totals = serverTotals(reportseed::smallClass, QStringLiteral("24003"));
        QTreeWidget* items = m_page->tvDPTypeList;
        items->setCurrentItem(items->topLevelItem(0)->child(1)); // 上课讲话
        TFrameKQRecord* line = m_page->SBDPClassDetail->showLine(0);
        QVERIFY(line);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(line, &enter);
        qt::takeShown();
        qt::queueAnswer(qt::pressConfirm());
        QTest::mouseClick(
            m_page->SBDPClassDetail->deleteButton()->findChild<QLabel*>(QStringLiteral("imgDelete")),
            Qt::LeftButton);
        const QStringList deleteBoxes = errorBoxes();
        QCOMPARE(deleteBoxes.size(), 1);
        QVERIFY2(deleteBoxes.first().startsWith(QStringLiteral("删除数据发生错误：")),
                 qPrintable(deleteBoxes.first()));
        QCOMPARE(MessageTipWindow()->labMessage->text(), QStringLiteral("点评记录删除 失败！！！"));
        QCOMPARE(m_page->SBDPClassDetail->lineCount(), 1);
        QCOMPARE(serverTotals(reportseed::smallClass, QStringLiteral("24003")), totals);
        m_page->Query();
        QCOMPARE(m_page->classReport().totals.improve, -2);
    }

    // The attendance sheet's hook: the sheet sits in the class view, "考勤记录" asks for it to be
    // filled for the shown period, the page remembers that kind, the personal view goes back to
    // "点评记录", and the export takes the sheet's rows.
    void attendanceHook()
    {
        openPage(reportseed::smallClass, kExampleWeek.addDays(3));
        auto* sheet = new QLabel(QStringLiteral("考勤表"));
        m_page->setAttendanceSheet(sheet);
        QCOMPARE(m_page->attendanceSheet(), sheet);
        QVERIFY(m_page->tsKQReport->isAncestorOf(sheet));
        QCOMPARE(m_page->recordKind(), 1);
        QList<TReportPeriod> asked;
        connect(m_page.get(), &TReportPage::attendanceQueryRequested, this,
                [&asked](const TReportPeriod& period) { asked.append(period); });
        m_page->setAttendanceExport([] {
            return QList<QVariantList>{{QStringLiteral("日期"), QStringLiteral("缺勤")},
                                       {QStringLiteral("2025-03-03"), 2}};
        });

        m_page->OpenPage();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.last().word, QStringLiteral("本周"));
        QCOMPARE(asked.last().from, kExampleWeek);
        QCOMPARE(asked.last().to, kExampleWeek.addDays(3));
        QCOMPARE(m_page->pcClassReport->currentWidget(), m_page->tsKQReport);
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("kq.csv"));
        QCOMPARE(m_page->exportTo(csv), QString());
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll().mid(3)), QStringLiteral("日期,缺勤\r\n2025-03-03,2\r\n"));

        // The personal view works on evaluation records only.
        m_page->ShowView(1);
        QCOMPARE(m_page->recordKind(), 0);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(m_page->personRows().size(), 4);
        m_page->ShowView(0);
        QTest::mouseClick(m_page->btnReportKQ, Qt::LeftButton);
        QCOMPARE(asked.size(), 2);
        QTest::mouseClick(m_page->btnReportDP, Qt::LeftButton);
        QCOMPARE(m_page->pcClassReport->currentWidget(), m_page->tsDPReport);
        QCOMPARE(asked.size(), 2);
        // Opened again, the page keeps the kind that was down last.
        m_page->OpenPage();
        QCOMPARE(m_page->recordKind(), 0);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QuorixInstallFonts();
    TestReportPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportpage.moc"
