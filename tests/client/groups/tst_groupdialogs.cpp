// The group dialogs against a real server: random grouping and drag regrouping, the group
// members dialog with group evaluation, and the group editor. What matters is read back from
// the server with a fresh data module, as after opening the class again.
#include "accountsession.h"
#include "clientsignin.h"
#include "modal.h"
#include "screenshot.h"
#include "seededschooltest.h"
#include "uDM.h"
#include "uFrameBGImage.h"
#include "uFrameDragGroupItem.h"
#include "uFrameGroupItemPanel.h"
#include "uFrameTitle.h"
#include "ufrmDragGroup.h"
#include "ufrmGroupEdit.h"
#include "ufrmGroupItem.h"
#include "ufrmMessage.h"
#include "ufrmRangeGroup.h"
#include "uGroupDialogs.h"
#include "uGroupPieces.h"
#include "uWindowPieces.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpSocket>
#include <QTest>
#include <QWheelEvent>

namespace qt = quorixpub::testing;
using Groups = QMap<QString, QStringList>; // group name -> sorted student codes

namespace {

// Class 001 holds 30 students after initTestCase; class 003 is created with none, for the
// empty-class case.
const QString kClass = QStringLiteral("2024,0701,001");
const QString kEmptyClass = QStringLiteral("2024,0701,003");

// Sorted copy, so record lists can be compared regardless of order.
QStringList codesOf(const QStringList& list)
{
    QStringList sorted = list;
    sorted.sort();
    return sorted;
}

} // namespace

// Server, app folder, modal scope, m_dm, freshDm() and tearDownSession() used below are not
// declared in this class.
class TestGroupDialogs : public SeededSchoolTest
{
    Q_OBJECT

private:
    // A data module with the class open: students, scores, this week's records and groups.
    std::unique_ptr<Tdm> openClass(const QString& key)
    {
        // A key such as "2024,0701,001" splits into year k[0], grade k[1] and class k[2];
        // students, scores, week records and groups load in that order, and any failure gives
        // nullptr. LoadGroups takes the year as text, the others as a number.
        auto dm = freshDm();
        const QStringList k = key.split(QLatin1Char(','));
        if (!dm || !dm->LoadClassStudents(key) || !dm->LoadDPScores(k[1], k[2], k[0].toInt()) ||
            !dm->LoadWeekDPDetails(k[1], k[2], k[0].toInt()) || !dm->LoadGroups(k[1], k[2], k[0]))
            return nullptr;
        return dm;
    }

    // The server's groups of a class, as a fresh opening reads them.
    Groups stored(const QString& key)
    {
        auto dm = openClass(key);
        // A group named "read failed" makes a comparison with expected groups fail visibly instead
        // of dereferencing null.
        if (!dm)
            return {{QStringLiteral("read failed"), {}}};
        return groupsOf(*dm);
    }

    static Groups groupsOf(Tdm& dm)
    {
        // Every group is inserted first with an empty list so empty groups still appear; groups
        // are keyed by name, so two groups with the same name merge. Items whose GroupID matches
        // no group land under "?".
        QMap<QString, QString> names;
        Groups groups;
        for (dm.cdsGroupInfo.first(); !dm.cdsGroupInfo.eof(); dm.cdsGroupInfo.next()) {
            names.insert(dm.cdsGroupInfo.asString(u"ID"), dm.cdsGroupInfo.asString(u"GroupName"));
            groups.insert(dm.cdsGroupInfo.asString(u"GroupName"), {});
        }
        // Unfiltered, so items of every group are read, not only those of the current group.
        dm.cdsGroupItems.setFiltered(false);
        for (dm.cdsGroupItems.first(); !dm.cdsGroupItems.eof(); dm.cdsGroupItems.next())
            groups[names.value(dm.cdsGroupItems.asString(u"GroupID"), QStringLiteral("?"))].append(
                dm.cdsGroupItems.asString(u"StudentCode"));
        for (QStringList& codes : groups)
            codes.sort();
        return groups;
    }

    static QString groupId(Tdm& dm, const QString& name)
    {
        // Empty when no group has that name.
        return dm.cdsGroupInfo.locate(QStringLiteral("GroupName"), {name}) ? dm.cdsGroupInfo.asString(u"ID")
                                                                           : QString();
    }

