#include "uFrameButton.h"

#include "uWindowPieces.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

TFrameButton::TFrameButton(QWidget* parent)
    : QWidget(parent)
{
    // 60 px at design; the caption's CJK line needs a few pixels more than the 12 left under
    // the picture, so the frame is a little taller and nothing is clipped.
    setFixedSize(115, 66);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);

    ImageButton = new TClickLabel(this);
    ImageButton->setObjectName(QStringLiteral("ImageButton"));
    ImageButton->setGeometry(33, 0, 49, 49);
    ImageButton->setAlignment(Qt::AlignCenter);
    ImageButton->setStyleSheet(QStringLiteral("background: transparent;"));

    LabelButton = new TClickLabel(this);
    LabelButton->setObjectName(QStringLiteral("LabelButton"));
    LabelButton->setFont(dpstyle::songFont(12));
    LabelButton->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    LabelButton->setStyleSheet(QStringLiteral("background: transparent; color: rgb(40, 44, 52);"));
    // Centred under the picture: the design place (44, 48) is where "随机" sits centred.
    LabelButton->setGeometry(0, 49, width(), 17);
    setCaption(QStringLiteral("随机"));

    connect(ImageButton, &TClickLabel::clicked, this, &TFrameButton::clicked);
    connect(LabelButton, &TClickLabel::clicked, this, [this] {
        if (m_captionClickable)
            emit clicked();
    });
    connect(ImageButton, &TClickLabel::entered, this, [this] { highlight(true); });
    connect(LabelButton, &TClickLabel::entered, this, [this] { highlight(true); });
    connect(ImageButton, &TClickLabel::left, this, [this] { highlight(false); });
    connect(LabelButton, &TClickLabel::left, this, [this] { highlight(false); });
}

void TFrameButton::setCaption(const QString& caption)
{
    LabelButton->setText(caption);
}

QString TFrameButton::caption() const
{
    return LabelButton->text();
}

void TFrameButton::setPicture(const QPixmap& picture)
{
    if (m_highlighted) {
        m_saved = picture;
        ImageButton->setPixmap(highlightedPicture(picture));
    } else {
        ImageButton->setPixmap(picture);
    }
}

QPixmap TFrameButton::highlightedPicture(const QPixmap& picture)
{
    if (picture.isNull())
        return picture;
    // The picture at constant opacity 150/255 on a blank bitmap, drawn back over the picture
    // inside the inscribed ellipse: a soft lightening of the round tool picture.
    QPixmap blank(picture.size());
    blank.setDevicePixelRatio(picture.devicePixelRatio());
    blank.fill(Qt::white);
    {
        QPainter p(&blank);
        p.setOpacity(150.0 / 255.0);
        p.drawPixmap(0, 0, picture);
    }
    QPixmap result = picture;
    QPainter p(&result);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(QPointF(0, 0), QSizeF(picture.deviceIndependentSize())));
    p.setClipPath(ellipse);
    p.drawPixmap(0, 0, blank);
    return result;
}

void TFrameButton::highlight(bool on)
{
    if (on == m_highlighted)
        return;
    if (on) {
        m_saved = ImageButton->pixmap();
        m_highlighted = true;
        ImageButton->setPixmap(highlightedPicture(m_saved));
    } else {
        m_highlighted = false;
        ImageButton->setPixmap(m_saved);
    }
}

void TFrameButton::mousePressEvent(QMouseEvent* event)
{
    m_down = event->button() == Qt::LeftButton;
}

void TFrameButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasDown = m_down;
    m_down = false;
    if (wasDown && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TFrameButton::mouseMoveEvent(QMouseEvent* event)
{
    // Entering the frame over its picture counts as entering the picture.
    if (ImageButton->geometry().contains(event->position().toPoint()))
        highlight(true);
}

void TFrameButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!LabelButton->underMouse() && !ImageButton->underMouse())
        highlight(false);
}
