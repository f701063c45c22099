/*
 * Paints an icon tile of the item editor itself: a 65 px circle, filled blue when selected and
 * with the button colour otherwise, the icon clipped to a smaller circle inside it, and a "√"
 * marker for a selected tile. A left press and release inside the circle's square emits clicked;
 * the tile never selects itself, its selection is set from outside through setSelected.
 */
#include "uFrameImage.h"

#include "uWindowPieces.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kCircleColor{0, 128, 255};
} // namespace

TFrameImage::TFrameImage(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
}

void TFrameImage::setIcon(const QString& iconName, const QPixmap& picture)
{
    m_iconName = iconName;
    m_picture = picture;
    setToolTip(iconName);
    update();
}

void TFrameImage::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QRect TFrameImage::circleRect() const
{
    // Centred across the width: (115 - 65) / 2 = 25, so the circle spans x 25 to 89 and y 2 to 66.
    return {(kWidth - 65) / 2, 2, 65, 65};
}

void TFrameImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect circle = circleRect();
    painter.setPen(QPen(kCircleColor, 1));
    painter.setBrush(m_selected ? QColor(0, 0, 255) : QApplication::palette().color(QPalette::Button));
    painter.drawEllipse(circle);
    if (!m_picture.isNull()) {
        // The icon, stretched to 61 x 61, inside the circle.
        const QRect icon = circle.adjusted(2, 2, -2, -2);
        QPainterPath clip;
        clip.addEllipse(icon);
        painter.save();
        painter.setClipPath(clip);
        painter.drawPixmap(icon, m_picture);
        painter.restore();
    }
    if (m_selected) {
        // circle.right() is 89, so the 21 px marker spans x 75 to 95 and y 0 to 20, overlapping
        // the circle's upper right.
        const QRect marker(circle.right() - 14, circle.top() - 2, 21, 21);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kCircleColor);
        painter.drawEllipse(marker);
        painter.setPen(Qt::white);
        painter.setFont(dpstyle::songFont(13, true));
        painter.drawText(marker, Qt::AlignCenter, QStringLiteral("√"));
    }
}

void TFrameImage::mousePressEvent(QMouseEvent* event)
{
    m_down = event->button() == Qt::LeftButton;
}

void TFrameImage::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the circle's bounding square counts; a release elsewhere in the tile does nothing.
    const bool click =
        m_down && event->button() == Qt::LeftButton && circleRect().contains(event->position().toPoint());
    m_down = false;
    if (click)
        emit clicked(this);
}
