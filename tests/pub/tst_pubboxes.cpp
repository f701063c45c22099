// The boxes, the waiting indicator and the sign-in dialog as a user sees them (no server needed).
#include "appfolder.h"
#include "messagebox.h"
#include "quorixpub.h"
#include "quorixpubtesting.h"
#include "screenshot.h"
#include "serverfixture.h"
#include "waitindicator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QtTest>

namespace qt = quorixpub::testing;

namespace {

using BoxCall = std::function<int(const QString&, QWidget*)>;

// Gives all three box kinds one signature for the data-driven test. "question" returns what
// QuorixMsgBox returns, with 1 and 2 as the caller's results. "error" and "hint" always return 0,
// and any other kind falls through to the hint box.
BoxCall boxCall(const QString& kind)
{
    if (kind == u"question")
        return [](const QString& text, QWidget* owner) { return QuorixMsgBox(text, 1, 2, owner); };
    if (kind == u"error")
        return [](const QString& text, QWidget* owner) {
            QuorixMsgBoxError(text, owner);
            return 0;
        };
    return [](const QString& text, QWidget* owner) {
        QuorixMsgBoxHint(text, owner);
        return 0;
    };
}

// Checks that every child widget of the dialog lies inside it, with its text fitting its size.
void verifyNothingClipped(QWidget* dialog)
{
    const QRect inside = dialog->rect();
    // findChildren searches recursively, so nested widgets are checked too. Each one is mapped
    // into dialog coordinates before the containment test.
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // Hidden widgets and separate top-level windows take no room in the dialog, so they are
        // skipped.
        if (!w->isVisible() || w->isWindow())
            continue;
        const QRect r(w->mapTo(dialog, QPoint(0, 0)), w->size());
        QVERIFY2(inside.contains(r), qPrintable(w->objectName() + QStringLiteral(" sticks out")));
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            const int need = button->fontMetrics().horizontalAdvance(button->text());
            // Requires 8 px beyond the text advance. A caption 40 px wide needs a button at least
            // 48 px wide.
            QVERIFY2(button->width() >= need + 8, qPrintable(button->text()));
        }
        // Only single-line labels are measured, because a word-wrapped label may break its text
        // over several lines.
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && !label->text().isEmpty()) {
            QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                     qPrintable(label->text()));
        }
    }
}

} // namespace

class TestPubBoxes : public QObject
{
    Q_OBJECT
private:
    // Prepared once with empty content and reused by every slot.
    AppFolder m_app;

private Q_SLOTS:
    void initTestCase()
    {
        const Status prepared = m_app.prepare(AppFolder::Content::Empty);
        QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
    }

    void questionAnswers_data()
    {
        // how picks the gesture used on the box (legend below), and expected is the value
        // QuorixMsgBox must return for it.
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("expected");
        // 0 confirm button, 1 cancel button, 2 close mark, 3 Esc, 4 Enter
        QTest::newRow("确定") << 0 << 7;
        QTest::newRow("取消") << 1 << 9;
        QTest::newRow("close mark") << 2 << 9;
        QTest::newRow("Esc") << 3 << 9;
        QTest::newRow("Enter") << 4 << 7;
    }

