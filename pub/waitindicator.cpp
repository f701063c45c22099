/*
 * Implements the waiting indicator: a BusyMark that turns on a timer only while visible, a
 * WaitIndicator window holding the mark and a wrapping label, and WaitingStack, one global stack
 * of texts that decides when the window exists. push creates the window on the first open pair and
 * reuses it for nested ones; pop shows the previous text, or closes and forgets the window once
 * the stack is empty. Both present and pop paint at once, because callers often block the thread
 * right after.
 */
#include "waitindicator.h"

#include "framelessdialog.h"
#include "pubstyle.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace pubui {

BusyMark::BusyMark(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("imgBusy"));
    setFixedSize(28, 28);
    // Each 60 ms tick moves the arc 30 degrees, so a full turn takes 12 ticks, 720 ms; the modulo
    // keeps the angle between 0 and 330.
    m_timer.setInterval(60);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 3-pixel inset leaves room for the 3.5-pixel pen, so the ring's stroke is not clipped at
    // the widget's edge.
    const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(QPen(pubstyle::kThemeColor, 3.5));
    p.drawEllipse(ring);
    QPen arc(pubstyle::kTitleColor, 3.5);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt counts angles counter-clockwise in 1/16 degree; turn clockwise.
    p.drawArc(ring, (90 - m_angle) * 16, -100 * 16);
}

void BusyMark::showEvent(QShowEvent* event)
{
    // The timer runs only while the mark is shown, so a hidden indicator schedules no repaints.
    m_timer.start();
    QWidget::showEvent(event);
}

void BusyMark::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

// A top-level window with no Qt parent. With an owner it is kept above that owner's top-level
// window; without one it stays on top of all windows. The owner is reduced to its top-level window
// so place centres over the whole window.
WaitIndicator::WaitIndicator(QWidget* owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           (owner ? Qt::WindowFlags() : Qt::WindowStaysOnTopHint))
    , m_owner(owner ? owner->window() : nullptr)
    , m_mark(new BusyMark(this))
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("frmWaiting"));
    stayAboveOwner(this, m_owner);
    // Shown without activation and refusing focus, so keystrokes keep going to the window the user
    // was in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(pubstyle::uiFont(15));
    m_label->setObjectName(QStringLiteral("labWaiting"));
    m_label->setWordWrap(true);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, pubstyle::kTextColor);
    m_label->setPalette(pal);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 16, 26, 16);
    row->setSpacing(14);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
}

void WaitIndicator::setText(const QString& text)
{
    m_label->setText(text);
    const QFontMetrics fm(m_label->font());
    // The label width follows the text between 120 and 380 pixels: a text 150 pixels wide gives
    // 152, and a 500-pixel text is held to 380 and wraps onto more lines.
    const int textWidth = qMin(fm.horizontalAdvance(text) + 2, 380);
    m_label->setMinimumWidth(qMax(120, textWidth));
    m_label->setMaximumWidth(380);
    adjustSize();
    setMinimumHeight(64);
    // The size just changed, so a visible window is centred again.
    if (isVisible())
        place();
}

void WaitIndicator::present()
{
    place();
    show();
    raise();
    // A freshly mapped window only shows what is painted after the window system exposes it;
    // wait briefly for that (input stays queued) and paint at once, because the caller is
    // usually about to block this thread in a remote call.
    QElapsedTimer waited;
    waited.start();
    // Waits at most 250 ms in 20 ms slices; a window that is never exposed still gets the repaint
    // afterwards.
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 250)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    repaint();
}

void WaitIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), pubstyle::kPageColor);
    p.setPen(QPen(pubstyle::kTitleColor, 1.0));
    const qreal r = pubstyle::kCornerEllipse / 2.0;
    // The half-pixel inset puts the 1-pixel border on pixel centres, so the antialiased line stays
    // sharp and is not cut by the mask.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

void WaitIndicator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // setText resizes the window, so the mask is rebuilt here to keep the corners matching the new
    // size.
    pubstyle::roundWindow(this);
}

void WaitIndicator::place()
{
    QRect area;
    // A hidden owner gives no useful frame, so the indicator centres on the screen under the
    // cursor, or else on the primary screen.
    if (m_owner && m_owner->isVisible()) {
        area = m_owner->frameGeometry();
    } else {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            area = screen->availableGeometry();
    }
    // With no screen at all the window stays wherever it is.
    if (!area.isValid())
        return;
    QRect r(QPoint(0, 0), size());
    r.moveCenter(area.center());
    move(r.topLeft());
}

WaitingStack& WaitingStack::instance()
{
    static WaitingStack stack;
    return stack;
}

void WaitingStack::push(QWidget* owner, const QString& text)
{
    // Each push adds a level even when the window already exists; pop removes one.
    m_texts.append(text);
    if (!m_indicator) {
        // The owner counts only when the window is created: nested pushes with another owner reuse
        // it. WA_DeleteOnClose destroys it on close, and the QPointer then reads null.
        m_indicator = new WaitIndicator(owner);
        m_indicator->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_indicator->setText(text);
    m_indicator->present();
}

void WaitingStack::pop()
{
    // A pop with nothing pushed is ignored, so an extra HideWait cannot unbalance later pairs.
    if (m_texts.isEmpty())
        return;
    m_texts.removeLast();
    // If the window was destroyed while pairs were open, pop only shortens the stack; the next
    // push creates a new window.
    if (!m_indicator)
        return;
    if (m_texts.isEmpty()) {
        m_indicator->close();
        m_indicator.clear();
        return;
    }
    m_indicator->setText(m_texts.last());
    // Painted at once, as present does, because the caller may block the thread before the event
    // loop runs again.
    m_indicator->repaint();
}

} // namespace pubui
