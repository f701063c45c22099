// The main window against a real quorix-server holding the demo school: the class list of a demo
// teacher, opening a class, tiles and scores, views, orders, tile sizes, the letter filter, back
// to the class list, the last class at the next start, window states and the window messages.
// With QUORIX_SCREENSHOT_DIR set, screenshots of each state are saved there.
#include "accountsession.h"
#include "appfolder.h"
#include "data/uDM.h"
#include "data/uPubType.h"
#include "dialogs/ufrmAbout.h"
#include "evaluation/ufrmSendDP.h"
#include "inifile.h"
#include "main/uClassPage.h"
#include "main/uFrameClassPanel.h"
#include "main/uFrameGradePanel.h"
#include "main/uFrameGroupPanel.h"
#include "main/uFrameStudentPanel.h"
#include "main/ufrmDPMain.h"
#include "main/uGroupBoard.h"
#include "main/uLayoutRules.h"
#include "main/uLetterFilterPanel.h"
#include "main/uMainMenus.h"
#include "main/uMainStatusBar.h"
#include "main/uMainTitleBar.h"
#include "main/uPhotoFetcher.h"
#include "main/uSelection.h"
#include "main/uStudentBoard.h"
#include "quorixpub.h"
#include "quorixpubtesting.h"
#include "screenshot.h"
#include "serverfixture.h"
#include "uFrameButton.h"
#include "uFrameTitle.h"
#include "ufrmMessage.h"
#include "uWindowMessages.h"
#include "uWindowPieces.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace qt = quorixpub::testing;

