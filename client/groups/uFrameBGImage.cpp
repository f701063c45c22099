/*
 * A fixed-size student tile built from three click labels over a custom-painted card: the photo
 * sits inside a circle drawn by paintEvent, the name sits below it and the check mark sits in the
 * corner. All three labels route clicks to toggle(), which flips the tick and calls onCheck only
 * when that callback is set. setChecked and setHighlighted store their flag, swap the mark image
 * or the name's style, and repaint. paintEvent reads both flags to choose the border, fill and
 * circle colours.
 */
#include "uFrameBGImage.h"

#include "uWindowPieces.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kCircle = 62; // the round frame around the photo
// The circle is 6 px wider than the photo, leaving a 3 px ring on each side.
constexpr int kPhoto = 56;

// The photo cut to a circle, so that square photos sit cleanly in the round frame.
QPixmap roundPhoto(const QImage& photo)
{
    QPixmap out(kPhoto, kPhoto);
    out.fill(Qt::transparent);
    // A null photo gives a fully transparent pixmap, so only the empty circle shows.
    if (photo.isNull())
        return out;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, kPhoto, kPhoto));
    painter.setClipPath(clip);
    // Expanding fills the whole square and centring crops the overflow. A 112 x 56 photo stays 112
    // x 56 and is drawn at x = -28, so its middle 56 px show inside the clip.
    const QImage scaled = photo.scaled(kPhoto, kPhoto, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawImage(QPoint((kPhoto - scaled.width()) / 2, (kPhoto - scaled.height()) / 2), scaled);
    return out;
}

} // namespace

TFrameBGImage::TFrameBGImage(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_StyledBackground, false);

    imgPhoto = new TClickLabel(this);
    imgPhoto->setObjectName(QStringLiteral("imgPhoto"));
    // x = (115 - 56) / 2 = 29 and y = 4 + 3 = 7 put the photo inside the circle painted at y = 4.
    imgPhoto->setGeometry((kWidth - kPhoto) / 2, 4 + (kCircle - kPhoto) / 2, kPhoto, kPhoto);
    imgPhoto->setCursor(Qt::PointingHandCursor);

    labName = new TClickLabel(this);
    labName->setObjectName(QStringLiteral("labName"));
    labName->setText(QStringLiteral("名称"));
    labName->setAlignment(Qt::AlignCenter);
    labName->setFont(dpstyle::songFont(dpstyle::pointsToPixels(10)));
    // The name starts 2 px below the circle, at y = 68.
    labName->setGeometry(2, 4 + kCircle + 2, kWidth - 4, 20);
    labName->setCursor(Qt::PointingHandCursor);

    imgCheck = new TClickLabel(this);
    imgCheck->setObjectName(QStringLiteral("imgCheck"));
    imgCheck->setGeometry(kWidth - 28, 4, 24, 24);
    imgCheck->setCursor(Qt::PointingHandCursor);
    // Called here so the unchecked mark image is set from the start.
    setChecked(false);

    for (TClickLabel* part : {imgPhoto, labName, imgCheck})
        connect(part, &TClickLabel::clicked, this, &TFrameBGImage::toggle);
}

void TFrameBGImage::setStudent(const QString& code, const QString& name, const QImage& photo)
{
    m_code = code;
    labName->setText(name);
    imgPhoto->setPixmap(roundPhoto(photo));
}

QString TFrameBGImage::studentName() const
{
    return labName->text();
}

void TFrameBGImage::setChecked(bool checked)
{
    m_checked = checked;
    imgCheck->setPixmap(dpstyle::stylePixmap(checked ? QStringLiteral(":/PNG/CheckMark")
                                                     : QStringLiteral(":/PNG/UnCheckMark")));
    update();
}

void TFrameBGImage::setHighlighted(bool on)
{
    m_highlighted = on;
    labName->setStyleSheet(on ? QStringLiteral("color: white; background: transparent;") : QString());
    update();
}

void TFrameBGImage::toggle()
{
    // Without onCheck a click changes nothing, which keeps untickable tiles fixed.
    if (!onCheck)
        return;
    setChecked(!m_checked);
    onCheck(this);
}

void TFrameBGImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px border inside the widget and sharp.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_checked ? dpstyle::kThemeColor : QColor(235, 235, 235), 1));
    painter.setBrush(m_highlighted ? dpstyle::kHighlightColor : QColor(Qt::white));
    painter.drawRoundedRect(card, 6, 6);
    painter.setPen(QPen(m_checked ? dpstyle::kBadgeColor : QColor(192, 192, 192), 2));
    painter.setBrush(Qt::white);
    // The 1 px inset keeps the 2 px circle pen inside the circle's box.
    painter.drawEllipse(QRectF((kWidth - kCircle) / 2.0, 4, kCircle, kCircle).adjusted(1, 1, -1, -1));
}
