#pragma once

#include <QDialog>
#include <QPoint>
#include <QTimer>

#include <memory>

class QLabel;
class QPushButton;
class QSizeGrip;
class QSoundEffect;
class QStackedWidget;
class QTabBar;
class QTemporaryDir;
class TClickLabel;

// The classroom timer "计时器": a stopwatch and a count-down on two tabs, one start/pause button and
// a reset. Frameless; dragged by its tab strip, closed by the strip's close image. The digits grow
// with the window (size grip, or a double click on the tab strip for projector size), and the
// count-down's end flashes and sounds so that the class notices it.
class TfrmTimer : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 393;
    static constexpr int kHeight = 241;
    enum Page
    {
        StopwatchPage = 0,
        CountDownPage = 1
    };

    explicit TfrmTimer(QWidget* parent = nullptr);
    ~TfrmTimer() override;

    // "开始" / "暂停".
    void BeginClick();
    // "重置".
    void ResetClick();
    // The one-second tick; public so that a test can drive the clock.
    void Tick();
    // The count-down's "+" and "-" of hours (0), minutes (1) or seconds (2).
    void Plus(int field);
    void Minus(int field);
    // Asks for the other tab as a click would; refused while the tick runs.
    bool selectPage(int page);

    bool running() const { return m_tick.isActive(); }
    int currentPage() const;
    QString stopwatchText() const;
    QString countDownText() const;
    // True while the end of a count-down is being signalled.
    bool alarming() const { return m_flash.isActive(); }
    // Toggles between the design size and a large one for the projector.
    void toggleLargeSize();

    QWidget* pnlTabs = nullptr;
    QTabBar* tabBar = nullptr;
    TClickLabel* imgClose = nullptr;
    QStackedWidget* PageControl1 = nullptr;
    QWidget* tsStopwatch = nullptr;
    QWidget* tsCountDown = nullptr;
    QLabel* labStopwatch = nullptr;
    QLabel* labHour = nullptr;
    QLabel* labMinute = nullptr;
    QLabel* labSecond = nullptr;
    QLabel* labColon1 = nullptr;
    QLabel* labColon2 = nullptr;
    QPushButton* btnHourPlus = nullptr;
    QPushButton* btnHourMinus = nullptr;
    QPushButton* btnMinutePlus = nullptr;
    QPushButton* btnMinuteMinus = nullptr;
    QPushButton* btnSecondPlus = nullptr;
    QPushButton* btnSecondMinus = nullptr;
    QWidget* pnlBottom = nullptr;
    QPushButton* btnBegin = nullptr;
    QPushButton* btnReset = nullptr;
    QSizeGrip* grip = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void showStopwatch();
    void showCountDown();
    void setSettingButtonsVisible(bool visible);
    void startAlarm();
    void stopAlarm();
    void flash();
    void layoutContents();
    QList<QPushButton*> settingButtons() const;
    QList<QLabel*> countDownLabels() const;

    QTimer m_tick;
    QTimer m_flash;
    int m_flashes = 0;
    int m_swHours = 0;
    int m_swMinutes = 0;
    int m_swSeconds = 0;
    int m_cdHours = 0;
    int m_cdMinutes = 0;
    int m_cdSeconds = 0;
    int m_page = StopwatchPage;
    bool m_dragging = false;
    QPoint m_dragOffset;
    bool m_placed = false;
    bool m_maskShown = false;
    QSize m_normalSize{kWidth, kHeight};
    std::unique_ptr<QTemporaryDir> m_soundDir;
    std::unique_ptr<QSoundEffect> m_sound;
};

// The tool button "计时器": the timer, modal over the main window, freed when closed.
void ShowClassTimer();