namespace {

// Stands in for the honour-roll window: records the messages it receives.
class FakeHonourRoll : public QWidget
{
public:
    // Only the title and object name are set here; the tests below read whatever arrives through
    // the two public lists, so the window needs no other state to act as the receiver of the main
    // window's messages.
    FakeHonourRoll()
    {
        setWindowTitle(QStringLiteral("光荣榜"));
        setObjectName(QStringLiteral("frmScoreOrder"));
    }
    // Each entry is the event type as an int and the message's wParam, in arrival order, so a test
    // can check both which message came and with which argument, e.g. {kSyncView, 1} after the
    // switch to the group view.
    QList<std::pair<int, qintptr>> received; // message, wParam
    // Filled only for kTargetEvaluated messages, with the code text each one carries; the other
    // message kinds leave it unchanged.
    QStringList codes;

protected:
    // Any event that is a TWindowMessage is recorded and consumed by returning true; every other
    // event, including show and paint, goes to QWidget::event so the window still behaves as a
    // normal widget.
    bool event(QEvent* e) override
    {
        // The dynamic_cast is what separates the custom window messages from Qt's own events; a
        // null result means an ordinary event.
        if (auto* m = dynamic_cast<dpmsg::TWindowMessage*>(e)) {
            received.append({int(e->type()), m->wParam()});
            // The code text is read only for this message type, since the tests only send codes
            // with kTargetEvaluated.
            if (int(e->type()) == dpmsg::kTargetEvaluated)
                codes.append(m->codeText());
            return true;
        }
        return QWidget::event(e);
    }
};

// Gives the student tiles in the order the board lays them out, not in their creation order: each
// entry of boardOrder() carries an index into tiles(), and the first entry is the whole-class tile
// (code "ALL").
QList<TFrameStudentPanel*> studentTilesInBoardOrder(TStudentBoard* board)
{
    QList<TFrameStudentPanel*> result;
    // value() returns nullptr for an index outside tiles(), and qobject_cast returns nullptr for a
    // tile that is not a TFrameStudentPanel, so in the group view the list holds null entries
    // instead of crashing.
    for (const auto& pair : board->boardOrder())
        result.append(qobject_cast<TFrameStudentPanel*>(board->tiles().value(pair.index)));
    return result;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and these tests build on each
// other: the class opened in one test, the tile size chosen and m_openedKey are what the next ones
// start from.
class TestMainWindow : public QObject
{
    Q_OBJECT

    ServerFixture m_server;
    // The application folder of the run; its path() is where the cached photos, dm.mp3 and the ini
    // file are looked up.
    AppFolder m_app;
    // Owned here so that a test can destroy and rebuild the window (reset() then
    // startMainWindow()) to check what a restart brings back.
    std::unique_ptr<TfrmDPMain> m_main;
    // Counts calls of the environment's terminate hook, so that exit paths can be checked without
    // the test process ending.
    int m_terminated = 0;
    // Each entry is the program followed by its arguments, as the window asked to start them.
    QList<QStringList> m_started;
    // The key of the class last opened, "year,grade,class"; the next start is expected to reopen
    // exactly this class.
    QString m_openedKey;

    // Builds the hooks the window gets instead of really ending the process or starting a program;
    // useTray is false so minimising does not depend on a system tray.
    TMainWindowEnvironment environment()
    {
        TMainWindowEnvironment env;
        // Capturing this ties the hooks to the fixture, which outlives every window built from
        // this environment.
        env.terminate = [this] { ++m_terminated; };
        env.startProgram = [this](const QString& program, const QStringList& arguments) {
            m_started.append(QStringList{program} + arguments);
        };
        env.useTray = false;
        return env;
    }

    // Replaces any earlier window; the old one is destroyed first by make_unique's assignment,
    // then the new one is shown and activated.
    void startMainWindow()
    {
        m_main = std::make_unique<TfrmDPMain>(environment());
        // A null data module means the window failed to start (see the last test), so the
        // remaining steps would have nothing to work on.
        QVERIFY(m_main->dm());
        m_main->show();
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        // The first activation is what builds the class list or reopens the last class; waiting up
        // to 20000 ms for it covers the round trips to the server.
        QVERIFY(QTest::qWaitFor([&] { return m_main->firstActivationDone(); }, 20000));
    }

    // A shortcut only: the board is owned by the window and becomes invalid whenever m_main is
    // reset.
    TStudentBoard* board() { return m_main->board(); }

    // Changes the demo school's stored data directly, as another client's saves would have: the
    // server reads it back at the next opening of a class.
    bool execOnDemo(const QString& sql, const QVariantList& values)
    {
        // Opens a second SQLite connection under the name "demo" to the server's database file,
        // prepares the statement and binds the values by position in the order given.
        bool ok = false;
        {
            // The connection and query live in this inner block so both are destroyed before
            // removeDatabase below; removing a connection that is still in use makes Qt warn and
            // leave it open.
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo"));
            db.setDatabaseName(m_server.databasePath());
            QSqlQuery q(db);
            // The statement is prepared only if the open succeeded; ok stays false on either
            // failure, and exec is skipped by the && below.
            ok = db.open() && q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            // Any failure (open, prepare or exec) is reported through the query's last error text
            // before the result is returned.
            ok = ok && q.exec();
            if (!ok)
                qWarning() << q.lastError().text();
        }
        // Removing the name each time lets the next call add it again from scratch.
        QSqlDatabase::removeDatabase(QStringLiteral("demo"));
        return ok;
    }

private slots:
    // Seeds the demo school, starts the server, prepares the application folder and signs the demo
    // teacher in; every later test assumes a signed-in user and a running server.
    void initTestCase()
    {
        QString error;
        // Each step stops the whole run on failure with its own error text, since nothing below
        // can work without it.
        QVERIFY2(m_server.seed(SchoolSeed::demo(), &error), qPrintable(error));
        QVERIFY2(m_server.start(&error), qPrintable(error));
        // The application folder: installation data from the build, files of the run kept apart.
        const Status prepared = m_app.prepare();
        QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
        const Status linked = m_app.linkProgram(QStringLiteral("QuorixDP"));
        QVERIFY2(linked.ok(), qPrintable(linked.error()));

        // Asks the server for its demo credentials with a 5000 ms timeout; the result must both
        // succeed and hold a value.
        const auto hint = AccountSession::queryDemoHint(m_server.host(), m_server.port(), 5000);
        QVERIFY2(hint.ok() && hint->has_value(), "the demo server offers no demo teacher");
        // The scope collects the queued answers; the sign-in answer is queued before the login
        // dialog opens so the dialog is answered without user input.
        qt::Scope scope;
        qt::queueAnswer(
            qt::signIn(m_server.host(), m_server.port(), hint->value().user, hint->value().password));
        QuorixLoginShow(nullptr);
        QVERIFY(IsLogined());
    }

    // The window is destroyed while the user is still signed in, then the session is ended.
    void cleanupTestCase()
    {
        m_main.reset();
        SetUserLogout();
    }

    // Checks the class list the demo teacher sees right after start: the titles, the labels of the
    // title bar and each class card's contents and position.
    void classListOfTheDemoTeacher()
    {
        startMainWindow();
        QCOMPARE(m_main->windowTitle(), QStringLiteral("Merivane2019"));
        QCOMPARE(m_main->pnlTitle->labTitle->text(), QStringLiteral("Merivane2019"));
        QVERIFY(m_main->classPageShown());
        QVERIFY(!m_main->pageOptions->isVisible());
        QCOMPARE(m_main->navTitle(), QStringLiteral("我的班级"));
        QCOMPARE(m_main->classKey(), QString());
        QVERIFY(m_main->RzPanel1->labVersion->text().startsWith(QStringLiteral("当前版本：1.")));
        QCOMPARE(m_main->RzPanel1->labSupport->text(), QStringLiteral("技术支持：Quorix Education"));
        QCOMPARE(m_main->pnlTitle->LabelUserInfo->text(), GetUserName() + QStringLiteral("老师 欢迎您"));
        // Title-bar pictures from the right, 5 px apart, the user's name and picture before them.
        QCOMPARE(m_main->pnlTitle->imgClose->x(), m_main->width() - 17 - 10);
        // ImgMax sits 22 px to the left of imgClose, and the user's picture, 25 px wide, ends 5 px
        // before the name label.
        QCOMPARE(m_main->pnlTitle->ImgMax->x(), m_main->pnlTitle->imgClose->x() - 22);
        QCOMPARE(m_main->pnlTitle->ImgUser->x() + 25 + 5, m_main->pnlTitle->LabelUserInfo->x());
        // The sound file is put into the application folder while the window runs; a later test
        // checks it is gone after the window is destroyed.
        QVERIFY(QFileInfo::exists(m_app.path(QStringLiteral("dm.mp3"))));

        TClassPage* page = m_main->classPage();
        const QList<TFrameGradePanel*> headings = page->headings();
        const QList<TFrameClassPanel*> cards = page->cards();
        QVERIFY(!headings.isEmpty());
        QVERIFY(!cards.isEmpty());
        QCOMPARE(headings.first()->objectName(), QStringLiteral("frameGrade_0"));
        QCOMPARE(headings.first()->pos(), QPoint(20, 20));
        QVERIFY(headings.first()->gradeText().contains(QStringLiteral("级")));
        // Each card is numbered by its position: object name suffix and tag both equal its index,
        // and its key splits into the three parts year, grade and class.
        for (int i = 0; i < cards.size(); ++i) {
            TFrameClassPanel* card = cards[i];
            QCOMPARE(card->objectName(), QStringLiteral("frameClass_%1").arg(i));
            QCOMPARE(ElementTag(card), i);
            QCOMPARE(card->classKey().split(QLatin1Char(',')).size(), 3);
            QVERIFY(card->LabelClassTitle->text().startsWith(QStringLiteral(" ★ ")));
            QVERIFY(card->LabelTeacher->text().startsWith(QStringLiteral("班主任：")));
            // The demo classes hold between 40 and 50 students; the label text is given in the
            // failure message to show the count found.
            QVERIFY2(card->studentCount() >= 40 && card->studentCount() <= 50,
                     qPrintable(card->LabelStudents->text()));
            QCOMPARE(card->LabelStudents->text(), QStringLiteral("学生数：%1人").arg(card->studentCount()));
            QCOMPARE(card->LabelBY->text(), QStringLiteral("—")); // not counted: not opened in this run
            // Cards start at x 50 and repeat every 280 px, so the third card of a row is at 50 + 2
            // × 280 = 610.
            QVERIFY((card->x() - 50) % 280 == 0);
        }
        QCOMPARE(cards.first()->pos(), QPoint(50, 80));
        // The hidden tools strip leaves no empty band: the navigation title takes its place.
        QCOMPARE(m_main->labNavTitle->y(), 8);
        // The page list starts 38 px (8 + 30) below the top of pnlButtom while the tools strip is
        // hidden.
        QCOMPARE(m_main->pageList->y(), m_main->pnlButtom->y() + 8 + 30);
        saveScreenshot(m_main.get(), QStringLiteral("main-classlist"));
    }

    // Opens the first class by clicking its picture and checks the board: one tile per student
    // plus the whole-class tile, scores matching the data module, and the class key stored for the
    // next start.
    void openAClass()
    {
        TFrameClassPanel* card = m_main->classPage()->cards().first();
        // This class shows what "下载学生照片" does on its own (the next test).
        board()->fetchPhotosInBackground = false;
        QTest::mouseClick(card->ImageClass, Qt::LeftButton);
        QVERIFY(m_main->studentPageShown());
        QVERIFY(m_main->pageOptions->isVisible());
        QCOMPARE(m_main->labNavTitle->y(), 84); // under the tools strip again
        QCOMPARE(m_main->pnlButtom->height(), 114);
        QCOMPARE(m_main->navTitle(), card->displayName());
        QCOMPARE(m_main->classKey(), card->classKey());
        QCOMPARE(m_main->classPage()->openClassIndex(), 0);
        QVERIFY(m_main->menus->NDownPicture->isVisible());
        // Kept for the last-class check after the restart and for the SQL changes of later tests.
        m_openedKey = card->classKey();

        Tdm* dm = m_main->dm();
        const int students = dm->cdsStudents.recordCount();
        QCOMPARE(students, card->studentCount());
        // The extra tile is the whole-class tile, which stays at index 0 of tiles(); the loops
        // below therefore start at 1.
        QCOMPARE(board()->tiles().size(), students + 1);
        QCOMPARE(board()->boardOrder().first().code, QStringLiteral("ALL"));
        QCOMPARE(board()->orderCaption(), QStringLiteral("按拼音首字母"));
        QVERIFY(board()->btnStudent->isChecked());

        // The name keys: one upper-case letter (or "?") per character of the name.
        for (dm->cdsStudents.first(); !dm->cdsStudents.eof(); dm->cdsStudents.next()) {
            const QString key = dm->cdsStudents.asString(u"sNo");
            QCOMPARE(key.size(), dm->cdsStudents.asString(u"sName").size());
            QCOMPARE(key, key.toUpper());
        }
        // Each tile shows its student's totals; the whole class shows their sum.
        int sumBy = 0;
        int sumPp = 0;
        // A student with no score row keeps 0 for both values, so the sums below only count
        // students found in cdsDPScore.
        for (int s = 1; s < board()->tiles().size(); ++s) {
            auto* tile = qobject_cast<TFrameStudentPanel*>(board()->tiles()[s]);
            QCOMPARE(tile->objectName(), QStringLiteral("frameStudent_%1").arg(s));
            int by = 0;
            int pp = 0;
            if (dm->cdsDPScore.locate(QStringLiteral("StudentCode"), {tile->studentCode()})) {
                by = int(dm->cdsDPScore.asInteger(u"BYScore"));
                pp = int(dm->cdsDPScore.asInteger(u"PPScore"));
            }
            QCOMPARE(tile->praise(), by);
            QCOMPARE(tile->improvement(), pp);
            QCOMPARE(tile->LabelBY->text(), Tdm::ScoreText(by, false));
            sumBy += by;
            sumPp += pp;
        }
        TFrameStudentPanel* all = board()->wholeClassTile();
        QCOMPARE(all->LabelStudentName->text(), QStringLiteral("全班"));
        QCOMPARE(all->praise(), sumBy);
        QCOMPARE(all->improvement(), sumPp);
        // A zero sum would make the comparisons with the whole-class tile pass trivially.
        QVERIFY(sumBy > 0); // the demo has history
        QCOMPARE(all->pos(), QPoint(30, 20));

        // Remembered for the next start.
        auto ini = IniFile::load(m_app.iniPath());
        QVERIFY(ini.ok());
        QCOMPARE(ini->readString(QStringLiteral("DPConfig"), QStringLiteral("LastClass"), QString()),
                 m_openedKey);
    }

    // Triggers the manual photo download and checks that the same tile widgets now show the cached
    // files, with tiles lacking a file keeping their own placeholder.
    void photosDownloadedIntoTheTiles()
    {
        // Before the download every tile shows its placeholder; right after it the tiles on screen
        // show the cached photos, without a rebuild of the board.
        auto* tile = qobject_cast<TFrameStudentPanel*>(board()->tiles().at(1));
        // The hint is a relative path with backslashes, four of them for this demo layout, ending
        // in ".jpg"; it is turned into a slash path under UserData to find the cached file.
        const QString hint = ElementHint(tile->ImageStudent);
        QVERIFY(hint.endsWith(QStringLiteral(".jpg")));
        QCOMPARE(hint.count(QLatin1Char('\\')), 4);
        auto cachedFile = [&](TFrameStudentPanel* t) {
            return m_app.path(QStringLiteral("UserData/") +
                              ElementHint(t->ImageStudent).replace(QLatin1Char('\\'), QLatin1Char('/')));
        };
        QVERIFY(!QFileInfo::exists(cachedFile(tile)));
        // Both the pixmap and what the tile actually paints are kept, so the check covers what is
        // on screen and not only the stored pixmap.
        const QImage placeholder = tile->ImageStudent->pixmap().toImage();
        const QRect photo = tile->ImageStudent->geometry();
        const QImage shownBefore = tile->grab(photo).toImage();
        const QList<QWidget*> tilesBefore = board()->tiles();
        m_main->menus->NDownPicture->trigger();
        // Comparing the widget pointers proves the board was not rebuilt: a rebuild would create
        // new tiles.
        QCOMPARE(board()->tiles(), tilesBefore); // the same tiles, not a new board
        QVERIFY(QFileInfo::exists(cachedFile(tile)));
        QVERIFY(tile->grab(photo).toImage() != shownBefore);
        int photos = 0;
        for (int s = 1; s < board()->tiles().size(); ++s) {
            auto* t = qobject_cast<TFrameStudentPanel*>(board()->tiles()[s]);
            const bool cached = QFileInfo(cachedFile(t)).isFile();
            photos += cached ? 1 : 0;
            // The placeholder depends on the tile's tag, so it is built per tile from StudentPhoto
            // with an empty path; a tile differs from it exactly when its file was cached.
            const QImage placeholderOfTile =
                QPixmap::fromImage(m_main->dm()->StudentPhoto(QString(), ElementTag(t->ImageStudent)))
                    .toImage();
            QCOMPARE(t->ImageStudent->pixmap().toImage() != placeholderOfTile, cached);
        }
        QVERIFY(photos > 1);
        QVERIFY(placeholder != tile->ImageStudent->pixmap().toImage());
        // Switched back on for the later tests, which expect photos to be fetched when a class
        // opens.
        board()->fetchPhotosInBackground = true;
        saveScreenshot(m_main.get(), QStringLiteral("main-board-200"));
    }

    // The rows run 中, 小, 大, so the board is left at 200 px and the later tests can use 212 (200 +
    // 12) as the column pitch.
    void tileSizes_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("size");
        QTest::newRow("中") << u"中"_qs << 160;
        QTest::newRow("小") << u"小"_qs << 120;
        QTest::newRow("大") << u"大"_qs << 200;
    }
    // Picks the menu entry by its text, then checks the size, the button text, the stored
    // "size,caption" config and the grid the board lays out.
    void tileSizes()
    {
        QFETCH(QString, caption);
        QFETCH(int, size);
        QAction* item = nullptr;
        for (QAction* a : board()->pmImageSize->actions())
            if (a->text() == caption)
                item = a;
        QVERIFY(item);
        item->trigger();
        QCOMPARE(board()->imageSize(), size);
        QCOMPARE(board()->btnImageSize->text(), QStringLiteral("头像大小 (%1)").arg(caption));
        QCOMPARE(m_main->dm()->ReadUserConfig(QStringLiteral("ImageSize")),
                 QStringLiteral("%1,%2").arg(size).arg(caption));
        const int width = board()->ScrollBoxStudents->width();
        // Tiles are placed every size + 12 px across and size + 20 px down, from (30, 20). For
        // size 160 and a 1000 px box: columns = 960 / 172 = 5, and tile k = 7 sits at (172 × 2 +
        // 30, 180 × 1 + 20) = (374, 200).
        const int columns = std::max(1, (width - 40) / (size + 12));
        const QList<TFrameStudentPanel*> ordered = studentTilesInBoardOrder(board());
        for (int k = 0; k < ordered.size(); ++k) {
            QCOMPARE(ordered[k]->width(), size);
            QCOMPARE(ordered[k]->pos(),
                     QPoint((size + 12) * (k % columns) + 30, (size + 20) * (k / columns) + 20));
        }
        saveScreenshot(m_main.get(), QStringLiteral("main-board-%1").arg(size));
    }

    void classroomScreens_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1280 x 800") << QSize(1280, 800);
        QTest::newRow("1920 x 1080") << QSize(1920, 1080);
    }
    // Resizes the window to the size the layout rules give for a classroom screen and checks that
    // the bars and the first row of tiles stay inside it.
    void classroomScreens()
    {
        QFETCH(QSize, screen);
        const QSize size = layoutrules::mainWindowSize(screen);
        m_main->resize(size);
        // Resizing is asynchronous on some platforms, so the size is polled before laying out
        // again.
        QTRY_COMPARE(m_main->size(), size);
        QCoreApplication::processEvents();
        board()->relayout();
        // Nothing of the bars leaves the window; the board buttons do not overlap.
        QVERIFY(m_main->FrameButtonOrder->geometry().right() < m_main->width());
        QVERIFY(m_main->pnlTitle->LabelUserInfo->x() > m_main->pnlTitle->labTitle->geometry().right());
        QVERIFY(board()->btnOrder->geometry().right() < board()->btnSearch->x());
        QVERIFY(board()->btnSearch->geometry().right() < board()->width());
        // 212 is the 200 px tile plus its 12 px gap; boardOrder().at(columns - 1) is the last tile
        // of the first row, whose right edge must be inside the box.
        const int columns = std::max(1, (board()->ScrollBoxStudents->width() - 40) / 212);
        QCOMPARE(board()->tiles().at(board()->boardOrder().at(columns - 1).index)->geometry().right() <
                     board()->ScrollBoxStudents->width(),
                 true);
        saveScreenshot(m_main.get(),
                       QStringLiteral("main-board-%1x%2").arg(screen.width()).arg(screen.height()));
    }

