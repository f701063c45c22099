// The options dialog (item lists, the three settings, message 5200) and the about box, against a
// real quorix-server with the seeded school.
#include "accountsession.h"
#include "appfolder.h"
#include "builtfiles.h"
#include "modal.h"
#include "quorixpub.h"
#include "quorixpubtesting.h"
#include "screenshot.h"
#include "seededschooltest.h"
#include "serverfixture.h"
#include "uConstDP.h"
#include "uDM.h"
#include "uFrameDPEditPanel.h"
#include "uFrameTitle.h"
#include "ufrmAbout.h"
#include "ufrmDPInfoEdit.h"
#include "ufrmOptions.h"
#include "uWindowMessages.h"
#include "uWindowPieces.h"
#include "versionblock.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

namespace qt = quorixpub::testing;

namespace {

// Stands in for the main window: found by its caption, counts the messages it gets.
class MainWindowStandIn : public QWidget
{
public:
    MainWindowStandIn() { setWindowTitle(dpmsg::kMainCaption); }
    // Event types in the order they arrived; settingsSavedAtOnce expects exactly one kScoreDisplay
    // here after changing all three settings.
    QList<int> messages;

protected:
    bool event(QEvent* event) override
    {
        // Events whose type falls in the inclusive range kScoreDisplay..kSyncView are recorded and
        // accepted, so QWidget::event never sees them; every other event goes to the base class as
        // usual.
        if (int(event->type()) >= dpmsg::kScoreDisplay && int(event->type()) <= dpmsg::kSyncView) {
            messages.append(int(event->type()));
            return true;
        }
        return QWidget::event(event);
    }
};

} // namespace

// Each slot runs against the seeded school on a real server; the slots share the signed-in session
// and m_dm, and QTest runs them in declaration order, which failedSettingSaveKeepsValue relies on
// by stopping the server.
class TestOptionsAbout : public SeededSchoolTest
{
    Q_OBJECT

private:
    // Reads through a newly made data module so the value is the one stored on the server, not
    // m_dm's in-memory settings; without a module it returns a marker text, so the comparison
    // fails with a readable value instead of crashing.
    QString storedParam(const QString& id)
    {
        auto reread = freshDm();
        if (!reread)
            return QStringLiteral("<no data module>");
        reread->LoadParams();
        return reread->ParamValue(id);
    }

    int itemCount(const QString& type)
    {
        // ItemKindOf's result is dereferenced unchecked, so type must be a kind it recognises; the
        // tests pass only "+" (praise) and "-" (improvement).
        return int(m_dm->DPItems(*evaluationtext::ItemKindOf(type)).size());
    }

    // The pointer moving over a widget (a real move event, whatever the platform's cursor does).
    static void hover(QWidget* widget)
    {
        // The centre of the widget in its own coordinates, mapped to screen coordinates for the
        // global position; with no buttons held the event is a plain move, which is what makes a
        // tile show its edit button.
        const QPointF local = QRectF(widget->rect()).center();
        QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }

    static void clickEntry(TfrmOptions* dialog, int number)
    {
        QTreeWidgetItem* item = dialog->entry(number);
        const QRect place = dialog->tvTasks->visualItemRect(item);
        // Mouse events for a tree go to its viewport, so the click lands at the centre of the
        // entry's row there; an entry with no visible row cannot be clicked this way, which is why
        // the hidden group-rule page is reached with SelectEntry.
        QTest::mouseClick(dialog->tvTasks->viewport(), Qt::LeftButton, {}, place.center());
    }

private slots:
    void initTestCase()
    {
        QString error;
        // Order matters: the application folder is prepared and the school seeded before the
        // server starts, and sign-in needs the started server's port.
        const Status prepared = m_app.prepare();
        QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
        QVERIFY2(m_server.seedSchool(&error), qPrintable(error));
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_boxes = std::make_unique<qt::Scope>();
        const Status signedIn = AccountSession::instance().signIn(
            QStringLiteral("127.0.0.1"), m_server.port(), QStringLiteral("teachera"), seed::password);
        QVERIFY2(signedIn.ok(), qPrintable(signedIn.error()));
        // m_dm is loaded once here and shared by every slot; slots set its settings directly to
        // give the dialog known starting values.
        m_dm = freshDm();
        QVERIFY(m_dm);
        m_dm->LoadParams();
    }

    void cleanupTestCase() { tearDownSession(); }

    // Taking the shown-dialog record at the start of each slot discards boxes from earlier slots,
    // so failedSettingSaveKeepsValue sees only the error it causes.
    void init() { qt::takeShown(); }