    void questionAnswers()
    {
        QFETCH(int, how);
        QFETCH(int, expected);
        qt::Scope scope;
        // The queued function acts on the dialog once it is open. Enter is sent to the focused
        // widget when there is one, the way a real key press would reach it.
        qt::queueAnswer([how](QDialog* d) {
            switch (how) {
            case 0:
                qt::pressConfirm()(d);
                break;
            case 1:
                qt::pressCancel()(d);
                break;
            case 2:
                qt::pressClose()(d);
                break;
            case 3:
                QTest::keyClick(d, Qt::Key_Escape);
                break;
            default:
                QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Return);
                break;
            }
        });
        // The results the caller asks for come back: 7 for yes, 9 for no.
        QCOMPARE(QuorixMsgBox(QStringLiteral("您确定要退出系统吗？"), 7, 9, nullptr), expected);
        // Zero unanswered boxes shows that the queued answer, not the fallback for boxes nobody
        // answers, produced the result.
        QCOMPARE(qt::unansweredCount(), 0);
    }

    void boxesLookAndRecord_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("recorded");
        QTest::newRow("question") << "question"
                                  << "确认" << QStringList{"确定", "取消"} << int(qt::DialogKind::Question);
        QTest::newRow("error") << "error"
                               << "错误" << QStringList{"确定"} << int(qt::DialogKind::Error);
        QTest::newRow("hint") << "hint"
                              << "提示" << QStringList{"确定"} << int(qt::DialogKind::Hint);
    }

    void boxesLookAndRecord()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        QFETCH(int, recorded);
        QWidget owner;
        owner.setGeometry(100, 100, 900, 600);
        // The owner's own look stays out of the box.
        owner.setStyleSheet(QStringLiteral("* { background: rgb(255, 0, 0); font-size: 40px; }"
                                           " QPushButton { min-width: 300px; }"));
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));

        qt::Scope scope;
        const QString text = QStringLiteral("读取数据发生错误：连接被拒绝");
        // checked proves that the queued checks really ran. Without it, a box that never opened
        // would pass unnoticed.
        bool checked = false;
        qt::queueAnswer([&](QDialog* d) {
            checked = true;
            QVERIFY(d->isModal());
            QVERIFY(d->windowFlags() & Qt::FramelessWindowHint);
            QVERIFY(!d->mask().isEmpty());
            QCOMPARE(d->findChild<QLabel*>(QStringLiteral("LabelTitle"))->text(), title);
            QStringList shown;
            for (auto* b : d->findChildren<QPushButton*>())
                shown << b->text();
            QCOMPARE(shown, buttons);
            for (auto* b : d->findChildren<QPushButton*>())
                QVERIFY(b->width() < 200 && b->font().pixelSize() < 20);
            auto* label = d->findChild<QTextEdit*>(QStringLiteral("labText"));
            QCOMPARE(label->toPlainText(), text);
            QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
            // Both centres may differ by 1 px to allow for rounding when the box is centred on its
            // owner.
            QVERIFY(qAbs(d->frameGeometry().center().x() - owner.frameGeometry().center().x()) <= 1);
            QVERIFY(qAbs(d->frameGeometry().center().y() - owner.frameGeometry().center().y()) <= 1);
            verifyNothingClipped(d);
            saveScreenshot(d, QStringLiteral("box-") + kind);
            qt::pressConfirm()(d);
        });
        boxCall(kind)(text, &owner);
        QVERIFY(checked);
        // takeShown must report exactly this one box, with the kind given in the data row and the
        // same text.
        const auto seen = qt::takeShown();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(int(seen.first().kind), recorded);
        QCOMPARE(seen.first().text, text);
    }

    void longTextWrapsInsideTheBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("Chinese sentence") << QStringLiteral(
            "保存数据发生错误：服务器拒绝了这次保存，因为另一位老师刚刚修改了同一个班级的分组，"
            "请关闭这个窗口后重新打开班级再试一次；如果问题仍然存在，请联系学校的系统管理员。");
        QTest::newRow("unbroken path")
            << QStringLiteral("学生照片下载发生错误：StudentPics\\44030500001\\0\\"
                              "20260701001072026070100107202607010010720260701001072026070100107.jpg");
        QTest::newRow("many lines") << QStringLiteral("第一行\n").repeated(40);
    }

    void longTextWrapsInsideTheBox()
    {
        QFETCH(QString, text);
        qt::Scope scope;
        qt::queueAnswer([&](QDialog* d) {
            auto* label = d->findChild<QTextEdit*>(QStringLiteral("labText"));
            // The box stays within 560x520 however long the text is.
            QVERIFY(d->width() <= 560);
            QVERIFY(d->height() <= 520);
            // No horizontal overflow; vertical overflow scrolls instead of being cut off.
            QVERIFY(label->document()->idealWidth() <= label->viewport()->width() + 1);
            const bool fits = label->document()->size().height() <= label->viewport()->height() + 1;
            QVERIFY(fits || label->verticalScrollBar()->isVisible());
            verifyNothingClipped(d);
            if (QTest::currentDataTag() == QByteArray("Chinese sentence"))
                saveScreenshot(d, QStringLiteral("box-hint-long"));
            qt::pressConfirm()(d);
        });
        QuorixMsgBoxHint(text, nullptr);
        // No pending answers left shows that the box opened and used the queued answer.
        QCOMPARE(qt::pendingAnswers(), 0);
    }

    void ctrlCCopiesTheText()
    {
        qt::Scope scope;
        qt::queueAnswer([](QDialog* d) {
            // Ctrl+C goes to whichever widget has focus, and the test expects the whole message to
            // end up on the clipboard.
            QTest::keyClick(d->focusWidget(), Qt::Key_C, Qt::ControlModifier);
            qt::pressConfirm()(d);
        });
        // Clearing the clipboard first keeps leftover content from satisfying the comparison.
        QGuiApplication::clipboard()->clear();
        QuorixMsgBoxError(QStringLiteral("删除数据发生错误：记录不存在"), nullptr);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("删除数据发生错误：记录不存在"));
    }

    void unansweredBoxIsCancelledInTests()
    {
        qt::Scope scope;
        // With nothing queued, the box returns its second result, 2, and counts as unanswered.
        QCOMPARE(QuorixMsgBox(QStringLiteral("继续吗？"), 1, 2, nullptr), 2);
        QCOMPARE(qt::unansweredCount(), 1);
    }

    void waitingIndicatorNests()
    {
        QWidget owner;
        owner.setGeometry(200, 150, 800, 500);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        auto& stack = pubui::WaitingStack::instance();

        ShowWaiting(&owner, QStringLiteral("正在读取我的班级列表......"));
        // A QPointer turns null if the indicator is deleted, which the check after the last
        // HideWait allows.
        QPointer<pubui::WaitIndicator> indicator = stack.indicator();
        QVERIFY(indicator);
        // Up and painted on return, before the caller blocks in a remote call.
        QVERIFY(indicator->isVisible());
        QVERIFY(indicator->windowHandle()->isExposed());
        QVERIFY(qAbs(indicator->geometry().center().x() - owner.frameGeometry().center().x()) <= 1);
        QVERIFY(qAbs(indicator->geometry().center().y() - owner.frameGeometry().center().y()) <= 1);
        verifyNothingClipped(indicator);
        saveScreenshot(indicator, QStringLiteral("waiting"));

        ShowWaiting(&owner, QStringLiteral("正在保存......"));
        // A nested ShowWaiting reuses the same indicator with new text. The matching HideWait
        // brings back the previous text, and only the outermost one hides it.
        QCOMPARE(stack.indicator(), indicator.data());
        QCOMPARE(indicator->text(), QStringLiteral("正在保存......"));
        HideWait();
        QVERIFY(indicator->isVisible());
        QCOMPARE(indicator->text(), QStringLiteral("正在读取我的班级列表......"));
        HideWait();
        QVERIFY(!indicator || !indicator->isVisible());
        // An extra HideWait on an empty stack must leave the depth at 0 rather than below it.
        HideWait(); // one too many: ignored
        QCOMPARE(stack.depth(), 0);

        // A null owner still shows the indicator.
        ShowWaiting(nullptr, QStringLiteral("正在连接......"));
        QVERIFY(stack.indicator() && stack.indicator()->isVisible());
        HideWait();
        QCOMPARE(stack.depth(), 0);
    }

    void waitingIndicatorMovesWhileEventsRun()
    {
        ShowWaiting(nullptr, QStringLiteral("正在读取......"));
        auto* mark = pubui::WaitingStack::instance().indicator()->findChild<pubui::BusyMark*>();
        QVERIFY(mark);
        const int before = mark->angle();
        // QTRY_VERIFY runs the event loop while polling, so the angle changes only if the mark is
        // animated by events.
        QTRY_VERIFY(mark->angle() != before);
        HideWait();
    }

    void waitingSurvivesItsOwner()
    {
        auto owner = std::make_unique<QWidget>();
        owner->show();
        ShowWaiting(owner.get(), QStringLiteral("正在读取......"));
        owner.reset(); // the indicator is no child of its owner: it stays up
        ShowWaiting(nullptr, QStringLiteral("正在保存......"));
        QVERIFY(pubui::WaitingStack::instance().indicator()->isVisible());
        HideWait();
        HideWait();
        // Two HideWait calls match the two ShowWaiting calls, even though the first owner was
        // deleted in between.
        QCOMPARE(pubui::WaitingStack::instance().depth(), 0);
    }

    void coloursFitThePalette()
    {
        QCOMPARE(GetTitleBackColor(), QColor(13, 95, 207));
        QCOMPARE(GetMenuSelectColor(), QColor(198, 219, 255));
        // A light fill that still stands apart from the white page.
        const QColor content = GetContentColor();
        QVERIFY(content != QColor(Qt::white));
        // A lightness above 220 out of 255 keeps the fill light while it must still differ from
        // white.
        QVERIFY(content.lightness() > 220);
    }

    void signInDialogAsShown()
    {
        // No server at all: the dialog opens with the defaults and explains what is missing.
        qt::Scope scope;
        const quint16 closed = ServerFixture::freePort();
        qt::queueAnswer([](QDialog* d) {
            QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("edtServer"))->text(),
                     QStringLiteral("127.0.0.1"));
            QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("edtPort"))->text(), QStringLiteral("8081"));
            QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("edtPassword"))->echoMode(),
                     QLineEdit::Password);
            verifyNothingClipped(d);
            saveScreenshot(d, QStringLiteral("signin-empty"));
            // Signs in with an empty user and password. The next queued answer checks the message
            // this produces.
            qt::signIn(QStringLiteral("127.0.0.1"), 8081, QString(), QString())(d);
        });
        qt::queueAnswer([closed](QDialog* d) {
            QCOMPARE(d->findChild<QLabel*>(QStringLiteral("labMessage"))->text(),
                     QStringLiteral("请输入用户名。"));
            // Valid-looking credentials, but the port has no server, so the next queued answer
            // sees a connection error.
            qt::signIn(QStringLiteral("127.0.0.1"), closed, QStringLiteral("wangli"), QStringLiteral("x"))(d);
        });
        qt::queueAnswer([](QDialog* d) {
            QVERIFY(d->isVisible());
            QVERIFY(
                d->findChild<QLabel*>(QStringLiteral("labMessage"))->text().startsWith(u"无法连接到服务器"));
            verifyNothingClipped(d);
            saveScreenshot(d, QStringLiteral("signin-error"));
            qt::pressCancel()(d);
        });
        // This one call works through all three queued answers in order. Cancelling in the last
        // one leaves nobody signed in.
        QuorixLoginShow(nullptr);
        QVERIFY(!IsLogined());
        QCOMPARE(qt::pendingAnswers(), 0);
        QCOMPARE(qt::unansweredCount(), 0);
    }
};

QTEST_MAIN(TestPubBoxes)
#include "tst_pubboxes.moc"