    // Switching to the group view and back builds the student view again, which must read the
    // stored size 120 rather than keep the one of the previous board.
    void theStoredSizeComesBackWithTheNextStudentView()
    {
        // The third entry of the size menu; the check below shows it gives 120.
        QAction* small = board()->pmImageSize->actions().at(2);
        small->trigger();
        board()->btnGroup->click();
        board()->btnStudent->click();
        QCOMPARE(board()->imageSize(), 120);
        QCOMPARE(board()->wholeClassTile()->width(), 120);
        QCOMPARE(board()->wholeClassTile()->LabelStudentName->font().pixelSize(),
                 dpstyle::pointsToPixels(10));
        // Choosing the current size stores nothing new and lays out again.
        QVERIFY(m_main->dm()->WriteUserConfig(QStringLiteral("ImageSize"), QStringLiteral("120,小")).ok());
        small->trigger();
        QCOMPARE(m_main->dm()->ReadUserConfig(QStringLiteral("ImageSize")), QStringLiteral("120,小"));
        // Triggers the first entry of the size menu so the following tests start from that size.
        board()->pmImageSize->actions().at(0)->trigger();
    }

    // Checks each order of the order menu against the data: class numbers strictly rising, scores
    // ranked, and finally the name keys in non-decreasing order.
    void sortOrders()
    {
        Tdm* dm = m_main->dm();
        // A failed locate stops the test inside the lambda; on success the current row of
        // cdsStudents is that student.
        auto studentRow = [&](const QString& code) {
            QVERIFY(dm->cdsStudents.locate(QStringLiteral("sCode"), {code}));
        };
        board()->NOrderClassNo->trigger();
        QCOMPARE(board()->orderCaption(), QStringLiteral("按座号"));
        QList<TFrameStudentPanel*> ordered = studentTilesInBoardOrder(board());
        QCOMPARE(ordered.first(), board()->wholeClassTile());
        int previous = -1;
        for (int k = 1; k < ordered.size(); ++k) {
            studentRow(ordered[k]->studentCode());
            const int classNo = int(dm->cdsStudents.asInteger(u"iClassNo"));
            QVERIFY(classNo > previous);
            previous = classNo;
        }
        // The first student tile follows the whole-class tile in the first row: 30 + 212 = 242.
        QCOMPARE(ordered[1]->pos(), QPoint(242, 20));

        struct Check
        {
            QAction* item;
            std::function<int(TFrameStudentPanel*)> value;
            bool descending;
        };
        // Total and praise are checked highest first, improvement lowest first; the loop compares
        // neighbours from k = 2 so the whole-class tile at 0 is never compared.
        const QList<Check> checks{
            {board()->NOrderTotal, [](TFrameStudentPanel* t) { return t->total(); }, true},
            {board()->NOrderBYScore, [](TFrameStudentPanel* t) { return t->praise(); }, true},
            {board()->NOrderPPScore, [](TFrameStudentPanel* t) { return t->improvement(); }, false}};
        for (const Check& check : checks) {
            check.item->trigger();
            QCOMPARE(board()->orderCaption(), check.item->text());
            ordered = studentTilesInBoardOrder(board());
            QCOMPARE(ordered.first(), board()->wholeClassTile());
            for (int k = 2; k < ordered.size(); ++k) {
                const int a = check.value(ordered[k - 1]);
                const int b = check.value(ordered[k]);
                QVERIFY2(check.descending ? a >= b : a <= b, qPrintable(check.item->text()));
            }
        }
        // Back to the name order, so the later tests start from the order shown after opening a
        // class.
        board()->NOrderFirstPY->trigger();
        ordered = studentTilesInBoardOrder(board());
        QString previousKey;
        for (int k = 1; k < ordered.size(); ++k) {
            studentRow(ordered[k]->studentCode());
            const QString key = dm->cdsStudents.asString(u"sNo");
            // QString comparison is by UTF-16 code units; the keys are upper-case letters or "?",
            // so this is a plain alphabetical check.
            QVERIFY(previousKey <= key);
            previousKey = key;
        }
    }

