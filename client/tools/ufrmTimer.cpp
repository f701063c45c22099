/*
 * Runs a frameless modal dialog with a stopwatch page and a count-down page, both driven by one
 * 1-second QTimer that Tick() applies to whichever page is current. The tab strip switches pages
 * only through selectPage(), which refuses while running, so a page change never happens
 * mid-count. When the count-down reaches zero, startAlarm() flashes the digits with a second timer
 * and plays a generated beep written to a temporary WAV file. Every child is placed by
 * layoutContents() from fixed design coordinates scaled to the window size, and the window is
 * dragged from its strip or pages. A dimming mask is shown on construction and hidden by done() or
 * the destructor.
 */
#include "ufrmTimer.h"

#include "ufrmAlpha.h"
#include "ufrmMessage.h"
#include "uWindowPieces.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QSoundEffect>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtEndian>
#include <QUrl>

#include <cmath>

namespace {

const QColor kDigitColor{40, 44, 52};
const QColor kAlarmColor{220, 30, 30};
// flash() flips on even and odd counts, so the count limits how many colour changes happen before
// stopAlarm().
constexpr int kFlashes = 16;        // 8 on, 8 off
constexpr int kFlashInterval = 300; // ms

QString twoDigits(int value)
{
    // Zero-padded to two digits: 7 becomes "07".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString bottomButtonStyle()
{
    return QStringLiteral("QPushButton { color: rgb(40, 44, 52); background: %1; border: 1px solid %2;"
                          " border-radius: 4px; }"
                          "QPushButton:hover { color: white; background: %3; border-color: %3; }"
                          "QPushButton:pressed { color: white; background: %4; border-color: %4; }"
                          "QPushButton:disabled { color: rgb(170, 170, 170); background: %1;"
                          " border-color: rgb(225, 225, 225); }")
        .arg(dpstyle::css(dpstyle::kSecondThemeColor), dpstyle::css(QColor(200, 200, 200)),
             dpstyle::css(dpstyle::kHighlightColor), dpstyle::css(dpstyle::kHighlightColor.darker(125)));
}

QString settingButtonStyle()
{
    return QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                          " border-radius: 3px; font-weight: bold; }"
                          "QPushButton:hover { color: white; background: %1; border-color: %1; }"
                          "QPushButton:pressed { color: white; background: %3; }")
        .arg(dpstyle::css(dpstyle::kHighlightColor), dpstyle::css(dpstyle::kThemeColor),
             dpstyle::css(dpstyle::kHighlightColor.darker(125)));
}

// The selected tab's caption in the title colour on the page, the other in the title text colour
// on the strip.
QString tabStyle(int fontPx)
{
    return QStringLiteral("QTabBar { background: transparent; font-size: %1px; }"
                          "QTabBar::tab { color: %2; background: transparent; border: none;"
                          " border-top-left-radius: 5px; border-top-right-radius: 5px;"
                          " padding: %3px 0px; margin-right: 2px; }"
                          "QTabBar::tab:selected { color: %4; background: %5; }"
                          "QTabBar::tab:!selected:hover { background: rgba(255, 255, 255, 45); }")
        .arg(fontPx)
        .arg(dpstyle::css(dpstyle::kTitleTextColor))
        .arg(std::max(3, fontPx / 3))
        .arg(dpstyle::css(dpstyle::kTitleColor), dpstyle::css(dpstyle::kPageColor));
}

// Three short beeps as a WAV file (16-bit mono PCM): the count-down's end.
QByteArray beepWave()
{
    // Each beep is 18/100 s at 22050 Hz, which is 3969 samples of an 880 Hz sine, followed by 2205
    // silent samples, which is 4410 zero bytes.
    constexpr int rate = 22050;
    QByteArray samples;
    for (int beep = 0; beep < 3; ++beep) {
        for (int i = 0; i < rate * 18 / 100; ++i) {
            // The amplitude rises over the first 200 samples and falls over the last 200, so each
            // beep starts and ends softly rather than at full level.
            const double envelope = std::min(1.0, std::min(i, rate * 18 / 100 - i) / 200.0);
            const auto value = qint16(9000 * envelope * std::sin(2 * M_PI * 880 * i / rate));
            samples.append(reinterpret_cast<const char*>(&value), 2);
        }
        samples.append(QByteArray(rate / 10 * 2, '\0'));
    }
    QByteArray wave;
    const auto put32 = [&wave](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        wave.append(reinterpret_cast<const char*>(&le), 4);
    };
    const auto put16 = [&wave](quint16 v) {
        const quint16 le = qToLittleEndian(v);
        wave.append(reinterpret_cast<const char*>(&le), 2);
    };
    wave.append("RIFF");
    // The RIFF size is the 36 header bytes after this field plus the data. Three beeps give 3 ×
    // (7938 + 4410) = 37044 data bytes, so the field holds 37080.
    put32(quint32(36 + samples.size()));
    wave.append("WAVEfmt ");
    put32(16);
    // PCM format 1, one channel, the sample rate, a byte rate of rate × 2, a block align of 2 and
    // 16 bits per sample, matching the qint16 mono samples.
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    wave.append("data");
    put32(quint32(samples.size()));
    wave.append(samples);
    return wave;
}

} // namespace