    // Opens on the praise list with "添加" last; the task list switches pages; the group-rule
    // entry is hidden.
    void itemListsAndPages()
    {
        QStringList praise;
        QStringList improve;
        bool groupRuleHidden = false;
        int pageAfterSystem = -1;
        // The handler is registered before exec because exec blocks until the dialog closes;
        // values are gathered into captured variables and checked after exec, since a failed check
        // inside the lambda only leaves the lambda.
        onModal<TfrmOptions>([&](TfrmOptions* dialog) {
            QCOMPARE(dialog->currentEntry(), int(TfrmOptions::PagePraise));
            for (TFrameDPEditPanel* tile : dialog->itemTiles(0))
                praise.append(tile->objectName() + QLatin1Char(':') + tile->itemName());
            // The first tile of the praise page sits 20 pixels in from both edges of its page.
            QCOMPARE(dialog->itemTiles(0).first()->pos(), QPoint(20, 20));
            saveScreenshot(dialog, QStringLiteral("options-praise"));
            clickEntry(dialog, TfrmOptions::PageImprovement);
            QCOMPARE(dialog->pcOptions->currentIndex(), int(TfrmOptions::PageImprovement));
            for (TFrameDPEditPanel* tile : dialog->itemTiles(1))
                improve.append(tile->objectName() + QLatin1Char(':') + tile->itemName());
            saveScreenshot(dialog, QStringLiteral("options-improve"));
            groupRuleHidden = dialog->entry(TfrmOptions::PageGroupRule)->isHidden();
            clickEntry(dialog, TfrmOptions::PageSystem);
            pageAfterSystem = dialog->pcOptions->currentIndex();
            saveScreenshot(dialog, QStringLiteral("options-system"));
            clickEntry(dialog, TfrmOptions::PageScoreDisplay);
            saveScreenshot(dialog, QStringLiteral("options-score"));
            // SelectEntry rather than clickEntry, because this entry is hidden and has no row to
            // click.
            dialog->SelectEntry(TfrmOptions::PageGroupRule);
            saveScreenshot(dialog, QStringLiteral("options-grouprule"));
        });
        TfrmOptions dialog(*m_dm);
        dialog.exec();
        // One tile per stored praise item plus the add tile: with 5 "+" items the page holds 6
        // tiles, numbered items first and the add tile, number 0, last.
        QCOMPARE(praise.size(), itemCount(QStringLiteral("+")) + 1);
        QCOMPARE(praise.last(), QStringLiteral("frameDPEditItem_0:添加"));
        QVERIFY(praise.first().startsWith(QStringLiteral("frameDPEditItem_1:")));
        QCOMPARE(improve.size(), itemCount(QStringLiteral("-")) + 1);
        QCOMPARE(improve.last(), QStringLiteral("frameDPEditItem_0:添加"));
        QVERIFY(groupRuleHidden);
        QCOMPARE(pageAfterSystem, int(TfrmOptions::PageSystem));
    }

