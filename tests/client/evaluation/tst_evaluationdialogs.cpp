// The send-evaluation dialog and the item editor driven as a teacher would, against a real
// quorix-server with the seeded school (teacherA, class 2024,0701,001).
#include "accountsession.h"
#include "appfolder.h"
#include "modal.h"
#include "quorixpub.h"
#include "quorixpubtesting.h"
#include "screenshot.h"
#include "seededschooltest.h"
#include "serverfixture.h"
#include "uDM.h"
#include "uEvaluationText.h"
#include "uFrameDPPanel.h"
#include "uFrameImage.h"
#include "uFrameTitle.h"
#include "ufrmAlpha.h"
#include "ufrmDPInfoEdit.h"
#include "ufrmSendDP.h"
#include "uPubType.h"
#include "uWindowPieces.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>

namespace qt = quorixpub::testing;

namespace {
// Year, grade and class code of the seeded class, comma separated; nameWithBlanksRecordedWhole
// splits evaluation text against it and later rereads the same week as grade "0701", class "001",
// year 2024.
const QString kClassKey = QStringLiteral("2024,0701,001");
} // namespace

// m_app, m_server, m_boxes and m_dm are used here without being declared, so they come from
// SeededSchoolTest. The slots share one server, one signed-in session and m_dm, and run in
// declaration order, so later slots depend on what earlier ones leave behind: items saved, items
// deleted, and in the end a stopped server.
class TestEvaluationDialogs : public SeededSchoolTest
{
    Q_OBJECT

private:
    // The items of one type on the server, in the item record set's order.
    static QList<QPair<QString, int>> items(Tdm& dm, const QString& type)
    {
        // The optional from ItemKindOf is dereferenced without a check, so type must be a kind it
        // recognises; only "+" and "-" are passed in this file.
        QList<QPair<QString, int>> found;
        // Each item contributes its name and its value as stored, so needs-improvement values come
        // back here unsigned, e.g. 2 rather than -2.
        for (const evaluationtext::TDPItem& item : dm.DPItems(*evaluationtext::ItemKindOf(type)))
            found.append({item.name, item.value});
        return found;
    }

    // Returns the first tile whose name matches exactly, or nullptr when none does; a name with a
    // space or comma must match in full.
    static TFrameDPPanel* tileNamed(TfrmSendDP* dialog, const QString& name)
    {
        for (TFrameDPPanel* tile : dialog->itemTiles()) {
            if (tile->itemName() == name)
                return tile;
        }
        return nullptr;
    }

    // Chooses the named item on the praise or needs-improvement page of the next dialog.
    QString chooseItem(const QString& target, bool praisePage, const QString& name)
    {
        // The handler is queued before AskEvaluation because that call blocks in the modal dialog
        // until it closes. If no tile has the name, nothing is clicked.
        onModal<TfrmSendDP>([=](TfrmSendDP* dialog) {
            if (!praisePage)
                QTest::mouseClick(dialog->btnDGJ, Qt::LeftButton);
            if (TFrameDPPanel* tile = tileNamed(dialog, name))
                QTest::mouseClick(tile->ImgItem, Qt::LeftButton);
        });
        // Returns whatever text AskEvaluation gives back for the chosen item; it is empty when the
        // dialog closes without a choice.
        return AskEvaluation(*m_dm, target);
    }

private slots:
    // Order matters: the school is seeded before the server starts, the server must be running for
    // sign-in, and the dialog capture scope exists before any step that can show a box.
    void initTestCase()
    {
        QString error;
        const Status prepared = m_app.prepare();
        QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
        QVERIFY2(m_server.seedSchool(&error), qPrintable(error));
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_boxes = std::make_unique<qt::Scope>();
        const Status signedIn = AccountSession::instance().signIn(
            QStringLiteral("127.0.0.1"), m_server.port(), QStringLiteral("teachera"), seed::password);
        QVERIFY2(signedIn.ok(), qPrintable(signedIn.error()));
        // A data module built after sign-in, so its calls reach the server as teacherA.
        m_dm = freshDm();
        QVERIFY(m_dm);
        // sendDialogPages compares tile counts with these lists, so both item kinds must be
        // non-empty on the seeded server.
        QVERIFY(m_dm->LoadDPItems());
        QVERIFY(!items(*m_dm, QStringLiteral("+")).isEmpty());
        QVERIFY(!items(*m_dm, QStringLiteral("-")).isEmpty());
    }