TfrmTimer::TfrmTimer(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("frmTimer"));
    setWindowTitle(QStringLiteral("计时器"));
    setFont(dpstyle::songFont(12));
    resize(kWidth, kHeight);
    setMinimumSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, dpstyle::kPageColor);
    setPalette(pal);

    pnlTabs = new QWidget(this);
    pnlTabs->setObjectName(QStringLiteral("pnlTabs"));
    pnlTabs->setAttribute(Qt::WA_StyledBackground);
    pnlTabs->setStyleSheet(
        QStringLiteral("#pnlTabs { background: %1; }").arg(dpstyle::css(dpstyle::kTitleColor)));
    tabBar = new QTabBar(pnlTabs);
    tabBar->setObjectName(QStringLiteral("tabBar"));
    tabBar->setDrawBase(false);
    tabBar->setExpanding(false);
    tabBar->setFocusPolicy(Qt::NoFocus);
    tabBar->setCursor(Qt::PointingHandCursor);
    tabBar->addTab(QStringLiteral("    秒表    "));
    tabBar->addTab(QStringLiteral("    倒计时    "));
    imgClose = new TClickLabel(pnlTabs);
    imgClose->setObjectName(QStringLiteral("imgClose"));
    imgClose->setAlignment(Qt::AlignCenter);
    imgClose->setCursor(Qt::PointingHandCursor);
    imgClose->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/Close")));
    imgClose->setToolTip(QStringLiteral("关闭"));
    imgClose->setStyleSheet(QStringLiteral("QLabel { background: transparent; border-radius: 3px; }"
                                           "QLabel:hover { background: rgba(255, 255, 255, 60); }"));
    connect(imgClose, &TClickLabel::clicked, this, &QDialog::close);

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tsStopwatch = new QWidget(PageControl1);
    tsStopwatch->setObjectName(QStringLiteral("tsStopwatch"));
    tsCountDown = new QWidget(PageControl1);
    tsCountDown->setObjectName(QStringLiteral("tsCountDown"));
    PageControl1->addWidget(tsStopwatch);
    PageControl1->addWidget(tsCountDown);

    labStopwatch = new QLabel(QStringLiteral("00:00:00"), tsStopwatch);
    labStopwatch->setObjectName(QStringLiteral("labStopwatch"));
    labStopwatch->setAlignment(Qt::AlignCenter);
    const auto digitLabel = [this](const char* name, const QString& text) {
        auto* label = new QLabel(text, tsCountDown);
        label->setObjectName(QLatin1String(name));
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    labHour = digitLabel("labHour", QStringLiteral("00"));
    labColon1 = digitLabel("labColon1", QStringLiteral(":"));
    labMinute = digitLabel("labMinute", QStringLiteral("00"));
    labColon2 = digitLabel("labColon2", QStringLiteral(":"));
    labSecond = digitLabel("labSecond", QStringLiteral("00"));
    for (QLabel* label : {labStopwatch, labHour, labColon1, labMinute, labColon2, labSecond}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, kDigitColor);
        label->setPalette(p);
    }
    const auto settingButton = [this](const char* name, const QString& caption) {
        auto* button = new QPushButton(caption, tsCountDown);
        button->setObjectName(QLatin1String(name));
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        // Holding a button repeats its click, so a value can be run up without clicking
        // repeatedly.
        button->setAutoRepeat(true);
        button->setStyleSheet(settingButtonStyle());
        return button;
    };
    btnHourPlus = settingButton("btnHourPlus", QStringLiteral("+"));
    btnHourMinus = settingButton("btnHourMinus", QStringLiteral("-"));
    btnMinutePlus = settingButton("btnMinutePlus", QStringLiteral("+"));
    btnMinuteMinus = settingButton("btnMinuteMinus", QStringLiteral("-"));
    btnSecondPlus = settingButton("btnSecondPlus", QStringLiteral("+"));
    btnSecondMinus = settingButton("btnSecondMinus", QStringLiteral("-"));
    connect(btnHourPlus, &QPushButton::clicked, this, [this] { Plus(0); });
    connect(btnMinutePlus, &QPushButton::clicked, this, [this] { Plus(1); });
    connect(btnSecondPlus, &QPushButton::clicked, this, [this] { Plus(2); });
    connect(btnHourMinus, &QPushButton::clicked, this, [this] { Minus(0); });
    connect(btnMinuteMinus, &QPushButton::clicked, this, [this] { Minus(1); });
    connect(btnSecondMinus, &QPushButton::clicked, this, [this] { Minus(2); });

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setAttribute(Qt::WA_StyledBackground);
    pnlBottom->setStyleSheet(QStringLiteral("#pnlBottom { background: %1; border-top: 1px solid %2; }")
                                 .arg(dpstyle::css(dpstyle::kPageColor), dpstyle::css(dpstyle::kThemeColor)));
    btnBegin = new QPushButton(QStringLiteral("开始"), pnlBottom);
    btnBegin->setObjectName(QStringLiteral("btnBegin"));
    btnReset = new QPushButton(QStringLiteral("重置"), pnlBottom);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    for (QPushButton* button : {btnBegin, btnReset}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(bottomButtonStyle());
    }
    connect(btnBegin, &QPushButton::clicked, this, &TfrmTimer::BeginClick);
    connect(btnReset, &QPushButton::clicked, this, &TfrmTimer::ResetClick);
    grip = new QSizeGrip(pnlBottom);
    grip->setObjectName(QStringLiteral("grip"));

    connect(tabBar, &QTabBar::currentChanged, this, [this](int index) {
        // Only a switch that selectPage() allowed stands; anything else goes back.
        if (index != m_page) {
            const QSignalBlocker block(tabBar);
            tabBar->setCurrentIndex(m_page);
        }
    });
    // The strip, the tab bar and the pages all drag the window, and the tab bar's presses and
    // wheel are also screened in eventFilter().
    for (QWidget* handle : {static_cast<QWidget*>(pnlTabs), static_cast<QWidget*>(tabBar),
                            static_cast<QWidget*>(PageControl1), tsStopwatch, tsCountDown})
        handle->installEventFilter(this);

    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &TfrmTimer::Tick);
    m_flash.setInterval(kFlashInterval);
    connect(&m_flash, &QTimer::timeout, this, &TfrmTimer::flash);

    // Zeroes both clocks, fills the labels and shows the setting buttons before the first layout.
    ResetClick();
    // "重置" waits for the first start of the window's life.
    btnReset->setEnabled(false);
    layoutContents();
    // The destructor and done() hide the mask only while m_maskShown is set, and done() clears it
    // so the mask is hidden once.
    ShowDimmingMask();
    m_maskShown = true;
}