    // The edit button shows only over a numbered tile; editing and adding go through the item
    // editor and rebuild the list.
    void editAndAddFromList()
    {
        const int before = itemCount(QStringLiteral("+"));
        QString editedShown;
        int afterAdd = 0;
        onModal<TfrmOptions>([&](TfrmOptions* dialog) {
            TFrameDPEditPanel* first = dialog->itemTiles(0).first();
            TFrameDPEditPanel* second = dialog->itemTiles(0).at(1);
            TFrameDPEditPanel* add = dialog->itemTiles(0).last();
            // Moving over a tile's label or image counts as hovering the tile: the edit button
            // follows the pointer from the first tile to the second and never appears on the add
            // tile.
            hover(first->LabelName);
            QVERIFY(first->btnEdit->isVisible());
            hover(second->ImgItem);
            QVERIFY(!first->btnEdit->isVisible());
            QVERIFY(second->btnEdit->isVisible());
            hover(add->ImgItem);
            QVERIFY(!second->btnEdit->isVisible());
            QVERIFY(!add->btnEdit->isVisible());
            hover(first);
            saveScreenshot(dialog, QStringLiteral("options-hover"));

            const QString name = first->itemName();
            // The editor opens modally from the click below, so its handler must be queued first;
            // it checks that the editor was filled from the clicked tile and sets the value to 9.
            onModal<TfrmDPInfoEdit>([&](TfrmDPInfoEdit* editor) {
                QCOMPARE(editor->edtItemName->text(), name);
                editor->seValue->setValue(9);
                QTest::mouseClick(editor->btnOK, Qt::LeftButton);
            });
            QTest::mouseClick(first->btnEdit, Qt::LeftButton);
            // The tiles are fetched again because editing rebuilds the list; the name and value
            // are kept as "name=value" and split at '=' after exec to find the item in the stored
            // data.
            TFrameDPEditPanel* rebuilt = dialog->itemTiles(0).first();
            editedShown = rebuilt->itemName() + QLatin1Char('=') + QString::number(rebuilt->itemValue());

            onModal<TfrmDPInfoEdit>([&](TfrmDPInfoEdit* editor) {
                // The delete label stays hidden when the editor is opened to add an item rather
                // than edit one.
                QVERIFY(!editor->LabelDelete->isVisible());
                editor->edtItemName->setText(QStringLiteral("选项里加的"));
                QTest::mouseClick(editor->btnOK, Qt::LeftButton);
            });
            QTest::mouseClick(dialog->itemTiles(0).last()->ImgItem, Qt::LeftButton);
            afterAdd = int(dialog->itemTiles(0).size());
            // The new item becomes a numbered tile and the add tile stays last, so the count rises
            // by one: afterAdd is compared with before + 2 because before counted items only,
            // without the add tile (4 items gives 6 tiles).
            QCOMPARE(dialog->itemTiles(0).last()->number(), 0);
            QTest::mouseClick(dialog->FrameTitle1->imgClose, Qt::LeftButton);
        });
        TfrmOptions dialog(*m_dm);
        dialog.exec();
        QVERIFY2(editedShown.endsWith(QStringLiteral("=9")), qPrintable(editedShown));
        QCOMPARE(afterAdd, before + 2);
        // A fresh module reloads the items from the server, proving both the added item (type "+")
        // and the edited value 9 were stored, not just shown.
        auto reread = freshDm();
        QVERIFY(reread && reread->LoadDPItems());
        QVERIFY(reread->cdsDPInfo.locate(QStringLiteral("ItemName"), {QStringLiteral("选项里加的")}));
        QCOMPARE(reread->cdsDPInfo.asString(u"ItemType"), QStringLiteral("+"));
        QVERIFY(reread->cdsDPInfo.locate(QStringLiteral("ItemName"),
                                         {editedShown.section(QLatin1Char('='), 0, 0)}));
        QCOMPARE(reread->cdsDPInfo.asInteger(u"ItemValue"), 9);
    }

    // Showing a settings page saves nothing; a change is saved at once, takes effect at once and,
    // for the score display, is announced to the main window with 5200.
    void settingsSavedAtOnce()
    {
        MainWindowStandIn main;
        main.show();
        // Known starting values: showScore 0 shows as rbAllShow ticked, groupRule 0 as the other
        // group choice, and rangeSpeed 5 as the slider position.
        m_dm->settings.showScore = 0;
        m_dm->settings.groupRule = 0;
        m_dm->settings.rangeSpeed = 5;
        int callsForShowing = -1;
        int callsForSlider = -1;
        bool ticked = false;
        onModal<TfrmOptions>([&](TfrmOptions* dialog) {
            // Remote calls are counted around page switches to prove that showing a page saves
            // nothing.
            const int calls = m_dm->remoteCallCount();
            clickEntry(dialog, TfrmOptions::PageScoreDisplay);
            dialog->SelectEntry(TfrmOptions::PageGroupRule);
            clickEntry(dialog, TfrmOptions::PageSystem);
            callsForShowing = m_dm->remoteCallCount() - calls;
            QCOMPARE(dialog->rbRangeSpeed->value(), 5);

            // Three steps towards "慢": three saves.
            const int beforeSlider = m_dm->remoteCallCount();
            dialog->rbRangeSpeed->setFocus();
            // Each Right key moves the slider one step and each step is saved on its own, so 5
            // becomes 8 after three saves.
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(dialog->rbRangeSpeed, Qt::Key_Right);
            callsForSlider = m_dm->remoteCallCount() - beforeSlider;

            clickEntry(dialog, TfrmOptions::PageScoreDisplay);
            ticked = dialog->rbAllShow->isChecked();
            // rbOnlyTotal corresponds to showScore 1 and rbGroupSingle to groupRule 1, as the
            // checks after exec confirm.
            QTest::mouseClick(dialog->rbOnlyTotal, Qt::LeftButton);
            dialog->SelectEntry(TfrmOptions::PageGroupRule);
            QTest::mouseClick(dialog->rbGroupSingle, Qt::LeftButton);
        });
        TfrmOptions dialog(*m_dm);
        dialog.exec();
        QCOMPARE(callsForShowing, 0);
        QVERIFY(ticked);
        QCOMPARE(callsForSlider, 3);
        QCOMPARE(m_dm->settings.rangeSpeed, 8);
        QCOMPARE(m_dm->settings.showScore, 1);
        QCOMPARE(m_dm->settings.groupRule, 1);
        QTRY_COMPARE(main.messages, QList<int>{dpmsg::kScoreDisplay});
        QCOMPARE(storedParam(dpconst::kParamRangeSpeed), QStringLiteral("8"));
        QCOMPARE(storedParam(dpconst::kParamShowScore), QStringLiteral("1"));
        QCOMPARE(storedParam(dpconst::kParamGroupRule), QStringLiteral("1"));

        // Reopening shows the stored choices without saving anything.
        onModal<TfrmOptions>([&](TfrmOptions* again) {
            const int calls = m_dm->remoteCallCount();
            again->SelectEntry(TfrmOptions::PageScoreDisplay);
            QVERIFY(again->rbOnlyTotal->isChecked());
            again->SelectEntry(TfrmOptions::PageGroupRule);
            QVERIFY(again->rbGroupSingle->isChecked());
            again->SelectEntry(TfrmOptions::PageSystem);
            QCOMPARE(again->rbRangeSpeed->value(), 8);
            QCOMPARE(m_dm->remoteCallCount(), calls);
        });
        TfrmOptions reopened(*m_dm);
        reopened.exec();
        // Still one message: reopening and showing the stored choices announces nothing.
        QCOMPARE(main.messages.size(), 1);
    }