    // Opens the letter filter panel, checks its first buttons, the wheel routing on a low window,
    // filtering by a letter and by a character, and that closing it shows every tile again.
    void letterFilter()
    {
        board()->ToggleFilterPanel();
        QVERIFY(board()->pnlSearch->isVisible());
        const QList<TBitmapButton*> buttons = board()->pnlSearch->buttons();
        QVERIFY(buttons.size() > 2);
        QCOMPARE(buttons.first()->text(), QStringLiteral("全"));
        QVERIFY(buttons.first()->isChecked());
        QCOMPARE(buttons.first()->pos(), QPoint(40, 10));
        TBitmapButton* letter = buttons[1];
        // A letter button's text is its own hint; a character button's hint is its letter, so this
        // distinguishes the kinds.
        QCOMPARE(letter->text(), ElementHint(letter)); // a letter button starts the list
        // Rows of buttons are 42 px apart: the "全" button at y 10, the first letter row at y 52.
        QCOMPARE(letter->pos(), QPoint(5, 52));
        saveScreenshot(m_main.get(), QStringLiteral("main-filter-panel"));

        // The wheel over the panel scrolls the panel (on a low window its last letters are below
        // the fold), the wheel over the board the board.
        const QSize normal = m_main->size();
        // At 1000 × 600 both the panel and the board have more content than fits, so both scroll
        // bars have a non-zero maximum.
        m_main->resize(1000, 600);
        QTRY_COMPARE(m_main->size(), QSize(1000, 600));
        QCoreApplication::processEvents();
        QScrollBar* panelBar = board()->pnlSearch->ScrollBoxSearch->verticalScrollBar();
        QScrollBar* boardBar = board()->ScrollBoxStudents->verticalScrollBar();
        QVERIFY(panelBar->maximum() > 0);
        QVERIFY(boardBar->maximum() > 0);
        panelBar->setValue(0);
        boardBar->setValue(0);
        // Sends one wheel notch downwards (angle delta -120) at (5, 5) in the widget's own
        // coordinates, synchronously.
        auto wheelDown = [&](QWidget* under) {
            QWheelEvent wheel(QPointF(5, 5), under->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(under, &wheel);
        };
        wheelDown(buttons.last());
        // A notch over a panel button scrolls the panel by one row of 42 px; std::min covers a
        // panel whose maximum is shorter.
        QCOMPARE(panelBar->value(), std::min(panelBar->maximum(), 42)); // one row of letters
        QCOMPARE(boardBar->value(), 0);
        wheelDown(board()->pnlSearch->ScrollBoxSearch->viewport());
        QCOMPARE(panelBar->value(), std::min(panelBar->maximum(), 84));
        wheelDown(board()->tiles().at(1));
        // The wheel over a tile moves the board by one single step and leaves the panel where it
        // was, at two rows.
        QCOMPARE(boardBar->value(), boardBar->singleStep());
        QCOMPARE(panelBar->value(), std::min(panelBar->maximum(), 84));
        m_main->resize(normal);
        QTRY_COMPARE(m_main->size(), normal);
        QCoreApplication::processEvents();

        // The window is back at its normal size before clicking, so the first shown tile is
        // expected right after the whole-class tile at (242, 20).
        QTest::mouseClick(letter, Qt::LeftButton);
        QVERIFY(letter->isChecked());
        const QList<TFrameStudentPanel*> ordered = studentTilesInBoardOrder(board());
        int shown = 0;
        for (int k = 1; k < ordered.size(); ++k) {
            const QString first = ordered[k]->LabelStudentName->text().left(1);
            // A tile stays visible exactly when the initial of its name's first character,
            // upper-cased, equals the letter; non-matching tiles are hidden, not removed, so
            // ordered keeps all of them.
            const bool match = m_main->dm()->PinyinInitial(first).toUpper() == letter->text();
            QCOMPARE(!ordered[k]->isHidden(), match);
            if (match) {
                ++shown;
                if (shown == 1)
                    QCOMPARE(ordered[k]->pos(), QPoint(242, 20)); // packed after the whole class
            }
        }
        QVERIFY(shown > 0);
        QVERIFY(!board()->wholeClassTile()->isHidden());
        saveScreenshot(m_main.get(), QStringLiteral("main-filter-letter"));

        // A character button shows the students whose name starts with that character.
        TBitmapButton* character = buttons[2];
        QTest::mouseClick(character, Qt::LeftButton);
        for (int k = 1; k < ordered.size(); ++k)
            QCOMPARE(!ordered[k]->isHidden(),
                     ordered[k]->LabelStudentName->text().startsWith(character->text()));

        // Closing the panel resets the filter to "全".
        board()->ToggleFilterPanel();
        QVERIFY(!board()->pnlSearch->isVisible());
        QVERIFY(buttons.first()->isChecked());
        for (TFrameStudentPanel* tile : ordered)
            QVERIFY(!tile->isHidden());
    }

    // Switches to the group view and back, checking the honour-roll messages, how the tools close
    // up, the group tiles and their sums, and the effect of the two group rules on points.
    void groupViewAndBack()
    {
        FakeHonourRoll honourRoll;
        honourRoll.show();
        Tdm* dm = m_main->dm();
        // At least two groups are needed for the checks below; otherwise four random groups are
        // made, saved and loaded again for this class.
        if (!dm->cdsGroupInfo.isActive() || dm->cdsGroupInfo.recordCount() < 2) {
            // This class has no groups in the demo: deal its students into four, as the random
            // grouping does, and store them.
            const QStringList key = m_openedKey.split(QLatin1Char(','));
            QVERIFY(dm->MakeRandomGroups(4, key[0].toInt(), key[1], key[2]));
            QVERIFY(dm->SaveRegrouping());
            QVERIFY(dm->LoadGroups(key[1], key[2], key[0]));
        }
        QTest::mouseClick(board()->btnGroup, Qt::LeftButton);
        QVERIFY(board()->isGroupView());
        // value(0) gives a default pair if nothing arrived, so the comparison fails instead of
        // crashing.
        QCOMPARE(honourRoll.received.value(0), (std::pair<int, qintptr>{dpmsg::kSyncView, 1}));
        QVERIFY(!m_main->FrameButtonKq->isVisibleTo(m_main->tsTools));
        QVERIFY(board()->btnCreateGroup->isVisibleTo(board()));
        QVERIFY(!board()->btnImageSize->isVisibleTo(board()));
        QVERIFY(!board()->NOrderClassNo->isVisible());
        // No holes: the tools after "考勤" move up into its place, the order button into that of
        // the size button, keeping their order.
        QCOMPARE(m_main->FrameButtonClear->x(), 383);
        QCOMPARE(m_main->FrameButtonTimer->x(), 478);
        QCOMPARE(m_main->FrameButtonOrder->x(), 574);
        // geometry().right() is x + width - 1, so + 1 gives the button's right edge; the order
        // button follows the group button with a 20 px gap.
        QCOMPARE(board()->btnOrder->x(), board()->btnGroup->geometry().right() + 1 + 20);

        const int groups = dm->cdsGroupInfo.recordCount();
        QVERIFY(groups >= 2);
        // The scroll bar may show only when there are more than 8 groups.
        QVERIFY2(board()->ScrollBoxStudents->verticalScrollBar()->maximum() == 0 || groups > 8,
                 "a short board needs no scroll bar");
        QCOMPARE(board()->tiles().size(), groups + 1);
        // In the group view tiles() starts with the add-group tile, then one tile per group.
        auto* add = qobject_cast<TFrameGroupPanel*>(board()->tiles().first());
        QVERIFY(add);
        QCOMPARE(add->labelGroupName->text(), QStringLiteral("添加分组"));
        QCOMPARE(add->pos(), QPoint(30, 20));
        QVERIFY(!add->LabelBY->isVisibleTo(add));
        // The add-group tile opens the group editor; cancelled, the board stays as it was.
        QString editorTitle;
        // The click opens a modal editor and does not return until it closes; the zero-delay timer
        // runs inside that modal loop, waits for the dialog, records its title and closes it.
        QTimer::singleShot(0, this, [&editorTitle] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            editorTitle = QApplication::activeModalWidget()->windowTitle();
            QApplication::activeModalWidget()->close();
        });
        QTest::mouseClick(add->ImageGroup, Qt::LeftButton);
        QCOMPARE(editorTitle, QStringLiteral("创建小组"));
        QCOMPARE(board()->tiles().size(), groups + 1);
        // Each group tile's label starts with the group's name and "(", and its totals equal the
        // data module's sum for that group.
        for (int s = 1; s < board()->tiles().size(); ++s) {
            auto* tile = qobject_cast<TFrameGroupPanel*>(board()->tiles()[s]);
            QCOMPARE(tile->objectName(), QStringLiteral("frameGroup_%1").arg(s));
            QVERIFY(tile->labelGroupName->text().startsWith(tile->groupName() + QLatin1Char('(')));
            const TScorePair sum = dm->SumGroupScore(tile->groupId()); // rule 0 in the demo
            QCOMPARE(tile->praise(), sum.by);
            QCOMPARE(tile->improvement(), sum.pp);
        }
        const int columns = std::max(1, (board()->ScrollBoxStudents->width() - 40) / 212);
        // With more than one column the first group tile follows the add tile in the row; with one
        // column it starts the next row at y 170.
        if (groups >= 1)
            QCOMPARE(board()->tiles()[1]->pos(), columns > 1 ? QPoint(242, 20) : QPoint(30, 170));
        saveScreenshot(m_main.get(), QStringLiteral("main-groups"));

        // Rule 0: a group praise of 2 counts once per member; rule 1: once.
        if (groups >= 1) {
            auto* tile = qobject_cast<TFrameGroupPanel*>(board()->tiles()[1]);
            const int before = tile->praise();
            // The member count is read from the label's last parenthesised part, e.g. "name(5)"
            // gives 5.
            const int members =
                int(tile->labelGroupName->text().section(QLatin1Char('('), -1).chopped(1).toInt());
            board()->groupBoard()->AddGroupPoints(tile, QStringLiteral("+"), 2, 0);
            // Under rule 0 a praise of 2 is given to every member: with 5 members the tile gains
            // 10.
            QCOMPARE(tile->praise(), before + 2 * members);
            dm->settings.groupRule = 1;
            board()->groupBoard()->AddGroupPoints(tile, QStringLiteral("+"), 2, 3);
            // Under rule 1 the same praise counts once, so the tile goes up by only 2 more.
            QCOMPARE(tile->praise(), before + 2 * members + 2);
            // Set back to rule 0 for this call and for the later tests.
            dm->settings.groupRule = 0;
            board()->groupBoard()->AddGroupPoints(tile, QStringLiteral("-"), -1, 3);
            QCOMPARE(tile->improvement(), dm->SumGroupScore(tile->groupId()).pp - 3);
        }

        // Back in the student view the honour roll gets kSyncView with 0, the attendance tool is
        // back at 383 and the tiles are again one per student plus the whole-class tile.
        QTest::mouseClick(board()->btnStudent, Qt::LeftButton);
        QVERIFY(!board()->isGroupView());
        QCOMPARE(honourRoll.received.value(1), (std::pair<int, qintptr>{dpmsg::kSyncView, 0}));
        QVERIFY(m_main->FrameButtonKq->isVisibleTo(m_main->tsTools));
        QCOMPARE(m_main->FrameButtonKq->x(), 383);
        QCOMPARE(m_main->FrameButtonClear->x(), 478);
        QCOMPARE(board()->btnOrder->x(), board()->btnImageSize->geometry().right() + 1 + 5);
        QCOMPARE(board()->tiles().size(), dm->cdsStudents.recordCount() + 1);
    }