TfrmTimer::~TfrmTimer()
{
    if (m_maskShown) {
        if (TfrmAlpha* mask = DimmingMaskWindow())
            mask->hide();
    }
}

QList<QPushButton*> TfrmTimer::settingButtons() const
{
    return {btnHourPlus, btnHourMinus, btnMinutePlus, btnMinuteMinus, btnSecondPlus, btnSecondMinus};
}

QList<QLabel*> TfrmTimer::countDownLabels() const
{
    return {labHour, labMinute, labSecond};
}

int TfrmTimer::currentPage() const
{
    return m_page;
}

QString TfrmTimer::stopwatchText() const
{
    return labStopwatch->text();
}

QString TfrmTimer::countDownText() const
{
    return labHour->text() + QLatin1Char(':') + labMinute->text() + QLatin1Char(':') + labSecond->text();
}

bool TfrmTimer::selectPage(int page)
{
    // Asking for the current page always succeeds, even while running.
    if (page == m_page)
        return true;
    // Refused while counting or for an index outside the two pages. The caller keeps the old page,
    // and the tab bar is not touched.
    if (running() || page < 0 || page > CountDownPage)
        return false;
    m_page = page;
    // A flashing count-down stops when the user leaves its page.
    stopAlarm();
    {
        const QSignalBlocker block(tabBar);
        tabBar->setCurrentIndex(page);
    }
    PageControl1->setCurrentIndex(page);
    return true;
}

