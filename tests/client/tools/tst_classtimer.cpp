// The classroom timer window, driven as a teacher would: the stopwatch, the count-down and its
// setting buttons, start/pause/reset, the tabs, dragging, closing and the projector size.
#include "screenshot.h"
#include "ufrmAlpha.h"
#include "ufrmTimer.h"
#include "uWindowPieces.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <memory>

class TestClassTimer : public QObject
{
    Q_OBJECT

    std::unique_ptr<TfrmTimer> m_timer;

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            m_timer->Tick();
    }
    void clickTab(int index)
    {
        QTest::mouseClick(m_timer->tabBar, Qt::LeftButton, {}, m_timer->tabBar->tabRect(index).center());
    }
    void press(QPushButton* button, int times)
    {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(button, Qt::LeftButton);
    }

private slots:
    void initTestCase() { dpstyle::ensureStyleLibrary(); }

    void init()
    {
        m_timer = std::make_unique<TfrmTimer>();
        m_timer->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_timer.get()));
    }
    void cleanup() { m_timer.reset(); }

    // The window as designed: size, captions, digits, the mask behind it.
    void opensAsDesigned()
    {
        QCOMPARE(m_timer->size(), QSize(TfrmTimer::kWidth, TfrmTimer::kHeight));
        QCOMPARE(m_timer->windowTitle(), QStringLiteral("计时器"));
        QCOMPARE(m_timer->tabBar->tabText(0), QStringLiteral("    秒表    "));
        QCOMPARE(m_timer->tabBar->tabText(1), QStringLiteral("    倒计时    "));
        QCOMPARE(m_timer->stopwatchText(), QStringLiteral("00:00:00"));
        QCOMPARE(m_timer->countDownText(), QStringLiteral("00:00:00"));
        QCOMPARE(m_timer->btnBegin->text(), QStringLiteral("开始"));
        QVERIFY(!m_timer->btnReset->isEnabled());
        QVERIFY(DimmingMaskWindow() && DimmingMaskWindow()->isVisible());
        // Nothing clipped: the digits fit their labels.
        const QFontMetrics digits(m_timer->labHour->font());
        QVERIFY(digits.horizontalAdvance(QStringLiteral("00")) <= m_timer->labHour->contentsRect().width());
        QVERIFY(QFontMetrics(m_timer->labStopwatch->font()).horizontalAdvance(QStringLiteral("00:00:00")) <=
                m_timer->labStopwatch->width());
        saveScreenshot(m_timer.get(), QStringLiteral("timer-stopwatch"));
    }

    void stopwatchCounts_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("shown");
        QTest::newRow("59") << 59 << "00:00:59";
        QTest::newRow("60") << 60 << "00:01:00";
        QTest::newRow("3599") << 3599 << "00:59:59";
        QTest::newRow("3600") << 3600 << "01:00:00";
        QTest::newRow("23:59:59") << 86399 << "23:59:59";
        QTest::newRow("wraps after 23:59:59") << 86400 << "00:00:00";
    }
    void stopwatchCounts()
    {
        QFETCH(int, ticks);
        QFETCH(QString, shown);
        QTest::mouseClick(m_timer->btnBegin, Qt::LeftButton);
        QCOMPARE(m_timer->btnBegin->text(), QStringLiteral("暂停"));
        this->ticks(ticks);
        QCOMPARE(m_timer->stopwatchText(), shown);
        QCOMPARE(m_timer->countDownText(), QStringLiteral("00:00:00")); // the other tab stands still
    }

    // The real one-second tick runs while "暂停" is the caption and stands still after it.
    void realTickRunsAndPauses()
    {
        QTest::mouseClick(m_timer->btnBegin, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_timer->stopwatchText() != QStringLiteral("00:00:00"), 5000);
        QTest::mouseClick(m_timer->btnBegin, Qt::LeftButton);
        QCOMPARE(m_timer->btnBegin->text(), QStringLiteral("开始"));
        const QString paused = m_timer->stopwatchText();
        QTest::qWait(1300);
        QCOMPARE(m_timer->stopwatchText(), paused);
    }

    // 00:01:00 counts down to 00:00:00 and stays there while still running; reaching it flashes
    // (and sounds where there is sound).
    void countDownStaysAtZero()
    {
        clickTab(TfrmTimer::CountDownPage);
        QCOMPARE(m_timer->currentPage(), int(TfrmTimer::CountDownPage));
        QTest::mouseClick(m_timer->btnMinutePlus, Qt::LeftButton);
        QCOMPARE(m_timer->countDownText(), QStringLiteral("00:01:00"));
        QTest::mouseClick(m_timer->btnBegin, Qt::LeftButton);
        ticks(1);
        QCOMPARE(m_timer->countDownText(), QStringLiteral("00:00:59"));
        ticks(58);
        QCOMPARE(m_timer->countDownText(), QStringLiteral("00:00:01"));
        QVERIFY(!m_timer->alarming());
        ticks(1);
        QCOMPARE(m_timer->countDownText(), QStringLiteral("00:00:00"));
        QVERIFY(m_timer->alarming());
        saveScreenshot(m_timer.get(), QStringLiteral("timer-countdown-end"));
        ticks(5);
        QCOMPARE(m_timer->countDownText(), QStringLiteral("00:00:00"));
        QVERIFY(m_timer->running());
        QCOMPARE(m_timer->btnBegin->text(), QStringLiteral("暂停"));
        QCOMPARE(m_timer->stopwatchText(), QStringLiteral("00:00:00"));
        // The flashing ends by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!m_timer->alarming(), 10000);
    }

    // Borrowing across the fields.
    void countDownBorrows()
    {
        clickTab(TfrmTimer::CountDownPage);
        QTest::mouseClick(m_timer->btnHourPlus, Qt::LeftButton);
        QTest::mouseClick(m_timer->btnBegin, Qt::LeftButton);
        ticks(1);
        QCOMPARE(m_timer->countDownText(), QStringLiteral("00:59:59"));
        ticks(3599);
        QCOMPARE(m_timer->countDownText(), QStringLiteral("00:00:00"));
    }

    // "+" and "-" with their limits, pressed as a teacher would.
    void settingButtonLimits_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("shown");
        QTest::newRow("seconds + 60 times") << "btnSecondPlus" << 60 << "00:00:60";
        QTest::newRow("seconds + 61 times") << "btnSecondPlus" << 61 << "00:01:00";
        QTest::newRow("minutes + 60 times") << "btnMinutePlus" << 60 << "00:60:00";
        QTest::newRow("minutes + 61 times") << "btnMinutePlus" << 61 << "01:00:00";
        QTest::newRow("hours stop at 24") << "btnHourPlus" << 30 << "24:00:00";
        QTest::newRow("hours - at 0") << "btnHourMinus" << 3 << "00:00:00";
        QTest::newRow("minutes - at 0") << "btnMinuteMinus" << 3 << "00:00:00";
        QTest::newRow("seconds - at 0") << "btnSecondMinus" << 3 << "00:00:00";
    }
    void settingButtonLimits()
    {
        QFETCH(QString, button);
        QFETCH(int, presses);
        QFETCH(QString, shown);
        clickTab(TfrmTimer::CountDownPage);
        auto* target = m_timer->findChild<QPushButton*>(button);
        QVERIFY(target);
        press(target, presses);
        QCOMPARE(m_timer->countDownText(), shown);
    }

    // Carrying into full hours stops at 24 too, and "-" takes one off again.
    void carryStopsAtTheHourLimit()
    {
        clickTab(TfrmTimer::CountDownPage);
        press(m_timer->btnHourPlus, 24);
        press(m_timer->btnMinutePlus, 61);
        QCOMPARE(m_timer->countDownText(), QStringLiteral("24:00:00"));
        press(m_timer->btnHourMinus, 1);
        press(m_timer->btnSecondPlus, 2);
        press(m_timer->btnSecondMinus, 1);
        QCOMPARE(m_timer->countDownText(), QStringLiteral("23:00:01"));
    }

    // Starting on the count-down hides the setting buttons and the frames; pausing keeps them
    // hidden; only "重置" brings them back. "重置" waits for the first start.
    void startPauseReset()
    {
        clickTab(TfrmTimer::CountDownPage);
        press(m_timer->btnSecondPlus, 5);
        QVERIFY(!m_timer->btnReset->isEnabled());
        QVERIFY(m_timer->btnSecondPlus->isVisible());
        QCOMPARE(m_timer->labSecond->frameShape(), QFrame::Box);
        QTest::mouseClick(m_timer->btnBegin, Qt::LeftButton);
        QVERIFY(m_timer->btnReset->isEnabled());
        QVERIFY(!m_timer->btnSecondPlus->isVisible());
        QCOMPARE(m_timer->labSecond->frameShape(), QFrame::NoFrame);
        QTest::mouseClick(m_timer->btnBegin, Qt::LeftButton);
        QCOMPARE(m_timer->btnBegin->text(), QStringLiteral("开始"));
        QVERIFY(!m_timer->running());
        QVERIFY(!m_timer->btnHourPlus->isVisible());
        QTest::mouseClick(m_timer->btnReset, Qt::LeftButton);
        QVERIFY(m_timer->btnHourPlus->isVisible());
        QCOMPARE(m_timer->labSecond->frameShape(), QFrame::Box);
        QCOMPARE(m_timer->countDownText(), QStringLiteral("00:00:00"));
        QVERIFY(m_timer->btnReset->isEnabled()); // once started, it stays available
        saveScreenshot(m_timer.get(), QStringLiteral("timer-countdown"));
    }

    // Switching tabs is refused while the tick runs and allowed after "暂停".
    void tabsLockedWhileRunning()
    {
        QTest::mouseClick(m_timer->btnBegin, Qt::LeftButton);
        clickTab(TfrmTimer::CountDownPage);
        QCOMPARE(m_timer->currentPage(), int(TfrmTimer::StopwatchPage));
        QCOMPARE(m_timer->tabBar->currentIndex(), 0);
        QCOMPARE(m_timer->PageControl1->currentWidget(), m_timer->tsStopwatch);
        m_timer->tabBar->setCurrentIndex(1); // any other way in is turned back too
        QCOMPARE(m_timer->tabBar->currentIndex(), 0);
        QTest::mouseClick(m_timer->btnBegin, Qt::LeftButton);
        clickTab(TfrmTimer::CountDownPage);
        QCOMPARE(m_timer->currentPage(), int(TfrmTimer::CountDownPage));
        QCOMPARE(m_timer->PageControl1->currentWidget(), m_timer->tsCountDown);
    }

    // Dragging the tab strip moves the window by the pointer's way; the close image closes it.
    void dragAndClose()
    {
        const QPoint start = m_timer->pos();
        QWidget* strip = m_timer->pnlTabs;
        const QPoint at(strip->width() - 60, 10);
        QTest::mousePress(strip, Qt::LeftButton, {}, at);
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(30, 20)),
                         strip->mapToGlobal(QPointF(at + QPoint(30, 20))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(strip, &move);
        QTest::mouseRelease(strip, Qt::LeftButton, {}, at + QPoint(30, 20));
        QCOMPARE(m_timer->pos(), start + QPoint(30, 20));

        QTest::mouseClick(m_timer->btnBegin, Qt::LeftButton);
        QTest::mouseClick(m_timer->imgClose, Qt::LeftButton);
        QVERIFY(!m_timer->isVisible());
        QVERIFY(!m_timer->running());
        QVERIFY(!DimmingMaskWindow() || !DimmingMaskWindow()->isVisible());
    }

    // For the projector: a double click on the tab strip enlarges the window and the digits with
    // it; another one brings back the design size.
    void projectorSize()
    {
        const int designDigits = m_timer->labHour->font().pixelSize();
        const QPoint free(m_timer->pnlTabs->width() - 80, 10); // the strip right of the tabs
        QTest::mouseDClick(m_timer->pnlTabs, Qt::LeftButton, {}, free);
        QVERIFY(m_timer->width() > TfrmTimer::kWidth);
        QVERIFY(m_timer->labHour->font().pixelSize() > designDigits);
        QVERIFY(QFontMetrics(m_timer->labStopwatch->font()).horizontalAdvance(QStringLiteral("00:00:00")) <=
                m_timer->labStopwatch->width());
        saveScreenshot(m_timer.get(), QStringLiteral("timer-projector"));
        QTest::mouseDClick(m_timer->pnlTabs, Qt::LeftButton, {}, free);
        QCOMPARE(m_timer->size(), QSize(TfrmTimer::kWidth, TfrmTimer::kHeight));
        QCOMPARE(m_timer->labHour->font().pixelSize(), designDigits);
    }
};

QTEST_MAIN(TestClassTimer)
#include "tst_classtimer.moc"
