/*
 * Builds the borderless frame shared by the library's windows: a painted close cross, a title
 * strip that drags its window, and a QDialog subclass that stacks the strip above a body widget
 * and an optional button bar. The dialog has no Qt parent and is tied to its owner's top-level
 * window only through stayAboveOwner. On its first show it is placed over that owner, or over the
 * screen under the cursor. The strip's cross is wired to reject, and execModal turns the exec
 * result into 1 or 2.
 */
#include "framelessdialog.h"

#include "pubstyle.h"
#include "quorixpubtesting.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace pubui {

// Does nothing when there is no owner or the owner has no native window yet, so the window is then
// not held above it.
void stayAboveOwner(QWidget* window, QWidget* owner)
{
    // Not a Qt child of the owner, so that the owner's style sheet, palette and font do not
    // leak into the library's look; the window system still keeps it above the owner.
    if (!owner || !owner->windowHandle())
        return;
    // winId() forces a native window to exist, so windowHandle() on the next line is non-null even
    // before the window is first shown.
    window->winId();
    window->windowHandle()->setTransientParent(owner->windowHandle());
}

CloseButton::CloseButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("imgClose"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("关闭"));
    setFixedSize(25, 25);
}

void CloseButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pressed wins over hovered and shows a dark overlay; hover alone shows a light one; otherwise
    // only the cross is drawn.
    if (isDown())
        p.setBrush(QColor(0, 0, 0, 60));
    else if (m_hover)
        p.setBrush(QColor(255, 255, 255, 56));
    else
        p.setBrush(Qt::NoBrush);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    QPen pen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // With an 8 px inset on each side of the 25x25 rect, the cross runs from (8,8) to (17,17), a 9
    // px mark centred in the button.
    const QRectF r = QRectF(rect()).adjusted(8, 8, -8, -8);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void CloseButton::enterEvent(QEnterEvent* event)
{
    // m_hover is kept by hand from enter and leave events and only picks the lighter background in
    // paintEvent.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CloseButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

TitleStrip::TitleStrip(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(title, this))
    , m_close(new CloseButton(this))
{
    setObjectName(QStringLiteral("FrameTitle"));
    setFixedHeight(pubstyle::kTitleHeight);
    m_label->setObjectName(QStringLiteral("LabelTitle"));
    m_label->setFont(pubstyle::uiFont(16, true));
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, pubstyle::kTitleTextColor);
    m_label->setPalette(pal);
    // Presses over the title text fall through to the strip, so the whole strip, label included,
    // starts a drag.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TitleStrip::setTitle(const QString& title)
{
    m_label->setText(title);
    // Re-runs the manual layout so the label's geometry follows the new text's size hint; the
    // handler never reads its event, so null is accepted.
    resizeEvent(nullptr);
}

QString TitleStrip::title() const
{
    return m_label->text();
}

void TitleStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), pubstyle::kTitleColor);
}

void TitleStrip::resizeEvent(QResizeEvent*)
{
    // The cross sits 31 px from the right edge, which leaves 6 px beside the 25 px button. The
    // label starts at x 16 and leaves 36 px for the cross. At a width of 440 the cross is at x 409
    // and the label is 388 px wide; on very narrow strips the width is clamped to zero.
    m_close->move(width() - 31, (height() - m_close->height()) / 2);
    const int labelHeight = m_label->sizeHint().height();
    m_label->setGeometry(16, (height() - labelHeight) / 2, qMax(0, width() - 16 - 36), labelHeight);
}

void TitleStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Offset from the window's frame top-left to the cursor, in global coordinates; each move
        // re-applies it so the window follows the cursor without jumping.
        m_pressOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    }
    QWidget::mousePressEvent(event);
}

void TitleStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        window()->move(event->globalPosition().toPoint() - m_pressOffset);
    QWidget::mouseMoveEvent(event);
}

void TitleStrip::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