    // Stores groups of the class directly (name -> members), replacing the old ones.
    bool storeGroups(const QString& key, const Groups& groups)
    {
        // Deals as many random groups as are wanted, renames them in the map's key order, places
        // the listed members, clears everyone else and saves once, so the old groups are replaced.
        // For {红队, 蓝队}: two dealt groups become 红队 and 蓝队, 24001 and 24002 join 红队, 24003 joins
        // 蓝队.
        auto dm = openClass(key);
        if (!dm)
            return false;
        const QStringList k = key.split(QLatin1Char(','));
        if (!dm->MakeRandomGroups(int(groups.size()), k[0].toInt(), k[1], k[2]))
            return false;
        dm->cdsGroupInfo.first();
        // The map iterator and the current cdsGroupInfo row advance together, so the i-th dealt
        // group gets the i-th name.
        for (auto it = groups.cbegin(); it != groups.cend(); ++it, dm->cdsGroupInfo.next()) {
            if (!dm->cdsGroupInfo.edit() || !dm->cdsGroupInfo.setValue(u"GroupName", it.key()) ||
                !dm->cdsGroupInfo.post())
                return false;
        }
        QStringList placed;
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            // Names were just posted, so groupId() finds each group by its new name.
            const QString id = groupId(*dm, it.key());
            for (const QString& code : it.value()) {
                dm->SetStudentGroup(id, code);
                placed.append(code);
            }
        }
        // Everyone else leaves the random dealing without a group.
        for (dm->cdsStudents.first(); !dm->cdsStudents.eof(); dm->cdsStudents.next()) {
            const QString code = dm->cdsStudents.asString(u"sCode");
            if (!placed.contains(code))
                dm->ClearStudentGroup(code);
        }
        return dm->SaveRegrouping();
    }

    QString praiseItem()
    {
        // The first praise item's name, or empty when there is none; initTestCase requires it to
        // exist.
        const QList<evaluationtext::TDPItem> items = m_dm->DPItems(evaluationtext::TItemKind::Praise);
        return items.isEmpty() ? QString() : items.first().name;
    }

    // This week's records of the group ("G") and of its members (their codes).
    static QStringList recordsOf(Tdm& dm, const QString& groupId, const QStringList& members)
    {
        QStringList found;
        // Scans all records unfiltered; one "G" per group record for this group and one code per
        // member record, duplicates kept so callers can subtract earlier records one by one.
        RecordSet& details = dm.cdsDPDetail;
        details.setFiltered(false);
        for (details.first(); !details.eof(); details.next()) {
            const QString code = details.asString(u"DPObjectCode");
            if (details.asString(u"DPObjectType") == u"G" && code == groupId)
                found << QStringLiteral("G");
            if (details.asString(u"DPObjectType") == u"S" && members.contains(code))
                found << code;
        }
        return found;
    }

    int praiseOf(Tdm& dm, const QString& code)
    {
        // The member's praise total (BYScore), or 0 when the student has no score row.
        return dm.cdsDPScore.locate(QStringLiteral("StudentCode"), {code})
                   ? int(dm.cdsDPScore.asInteger(u"BYScore"))
                   : 0;
    }