    void windowMessages()
    {
        FakeHonourRoll honourRoll;
        honourRoll.show();
        Tdm* dm = m_main->dm();

        // 5203: the other side asks for the group view, then again (nothing), then students.
        dpmsg::TWindowMessage toGroups(dpmsg::kSyncView, 1, 0);
        QCoreApplication::sendEvent(m_main.get(), &toGroups);
        QVERIFY(board()->isGroupView());
        QCOMPARE(honourRoll.received.size(), 1);
        QCoreApplication::sendEvent(m_main.get(), &toGroups);
        // A request for the view already shown produces no reply, so the count stays at one.
        QCOMPARE(honourRoll.received.size(), 1); // already shown: nothing sent back
        dpmsg::TWindowMessage toStudents(dpmsg::kSyncView, 0, 0);
        QCoreApplication::sendEvent(m_main.get(), &toStudents);
        QVERIFY(!board()->isGroupView());

        // 5201: the honour roll opens the evaluation of a student; unknown codes do nothing.
        QStringList evaluated;
        // The handler replaces the evaluation window, so each evaluation request is only recorded
        // by the student code of its tile.
        board()->evaluateTileHandler = [&](TFrameStudentPanel* tile) {
            evaluated.append(tile->studentCode());
        };
        // Builds a code record on the stack whose second field is the code's UTF-16 length plus
        // one, and passes its address as lParam; it stays valid because sendEvent handles the
        // message before returning.
        auto send5201 = [&](const QString& code, int wParam) {
            const std::u16string text = code.toStdU16String();
            dpmsg::TCodeRecord record{0, qint32(text.size() + 1), text.c_str()};
            dpmsg::TWindowMessage message(dpmsg::kOpenTarget, wParam, reinterpret_cast<qintptr>(&record));
            QCoreApplication::sendEvent(m_main.get(), &message);
        };
        auto* someone = qobject_cast<TFrameStudentPanel*>(board()->tiles().at(3));
        send5201(someone->studentCode(), 0);
        send5201(QStringLiteral("nobody"), 0);
        send5201(someone->studentCode(), 1); // the board shows students, not groups
        // Of the three messages only the first opens an evaluation: an unknown code is ignored,
        // and wParam 1 asks for a group while students are shown.
        QCOMPARE(evaluated, QStringList{someone->studentCode()});
        QTest::mouseClick(someone->ImageStudent, Qt::LeftButton);
        // A click on the photo goes through the same handler, making the second entry.
        QCOMPARE(evaluated.size(), 2);
        // Cleared so later clicks open the real evaluation window.
        board()->evaluateTileHandler = nullptr;

        // 5202 goes to the honour roll with the evaluated code.
        m_main->NotifyHonourRoll(QStringLiteral("ALL"));
        QCOMPARE(honourRoll.codes, QStringList{QStringLiteral("ALL")});
        QCOMPARE(honourRoll.received.last(), (std::pair<int, qintptr>{dpmsg::kTargetEvaluated, 0}));

        // 5200: total only, then back to separate points.
        dm->settings.showScore = 1;
        QCoreApplication::sendEvent(m_main.get(),
                                    std::make_unique<QEvent>(QEvent::Type(dpmsg::kScoreDisplay)).get());
        QVERIFY(someone->LabelTotal->isVisibleTo(someone));
        QVERIFY(!someone->LabelBY->isVisibleTo(someone));
        dm->settings.showScore = 0;
        // A posted event is owned and deleted by Qt after delivery; QTRY waits until the event
        // loop has handled it.
        QCoreApplication::postEvent(m_main.get(), new QEvent(QEvent::Type(dpmsg::kScoreDisplay)));
        QTRY_VERIFY(someone->LabelBY->isVisibleTo(someone));
        QVERIFY(!someone->LabelTotal->isVisibleTo(someone));
        // 5152 from a second copy changes nothing.
        QCoreApplication::sendEvent(m_main.get(),
                                    std::make_unique<QEvent>(QEvent::Type(dpmsg::kSecondCopy)).get());
        QVERIFY(m_main->studentPageShown());
    }