void TfrmTimer::BeginClick()
{
    // Start or resume: the same tick continues from the shown values. Pause keeps them and
    // silences a running alarm.
    if (!running()) {
        btnBegin->setText(QStringLiteral("暂停"));
        m_tick.start();
        btnReset->setEnabled(true);
    } else {
        btnBegin->setText(QStringLiteral("开始"));
        m_tick.stop();
        stopAlarm();
    }
    // The setting buttons go on both start and pause. Only ResetClick() brings them back.
    if (m_page == CountDownPage)
        setSettingButtonsVisible(false);
}

void TfrmTimer::ResetClick()
{
    // Reset clears both pages, not just the current one.
    m_swHours = m_swMinutes = m_swSeconds = 0;
    m_cdHours = m_cdMinutes = m_cdSeconds = 0;
    showStopwatch();
    showCountDown();
    btnBegin->setText(QStringLiteral("开始"));
    m_tick.stop();
    stopAlarm();
    setSettingButtonsVisible(true);
}

void TfrmTimer::Tick()
{
    if (m_page == StopwatchPage) {
        // Seconds and minutes carry at 59, and hours wrap after 23, so 23:59:59 is followed by
        // 00:00:00.
        if (m_swSeconds < 59) {
            ++m_swSeconds;
        } else {
            m_swSeconds = 0;
            if (m_swMinutes < 59) {
                ++m_swMinutes;
            } else {
                m_swMinutes = 0;
                m_swHours = m_swHours < 23 ? m_swHours + 1 : 0;
            }
        }
        showStopwatch();
        return;
    }
    // Taken before the decrement, so the alarm starts only on the tick that reaches zero, not on
    // later ticks that stay at zero or when starting from 00:00:00.
    const bool wasRunning = m_cdHours > 0 || m_cdMinutes > 0 || m_cdSeconds > 0;
    // Borrows down the fields. 01:00:00 becomes 00:59:59, and 00:01:00 becomes 00:00:59.
    if (m_cdSeconds > 0) {
        --m_cdSeconds;
    } else if (m_cdMinutes > 0) {
        --m_cdMinutes;
        m_cdSeconds = 59;
    } else if (m_cdHours > 0) {
        --m_cdHours;
        m_cdMinutes = m_cdSeconds = 59;
    }
    showCountDown();
    // The tick goes on at 00:00:00 until "暂停" or "重置"; the moment it gets there is signalled.
    if (wasRunning && m_cdHours == 0 && m_cdMinutes == 0 && m_cdSeconds == 0)
        startAlarm();
}

void TfrmTimer::Plus(int field)
{
    switch (field) {
    case 0:
        // Hours stop at 24; further clicks do nothing.
        if (m_cdHours < 24)
            ++m_cdHours;
        break;
    case 1:
        // Minutes and seconds go up to 60. The next click sets the field to 0 and adds one to the
        // field above, so 00:60:00 followed by a minute click gives 01:00:00.
        if (m_cdMinutes < 60) {
            ++m_cdMinutes;
        } else {
            m_cdMinutes = 0;
            Plus(0);
        }
        break;
    case 2:
        if (m_cdSeconds < 60) {
            ++m_cdSeconds;
        } else {
            m_cdSeconds = 0;
            Plus(1);
        }
        break;
    default:
        return;
    }
    showCountDown();
}

void TfrmTimer::Minus(int field)
{
    // Each field only counts down to 0 and never borrows from the field above. An unknown field
    // index changes nothing but still redraws.
    int* value = field == 0 ? &m_cdHours : field == 1 ? &m_cdMinutes : field == 2 ? &m_cdSeconds : nullptr;
    if (value && *value > 0)
        --*value;
    showCountDown();
}

void TfrmTimer::showStopwatch()
{
    labStopwatch->setText(twoDigits(m_swHours) + QLatin1Char(':') + twoDigits(m_swMinutes) +
                          QLatin1Char(':') + twoDigits(m_swSeconds));
}

void TfrmTimer::showCountDown()
{
    labHour->setText(twoDigits(m_cdHours));
    labMinute->setText(twoDigits(m_cdMinutes));
    labSecond->setText(twoDigits(m_cdSeconds));
}