private slots:
    void initTestCase()
    {
        QString error;
        const Status prepared = m_app.prepare();
        QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
        // Class 001 grows to 30 students (24001..24030); class 003 of teacher A has none.
        QStringList more;
        for (int i = 5; i <= 30; ++i)
            more << QStringLiteral("240%1,学生%2,%3,%4,,2024,0701,001")
                        .arg(i, 2, 10, QLatin1Char('0'))
                        .arg(i)
                        .arg(i % 2 ? QStringLiteral("男") : QStringLiteral("女"))
                        .arg(i);
        // The small seed gets the extra students from a separate file and class 003 with teachera
        // as head, so teachera sees both classes.
        SchoolSeed school = SchoolSeed::small();
        school.students(seed::school, more, QStringLiteral("more.csv"))
            .then({QStringLiteral("add-class"), QStringLiteral("--school"), seed::school,
                   QStringLiteral("--class"), kEmptyClass, QStringLiteral("--name"), QStringLiteral("3班"),
                   QStringLiteral("--head"), QStringLiteral("teachera")});
        QVERIFY2(m_server.seed(school, &error), qPrintable(error));
        m_boxes = std::make_unique<qt::Scope>();
        const Status signedIn = startAndSignIn(m_server, QStringLiteral("teachera"), seed::password);
        QVERIFY2(signedIn.ok(), qPrintable(signedIn.error()));
        m_dm = freshDm();
        QVERIFY(m_dm);
        QVERIFY(m_dm->LoadDPItems());
        // Later tests build evaluations from this item, so the suite stops here if the item list
        // is empty.
        QVERIFY(!praiseItem().isEmpty());
    }

    void cleanupTestCase() { tearDownSession(); }

    // Drains dialogs recorded by earlier tests, so each test counts only its own boxes.
    void init() { qt::takeShown(); }

    // ---- random grouping and drag regrouping ---------------------------------------------------

    void countStaysWithinLimits()
    {
        auto dm = openClass(kClass);
        QVERIFY(dm);
        // The dialog starts at 4; five minus clicks stop at 3 and twenty plus clicks stop at 16,
        // the bounds the count keeps.
        TfrmRangeGroup dialog(*dm, QStringLiteral("2024"), QStringLiteral("0701"), QStringLiteral("001"));
        dialog.show();
        QCOMPARE(dialog.labGroupNum->text(), QStringLiteral("4"));
        for (int i = 0; i < 5; ++i)
            emit dialog.imgMinus->clicked();
        QCOMPARE(dialog.groupCount(), 3);
        QCOMPARE(dialog.labGroupNum->text(), QStringLiteral("3"));
        for (int i = 0; i < 20; ++i)
            emit dialog.imgPlus->clicked();
        QCOMPARE(dialog.groupCount(), 16);
        QCOMPARE(dialog.labGroupNum->text(), QStringLiteral("16"));
        saveScreenshot(&dialog, QStringLiteral("range-group"));
    }

    void randomGroupingIsSaved_data()
    {
        QTest::addColumn<QString>("classKey");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("sizes");
        // Dealing is as even as possible: 30 = 4 x 7 + 2 gives 7, 7, 8, 8; 30 = 16 x 1 + 14 gives
        // fourteen groups of 2 and two of 1.
        QTest::newRow("30 into 4") << kClass << 4 << QList<int>{7, 7, 8, 8};
        QTest::newRow("30 into 16") << kClass << 16
                                    << QList<int>{1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
        QTest::newRow("empty class") << kEmptyClass << 3 << QList<int>{0, 0, 0};
    }
    void randomGroupingIsSaved()
    {
        QFETCH(QString, classKey);
        QFETCH(int, count);
        QFETCH(QList<int>, sizes);
        auto dm = openClass(classKey);
        QVERIFY(dm);
        const int students = dm->cdsStudents.recordCount();
        // Steps the count from the dialog's starting value to the wanted one before dealing.
        onModal<TfrmRangeGroup>([count](TfrmRangeGroup* d) {
            while (d->groupCount() < count)
                emit d->imgPlus->clicked();
            while (d->groupCount() > count)
                emit d->imgMinus->clicked();
            QTest::mouseClick(d->btnCreateGroup, Qt::LeftButton);
        });
        QList<int> shownSizes;
        // -1 means no ungrouped column was seen; the check for 0 needs that column present and
        // empty after dealing.
        int loose = -1;
        onModal<TfrmDragGroup>([&](TfrmDragGroup* d) {
            for (TFrameDragGroupItem* c : d->columns()) {
                if (c->groupId().isEmpty())
                    loose = c->memberCount();
                else
                    shownSizes.append(c->memberCount());
            }
            QTest::mouseClick(d->btnSave, Qt::LeftButton);
        });
        // Drives the range dialog then the drag dialog through the handlers above; true when the
        // grouping was saved.
        QVERIFY(RunRandomGrouping(*dm, classKey));
        std::sort(shownSizes.begin(), shownSizes.end());
        QCOMPARE(shownSizes, sizes);
        QCOMPARE(loose, 0);

        const Groups after = stored(classKey);
        QCOMPARE(after.size(), count);
        QList<int> storedSizes;
        QSet<QString> everyone;
        for (const QStringList& codes : after) {
            storedSizes.append(int(codes.size()));
            for (const QString& code : codes)
                everyone.insert(code);
        }
        std::sort(storedSizes.begin(), storedSizes.end());
        QCOMPARE(storedSizes, sizes);
        // With the sizes summing to the class size, a set of the same size means no student is in
        // two groups.
        QCOMPARE(int(everyone.size()), students); // every student in exactly one group
        QVERIFY(after.contains(QStringLiteral("第1组")));
    }

    // Closing the drag dialog, or a save the server refuses, leaves the old groups exactly:
    // locally and on the server.
    void cancelledRegroupingRestoresGroups()
    {
        const Groups before{{QStringLiteral("红队"), {"24001", "24002"}},
                            {QStringLiteral("蓝队"), {"24003"}}};
        QVERIFY(storeGroups(kClass, before));
        auto dm = openClass(kClass);
        QVERIFY(dm);
        QCOMPARE(groupsOf(*dm), before);

        // The server restarts on the same port with the UpRegrouping call made to fail, and the
        // test waits until the port accepts connections again.
        const quint16 port = m_server.port();
        m_server.stop();
        QString error;
        QVERIFY2(m_server.start(&error, {QStringLiteral("--port"), QString::number(port),
                                         QStringLiteral("--fail-calls"), QStringLiteral("UpRegrouping")}),
                 qPrintable(error));
        QVERIFY(QTest::qWaitFor([&] {
            QTcpSocket s;
            s.connectToHost(QStringLiteral("127.0.0.1"), port);
            return s.waitForConnected(200);
        }));

        onModal<TfrmRangeGroup>(
            [](TfrmRangeGroup* d) { QTest::mouseClick(d->btnCreateGroup, Qt::LeftButton); });
        bool stayedOpen = false;
        onModal<TfrmDragGroup>([&](TfrmDragGroup* d) {
            TFrameDragGroupItem* first = d->columns().first();
            // Moves the first column's first member to the end of the last column so there is a
            // change to save.
            d->moveMember(first, 0, d->columns().last(), -1);
            QTest::mouseClick(d->btnSave, Qt::LeftButton); // refused by the server
            stayedOpen = d->isVisible();
            emit d->FrameTitle1->imgClose->clicked();
        });
        QVERIFY(!RunRandomGrouping(*dm, kClass));
        QVERIFY(stayedOpen);
        const QList<qt::ShownDialog> shown = qt::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().text.startsWith(QStringLiteral("保存数据发生错误：")));
        // After the refused save and the close, both change logs are empty and the groups equal
        // the stored ones: the local state is rolled back.
        QCOMPARE(dm->cdsGroupInfo.changeCount() + dm->cdsGroupItems.changeCount(), 0);
        QCOMPARE(groupsOf(*dm), before);

        // A normal restart on the same port, then a fresh read shows the server still holds the
        // old groups.
        m_server.stop();
        QVERIFY2(m_server.start(&error, {QStringLiteral("--port"), QString::number(port)}),
                 qPrintable(error));
        QVERIFY(QTest::qWaitFor([&] {
            QTcpSocket s;
            s.connectToHost(QStringLiteral("127.0.0.1"), port);
            return s.waitForConnected(200);
        }));
        QCOMPARE(stored(kClass), before);
    }

    // The dealing cannot run without the class's groups: an error box, and nothing changes.
    void failedDealingShowsWhy()
    {
        auto dm = openClass(kClass);
        QVERIFY(dm);
        // With the group table closed the dealing cannot run; the dialog shows one box starting
        // "随机分组失败：", ends with result 2 and leaves no pending group items.
        dm->cdsGroupInfo.close();
        TfrmRangeGroup dialog(*dm, QStringLiteral("2024"), QStringLiteral("0701"), QStringLiteral("001"));
        dialog.show();
        QTest::mouseClick(dialog.btnCreateGroup, Qt::LeftButton);
        QCOMPARE(dialog.result(), 2);
        const QList<qt::ShownDialog> shown = qt::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().text.startsWith(QStringLiteral("随机分组失败：")));
        QCOMPARE(dm->cdsGroupItems.changeCount(), 0);
    }

    // Dragging: the last member out leaves "0人" and the empty group is stored; a drop on
    // "未分组" takes the student out of every group; a member who is no student of the class
    // counts without a name; many columns scroll.
    void dragRegrouping()
    {
        // 甲 holds 24001 and 乙 holds 24002 and 24003; the other 27 students stay ungrouped.
        QVERIFY(storeGroups(kClass,
                            {{QStringLiteral("甲"), {"24001"}}, {QStringLiteral("乙"), {"24002", "24003"}}}));
        auto dm = openClass(kClass);
        QVERIFY(dm);
        // A row for someone who left the class stays in 乙.
        const QString yi = groupId(*dm, QStringLiteral("乙"));
        // mergeChangeLog folds the added 99999 row into the loaded data so it is not a pending
        // change; the expected stored groups at the end do not contain it.
        dm->SetStudentGroup(yi, QStringLiteral("99999"));
        dm->cdsGroupItems.mergeChangeLog();

        TfrmDragGroup dialog(*dm);
        dialog.show();
        // Columns are 甲, 乙 and the ungrouped column last. 乙 counts "3人" including 99999 but lists
        // only its 2 students; the ungrouped column holds 30 - 3 = 27.
        QTRY_COMPARE(dialog.columns().size(), 3);
        TFrameDragGroupItem* jia = dialog.column(groupId(*dm, QStringLiteral("甲")));
        TFrameDragGroupItem* yiColumn = dialog.column(yi);
        TFrameDragGroupItem* loose = dialog.columns().last();
        QVERIFY(jia && yiColumn && loose->groupId().isEmpty());
        QCOMPARE(yiColumn->labNum->text(), QStringLiteral("3人"));
        QCOMPARE(yiColumn->lvGroupItems->count(), 2);
        QCOMPARE(loose->labGroupName->text(), QStringLiteral("未分组"));
        QCOMPARE(loose->memberCount(), 27);

        // Mid-drag: the column under the cursor is framed.
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("application/x-quorix-group-member"), QByteArray("24001"));
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(yiColumn->lvGroupItems->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        jia->lvGroupItems->setCurrentRow(0);
        saveScreenshot(&dialog, QStringLiteral("drag-group-mid-drag"));
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(yiColumn->lvGroupItems->viewport(), &leave);
        delete mime;

        // 24001 moves to the top of 乙, leaving 甲 at "0人"; 乙 then counts 4, including 99999.
        dialog.moveMember(jia, 0, yiColumn, 0);
        QCOMPARE(jia->labNum->text(), QStringLiteral("0人"));
        QCOMPARE(yiColumn->memberNames().first(), QStringLiteral("李明"));
        QCOMPARE(yiColumn->memberCount(), 4);
        // Within one column only the order changes.
        dialog.moveMember(yiColumn, 0, yiColumn, -1);
        QCOMPARE(yiColumn->memberCodes().last(), QStringLiteral("24001"));
        QCOMPARE(yiColumn->memberCount(), 4);
        dialog.moveMember(yiColumn, 0, loose, -1); // 24002 leaves every group
        QCOMPARE(loose->memberCount(), 28);
        QVERIFY(dialog.save());

        // 甲 is stored though empty, and 乙 keeps 24001 and 24003.
        Groups expected{{QStringLiteral("甲"), {}}, {QStringLiteral("乙"), {"24001", "24003"}}};
        QCOMPARE(stored(kClass), expected);
    }

    void manyColumnsScroll()
    {
        auto dm = openClass(kClass);
        QVERIFY(dm);
        // 16 groups plus the ungrouped column make 17 columns; the first sits at x 20 and the row
        // is wider than the viewport, so the horizontal bar has a range. CancelGroupChanges drops
        // the unsaved dealing.
        QVERIFY(dm->MakeRandomGroups(16, 2024, QStringLiteral("0701"), QStringLiteral("001")));
        TfrmDragGroup dialog(*dm);
        dialog.show();
        QTRY_COMPARE(dialog.columns().size(), 17);
        QCOMPARE(dialog.columns().first()->x(), 20);
        QVERIFY(dialog.ScrollBox1->horizontalScrollBar()->maximum() > 0);
        saveScreenshot(&dialog, QStringLiteral("drag-group-16"));
        dm->CancelGroupChanges();
    }

    // ---- group members and group evaluation --------------------------------------------------

    void membersDialogSelection()
    {
        QVERIFY(
            storeGroups(kClass, {{QStringLiteral("五人组"), {"24001", "24002", "24003", "24004", "24005"}}}));
        auto dm = openClass(kClass);
        QVERIFY(dm);
        // The dialog writes its answer into this string; it starts as the class key so
        // membersDialogSends can tell a write from none.
        QString selection = kClass;
        TfrmGroupItem dialog(*dm, groupId(*dm, QStringLiteral("五人组")), QStringLiteral("五人组(5)"),
                             selection, {});
        dialog.show();
        QTRY_COMPARE(dialog.tiles().size(), 5);
        QCOMPARE(dialog.btnSendDP->text(), QStringLiteral("给小组发送点评"));
        QVERIFY(dialog.cbSelectAll->isChecked());
        saveScreenshot(&dialog, QStringLiteral("group-item"));

        // The send button follows the ticks: all five ticked sends to the group, otherwise it
        // reads "点评多人(n)" and is disabled at 0. Clicking a photo ticks a member too, so ticking
        // all five again restores the group caption and the select-all box.
        emit dialog.tiles().at(1)->imgCheck->clicked();
        QCOMPARE(dialog.btnSendDP->text(), QStringLiteral("点评多人(4)"));
        QVERIFY(!dialog.cbSelectAll->isChecked());

        QTest::mouseClick(dialog.cbSelectAll, Qt::LeftButton); // ticks everyone again
        QCOMPARE(dialog.selectedCount(), 5);
        QTest::mouseClick(dialog.cbSelectAll, Qt::LeftButton);
        QCOMPARE(dialog.selectedCount(), 0);
        QVERIFY(!dialog.btnSendDP->isEnabled());
        QCOMPARE(dialog.btnSendDP->text(), QStringLiteral("点评多人(0)"));
        for (TFrameBGImage* tile : dialog.tiles()) {
            QVERIFY(!tile->isChecked());
            emit tile->imgPhoto->clicked();
        }
        QVERIFY(dialog.cbSelectAll->isChecked());
        QCOMPARE(dialog.btnSendDP->text(), QStringLiteral("给小组发送点评"));
    }

    void membersDialogSends_data()
    {
        QTest::addColumn<QList<int>>("ticked"); // tile positions left ticked
        QTest::addColumn<bool>("cancel");
        QTest::newRow("two of five") << QList<int>{1, 4} << false;
        QTest::newRow("all five") << QList<int>{0, 1, 2, 3, 4} << false;
        QTest::newRow("send dialog cancelled") << QList<int>{0, 1, 2, 3, 4} << true;
    }
    void membersDialogSends()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(bool, cancel);
        const QStringList five{"24001", "24002", "24003", "24004", "24005"};
        QVERIFY(storeGroups(kClass, {{QStringLiteral("五人组"), five}}));
        auto dm = openClass(kClass);
        QVERIFY(dm);
        QMap<QString, int> before;
        for (const QString& code : five)
            before.insert(code, praiseOf(*dm, code));
        const QString id = groupId(*dm, QStringLiteral("五人组"));
        const QStringList recordsBefore = recordsOf(*dm, id, five);
        const QString item = praiseItem();
        const QString evaluation = QStringLiteral("+,1,") + item;
        QString askedTitle;
        QString selection = kClass;
        // Called instead of a send dialog: it receives the title it would show and returns the
        // evaluation, or nullopt to cancel.
        TfrmGroupItem dialog(*dm, id, QStringLiteral("五人组(5)"), selection, [&](const QString& title) {
            askedTitle = title;
            return cancel ? std::nullopt : std::optional(*evaluationtext::ParseEvaluationText(evaluation));
        });
        dialog.show();
        QTRY_COMPARE(dialog.tiles().size(), 5);
        // Unticks every tile not listed, so only the listed positions stay ticked.
        for (int i = 0; i < 5; ++i) {
            if (!ticked.contains(i))
                emit dialog.tiles().at(i)->imgCheck->clicked();
        }
        dialog.sendEvaluation();
        const bool whole = ticked.size() == 5;
        QCOMPARE(askedTitle, whole ? QStringLiteral("五人组(5)") : QStringLiteral("已选学生"));
        // Result 0 on cancel, 1 when sent; a cancel leaves the selection as the class key. A
        // whole-group send writes just the evaluation; otherwise the evaluation, a comma and the
        // ticked codes joined by ';', as ParseGroupAnswer reads it.
        QCOMPARE(dialog.result(), cancel ? 0 : 1);
        QStringList tickedCodes;
        for (int i : ticked)
            tickedCodes.append(dialog.tiles().at(i)->studentCode());
        if (cancel)
            QCOMPARE(selection, kClass);
        else
            QCOMPARE(selection,
                     whole ? evaluation : evaluation + QLatin1Char(',') + tickedCodes.join(QLatin1Char(';')));

        // The records as stored: one "G" for the whole group, one "S" per ticked member.
        auto reopened = openClass(kClass);
        QVERIFY(reopened);
        const QStringList records = recordsOf(*reopened, id, five);
        // Removing each earlier record once leaves only the records this send added.
        QStringList added = records;
        for (const QString& earlier : recordsBefore)
            added.removeOne(earlier);
        QStringList expected;
        // A whole-group send stores a single "G" record; a partial send stores one "S" record per
        // ticked member; a cancel stores none.
        if (!cancel && whole)
            expected << QStringLiteral("G");
        if (!cancel && !whole)
            expected = tickedCodes;
        QCOMPARE(codesOf(added), codesOf(expected));
        // Totals (group rule 0: a group record gives each member the points).
        for (const QString& code : five) {
            // The item carries 1 point; under group rule 0 the group record gives every member
            // that point, a partial send only the ticked ones.
            const int gained = cancel ? 0 : (whole || tickedCodes.contains(code) ? 1 : 0);
            QCOMPARE(praiseOf(*reopened, code), before.value(code) + gained);
        }
    }

    // ---- the group editor ----------------------------------------------------------------------

    void editorCreatesGroup()
    {
        QVERIFY(storeGroups(kClass, {{QStringLiteral("甲"), {"24001", "24002"}}}));
        auto dm = openClass(kClass);
        QVERIFY(dm);
        // Empty group ID and name open the editor in create mode: title "创建小组", no delete label,
        // ungrouped students first and existing groups after, all 30 students as tiles.
        TfrmGroupEdit dialog(*dm, QString(), QString(), kClass, QStringLiteral("group"));
        dialog.show();
        QTRY_VERIFY(!dialog.tiles().isEmpty());
        QCOMPARE(dialog.FrameTitle1->title(), QStringLiteral("创建小组"));
        QVERIFY(dialog.LabelDelete->isHidden());
        QCOMPARE(dialog.sections().first()->caption(), QStringLiteral("未分组"));
        QCOMPARE(dialog.sections().last()->caption(), QStringLiteral("甲"));
        QCOMPARE(dialog.tiles().size(), 30);
        // The wheel over the dialog outside the sheet scrolls the sheet a line down.
        QScrollBar* bar = dialog.sbImageList->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        // One notch down (delta -120) outside the sheet moves its bar by exactly one single step.
        QWheelEvent wheel(QPointF(5, 5), dialog.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&dialog, &wheel);
        QCOMPARE(bar->value(), bar->singleStep());

        // No name; then a name of 17 characters is cut to 16; then no member.
        dialog.confirm();
        QCOMPARE(MessageTipWindow()->labMessage->text(), QStringLiteral("请输入分组名称！"));
        dialog.edtItemName->setFocus();
        // Characters are typed one key at a time so the name field's input limit applies; 17
        // characters leave 16.
        for (const QChar ch : QStringLiteral("一二三四五六七八九十一二三四五六七")) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(dialog.edtItemName, &press);
        }
        QCOMPARE(dialog.edtItemName->text().size(), 16);
        dialog.edtItemName->setText(QStringLiteral("新组"));
        dialog.confirm();
        QCOMPARE(MessageTipWindow()->labMessage->text(), QStringLiteral("请至少选择1个分组成员！"));

        // Whole names only.
        dialog.edtSearch->setText(QStringLiteral("学生2"));
        dialog.search();
        QCOMPARE(MessageTipWindow()->labMessage->text(), QStringLiteral("未找到学生 学生2"));
        QVERIFY(!dialog.foundTile());
        dialog.edtSearch->setText(QStringLiteral("学生29"));
        dialog.search();
        QVERIFY(dialog.foundTile() && dialog.foundTile()->isHighlighted());
        QCOMPARE(dialog.foundTile()->studentCode(), QStringLiteral("24029"));

        emit dialog.tile(QStringLiteral("24029"))->imgCheck->clicked();
        // Clicking the photo of 24001, who is in 甲, selects it as well; saving moves 24001 out of
        // 甲, leaving 甲 with 24002.
        emit dialog.tile(QStringLiteral("24001"))->imgPhoto->clicked(); // moved over from 甲
        QCOMPARE(dialog.labCount->text(), QStringLiteral("已选择 2 名学生"));
        QCOMPARE(dialog.memberEntries().size(), 2);
        saveScreenshot(&dialog, QStringLiteral("group-edit-new"));
        dialog.confirm();
        QCOMPARE(dialog.result(), 1);
        QCOMPARE(stored(kClass),
                 (Groups{{QStringLiteral("甲"), {"24002"}}, {QStringLiteral("新组"), {"24001", "24029"}}}));
    }

    void editorEditsAndCancels()
    {
        const Groups before{{QStringLiteral("甲"), {"24001", "24002"}}, {QStringLiteral("乙"), {"24003"}}};
        QVERIFY(storeGroups(kClass, before));
        auto dm = openClass(kClass);
        QVERIFY(dm);
        const QString jia = groupId(*dm, QStringLiteral("甲"));
        {
            // Moving 24003 over and unticking both members, then cancelling, changes nothing.
            TfrmGroupEdit dialog(*dm, jia, QStringLiteral("甲"), kClass, QStringLiteral("group"));
            dialog.show();
            QTRY_VERIFY(!dialog.tiles().isEmpty());
            QCOMPARE(dialog.FrameTitle1->title(), QStringLiteral("编辑小组 甲"));
            QCOMPARE(dialog.sections().first()->caption(), QStringLiteral("甲"));
            QCOMPARE(dialog.labCount->text(), QStringLiteral("已选择 2 名学生"));
            emit dialog.tile(QStringLiteral("24003"))->imgCheck->clicked();
            emit dialog.tile(QStringLiteral("24001"))->imgCheck->clicked();
            emit dialog.tile(QStringLiteral("24002"))->imgCheck->clicked();
            emit dialog.tile(QStringLiteral("24003"))->imgCheck->clicked();
            dialog.confirm();
            QCOMPARE(MessageTipWindow()->labMessage->text(), QStringLiteral("请至少选择1个分组成员！"));
            saveScreenshot(&dialog, QStringLiteral("group-edit-existing"));
            emit dialog.FrameTitle1->imgClose->clicked();
            QCOMPARE(dialog.result(), 2);
        }
        QCOMPARE(groupsOf(*dm), before);
        {
            TfrmGroupEdit dialog(*dm, jia, QStringLiteral("甲"), kClass, QStringLiteral("group"));
            dialog.show();
            QTRY_VERIFY(!dialog.tiles().isEmpty());
            // Taking 24003 and renaming to 甲乙 empties 乙, which stays stored as an empty group.
            emit dialog.tile(QStringLiteral("24003"))->imgCheck->clicked();
            dialog.edtItemName->setText(QStringLiteral("甲乙"));
            dialog.confirm();
            QCOMPARE(dialog.result(), 1);
        }
        QCOMPARE(stored(kClass),
                 (Groups{{QStringLiteral("乙"), {}}, {QStringLiteral("甲乙"), {"24001", "24002", "24003"}}}));

        // Dissolving, confirmed in the box.
        QVERIFY(dm->LoadGroups(QStringLiteral("0701"), QStringLiteral("001"), QStringLiteral("2024")));
        TfrmGroupEdit dialog(*dm, jia, QStringLiteral("甲乙"), kClass, QStringLiteral("group"));
        dialog.show();
        QTRY_VERIFY(!dialog.tiles().isEmpty());
        // In edit mode the group's own section comes first and the ungrouped section second.
        QVERIFY(dialog.sections().at(1)->caption() == QStringLiteral("未分组"));
        qt::queueAnswer(qt::pressConfirm());
        dialog.dissolve();
        // Dissolving, once confirmed, ends with result 6 and removes 甲乙 from the server, leaving
        // only the empty 乙.
        QCOMPARE(dialog.result(), 6);
        QCOMPARE(stored(kClass), (Groups{{QStringLiteral("乙"), {}}}));
    }
};

// A full application, since the dialogs are widgets shown on screen.
QTEST_MAIN(TestGroupDialogs)
#include "tst_groupdialogs.moc"