    // Adds one praise of this week, goes back to the class list from selection mode, and checks
    // that the opened class's card shows the week's totals counted here from the detail records.
    void backToTheClassListWithTheWeeksTotals()
    {
        Tdm* dm = m_main->dm();
        TFrameClassPanel* card = m_main->classPage()->cards().first();
        const QStringList key = m_openedKey.split(QLatin1Char(','));
        // Praise of this week made here, so that the totals are not empty whatever day it is.
        dm->cdsStudents.first();
        QVERIFY(!dm->cdsStudents.eof());
        QVERIFY(dm->AddDPRecord(key[1], key[2], QStringLiteral("积极发言"), QStringLiteral("+"),
                                dm->cdsStudents.asString(u"sCode"), key[0].toInt(), QStringLiteral("2"),
                                QStringLiteral("S")));
        QVERIFY(dm->SaveDPDetails());
        // The week's records counted here independently of the data module.
        int by = 0;
        int pp = 0;
        RecordSet& records = dm->cdsDPDetail;
        records.setFiltered(false);
        // Every record of this class is counted with filtering off; a class-wide record ("C")
        // counts once per student, so a +2 for a class of 45 adds 90.
        for (records.first(); !records.eof(); records.next()) {
            if (records.asString(u"GradeCode") != key[1] || records.asString(u"ClassCode") != key[2])
                continue;
            const int value = int(records.asInteger(u"ItemValue"));
            const int times =
                records.asString(u"DPObjectType") == QStringLiteral("C") ? card->studentCount() : 1;
            (records.asString(u"ItemType") == QStringLiteral("+") ? by : pp) += value * times;
        }
        // Leaving the class from selection mode must return the window to the normal mode.
        m_main->setBoardMode(TBoardMode::Selection);
        QTest::mouseClick(m_main->FrameButtonBack->ImageButton, Qt::LeftButton);
        QVERIFY(m_main->classPageShown());
        QVERIFY(!m_main->pageOptions->isVisible());
        QCOMPARE(m_main->boardMode(), TBoardMode::Normal);
        QCOMPARE(m_main->navTitle(), QStringLiteral("我的班级"));
        QCOMPARE(m_main->classKey(), QString());
        QVERIFY(!m_main->menus->NDownPicture->isVisible());
        QVERIFY(by > 0);
        // A week without needs-improvement points shows "0", not a blank.
        auto weekText = [](int points) {
            return points == 0 ? QStringLiteral("0") : Tdm::ScoreText(points, false);
        };
        QCOMPARE(card->LabelBY->text(), weekText(by));
        QCOMPARE(card->LabelPP->text(), weekText(pp));
        // The cards of classes not opened in this run show that their week is not counted yet.
        QCOMPARE(m_main->classPage()->cards().last()->LabelBY->text(), QStringLiteral("—"));
        // The list follows the window's size that changed while the board was shown.
        QScrollArea* box = m_main->classPage()->ScrollBoxClasses;
        // Expected positions come from the layout rules for one heading followed by all cards, at
        // the box's current width; expected[0] is the heading, so card i is at expected[i + 1].
        const QList<QPoint> expected = layoutrules::classListPositions(
            QList<bool>{true} + QList<bool>(int(m_main->classPage()->cards().size()), false), box->width());
        // The positions are only checked when there is exactly one grade heading, as that is the
        // layout the expected list describes.
        if (m_main->classPage()->headings().size() == 1) {
            for (int i = 0; i < m_main->classPage()->cards().size(); ++i)
                QCOMPARE(m_main->classPage()->cards()[i]->pos(), expected[i + 1]);
        }
        QVERIFY(box->widget()->width() >= box->viewport()->width());
        saveScreenshot(m_main.get(), QStringLiteral("main-classlist-totals"));
    }

    // Reopens the first class, enters selection mode and checks that the size and order buttons
    // move into the place of the hidden view buttons, then that leaving the mode restores them.
    void multiSelectMode()
    {
        TFrameClassPanel* card = m_main->classPage()->cards().first();
        QTest::mouseClick(card->ImageClass, Qt::LeftButton);
        QVERIFY(m_main->studentPageShown());
        QTest::mouseClick(m_main->FrameButtonMuti->ImageButton, Qt::LeftButton);
        QCOMPARE(m_main->boardMode(), TBoardMode::Selection);
        // The view buttons are hidden while selecting: the size and order buttons take their place.
        QVERIFY(!board()->btnStudent->isVisibleTo(board()));
        QCOMPARE(board()->btnImageSize->x(), 40);
        // The order button follows the size button with a 5 px gap.
        QCOMPARE(board()->btnOrder->x(), board()->btnImageSize->geometry().right() + 1 + 5);
        saveScreenshot(m_main.get(), QStringLiteral("main-multiselect"));
        m_main->selectionStrip()->LeaveSelectionMode();
        QCOMPARE(m_main->boardMode(), TBoardMode::Normal);
        QCOMPARE(board()->btnStudent->x(), 40);
        // Outside selection mode the view buttons return at x 40 and the size button follows the
        // group button with a 20 px gap.
        QCOMPARE(board()->btnImageSize->x(), board()->btnGroup->geometry().right() + 1 + 20);
    }

    // Dialog titles sit in the middle of their title strips, whatever the font's line height.
    void dialogTitles()
    {
        // The title's vertical centre may differ by at most 1 px from the middle of its strip,
        // allowing for integer halving of odd heights.
        auto centred = [](TFrameTitle* strip) {
            const int middle = strip->LabelTitle->geometry().center().y();
            return std::abs(middle - strip->height() / 2) <= 1;
        };
        // The send dialog is built on the window's data module, which must outlive the dialog.
        TfrmSendDP send(*m_main->dm());
        send.setTargetText(QStringLiteral("全班"));
        send.show();
        QVERIFY(QTest::qWaitForWindowExposed(&send));
        QCOMPARE(send.FrameTitle1->title(), QStringLiteral("发送反馈给 全班"));
        QVERIFY(centred(send.FrameTitle1));
        // The title's left edge at 17 px is checked only for this dialog.
        QCOMPARE(send.FrameTitle1->LabelTitle->x(), 17);
        saveScreenshot(&send, QStringLiteral("dialog-send"));
        send.close();
        TfrmAbout about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QVERIFY(centred(about.FrameTitle1));
        saveScreenshot(&about, QStringLiteral("dialog-about"));
        about.close();
    }

    // A class where some students have no points: their badges draw nothing (no empty pill), and
    // every name stays inside its card, at the three tile sizes.
    void zeroPointsAndCaptionsAtEveryTileSize()
    {
        // Deletes the stored scores of every student whose class number is a multiple of 3 in the
        // first class, then reopens the class so the server reads the changed data.
        m_main->BackToClassList();
        TFrameClassPanel* card = m_main->classPage()->cards().first();
        const QStringList key = card->classKey().split(QLatin1Char(','));
        QVERIFY(execOnDemo(QStringLiteral("DELETE FROM dp_scores WHERE in_year = ? AND grade_code = ? AND"
                                          " class_code = ? AND student_code IN (SELECT code FROM students"
                                          " WHERE in_year = ? AND grade_code = ? AND class_code = ?"
                                          " AND class_no % 3 = 0)"),
                           {key[0], key[1], key[2], key[0], key[1], key[2]}));
        QTest::mouseClick(card->ImageClass, Qt::LeftButton);
        QVERIFY(m_main->studentPageShown());
        m_openedKey = card->classKey();

        // The loop over the sizes ends on 小; the first menu entry is triggered after it.
        for (const char* caption : {"大", "中", "小"}) {
            for (QAction* a : board()->pmImageSize->actions())
                if (a->text() == QString::fromUtf8(caption))
                    a->trigger();
            const int size = board()->imageSize();
            int zeros = 0;
            // tiles() includes the whole-class tile, so the checks below hold for it too.
            for (QWidget* widget : board()->tiles()) {
                auto* tile = qobject_cast<TFrameStudentPanel*>(widget);
                // The name: inside the tile, under the badges, its text not cut.
                const QRect name = tile->LabelStudentName->geometry();
                // The name must lie inside the tile with 2 px kept free at the bottom, and below
                // the praise badge.
                QVERIFY(tile->rect().adjusted(0, 0, 0, -2).contains(name));
                QVERIFY(name.top() > tile->LabelBY->geometry().bottom());
                const QRect text =
                    QFontMetrics(tile->LabelStudentName->font()).boundingRect(tile->LabelStudentName->text());
                // The text must fit the label's width, and the font's ascent its height; the name
                // is given in the failure message.
                QVERIFY2(text.width() <= name.width() &&
                             QFontMetrics(tile->LabelStudentName->font()).ascent() <= name.height(),
                         qPrintable(tile->LabelStudentName->text()));
                // The tiles of two rows do not touch.
                QVERIFY(tile->height() < size + 20);
                // For a tile with no points, the badge area grabbed with the badges shown must
                // equal the grab with them hidden, which proves the visible badges paint nothing
                // there.
                if (tile->praise() == 0 && tile->improvement() == 0) {
                    ++zeros;
                    QVERIFY(tile->LabelBY->isVisibleTo(tile)); // shown, but with nothing to draw
                    const QRect badges = tile->LabelBY->geometry().united(tile->LabelPP->geometry());
                    const QImage drawn = tile->grab(badges).toImage();
                    tile->LabelBY->hide();
                    tile->LabelPP->hide();
                    QCOMPARE(tile->grab(badges).toImage(), drawn);
                    tile->LabelBY->show();
                    tile->LabelPP->show();
                }
            }
            // At least 10 students without points are expected after the delete.
            QVERIFY(zeros >= 10);
            saveScreenshot(m_main.get(), QStringLiteral("zero-board-%1").arg(size));
        }
        board()->pmImageSize->actions().at(0)->trigger();
        m_main->BackToClassList();
        saveScreenshot(m_main.get(), QStringLiteral("zero-classlist"));
        // A week without points shows 0 beside the icons (the demo's history may have none).
        if (card->LabelBY->text() != QStringLiteral("0"))
            QVERIFY(card->LabelBY->text().startsWith(QLatin1Char('+')));
    }

