// The group view's three entry points in the real main window against a real quorix-server:
// "快速随机分组", a click on a group tile (evaluation and "编辑小组") and the add-group tile. The
// board and, after the class is opened again, the server show the outcome.
#include "accountsession.h"
#include "appfolder.h"
#include "clientsignin.h"
#include "main/uClassPage.h"
#include "main/uFrameClassPanel.h"
#include "main/uFrameGroupPanel.h"
#include "main/ufrmDPMain.h"
#include "main/uGroupBoard.h"
#include "main/uStudentBoard.h"
#include "mainwindowtest.h"
#include "modal.h"
#include "quorixpub.h"
#include "quorixpubtesting.h"
#include "serverfixture.h"
#include "uDM.h"
#include "uFrameBGImage.h"
#include "uFrameDPPanel.h"
#include "uFrameDragGroupItem.h"
#include "ufrmDragGroup.h"
#include "ufrmGroupEdit.h"
#include "ufrmGroupItem.h"
#include "ufrmRangeGroup.h"
#include "ufrmSendDP.h"
#include "uPubType.h"
#include "uWindowPieces.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace qt = quorixpub::testing;

namespace {

// School, teacher login and password the seed creates and the session signs in with; kClass is the
// year,grade,class key that openClass compares with each class card's hint.
const QString kSchool = QStringLiteral("S0200");
const QString kLogin = QStringLiteral("zhoulaoshi");
const QString kPassword = QStringLiteral("pw-groups");
const QString kClass = QStringLiteral("2024,0701,001");
const QString kPlusTwo = QStringLiteral("积极发言"); // a default praise item of 2 points

// One teacher with a class of twelve.
SchoolSeed groupSchool()
{
    // Twelve seed rows in the server's student format; for example, i = 3 gives
    // "24003,同学3,男,3,,2024,0701,001": the code is padded to two digits and odd numbers are 男.
    QStringList students;
    for (int i = 1; i <= 12; ++i)
        students << QStringLiteral("240%1,同学%2,%3,%4,,2024,0701,001")
                        .arg(i, 2, 10, QLatin1Char('0'))
                        .arg(i)
                        .arg(i % 2 ? QStringLiteral("男") : QStringLiteral("女"))
                        .arg(i);
    SchoolSeed seed = SchoolSeed::bare(kSchool, QStringLiteral("实验中学"));
    // The teacher is made the head of class 001, so this account sees that class after signing in;
    // the students are added last, once grade and class exist.
    seed.then(
            {"add-user", "--school", kSchool, "--login", kLogin, "--name", "周老师", "--password", kPassword})
        .then({"add-grade", "--school", kSchool, "--grade", "0701", "--year", "2024", "--name", "七年级"})
        .then({"add-class", "--school", kSchool, "--class", kClass, "--name", "1班", "--head", kLogin})
        .students(kSchool, students);
    return seed;
}

} // namespace

class TestGroupBoard : public QObject
{
    Q_OBJECT

private:
    ServerFixture m_server;
    AppFolder m_app;
    // Created after sign-in and destroyed after the window in cleanupTestCase, so every modal box
    // the window raises while it lives falls under this scope.
    std::unique_ptr<qt::Scope> m_boxes;
    std::unique_ptr<TfrmDPMain> m_window;

    TStudentBoard* board() const { return m_window->board(); }
    Tdm& dm() const { return *m_window->dm(); }

    // Going back to the class list first makes the open read the class from the server again,
    // which is how the tests check what was stored; false when no card carries kClass or the open
    // fails.
    bool openClass()
    {
        m_window->BackToClassList();
        for (TFrameClassPanel* card : m_window->classPage()->cards()) {
            if (ElementHint(card) == kClass)
                return m_window->classPage()->OpenClass(card).ok();
        }
        return false;
    }

    // The group tiles on the board (without the add-group tile), by group ID.
    QStringList tileIds() const
    {
        // Skips children that are not group panels and the add-group tile, which has an empty
        // group ID; sorting makes the list comparable with groupIds().
        QStringList ids;
        for (QWidget* w : board()->tiles()) {
            auto* tile = qobject_cast<TFrameGroupPanel*>(w);
            if (tile && !tile->groupId().isEmpty())
                ids.append(tile->groupId());
        }
        ids.sort();
        return ids;
    }

    QStringList groupIds() const
    {
        QStringList ids;
        // Reads the window's own data module, so this is the client's view of the groups, not a
        // fresh server read.
        for (dm().cdsGroupInfo.first(); !dm().cdsGroupInfo.eof(); dm().cdsGroupInfo.next())
            ids.append(dm().cdsGroupInfo.asString(u"ID"));
        ids.sort();
        return ids;
    }

    static void choosePraise(const QString& name)
    {
        // Registers a handler for the next send dialog; when no tile carries the name, nothing is
        // clicked.
        onModal<TfrmSendDP>([=](TfrmSendDP* dialog) {
            for (TFrameDPPanel* tile : dialog->itemTiles()) {
                if (tile->itemName() == name) {
                    QTest::mouseClick(tile->ImgItem, Qt::LeftButton);
                    return;
                }
            }
        });
    }

private slots:
    // Order matters: app folder, seeded server, signed-in session, then the modal scope and the
    // window; the board must be in group view before the tests use group tiles.
    void initTestCase()
    {
        const Status prepared = m_app.prepare();
        QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
        QString error;
        QVERIFY2(m_server.seed(groupSchool(), &error), qPrintable(error));
        const Status signedIn = startAndSignIn(m_server, kLogin, kPassword);
        QVERIFY2(signedIn.ok(), qPrintable(signedIn.error()));
        m_boxes = std::make_unique<qt::Scope>();
        m_window = openMainWindow();
        QVERIFY(m_window);
        QVERIFY(openClass());
        QTest::mouseClick(board()->btnGroup, Qt::LeftButton);
        QVERIFY(board()->isGroupView());
        QVERIFY(tileIds().isEmpty()); // only the add-group tile
    }