    // ---- about -----------------------------------------------------------------------------

    // The version comes from the client's program file in the application folder; under another
    // name there is none.
    void aboutVersion_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("hasVersion");
        QTest::newRow("own name") << "QuorixDP" << true;
        QTest::newRow("renamed") << "QuorixDP-copy" << false;
    }
    void aboutVersion()
    {
        // Each row copies the built client into the application folder under the row's name, after
        // removing both names so only that copy exists.
        QFETCH(QString, fileName);
        QFETCH(bool, hasVersion);
        const QString built = builtFile(QStringLiteral("QuorixDP"));
        const QString expected = VersionBlock::value(built, QStringLiteral("FileVersion"));
        // The built file must carry a version, otherwise the "renamed" row could not tell a
        // missing version from an unreadable one.
        QVERIFY(expected != VersionBlock::notAvailable());
        QFile::remove(m_app.path(QStringLiteral("QuorixDP")));
        QFile::remove(m_app.path(fileName));
        QVERIFY(QFile::copy(built, m_app.path(fileName)));

        TfrmAbout about;
        QCOMPARE(about.windowTitle(), QStringLiteral("关于..."));
        QCOMPARE(about.FrameTitle1->title(), QStringLiteral("关于软件"));
        QVERIFY(!about.imgLogo->pixmap().isNull());
        // The label shows the built file's FileVersion only when the copy has the client's own
        // name; a renamed copy shows the not-available text.
        QCOMPARE(about.labelVersion->text(),
                 QStringLiteral("当前版本：") + (hasVersion ? expected : VersionBlock::notAvailable()));
        if (hasVersion) {
            about.show();
            QVERIFY(QTest::qWaitForWindowExposed(&about));
            saveScreenshot(&about, QStringLiteral("about"));
            // Closing through the title frame's close image hides the box.
            QTest::mouseClick(about.FrameTitle1->imgClose, Qt::LeftButton);
            QVERIFY(!about.isVisible());
        }
        // The copy is removed so the next row starts with an empty folder.
        QFile::remove(m_app.path(fileName));
    }

    // A setting the server does not take is not put into force: the choice shown goes back.
    // Runs last: it stops the server.
    void failedSettingSaveKeepsValue()
    {
        // With the server stopped the save fails; showScore 1 makes rbOnlyTotal the ticked choice
        // at the start.
        m_server.stop();
        m_dm->settings.showScore = 1;
        bool restored = false;
        onModal<TfrmOptions>([&](TfrmOptions* dialog) {
            dialog->SelectEntry(TfrmOptions::PageScoreDisplay);
            // The answer is queued before the click because the error box appears modally during
            // it; without an answer the click would not return.
            qt::queueAnswer(qt::pressConfirm());
            QTest::mouseClick(dialog->rbNoScore, Qt::LeftButton);
            // The failed save puts the tick back on rbOnlyTotal and leaves m_dm's setting at 1.
            restored = dialog->rbOnlyTotal->isChecked() && !dialog->rbNoScore->isChecked();
        });
        TfrmOptions dialog(*m_dm);
        dialog.exec();
        QVERIFY(restored);
        QCOMPARE(m_dm->settings.showScore, 1);
        bool errorShown = false;
        for (const qt::ShownDialog& shown : qt::takeShown())
            errorShown = errorShown || shown.kind == qt::DialogKind::Error;
        QVERIFY(errorShown);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Fonts are installed before any widget is made, so dialogs and screenshots use them.
    QuorixInstallFonts();
    TestOptionsAbout test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_optionsabout.moc"