    // The score orders rank the board's name order: students with equal points keep it, whatever
    // order the server sends its score rows in (by student code).
    void scoreOrdersKeepTheNameOrderForEqualPoints_data()
    {
        // The card index picks the class; "none" removes all its scores, "two ranks" gives
        // everyone praise 3 and needs-improvement -1 or -2 by class number.
        QTest::addColumn<int>("card");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("order");
        QTest::newRow("no points, total") << 1 << u"none"_qs << u"按总分最高"_qs;
        QTest::newRow("no points, praise") << 1 << u"none"_qs << u"按表扬分数最高"_qs;
        QTest::newRow("equal totals in two ranks, total") << 2 << u"two ranks"_qs << u"按总分最高"_qs;
        QTest::newRow("equal praise, praise") << 2 << u"two ranks"_qs << u"按表扬分数最高"_qs;
        QTest::newRow("two ranks, needs improvement") << 2 << u"two ranks"_qs << u"按待改进分数最高"_qs;
    }
    void scoreOrdersKeepTheNameOrderForEqualPoints()
    {
        QFETCH(int, card);
        QFETCH(QString, points);
        QFETCH(QString, order);
        TFrameClassPanel* classCard = m_main->classPage()->cards().at(card);
        const QStringList key = classCard->classKey().split(QLatin1Char(','));
        const QVariantList inClass{key[0], key[1], key[2]};
        // Both cases first remove the class's scores; the insert then adds one row per student of
        // the class through a SELECT on the students table.
        if (points == u"none") {
            QVERIFY(execOnDemo(QStringLiteral("DELETE FROM dp_scores WHERE in_year = ? AND grade_code = ?"
                                              " AND class_code = ?"),
                               inClass));
        } else {
            // Every student: praise 3; needs-improvement -1 for even class numbers, else -2.
            QVERIFY(execOnDemo(QStringLiteral("DELETE FROM dp_scores WHERE in_year = ? AND grade_code = ?"
                                              " AND class_code = ?"),
                               inClass));
            // GetUserCode() is bound first, as the teacher code, followed by year, grade and
            // class.
            QVERIFY(execOnDemo(
                QStringLiteral("INSERT INTO dp_scores (school_code, in_year, grade_code, class_code,"
                               " teacher_code, student_code, by_score, pp_score) SELECT school_code, in_year,"
                               " grade_code, class_code, ?, code, 3, CASE WHEN class_no % 2 = 0 THEN -1"
                               " ELSE -2 END FROM students WHERE in_year = ? AND grade_code = ? AND"
                               " class_code = ?"),
                QVariantList{GetUserCode()} + inClass));
        }
        // Going back and opening the card again makes the server send the changed scores.
        m_main->BackToClassList();
        QTest::mouseClick(classCard->ImageClass, Qt::LeftButton);
        QVERIFY(m_main->studentPageShown());
        m_openedKey = classCard->classKey();

        auto boardCodes = [&] {
            QStringList codes;
            for (const TFrameStudentPanel* tile : studentTilesInBoardOrder(board()).mid(1))
                codes.append(tile->studentCode());
            return codes;
        };
        // The name order is taken before any score order is chosen.
        const QStringList nameOrder = boardCodes();
        // The fault would show: the name order is not the order of the student codes.
        QStringList byCode = nameOrder;
        byCode.sort();
        // If the name order equalled the order by student code, the test could not tell the two
        // apart.
        QVERIFY(nameOrder != byCode);

        QAction* item = nullptr;
        for (QAction* a : board()->pmOrder->actions())
            if (a->text() == order)
                item = a;
        QVERIFY(item);
        // The default is the total, highest first; praise is also highest first, and improvement
        // lowest first, so -2 comes before -1.
        std::function<int(const TFrameStudentPanel*)> value = [](const TFrameStudentPanel* t) {
            return t->total();
        };
        bool descending = true;
        if (order == u"按表扬分数最高") {
            value = [](const TFrameStudentPanel* t) { return t->praise(); };
        } else if (order == u"按待改进分数最高") {
            value = [](const TFrameStudentPanel* t) { return t->improvement(); };
            descending = false;
        }
        QList<TFrameStudentPanel*> expected = studentTilesInBoardOrder(board()).mid(1);
        // stable_sort keeps the name order among equal values, which is the order the board must
        // show; with all praise at 3 the expected order is the name order itself.
        std::stable_sort(expected.begin(), expected.end(), [&](auto* a, auto* b) {
            return descending ? value(a) > value(b) : value(a) < value(b);
        });
        QStringList expectedCodes;
        for (const TFrameStudentPanel* tile : expected)
            expectedCodes.append(tile->studentCode());
        // Without any points every value is equal, so the expected order must be exactly the name
        // order.
        if (points == u"none")
            QCOMPARE(expectedCodes, nameOrder);

        item->trigger();
        QCOMPARE(board()->orderCaption(), order);
        QCOMPARE(boardCodes(), expectedCodes);
        // The whole-class tile stays first whatever the order.
        QCOMPARE(studentTilesInBoardOrder(board()).first(), board()->wholeClassTile());
        m_main->BackToClassList();
    }

    // Photos the cache lacks arrive in the background after the class opens, each into its tile;
    // a student whose photo the server does not hold keeps the placeholder, and nothing is shown.
    void missingPhotosArriveAfterTheClassOpens()
    {
        // The last card is opened here; the earlier tests opened other classes.
        TFrameClassPanel* card = m_main->classPage()->cards().last();
        qt::Scope scope;
        QVERIFY(board()->fetchPhotosInBackground);
        // The fetch of the class opened before has ended or been stopped.
        QTRY_VERIFY_WITH_TIMEOUT(!board()->photoFetcher()->isRunning(), 30000);
        QCoreApplication::processEvents();
        QSignalSpy fetched(board()->photoFetcher(), &TPhotoFetcher::finished);
        QTest::mouseClick(card->ImageClass, Qt::LeftButton);
        QVERIFY(m_main->studentPageShown());
        m_openedKey = card->classKey();
        saveScreenshot(m_main.get(), QStringLiteral("photos-opened"));
        // Exactly one finished signal is expected, from the fetch started by this opening.
        QTRY_VERIFY_WITH_TIMEOUT(fetched.count() == 1, 30000);
        QVERIFY(!board()->photoFetcher()->isRunning());
        int photos = 0;
        int placeholders = 0;
        for (int s = 1; s < board()->tiles().size(); ++s) {
            auto* t = qobject_cast<TFrameStudentPanel*>(board()->tiles()[s]);
            const QString file =
                m_app.path(QStringLiteral("UserData/") +
                           ElementHint(t->ImageStudent).replace(QLatin1Char('\\'), QLatin1Char('/')));
            const QImage placeholder =
                QPixmap::fromImage(m_main->dm()->StudentPhoto(QString(), ElementTag(t->ImageStudent)))
                    .toImage();
            const bool cached = QFileInfo(file).isFile();
            // As in the download test, a tile shows something other than its placeholder exactly
            // when its file is in the cache.
            QCOMPARE(t->ImageStudent->pixmap().toImage() != placeholder, cached);
            (cached ? photos : placeholders) += 1;
        }
        // More than half of the tiles must have got their photo.
        QVERIFY(photos > board()->tiles().size() / 2);
        // No dialog may have been shown during the fetch, even for students without a photo.
        QVERIFY(qt::takeShown().isEmpty());
        saveScreenshot(m_main.get(), QStringLiteral("photos-arrived"));
        m_main->BackToClassList();
    }