void TfrmTimer::setSettingButtonsVisible(bool visible)
{
    for (QPushButton* button : settingButtons())
        button->setVisible(visible);
    // The grooved frames belong to setting; a running count-down shows bare digits.
    for (QLabel* label : countDownLabels()) {
        label->setFrameShape(visible ? QFrame::Box : QFrame::NoFrame);
        label->setFrameShadow(QFrame::Sunken);
    }
}

void TfrmTimer::startAlarm()
{
    // Starts the flashing from zero and shows the alarm colour at once instead of waiting one
    // interval.
    m_flashes = 0;
    m_flash.start();
    flash();
    // The WAV file is written only once, on the first alarm, and the sound and its directory are
    // kept for later alarms. If the directory, the open or the write fails, m_sound stays empty,
    // and the next alarm tries again.
    if (!m_sound) {
        m_soundDir = std::make_unique<QTemporaryDir>();
        const QString path = m_soundDir->filePath(QStringLiteral("end.wav"));
        QFile file(path);
        if (m_soundDir->isValid() && file.open(QIODevice::WriteOnly) && file.write(beepWave()) > 0) {
            file.close();
            m_sound = std::make_unique<QSoundEffect>();
            m_sound->setSource(QUrl::fromLocalFile(path));
        }
    }
    // A machine without sound only flashes.
    if (m_sound)
        m_sound->play();
}

void TfrmTimer::stopAlarm()
{
    // Safe to call when nothing flashes: it always resets the count and the digit colours.
    m_flash.stop();
    m_flashes = 0;
    if (m_sound)
        m_sound->stop();
    for (QLabel* label : {labHour, labColon1, labMinute, labColon2, labSecond}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, kDigitColor);
        label->setPalette(p);
    }
}

void TfrmTimer::flash()
{
    // Even counts show the alarm colour, odd counts the normal colour. Once the count passes
    // kFlashes, stopAlarm() stops the timer and restores the normal colour.
    const bool on = m_flashes % 2 == 0;
    for (QLabel* label : {labHour, labColon1, labMinute, labColon2, labSecond}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, on ? kAlarmColor : kDigitColor);
        label->setPalette(p);
    }
    if (++m_flashes > kFlashes)
        stopAlarm();
}

void TfrmTimer::toggleLargeSize()
{
    // Uses the window's own screen, falling back to the primary screen and then to 1280 x 800.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QPoint centre = geometry().center();
    // Enlarges from the normal size or from anything narrower than half the screen; otherwise it
    // returns to m_normalSize.
    if (size() == m_normalSize || width() < area.width() / 2) {
        // As large as the screen allows at the design's proportions, a margin left for the mask.
        const double scale = std::min(area.width() * 0.8 / kWidth, area.height() * 0.8 / kHeight);
        resize(int(kWidth * scale), int(kHeight * scale));
    } else {
        resize(m_normalSize);
    }
    // The old centre is kept, so the window grows or shrinks around its middle.
    move(centre - QPoint(width() / 2, height() / 2));
}