FramelessDialog::FramelessDialog(QWidget* owner, const QString& title)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , m_owner(owner ? owner->window() : nullptr)
    , m_title(new TitleStrip(title, this))
    , m_body(new QWidget(this))
    , m_layout(new QVBoxLayout(this))
{
    setWindowTitle(title);
    // While shown, input to every other window of the application is blocked, not only input to
    // the owner.
    setWindowModality(Qt::ApplicationModal);
    stayAboveOwner(this, m_owner);
    setFont(pubstyle::uiFont(14));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pubstyle::kPageColor);
    pal.setColor(QPalette::WindowText, pubstyle::kTextColor);
    pal.setColor(QPalette::Text, pubstyle::kTextColor);
    pal.setColor(QPalette::PlaceholderText, pubstyle::kPlaceholderColor);
    setPalette(pal);

    // One pixel of margin keeps the painted border visible around the strip and the bars.
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_title);
    m_layout->addWidget(m_body, 1);
    // The cross only rejects, and Esc goes through QDialog's own handling, so both give 2 from
    // execModal.
    connect(m_title->closeButton(), &QAbstractButton::clicked, this, &QDialog::reject);
}

QHBoxLayout* FramelessDialog::buttonBar()
{
    // Built on the first call only: a 1 px separator and the 56 px bar are appended below the
    // body, and later calls return the same layout. The leading stretch pushes buttons added later
    // to the right.
    if (!m_bar) {
        m_bar = new QWidget(this);
        m_bar->setObjectName(QStringLiteral("pnlButtons"));
        m_bar->setAutoFillBackground(true);
        QPalette pal = m_bar->palette();
        pal.setColor(QPalette::Window, pubstyle::kSecondThemeColor);
        m_bar->setPalette(pal);
        m_bar->setFixedHeight(56);
        m_barLayout = new QHBoxLayout(m_bar);
        m_barLayout->setContentsMargins(20, 0, 20, 0);
        m_barLayout->setSpacing(12);
        m_barLayout->addStretch(1);
        auto* line = new QWidget(this);
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette linePal = line->palette();
        linePal.setColor(QPalette::Window, QColor(228, 231, 236));
        line->setPalette(linePal);
        m_layout->addWidget(line);
        m_layout->addWidget(m_bar);
    }
    return m_barLayout;
}

int FramelessDialog::execModal()
{
    quorixpub::testing::detail::beforeModal(this);
    // Any result other than Accepted becomes 2.
    return exec() == QDialog::Accepted ? 1 : 2;
}

void FramelessDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), pubstyle::kPageColor);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pubstyle::kTitleColor, 1.0));
    p.setBrush(Qt::NoBrush);
    const qreal r = pubstyle::kCornerEllipse / 2.0;
    // The half-pixel inset puts the 1 px pen on pixel centres, so the border is sharp and not
    // clipped; kCornerEllipse is halved to get the radius.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

void FramelessDialog::resizeEvent(QResizeEvent* event)
{
    // Base handling runs first, so roundWindow runs with the new size after every resize.
    QDialog::resizeEvent(event);
    pubstyle::roundWindow(this);
}

void FramelessDialog::showEvent(QShowEvent* event)
{
    // Sizing and placing happen on the first show only; later shows keep wherever the user dragged
    // the dialog.
    if (!m_placed) {
        m_placed = true;
        adjustSize();
        centreOverOwner();
    }
    QDialog::showEvent(event);
}

void FramelessDialog::centreOverOwner()
{
    QRect area;
    // The owner's frame is used while the owner is visible. Otherwise the available area of the
    // screen under the cursor is used, or of the primary screen as a fallback. With no screen the
    // area stays invalid and the dialog is not moved.
    if (m_owner && m_owner->isVisible()) {
        area = m_owner->frameGeometry();
    } else {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            area = screen->availableGeometry();
    }
    if (!area.isValid())
        return;
    QRect frame = frameGeometry();
    // Example: a 1920x1080 area at the origin has its centre at (959,539), and a 400x300 frame
    // centred there gets its top-left at (760,390).
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

} // namespace pubui