    // Minimises and restores, then maximises and restores through the title-bar button, checking
    // the relayout each time and the wheel on the class list.
    void minimiseRestoreAndMaximiseTwice()
    {
        m_main->MinimizeToTray();
        QVERIFY(m_main->isMinimized() || !m_main->isVisible());
        m_main->RestoreFromTray();
        QVERIFY(m_main->isVisible());
        QCOMPARE(m_main->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowNoState);
        const int normalWidth = m_main->width();

        // Round 0 maximises and round 1 restores, where the width must come back to the width
        // before maximising.
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(m_main->pnlTitle->ImgMax, Qt::LeftButton);
            QTRY_COMPARE(m_main->isMaximized(), round == 0);
            QTRY_VERIFY(round == 0 || m_main->width() == normalWidth);
            // Laid out again for the new width.
            const int width = m_main->classPage()->ScrollBoxClasses->width();
            // Cards repeat every 280 px after 70 px of margin; card[columns] is the first of the
            // second row and must start at x 50.
            const int columns = std::max(1, (width - 70) / 280);
            const QList<TFrameClassPanel*> cards = m_main->classPage()->cards();
            if (cards.size() > columns)
                QCOMPARE(cards[columns]->pos().x(), 50);
            // The close picture keeps 27 px (17 + 10) from the right edge at either width.
            QCOMPARE(m_main->pnlTitle->imgClose->x(), m_main->width() - 27);
        }
        // The wheel scrolls the class list, not the report page.
        QScrollBar* bar = m_main->classPage()->ScrollBoxClasses->verticalScrollBar();
        bar->setValue(0);
        QWheelEvent wheel(QPointF(100, 100), m_main->mapToGlobal(QPointF(100, 100)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_main->classPage()->ScrollBoxClasses->viewport(), &wheel);
        // One notch down over the class list moves its bar by a single step, or to its maximum if
        // that is smaller.
        QCOMPARE(bar->value(), std::min(bar->maximum(), bar->singleStep()));
    }

    void exitDeclinedKeepsRunning()
    {
        // The cancel answer is queued so that the close confirmation is declined: nothing
        // terminates and the user stays signed in.
        qt::Scope scope;
        qt::queueAnswer(qt::pressCancel());
        QTest::mouseClick(m_main->pnlTitle->imgClose, Qt::LeftButton);
        QCOMPARE(m_terminated, 0);
        QVERIFY(IsLogined());
        const auto shown = qt::takeShown();
        // Exactly one dialog was shown, the exit question.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, QStringLiteral("您确定要退出系统吗？"));
    }

    void theLastClassOpensAtTheNextStart()
    {
        // Destroying the window must remove the sound file placed in the application folder.
        m_main.reset();
        QVERIFY(!QFileInfo::exists(m_app.path(QStringLiteral("dm.mp3"))));
        // The new window reopens the last class from the ini file and comes back with a tile size
        // of 200.
        startMainWindow();
        QVERIFY(m_main->studentPageShown());
        QCOMPARE(m_main->classKey(), m_openedKey);
        QCOMPARE(board()->imageSize(), 200);
        // A second activation does not build the class list again.
        const int cards = m_main->classPage()->cards().size();
        // A second WindowActivate event must not rebuild the class list; the card count is
        // compared before and after.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(m_main.get(), &activate);
        QCOMPARE(m_main->classPage()->cards().size(), cards);
    }

    // Last: it signs the user out.
    void switchAccount()
    {
        // The first attempt is cancelled and changes nothing; the second is confirmed, ends the
        // session, terminates once and asks to start this program again with "chguser".
        qt::Scope scope;
        qt::queueAnswer(qt::pressCancel());
        m_main->menus->NTrayChgUser->trigger();
        QVERIFY(IsLogined());
        QCOMPARE(m_terminated, 0);
        qt::queueAnswer(qt::pressConfirm());
        m_main->menus->NTrayChgUser->trigger();
        QCOMPARE(qt::takeShown().last().text, QStringLiteral("您确定要退出，更换其他帐号登录吗？"));
        QVERIFY(!IsLogined());
        QCOMPARE(m_terminated, 1);
        QCOMPARE(m_started,
                 (QList<QStringList>{{QCoreApplication::applicationFilePath(), QStringLiteral("chguser")}}));
    }

    // A class without a student list: the tip, and the class page stays with "我的班级".
    void aClassWithoutStudents()
    {
        // A second server with a bare school, one user, one grade and one class with no students;
        // the window is rebuilt against it.
        m_main.reset();
        ServerFixture empty;
        QString error;
        QVERIFY2(empty.seed(SchoolSeed::bare(), &error), qPrintable(error));
        QVERIFY(!empty.addUser(QStringLiteral("head"), QStringLiteral("周老师"), QStringLiteral("pw-empty"))
                     .isEmpty());
        // Each command is run against the server fixture and must return exit code 0.
        QVERIFY(empty.run({QStringLiteral("add-grade"), QStringLiteral("--school"), seed::bareSchool,
                           QStringLiteral("--grade"), QStringLiteral("0701"), QStringLiteral("--year"),
                           QStringLiteral("2026"), QStringLiteral("--name"), QStringLiteral("七年级")}) == 0);
        QVERIFY(
            empty.run({QStringLiteral("add-class"), QStringLiteral("--school"), seed::bareSchool,
                       QStringLiteral("--class"), QStringLiteral("2026,0701,001"), QStringLiteral("--name"),
                       QStringLiteral("1班"), QStringLiteral("--head"), QStringLiteral("head")}) == 0);
        QVERIFY2(empty.start(&error), qPrintable(error));
        {
            qt::Scope scope;
            qt::queueAnswer(
                qt::signIn(empty.host(), empty.port(), QStringLiteral("head"), QStringLiteral("pw-empty")));
            QuorixLoginShow(nullptr);
        }
        QVERIFY(IsLogined());
        startMainWindow();
        // The key of the last class stored in the ini file belongs to the demo school, so this
        // start stays on the class page.
        QVERIFY(m_main->classPageShown()); // the demo's last class is not in this school's list
        const QList<TFrameClassPanel*> cards = m_main->classPage()->cards();
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards.first()->LabelClassTitle->text(), QStringLiteral(" ★ 1班"));
        QCOMPARE(cards.first()->studentCount(), 0);
        // Clicking a class without students shows the tip and leaves everything as before: class
        // page, no options, no class key and an inactive student list.
        QTest::mouseClick(cards.first(), Qt::LeftButton);
        QVERIFY(MessageTipWindow());
        QCOMPARE(MessageTipWindow()->labMessage->text(), QStringLiteral("此班级还没有学生名单！"));
        QVERIFY(m_main->classPageShown());
        QVERIFY(!m_main->pageOptions->isVisible());
        QCOMPARE(m_main->navTitle(), QStringLiteral("我的班级"));
        QCOMPARE(m_main->classKey(), QString());
        QVERIFY(!m_main->dm()->cdsStudents.isActive());
        // The window is destroyed before the user signs out.
        m_main.reset();
        SetUserLogout();
    }

    // Points the application path at an empty temporary folder; the data module then fails, an
    // error naming Chinese.dll is shown, and the window asks to terminate.
    void withoutTheInitialsTableTheClientEnds()
    {
        QTemporaryDir bare;
        SetAppPath(bare.path());
        // The guard makes the run's application folder current again on every exit from this test,
        // including a failed check.
        auto restore = qScopeGuard([&] { m_app.makeCurrent(); });
        qt::Scope scope;
        // The error dialog is answered with confirm, as the test runs without a user.
        qt::queueAnswer(qt::pressConfirm());
        const int before = m_terminated;
        TfrmDPMain window(environment());
        QVERIFY(!window.dm());
        const auto shown = qt::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, qt::DialogKind::Error);
        QVERIFY(shown.first().text.contains(QStringLiteral("Chinese.dll")));
        // The termination may come after the constructor returns, so the counter is polled until
        // it has gone up by one.
        QTRY_COMPARE(m_terminated, before + 1);
    }
};

// QTEST_MAIN builds the QApplication the widgets need and runs the slots above in declaration
// order.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