    void cleanupTestCase()
    {
        // The window goes before the modal scope it was opened under, then the session logs out
        // and the server stops.
        m_window.reset();
        m_boxes.reset();
        SetUserLogout();
        m_server.stop();
    }

    // "快速随机分组" with 3 groups, saved: the board shows the three new groups.
    void randomGroupingFillsTheBoard()
    {
        // Handlers are queued before the click that opens the dialogs. The range dialog starts at
        // 4 groups, so one minus gives 3, and 12 students dealt over 3 groups give 4 each, hence
        // the "(4)" suffix checked below.
        onModal<TfrmRangeGroup>([](TfrmRangeGroup* d) {
            emit d->imgMinus->clicked();
            QTest::mouseClick(d->btnCreateGroup, Qt::LeftButton);
        });
        onModal<TfrmDragGroup>([](TfrmDragGroup* d) { QTest::mouseClick(d->btnSave, Qt::LeftButton); });
        QTest::mouseClick(board()->btnCreateGroup, Qt::LeftButton);
        QVERIFY(board()->isGroupView());
        QCOMPARE(groupIds().size(), 3);
        QCOMPARE(tileIds(), groupIds());
        for (const QString& id : groupIds())
            QVERIFY(board()->groupTile(id)->labelGroupName->text().endsWith(QStringLiteral("(4)")));

        // Cancelled the next time: the board and the groups stay.
        const QStringList before = groupIds();
        // No minus this time, and the drag dialog is rejected, so neither the count nor the stored
        // groups change.
        onModal<TfrmRangeGroup>(
            [](TfrmRangeGroup* d) { QTest::mouseClick(d->btnCreateGroup, Qt::LeftButton); });
        onModal<TfrmDragGroup>([](TfrmDragGroup* d) { d->reject(); });
        QTest::mouseClick(board()->btnCreateGroup, Qt::LeftButton);
        QCOMPARE(groupIds(), before);
        QCOMPARE(tileIds(), before);
    }

    // A whole-group praise from the members dialog: the tile gains value x members (rule 0), and
    // after reopening every member holds the points.
    void groupTileEvaluates()
    {
        const QString id = groupIds().first();
        TFrameGroupPanel* tile = board()->groupTile(id);
        const int praiseBefore = tile->praise();
        // The members dialog opens with every member ticked, so the send goes to the whole group:
        // 2 points times 4 members adds 8 to the tile.
        onModal<TfrmGroupItem>([](TfrmGroupItem* d) { QTest::mouseClick(d->btnSendDP, Qt::LeftButton); });
        choosePraise(kPlusTwo);
        board()->groupBoard()->GroupTileClick(tile);
        QCOMPARE(board()->groupTile(id)->praise(), praiseBefore + 2 * 4);

        // Reopening reloads from the server, and the class opens outside group view, so the group
        // button is pressed again before reading the tile.
        QVERIFY(openClass());
        QTest::mouseClick(board()->btnGroup, Qt::LeftButton);
        QCOMPARE(board()->groupTile(id)->praise(), praiseBefore + 2 * 4);
    }

    // The add-group tile makes a new group with two members taken from others; "编辑小组" then
    // dissolves it and its tile goes.
    void addAndDissolve()
    {
        const QStringList before = groupIds();
        // Ticking 24001 and 24002 moves them out of their dealt groups, so the new tile reads
        // "新来的(2)".
        onModal<TfrmGroupEdit>([](TfrmGroupEdit* d) {
            d->edtItemName->setText(QStringLiteral("新来的"));
            emit d->tile(QStringLiteral("24001"))->imgCheck->clicked();
            emit d->tile(QStringLiteral("24002"))->imgCheck->clicked();
            d->confirm();
        });
        board()->groupBoard()->AddGroupTile();
        const QStringList after = groupIds();
        QCOMPARE(after.size(), before.size() + 1);
        QCOMPARE(tileIds(), after);
        QString added;
        // The new group's ID is the one not present before the add.
        for (const QString& id : after) {
            if (!before.contains(id))
                added = id;
        }
        QCOMPARE(board()->groupTile(added)->labelGroupName->text(), QStringLiteral("新来的(2)"));

        onModal<TfrmGroupItem>([](TfrmGroupItem* d) { QTest::mouseClick(d->btnModify, Qt::LeftButton); });
        // The answer is queued before dissolve() so the confirmation box it raises is accepted
        // without blocking.
        onModal<TfrmGroupEdit>([](TfrmGroupEdit* d) {
            qt::queueAnswer(qt::pressConfirm());
            d->dissolve();
        });
        board()->groupBoard()->GroupTileClick(board()->groupTile(added));
        // After dissolving, groupTile() returns null for the removed ID and the tiles match the
        // state before the add, both locally and after reopening.
        QVERIFY(!board()->groupTile(added));
        QCOMPARE(tileIds(), before);
        QVERIFY(openClass());
        QTest::mouseClick(board()->btnGroup, Qt::LeftButton);
        QCOMPARE(tileIds(), before);
    }
};

QTEST_MAIN(TestGroupBoard)
#include "tst_groupboard.moc"