    void cleanupTestCase() { tearDownSession(); }

    // Discards any dialogs recorded by the previous slot, so each slot's takeShown() counts only
    // its own boxes.
    void init() { qt::takeShown(); }

    // Opens on the praise page with four columns; the other page shows the other items; a click
    // returns the signed evaluation text; the dimming mask lies under the dialog while it is open.
    void sendDialogPages()
    {
        const auto praise = items(*m_dm, QStringLiteral("+"));
        const auto improve = items(*m_dm, QStringLiteral("-"));
        QString title;
        QStringList praiseShown;
        QStringList improveShown;
        QList<QPoint> places;
        bool maskShown = false;
        bool praiseFirst = false;
        // Everything is gathered into locals while the dialog is open and checked after
        // AskEvaluation returns, when the dialog and its mask are gone.
        onModal<TfrmSendDP>([&](TfrmSendDP* dialog) {
            title = dialog->FrameTitle1->title();
            praiseFirst = dialog->btnBY->isChecked() && !dialog->btnDGJ->isChecked();
            maskShown = DimmingMaskWindow() && DimmingMaskWindow()->isVisible();
            for (TFrameDPPanel* tile : dialog->itemTiles()) {
                // Each entry is the type sign followed by the name, e.g. "+" plus the item name;
                // the contains check and mid(1) below rely on that one-character prefix.
                praiseShown.append(tile->itemType() + tile->itemName());
                places.append(tile->pos());
            }
            QCOMPARE(dialog->itemTiles().first()->objectName(), QStringLiteral("frameDPItem_0"));
            saveScreenshot(dialog, QStringLiteral("senddp-praise"));
            QTest::mouseClick(dialog->btnDGJ, Qt::LeftButton);
            QVERIFY(dialog->btnDGJ->isChecked() && !dialog->btnBY->isChecked());
            for (TFrameDPPanel* tile : dialog->itemTiles())
                improveShown.append(tile->itemType() + tile->itemName());
            saveScreenshot(dialog, QStringLiteral("senddp-improve"));
            // Clicking the first needs-improvement tile's name label picks that item; it is the
            // choice that AskEvaluation turns into text.
            QTest::mouseClick(dialog->itemTiles().first()->LabelName, Qt::LeftButton);
        });
        const QString text = AskEvaluation(*m_dm, QStringLiteral("张一(1)"));

        QCOMPARE(title, QStringLiteral("发送反馈给 张一(1)"));
        QVERIFY(praiseFirst);
        QVERIFY(maskShown);
        // The mask that was visible while the dialog was open must be hidden once it returns.
        QVERIFY(!DimmingMaskWindow()->isVisible());
        QCOMPARE(praiseShown.size(), praise.size());
        for (const auto& item : praise)
            QVERIFY(praiseShown.contains(QStringLiteral("+") + item.first));
        QCOMPARE(improveShown.size(), improve.size());
        // Column pitch is 125 pixels (155 - 30) and row pitch 112 (132 - 20); the fifth tile
        // wrapping to x = 30 proves four columns. Only as many positions as both lists hold are
        // compared.
        const QList<QPoint> grid{{30, 20}, {155, 20}, {280, 20}, {405, 20}, {30, 132}};
        for (int i = 0; i < std::min(places.size(), grid.size()); ++i)
            QCOMPARE(places.at(i), grid.at(i));
        // The first needs-improvement item, with its value made negative.
        const QString first = improveShown.first().mid(1);
        int value = 0;
        for (const auto& item : improve) {
            if (item.first == first)
                value = item.second;
        }
        // Items store positive values, so the needs-improvement value is negated before composing,
        // e.g. stored 2 becomes -2.
        QCOMPARE(text, evaluationtext::ComposeEvaluationText(QStringLiteral("-"), -value, first));
    }

    void closingReturnsNothing()
    {
        // Closing from the title bar's close image picks nothing, so AskEvaluation returns an
        // empty string.
        onModal<TfrmSendDP>(
            [](TfrmSendDP* dialog) { QTest::mouseClick(dialog->FrameTitle1->imgClose, Qt::LeftButton); });
        QCOMPARE(AskEvaluation(*m_dm, QStringLiteral("全班")), QString());
    }

