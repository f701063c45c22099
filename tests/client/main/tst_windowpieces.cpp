// The shared window pieces and the tiles as widgets: tool button highlight, title frame, message
// tip, dimming mask, student and group tiles.
#include "main/uFrameGroupPanel.h"
#include "main/uFrameStudentPanel.h"
#include "uFrameButton.h"
#include "uFrameTitle.h"
#include "ufrmAlpha.h"
#include "ufrmMessage.h"
#include "uWindowPieces.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

// Each private slot runs as one QtTest case in declaration order, and a slot whose name ends in
// _data supplies the rows that its partner of the same name is run once for, read back with
// QFETCH.
class TestWindowPieces : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before any other slot, so the style library is set up before a test
    // asks dpstyle for pixmaps, button faces, fonts or colours.
    void initTestCase() { dpstyle::ensureStyleLibrary(); }

    void toolButtonHighlightsAndRestores()
    {
        TFrameButton button;
        const QPixmap picture = dpstyle::stylePixmap(QStringLiteral(":/PNG/ToolBack"));
        QVERIFY(!picture.isNull());
        button.setPicture(picture);
        button.show();
        // Waiting for exposure makes the button lay out and show its picture before the snapshot
        // that the highlighted and restored images are compared against.
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        const QImage before = button.ImageButton->pixmap().toImage();

        // The enter event goes to the caption label rather than the button, so the test expects
        // hovering the caption to light the picture; local, window and global positions are all
        // (5, 5).
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(button.LabelButton, &enter);
        QVERIFY(button.highlighted());
        const QImage lit = button.ImageButton->pixmap().toImage();
        // The lit image must differ somewhere, while the corner pixel (0, 0) must stay equal to
        // the unlit one.
        QVERIFY(lit != before);
        // Lighter inside the circle, untouched in the corner outside it.
        QCOMPARE(lit.pixel(0, 0), before.pixel(0, 0));

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button.LabelButton, &leave);
        QVERIFY(!button.highlighted());
        // Restoring is checked as exact image equality, so leaving must bring back the original
        // pixmap, not just one close to it.
        QCOMPARE(button.ImageButton->pixmap().toImage(), before);
    }

    void buttonFacesHaveTheirWhiteTransparent()
    {
        // The face must come out 120 by 30 with an alpha of 0 in the white corner and a fully
        // opaque, non-white pixel at the centre (60, 15).
        const QImage face = dpstyle::buttonFace(QStringLiteral(":/BMP/Button")).toImage();
        QCOMPARE(face.size(), QSize(120, 30));
        QCOMPARE(qAlpha(face.pixel(0, 0)), 0);     // white corner
        QCOMPARE(qAlpha(face.pixel(60, 15)), 255); // the face itself
        QVERIFY(face.pixel(60, 15) != qRgb(255, 255, 255));
    }

    void toolButtonClicks_data()
    {
        QTest::addColumn<bool>("captionClickable");
        QTest::newRow("ordinary tool") << true;
        // This row turns off clicks on the caption, so only the picture should emit clicked.
        QTest::newRow("班级列表: caption without a click") << false;
    }
    void toolButtonClicks()
    {
        QFETCH(bool, captionClickable);
        TFrameButton button;
        button.setCaptionClickable(captionClickable);
        QSignalSpy clicks(&button, &TFrameButton::clicked);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // A click on the picture always counts; the second click on the caption brings the count
        // to 2 only when the caption is clickable, and leaves it at 1 otherwise.
        QTest::mouseClick(button.ImageButton, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
        QTest::mouseClick(button.LabelButton, Qt::LeftButton);
        QCOMPARE(clicks.count(), captionClickable ? 2 : 1);
    }

    void titleFrameClosesAndDrags()
    {
        // The dialog has no system frame, so the title strip is what gets dragged; the dialog
        // lives on the stack and, as parent, owns the strip created below.
        QWidget dialog(nullptr, Qt::FramelessWindowHint);
        dialog.resize(400, 200);
        auto* title = new TFrameTitle(&dialog);
        title->setGeometry(0, 0, 400, 36);
        QCOMPARE(title->title(), QStringLiteral("窗口标题"));
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The close picture is 25 by 25 with its left edge at 400 - 31 = 369, leaving a 6 px
        // margin to the right and above.
        QCOMPARE(title->imgClose->geometry(), QRect(400 - 31, 6, 25, 25));
        // The title is centred in the strip's height, also after a new title.
        title->setTitle(QStringLiteral("发送反馈给 全班"));
        // After a new title the label still starts at x = 17, and its vertical centre stays within
        // 1 px of 18, half the 36 px strip height.
        QCOMPARE(title->LabelTitle->x(), 17);
        QVERIFY(std::abs(title->LabelTitle->geometry().center().y() - 18) <= 1);

        const QPoint start = dialog.pos();
        // Pressing at (50, 10) and moving to (80, 30) is a step of (30, 20), and the dialog must
        // follow by the same step; the move event carries its global position mapped from the
        // strip, so the drag can be worked out from screen coordinates.
        QTest::mousePress(title, Qt::LeftButton, {}, QPoint(50, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(80, 30), title->mapToGlobal(QPointF(80, 30)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(title, &move);
        QCOMPARE(dialog.pos(), start + QPoint(30, 20));
        QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(80, 30));
        // Releasing the button must clear the shared drag state that dpstyle::TitleDrag reports.
        QVERIFY(!dpstyle::TitleDrag::dragging());

        // Clicking the close picture hides the dialog it sits on.
        QTest::mouseClick(title->imgClose, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    }

    void messageTipBlocksForItsTime()
    {
        QElapsedTimer timer;
        timer.start();
        // The call returns only after its 300 ms have passed, hence the elapsed-time check right
        // after it.
        ShowMessageTip(QStringLiteral("此班级还没有学生名单！"), 300);
        QVERIFY(timer.elapsed() >= 300);
        // The tip window is one shared instance reached through MessageTipWindow; once the call
        // has returned it is hidden but still exists, with its size and last text.
        TfrmMessage* tip = MessageTipWindow();
        QVERIFY(tip);
        QVERIFY(!tip->isVisible());
        QCOMPARE(tip->size(), QSize(346, 66));
        QCOMPARE(tip->labMessage->text(), QStringLiteral("此班级还没有学生名单！"));
        // Kept for reuse.
        ShowMessageTip(QStringLiteral("第二次"), 0);
        QCOMPARE(MessageTipWindow(), tip);
    }

    void dimmingMaskCoversTheMainWindow()
    {
        QWidget main;
        main.setWindowTitle(QStringLiteral("Merivane2019"));
        main.setGeometry(50, 60, 640, 480);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The mask is expected to take the exact geometry of the main window shown above, (50, 60,
        // 640, 480).
        ShowDimmingMask();
        TfrmAlpha* mask = DimmingMaskWindow();
        QVERIFY(mask);
        QVERIFY(mask->isVisible());
        QCOMPARE(mask->geometry(), main.geometry());
        QCOMPARE(mask->windowTitle(), QStringLiteral("遮蔽罩窗口"));
        // Opacity is stored as a fraction, so it is scaled back to 0..255 and rounded: 180 / 255
        // is about 0.706.
        QCOMPARE(qRound(mask->windowOpacity() * 255), 180);
        // A click on the mask hides it, but showing it again reuses the same window.
        QTest::mouseClick(mask, Qt::LeftButton);
        QVERIFY(!mask->isVisible());
        ShowDimmingMask();
        QCOMPARE(DimmingMaskWindow(), mask);
        // Freeing drops the shared mask so the accessor returns null, and a second free with
        // nothing left must not fail.
        FreeDimmingMask();
        QVERIFY(!DimmingMaskWindow());
        FreeDimmingMask(); // nothing to free: no harm
    }

    void studentTileViewsAndScores()
    {
        TFrameStudentPanel tile;
        // The name label shows the name followed by the number in parentheses, while the code is
        // kept apart and returned by studentCode.
        tile.setStudent(QStringLiteral("王小明"), QStringLiteral("S1"), QStringLiteral("7"));
        QCOMPARE(tile.LabelStudentName->text(), QStringLiteral("王小明(7)"));
        QCOMPARE(tile.studentCode(), QStringLiteral("S1"));
        // Scores show with an explicit sign, and the total is their sum: 5 + (-2) gives "+3".
        tile.SetScores(5, -2);
        QCOMPARE(tile.LabelBY->text(), QStringLiteral("+5"));
        QCOMPARE(tile.LabelPP->text(), QStringLiteral("-2"));
        QCOMPARE(tile.LabelTotal->text(), QStringLiteral("+3"));
        // Adding -3 to needs-improvement makes it -2 - 3 = -5; the total becomes 5 - 5 = 0, shown
        // as empty text.
        tile.AddPoints(QStringLiteral("-"), -3);
        QCOMPARE(tile.improvement(), -5);
        QCOMPARE(tile.LabelTotal->text(), QString()); // 0 shows nothing
        // Adding 2 to praise gives 7, so the total becomes 7 - 5 = 2.
        tile.AddPoints(QStringLiteral("+"), 2);
        QCOMPARE(tile.praise(), 7);
        QCOMPARE(tile.total(), 2);

        // View 1 shows only the total badge; display mode 2 hides both the total and
        // needs-improvement badges.
        tile.ShowNormalView(1);
        QVERIFY(tile.LabelTotal->isVisibleTo(&tile));
        QVERIFY(!tile.LabelBY->isVisibleTo(&tile));
        tile.ApplyScoreDisplay(2);
        QVERIFY(!tile.LabelTotal->isVisibleTo(&tile) && !tile.LabelPP->isVisibleTo(&tile));

        // The check mark ticks only in the selection view.
        int checks = 0;
        // The callback must receive the check picture as its sender, and the counter records how
        // many clicks got through.
        tile.onCheck = [&](QObject* sender) {
            QCOMPARE(sender, tile.ImageCheck);
            ++checks;
        };
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        // In the attendance view a click on the check picture must not reach the callback.
        tile.ShowAttendanceView();
        QTest::mouseClick(tile.ImageCheck, Qt::LeftButton);
        QCOMPARE(checks, 0);
        tile.ShowSelectionView();
        QCOMPARE(tile.viewMarker(), 2);
        // In the selection view, marked 2, each click toggles the check, on then off, and each one
        // calls the callback, so the count ends at 2.
        QTest::mouseClick(tile.ImageCheck, Qt::LeftButton);
        QVERIFY(tile.checked());
        QTest::mouseClick(tile.ImageCheck, Qt::LeftButton);
        QVERIFY(!tile.checked());
        QCOMPARE(checks, 2);
    }

    void studentTileScales_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("points");
        QTest::addColumn<QRect>("praise");
        QTest::addColumn<QRect>("total");
        QTest::addColumn<QRect>("improvement");
        // Badge tops follow 0.85 of the tile size (200 gives 170, 160 gives 136, 120 gives 102),
        // while the badge widths, 24 and 28 for the total, and their 14 px height stay fixed.
        QTest::newRow("大") << 200 << 14 << QRect(77, 170, 24, 14) << QRect(88, 170, 28, 14)
                            << QRect(103, 170, 24, 14);
        QTest::newRow("中") << 160 << 12 << QRect(56, 136, 24, 14) << QRect(66, 136, 28, 14)
                            << QRect(81, 136, 24, 14);
        QTest::newRow("小") << 120 << 10 << QRect(36, 102, 24, 14) << QRect(46, 102, 28, 14)
                            << QRect(61, 102, 24, 14);
    }
    void studentTileScales()
    {
        QFETCH(int, size);
        QFETCH(int, points);
        QFETCH(QRect, praise);
        QFETCH(QRect, total);
        QFETCH(QRect, improvement);
        TFrameStudentPanel tile;
        tile.setStudent(QStringLiteral("欧阳明轩"), QStringLiteral("S1"), QStringLiteral("48"));
        tile.scaleTo(size, points);
        QCOMPARE(tile.width(), size);
        // The card encloses the whole tile; the name sits inside it under the badges, with room for
        // a line of its font, and the tile leaves a gap to the next row (rows are size + 20 apart).
        QCOMPARE(tile.ImageBG->geometry(), tile.rect());
        // Rows are size + 20 apart, so a height of at most size + 14 leaves a gap of at least 6 px
        // to the next row.
        QVERIFY(tile.height() <= size + 20 - 6);
        const QRect name = tile.LabelStudentName->geometry();
        // The name must fit inside the tile with 2 px spare at the bottom, sit below the praise
        // badge, be as wide as its text and be at least one font ascent tall.
        QVERIFY(tile.rect().adjusted(0, 0, 0, -2).contains(name));
        QVERIFY(name.top() > tile.LabelBY->geometry().bottom());
        const QFontMetrics metrics(tile.LabelStudentName->font());
        QVERIFY(metrics.horizontalAdvance(tile.LabelStudentName->text()) <= name.width());
        QVERIFY(metrics.ascent() <= name.height());
        QVERIFY(tile.LabelBY->geometry().bottom() < tile.PanelStudentBG->height());
        QCOMPARE(tile.LabelBY->geometry(), praise);
        QCOMPARE(tile.LabelTotal->geometry(), total);
        QCOMPARE(tile.LabelPP->geometry(), improvement);
        QCOMPARE(tile.ImageCheck->size(), QSize(32, 32));
        QCOMPARE(tile.ImageStudent->geometry(),
                 QRect(40 * size / 200, 38 * size / 200, 120 * size / 200, 126 * size / 200));
        // Only the name font follows the point size passed to scaleTo; the badge font stays at 12
        // px for every size.
        QCOMPARE(tile.LabelStudentName->font().pixelSize(), dpstyle::pointsToPixels(points));
        QCOMPARE(tile.LabelBY->font().pixelSize(), 12); // 9 pt
    }

    // The badge colours read from the back of a classroom: white figures at 4.5:1 or more
    // (WCAG AA) on blue for praise and on red for needs-improvement; a total takes its sign's.
    void scoreBadgesAreReadable_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("fill");
        // The kind travels through the table as an int and is cast back to TScoreBadge::Kind in
        // the test.
        QTest::newRow("praise") << int(TScoreBadge::Kind::Praise) << u"+14"_qs << dpstyle::kPraiseBadgeColor;
        QTest::newRow("needs improvement")
            << int(TScoreBadge::Kind::Improvement) << u"-19"_qs << dpstyle::kImprovementBadgeColor;
        QTest::newRow("positive total")
            << int(TScoreBadge::Kind::Total) << u"+3"_qs << dpstyle::kPraiseBadgeColor;
        QTest::newRow("negative total")
            << int(TScoreBadge::Kind::Total) << u"-4"_qs << dpstyle::kImprovementBadgeColor;
        QTest::newRow("whole class") << int(TScoreBadge::Kind::Praise) << u"+427"_qs
                                     << dpstyle::kPraiseBadgeColor;
    }
    void scoreBadgesAreReadable()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QColor, fill);
        QWidget page;
        // The white page behind the badge is a different colour from both fills, so the pixel
        // check below has to hit the pill itself.
        page.setStyleSheet(QStringLiteral("background: white;"));
        TScoreBadge badge(TScoreBadge::Kind(kind), &page);
        badge.setFont(dpstyle::songFont(12, true));
        badge.setText(text);
        dpstyle::fitBadge(&badge, {10, 10, 24, 14}, Qt::AlignLeft);
        page.resize(80, 40);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(badge.fillColor(), fill);
        // The chosen fill must reach 4.5:1 against the badge text colour before any pixels are
        // looked at.
        QVERIFY(dpstyle::contrastRatio(fill, dpstyle::kBadgeTextColor) >= 4.5);

        // What is drawn: the pill's colour inside its round end, and figures that stand out from it.
        const QImage drawn = badge.grab().toImage();
        // A pixel 3 px in from the left at half height lies inside the round end, and it must be
        // exactly the fill colour.
        QCOMPARE(QColor(drawn.pixel(3, drawn.height() / 2)), fill);
        double best = 1;
        // The scan keeps 2 px off the top and bottom and 4 px off the sides, and keeps the highest
        // contrast of any pixel against the fill; it starts at 1 because that is the lowest
        // possible ratio.
        for (int y = 2; y < drawn.height() - 2; ++y) {
            for (int x = 4; x < drawn.width() - 4; ++x)
                best = std::max(best, dpstyle::contrastRatio(QColor(drawn.pixel(x, y)), fill));
        }
        // On failure the best ratio found is printed with the message.
        QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
    }

    void contrastRatios()
    {
        // The ratio is the same in either order: 21 for white against black and 1 for a colour
        // against itself.
        QCOMPARE(dpstyle::contrastRatio(Qt::white, Qt::black), 21.0);
        QCOMPARE(dpstyle::contrastRatio(Qt::black, Qt::white), 21.0);
        QCOMPARE(dpstyle::contrastRatio(dpstyle::kPraiseBadgeColor, dpstyle::kPraiseBadgeColor), 1.0);
        // Red figures on the old blue pill: what the board showed before, far below 4.5.
        QVERIFY(dpstyle::contrastRatio(QColor(255, 40, 40), QColor(0, 128, 255)) < 1.5);
        // Praise and needs-improvement pills differ in hue, not only in lightness.
        QVERIFY(std::abs(dpstyle::kPraiseBadgeColor.hue() - dpstyle::kImprovementBadgeColor.hue()) > 120);
    }

    // A badge of 0 points has no text and draws nothing: no empty pill on the tile.
    void aZeroBadgeDrawsNothing()
    {
        TFrameStudentPanel tile;
        // With both scores 0 the badges have no text, yet the praise badge is still visible in
        // view 0.
        tile.SetScores(0, 0);
        tile.ShowNormalView(0);
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        QVERIFY(tile.LabelBY->isVisible());
        const QRect badges = tile.LabelBY->geometry().united(tile.LabelPP->geometry());
        // Hiding both badges must leave the grabbed area pixel for pixel the same, so a zero badge
        // paints nothing over the tile.
        const QImage withBadges = tile.grab(badges).toImage();
        tile.LabelBY->hide();
        tile.LabelPP->hide();
        QCOMPARE(tile.grab(badges).toImage(), withBadges);
        tile.LabelBY->show();
        tile.LabelPP->show();
        // A praise of 2 must change the same area, which shows the comparison can see a badge when
        // there is one.
        tile.SetScores(2, 0);
        QVERIFY(tile.grab(badges).toImage() != withBadges);
    }

    void groupTileSelectModeAndScores()
    {
        TFrameGroupPanel tile;
        // The group tile starts at 200 wide and TFrameGroupPanel::kHeight tall without any scaling
        // call.
        QCOMPARE(tile.size(), QSize(200, TFrameGroupPanel::kHeight));
        // The name line ("添加分组" too) stays inside the frame, under the badges.
        QVERIFY(tile.rect().adjusted(0, 0, 0, -2).contains(tile.labelGroupName->geometry()));
        QVERIFY(tile.labelGroupName->geometry().top() > tile.LabelBY->geometry().bottom());
        QVERIFY(tile.labelGroupName->height() >= QFontMetrics(tile.labelGroupName->font()).ascent());
        QVERIFY(tile.height() < 150); // group rows are 150 apart
        tile.SetScores(8, -3);
        QCOMPARE(tile.LabelBY->text(), QStringLiteral("+8"));
        // Adding -2 to needs-improvement changes -3 into -5.
        tile.addToBadge(QStringLiteral("-"), -2);
        QCOMPARE(tile.improvement(), -5);
        // Select mode shows the check picture and hides both score badges, and turning it off
        // hides the check and brings back the praise badge.
        tile.SetSelectMode(true);
        QVERIFY(tile.ImageCheck->isVisibleTo(&tile));
        QVERIFY(!tile.LabelBY->isVisibleTo(&tile) && !tile.LabelPP->isVisibleTo(&tile));
        tile.SetSelectMode(false);
        QVERIFY(!tile.ImageCheck->isVisibleTo(&tile));
        QVERIFY(tile.LabelBY->isVisibleTo(&tile));
    }
};

// QTEST_MAIN builds the application object and runs every slot, and the moc file included below
// holds the meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(TestWindowPieces)
#include "tst_windowpieces.moc"