void TfrmTimer::layoutContents()
{
    // Positions scale per axis, and fonts scale by the smaller factor so that text fits both ways.
    // Doubling the window puts labHour at 80, 92 with size 168 x 140.
    const double sx = double(width()) / kWidth;
    const double sy = double(height()) / kHeight;
    const double s = std::min(sx, sy);
    const auto place = [&](QWidget* widget, int x, int y, int w, int h) {
        widget->setGeometry(int(std::lround(x * sx)), int(std::lround(y * sy)), int(std::lround(w * sx)),
                            int(std::lround(h * sy)));
    };
    // The tab strip and the bottom bar keep 36 and 42 design pixels scaled vertically; the pages
    // take what remains.
    const int stripHeight = int(std::lround(36 * sy));
    pnlTabs->setGeometry(0, 0, width(), stripHeight);
    tabBar->setStyleSheet(tabStyle(int(std::lround(dpstyle::pointsToPixels(11) * s))));
    // The tab bar sizes itself from the scaled font, then sits on the strip's bottom edge.
    tabBar->adjustSize();
    tabBar->move(int(std::lround(8 * sx)), stripHeight - tabBar->height());
    const int closeSize = int(std::lround(25 * s));
    imgClose->setGeometry(width() - closeSize - int(std::lround(6 * s)), (stripHeight - closeSize) / 2,
                          closeSize, closeSize);
    const int bottomHeight = int(std::lround(42 * sy));
    PageControl1->setGeometry(0, stripHeight, width(), height() - stripHeight - bottomHeight);
    pnlBottom->setGeometry(0, height() - bottomHeight, width(), bottomHeight);

    QFont digits = dpstyle::songFont(int(std::lround(dpstyle::pointsToPixels(42) * s)), true);
    for (QLabel* label : {labStopwatch, labHour, labColon1, labMinute, labColon2, labSecond})
        label->setFont(digits);
    // Page coordinates of the design: 393 x 163.
    place(labStopwatch, 0, 40, kWidth, 80);
    place(labHour, 40, 46, 84, 70);
    place(labColon1, 124, 46, 30, 70);
    place(labMinute, 154, 46, 84, 70);
    place(labColon2, 238, 46, 30, 70);
    place(labSecond, 268, 46, 84, 70);
    const int columns[] = {40, 154, 268};
    QPushButton* plus[] = {btnHourPlus, btnMinutePlus, btnSecondPlus};
    QPushButton* minus[] = {btnHourMinus, btnMinuteMinus, btnSecondMinus};
    const QFont buttonFont = dpstyle::songFont(int(std::lround(16 * s)), true);
    for (int i = 0; i < 3; ++i) {
        // The plus and minus buttons sit centred above and below their digit column: 22 + 40 + 22
        // = 84, the column's width.
        place(plus[i], columns[i] + 22, 14, 40, 26);
        place(minus[i], columns[i] + 22, 122, 40, 26);
        plus[i]->setFont(buttonFont);
        minus[i]->setFont(buttonFont);
    }
    const QFont bottomFont = dpstyle::songFont(int(std::lround(dpstyle::pointsToPixels(11) * s)));
    const auto placeBottom = [&](QWidget* widget, int x, int w) {
        // Both bottom buttons keep a scaled 6 px margin above and below inside the bottom bar.
        widget->setGeometry(int(std::lround(x * sx)), int(std::lround(6 * sy)), int(std::lround(w * sx)),
                            bottomHeight - 2 * int(std::lround(6 * sy)));
    };
    placeBottom(btnBegin, 96, 90);
    placeBottom(btnReset, 207, 90);
    btnBegin->setFont(bottomFont);
    btnReset->setFont(bottomFont);
    // The size grip stays a fixed 14 px in the bottom-right corner at every scale.
    grip->setGeometry(pnlBottom->width() - 14, pnlBottom->height() - 14, 14, 14);
}

void TfrmTimer::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutContents();
    dpstyle::roundWidget(this, 8);
}

void TfrmTimer::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Placed only on the first show; later shows keep wherever the user dragged the window.
    if (m_placed)
        return;
    m_placed = true;
    // Over the centre of the main window.
    if (QWidget* main = FindMainWindow())
        move(main->geometry().center() - rect().center());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    dpstyle::roundWidget(this, 8);
}

bool TfrmTimer::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A left press on a tab asks selectPage(), which may refuse while running.
        if (watched == tabBar && mouse->button() == Qt::LeftButton) {
            const int tab = tabBar->tabAt(mouse->position().toPoint());
            if (tab >= 0 && tab != m_page)
                (void)selectPage(tab);
        }
        if (mouse->button() == Qt::LeftButton) {
            m_dragging = true;
            m_dragOffset = mouse->globalPosition().toPoint() - pos();
        }
        // The tab bar's own handling would switch tabs; selectPage() decides that.
        return watched == tabBar;
    }
    case QEvent::MouseButtonDblClick:
        // A double-click on the strip toggles the large size, and the drag that its first press
        // started is cancelled.
        if (watched == tabBar || watched == pnlTabs) {
            m_dragging = false;
            toggleLargeSize();
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (m_dragging) {
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    case QEvent::Wheel:
        // The wheel over the tabs would switch them behind the running check.
        return watched == tabBar;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmTimer::done(int result)
{
    // Every way of closing stops the count and the alarm before the mask goes.
    m_tick.stop();
    stopAlarm();
    if (m_maskShown) {
        if (TfrmAlpha* mask = DimmingMaskWindow())
            mask->hide();
        m_maskShown = false;
    }
    QDialog::done(result);
}

void ShowClassTimer()
{
    // Runs modally on the stack, so the dialog is destroyed when exec() returns, and its
    // destructor's mask check finds m_maskShown already cleared by done().
    TfrmTimer timer(FindMainWindow());
    timer.exec();
}