    // An item name with a space or a comma travels whole: from the tile through the evaluation
    // text and its six parts to the record stored on the server.
    void nameWithBlanksRecordedWhole_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("value");
        // Each row pairs the item type with a name containing the character a plain split would
        // break on, and the signed value the parts must carry.
        QTest::newRow("praise with a space") << "+"
                                             << "课堂 展示" << 3;
        QTest::newRow("needs improvement with a comma") << "-"
                                                        << "迟到,早退" << -2;
    }
    void nameWithBlanksRecordedWhole()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(int, value);
        // The item is saved with the absolute value as text, e.g. -2 becomes "2" under type "-";
        // the icon follows the type.
        QVERIFY(m_dm->SaveDPItem(
            name, QString::number(std::abs(value)), type,
            type == QLatin1String("+") ? QStringLiteral("BY003") : QStringLiteral("PP003"), QString()));
        const QString text = chooseItem(QStringLiteral("张一(1)"), type == QLatin1String("+"), name);
        // The split yields no value when the text cannot be parsed; the failure message then shows
        // the text.
        const auto parts = evaluationtext::SplitEvaluationParts(kClassKey, text);
        QVERIFY2(parts, qPrintable(text));
        QCOMPARE(parts->item.itemName, name);
        QCOMPARE(parts->item.value, value);

        // Loads the week named by the parsed parts, adds one record for student 24001 with object
        // type "S", and uploads it.
        QVERIFY(m_dm->LoadWeekDPDetails(parts->grade, parts->classCode, parts->year));
        QVERIFY(m_dm->AddDPRecord(*parts, QStringLiteral("24001"), QStringLiteral("S")));
        QVERIFY(m_dm->SaveDPDetails());

        // A second data module reads from the server, so the check sees what was stored rather
        // than m_dm's local rows.
        auto reread = freshDm();
        QVERIFY(reread && reread->LoadWeekDPDetails(QStringLiteral("0701"), QStringLiteral("001"), 2024));
        QVERIFY(reread->cdsDPDetail.locate(QStringLiteral("ItemName"), {name}));
        QCOMPARE(reread->cdsDPDetail.asInteger(u"ItemValue"), value);
        QCOMPARE(reread->cdsDPDetail.asString(u"DPObjectCode"), QStringLiteral("24001"));
        // Removes the item again so that later slots see the same item lists.
        QVERIFY(m_dm->DeleteDPItem(name));
    }

    // ---- the item editor --------------------------------------------------------------------

    // A new item: the icons of its type, a random one preselected (never the first), saved with
    // the name, value and icon shown.
    void addItem_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("icons");
        QTest::addColumn<QString>("title");
        // The icon count and editor title differ by type: 22 icons for praise, 8 for needs
        // improvement.
        QTest::newRow("praise") << "+" << 22 << "编辑表扬类型";
        QTest::newRow("needs improvement") << "-" << 8 << "编辑待改进类型";
    }
    void addItem()
    {
        QFETCH(QString, type);
        QFETCH(int, icons);
        QFETCH(QString, title);
        // Yields "新增+" or "新增-", one new item per row.
        const QString name = QStringLiteral("新增") + type;
        QString chosen;
        onModal<TfrmDPInfoEdit>([&](TfrmDPInfoEdit* dialog) {
            QCOMPARE(dialog->FrameTitle1->title(), title);
            QCOMPARE(dialog->iconTiles().size(), icons);
            // Icon tiles are numbered from 1, so the last praise tile is "FrameImage_22".
            QCOMPARE(dialog->iconTiles().last()->objectName(), QStringLiteral("FrameImage_%1").arg(icons));
            QVERIFY(!dialog->LabelDelete->isVisible());
            QCOMPARE(dialog->seValue->value(), 1);
            QVERIFY(dialog->edtItemName->text().isEmpty());
            QVERIFY(dialog->selectedTile());
            QVERIFY(dialog->selectedTile() != dialog->iconTiles().first());
            QCOMPARE(dialog->chosenIcon(), dialog->selectedTile()->iconName());
            QVERIFY(!dialog->ImgCurrent->pixmap().isNull());
            if (type == QLatin1String("+"))
                saveScreenshot(dialog, QStringLiteral("itemeditor-new"));
            // The teacher picks the third icon and a value of 4.
            TFrameImage* third = dialog->iconTiles().at(2);
            // Clicks at the centre of the tile's circle rather than at the widget's middle.
            QTest::mouseClick(third, Qt::LeftButton, {}, third->circleRect().center());
            QVERIFY(third->isSelected());
            const QList<TFrameImage*> tiles = dialog->iconTiles();
            // Choosing the third icon must leave exactly one tile selected, clearing the random
            // preselection.
            QCOMPARE(std::count_if(tiles.begin(), tiles.end(),
                                   [](TFrameImage* tile) { return tile->isSelected(); }),
                     1);
            chosen = dialog->chosenIcon();
            dialog->edtItemName->setText(name);
            dialog->seValue->setValue(4);
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        });
        // Empty name and icon, value "1" and true open the editor for a new item; showModal blocks
        // while the queued handler runs.
        TfrmDPInfoEdit editor(*m_dm, QString(), QStringLiteral("1"), QString(), type, true);
        QCOMPARE(editor.showModal(), TfrmDPInfoEdit::kSaved);
        // The saved choice is the third name in IconNames for the type, matching the tile clicked.
        QCOMPARE(chosen, TfrmDPInfoEdit::IconNames(type).at(2));

        auto reread = freshDm();
        QVERIFY(reread && reread->LoadDPItems());
        QVERIFY(reread->cdsDPInfo.locate(QStringLiteral("ItemName"), {name}));
        QCOMPARE(reread->cdsDPInfo.asString(u"ItemType"), type);
        QCOMPARE(reread->cdsDPInfo.asInteger(u"ItemValue"), 4);
        QCOMPARE(reread->cdsDPInfo.asString(u"ItemImage"), chosen);
    }

    // Random preselection covers the second to the last icon and never the first.
    void randomPreselection()
    {
        QSet<QString> seen;
        // Forty openings of the needs-improvement editor; with 8 icons and the first excluded, 7
        // can be preselected, and at least 5 distinct ones must appear.
        for (int i = 0; i < 40; ++i) {
            onModal<TfrmDPInfoEdit>([&](TfrmDPInfoEdit* dialog) {
                seen.insert(dialog->chosenIcon());
                dialog->reject();
            });
            TfrmDPInfoEdit editor(*m_dm, QString(), QStringLiteral("1"), QString(), QStringLiteral("-"),
                                  true);
            // Rejecting the dialog gives kCancelled.
            QCOMPARE(editor.showModal(), TfrmDPInfoEdit::kCancelled);
        }
        QVERIFY(!seen.contains(QStringLiteral("PP001")));
        QVERIFY2(seen.size() >= 5, qPrintable(QStringList(seen.values()).join(QLatin1Char(' '))));
    }

    // A blank name is refused with the hint box and the dialog stays open; nothing is stored.
    void blankNameRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("three spaces") << "   ";
    }
    void blankNameRefused()
    {
        QFETCH(QString, name);
        // An unchanged remote call count afterwards shows the refused name reached the server in
        // no call at all.
        const int calls = m_dm->remoteCallCount();
        bool stayedOpen = false;
        bool focused = false;
        onModal<TfrmDPInfoEdit>([&](TfrmDPInfoEdit* dialog) {
            dialog->edtItemName->setText(name);
            // The answer is queued before the click because the hint box is modal and would
            // otherwise block inside the click.
            qt::queueAnswer(qt::pressConfirm());
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
            // Read after the hint is answered but before cancelling, while the editor should still
            // be open.
            stayedOpen = dialog->isVisible();
            focused = dialog->focusWidget() == dialog->edtItemName;
            QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        });
        TfrmDPInfoEdit editor(*m_dm, QString(), QStringLiteral("1"), QString(), QStringLiteral("+"), true);
        QCOMPARE(editor.showModal(), TfrmDPInfoEdit::kCancelled);
        QVERIFY(stayedOpen);
        QVERIFY(focused);
        const QList<qt::ShownDialog> shown = qt::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, qt::DialogKind::Hint);
        QCOMPARE(shown.first().text, QStringLiteral("类型名称不能为空！"));
        QCOMPARE(m_dm->remoteCallCount(), calls);
    }

    // Renaming through the previous name; cancelling after changes stores nothing; an icon that
    // is not offered selects no tile and stays the chosen icon.
    void renameAndCancel()
    {
        // "XX999" is not among the praise icons, which is what the first editor below checks.
        QVERIFY(m_dm->SaveDPItem(QStringLiteral("旧名字"), QStringLiteral("2"), QStringLiteral("+"),
                                 QStringLiteral("XX999"), QString()));
        onModal<TfrmDPInfoEdit>([&](TfrmDPInfoEdit* dialog) {
            QVERIFY(dialog->LabelDelete->isVisible());
            QCOMPARE(dialog->edtItemName->text(), QStringLiteral("旧名字"));
            QCOMPARE(dialog->seValue->value(), 2);
            // With an icon that is not offered, no tile is selected and no image is shown, yet
            // chosenIcon keeps "XX999".
            QVERIFY(!dialog->selectedTile());
            QVERIFY(dialog->ImgCurrent->pixmap().isNull());
            QCOMPARE(dialog->chosenIcon(), QStringLiteral("XX999"));
            dialog->edtItemName->setText(QStringLiteral("改了"));
            TFrameImage* tile = dialog->iconTiles().at(4);
            QTest::mouseClick(tile, Qt::LeftButton, {}, tile->circleRect().center());
            // Name and icon were changed, but closing from the title bar must store neither.
            QTest::mouseClick(dialog->FrameTitle1->imgClose, Qt::LeftButton);
        });
        {
            // The old name, value and icon with false open the editor on an existing item, which
            // shows the delete label.
            TfrmDPInfoEdit editor(*m_dm, QStringLiteral("旧名字"), QStringLiteral("2"),
                                  QStringLiteral("XX999"), QStringLiteral("+"), false);
            QCOMPARE(editor.showModal(), TfrmDPInfoEdit::kCancelled);
        }
        {
            auto reread = freshDm();
            QVERIFY(reread && reread->LoadDPItems());
            QVERIFY(reread->cdsDPInfo.locate(QStringLiteral("ItemName"), {QStringLiteral("旧名字")}));
            QCOMPARE(reread->cdsDPInfo.asString(u"ItemImage"), QStringLiteral("XX999"));
            QVERIFY(!reread->cdsDPInfo.locate(QStringLiteral("ItemName"), {QStringLiteral("改了")}));
        }

        onModal<TfrmDPInfoEdit>([&](TfrmDPInfoEdit* dialog) {
            QTest::mouseClick(dialog->iconTiles().at(1), Qt::LeftButton, {},
                              dialog->iconTiles().at(1)->circleRect().center());
            // Leading and trailing spaces are trimmed on save: the reread finds "新名字".
            dialog->edtItemName->setText(QStringLiteral("  新名字 "));
            dialog->seValue->setValue(7);
            saveScreenshot(dialog, QStringLiteral("itemeditor-edit"));
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        });
        {
            TfrmDPInfoEdit editor(*m_dm, QStringLiteral("旧名字"), QStringLiteral("2"),
                                  QStringLiteral("XX999"), QStringLiteral("+"), false);
            QCOMPARE(editor.showModal(), TfrmDPInfoEdit::kSaved);
        }
        auto reread = freshDm();
        QVERIFY(reread && reread->LoadDPItems());
        // The old name must be gone, so a rename replaces the item rather than adding a second
        // one.
        QVERIFY(!reread->cdsDPInfo.locate(QStringLiteral("ItemName"), {QStringLiteral("旧名字")}));
        QVERIFY(reread->cdsDPInfo.locate(QStringLiteral("ItemName"), {QStringLiteral("新名字")}));
        QCOMPARE(reread->cdsDPInfo.asInteger(u"ItemValue"), 7);
        // The second praise tile chosen above stores icon "BY002".
        QCOMPARE(reread->cdsDPInfo.asString(u"ItemImage"), QStringLiteral("BY002"));
    }

    // Deleting asks with the exact text; "取消" keeps the item, "确定" deletes it on the server.
    void deleteItem()
    {
        QVERIFY(m_dm->SaveDPItem(QStringLiteral("待删除"), QStringLiteral("1"), QStringLiteral("-"),
                                 QStringLiteral("PP002"), QString()));
        // The question must match exactly, including the \r\n line break and the three spaces.
        const QString question =
            QStringLiteral("确定要删除吗？\r\n   \"待删除\"将被删除，之前发布的点评仍将保存在报表中。");
        // Cancel runs first; the item still exists for the confirm pass only because cancelling
        // kept it.
        for (bool confirm : {false, true}) {
            onModal<TfrmDPInfoEdit>([&](TfrmDPInfoEdit* dialog) {
                qt::queueAnswer(confirm ? qt::pressConfirm() : qt::pressCancel());
                QTest::mouseClick(dialog->LabelDelete, Qt::LeftButton);
            });
            TfrmDPInfoEdit editor(*m_dm, QStringLiteral("待删除"), QStringLiteral("1"),
                                  QStringLiteral("PP002"), QStringLiteral("-"), false);
            QCOMPARE(editor.showModal(), confirm ? TfrmDPInfoEdit::kSaved : TfrmDPInfoEdit::kCancelled);
            const QList<qt::ShownDialog> shown = qt::takeShown();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first().kind, qt::DialogKind::Question);
            QCOMPARE(shown.first().text, question);
            auto reread = freshDm();
            QVERIFY(reread && reread->LoadDPItems());
            // The item is found after cancelling and gone after confirming.
            QCOMPARE(reread->cdsDPInfo.locate(QStringLiteral("ItemName"), {QStringLiteral("待删除")}),
                     !confirm);
        }
    }

    // A save that fails (the server is gone) keeps the dialog open with what the teacher typed;
    // the data module shows its error. Runs last: it stops the server.
    void failedSaveStaysOpen()
    {
        // The server is never started again in this file, so noItemsEmptyPages runs against a
        // stopped server.
        m_server.stop();
        bool stayedOpen = false;
        QString kept;
        onModal<TfrmDPInfoEdit>([&](TfrmDPInfoEdit* dialog) {
            dialog->edtItemName->setText(QStringLiteral("断线"));
            // Answers the error box the failed save shows, so the click returns.
            qt::queueAnswer(qt::pressConfirm());
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
            stayedOpen = dialog->isVisible();
            kept = dialog->edtItemName->text();
        });
        TfrmDPInfoEdit editor(*m_dm, QString(), QStringLiteral("1"), QString(), QStringLiteral("+"), true);
        QCOMPARE(editor.showModal(), TfrmDPInfoEdit::kCancelled);
        QVERIFY(stayedOpen);
        QCOMPARE(kept, QStringLiteral("断线"));
        // Only one box appears: the data module's error, with some text.
        const QList<qt::ShownDialog> shown = qt::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, qt::DialogKind::Error);
        QVERIFY(!shown.first().text.isEmpty());
    }

    // Items that cannot be read leave both pages empty; only closing is possible. (The server is
    // stopped by the test before.)
    void noItemsEmptyPages()
    {
        // Built while the server is down, so its item read fails and leaves no items.
        auto offline = freshDm();
        QVERIFY(offline);
        QVERIFY(!offline->LoadDPItems());
        int praiseTiles = -1;
        int improveTiles = -1;
        onModal<TfrmSendDP>([&](TfrmSendDP* dialog) {
            praiseTiles = int(dialog->itemTiles().size());
            QTest::mouseClick(dialog->btnDGJ, Qt::LeftButton);
            improveTiles = int(dialog->itemTiles().size());
            QTest::mouseClick(dialog->FrameTitle1->imgClose, Qt::LeftButton);
        });
        QCOMPARE(AskEvaluation(*offline, QStringLiteral("全班")), QString());
        QCOMPARE(praiseTiles, 0);
        QCOMPARE(improveTiles, 0);
        // A failed item read shows no box; the empty pages are the only sign of it.
        QVERIFY(qt::takeShown().isEmpty()); // the item read is silent
    }
};

int main(int argc, char** argv)
{
    // The application object is created before fonts are installed and before any widget is built.
    QApplication app(argc, argv);
    QuorixInstallFonts();
    TestEvaluationDialogs test;
    // Runs every slot in declaration order, which the shared state between slots depends on.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_evaluationdialogs.moc"
