/*
 * Builds the evaluation item tile: a picture label, a name label, a painted round badge and a
 * value label laid over the badge. setItem stores the item type in the tile's hint, the sign in
 * the badge's tag and the value in the value label's tag. The getters read those same slots back,
 * and evaluationText is composed from them. A left press and release inside the tile, or a click
 * on the picture or the name, emits chosen.
 */
#include "uFrameDPPanel.h"

#include "uEvaluationText.h"
#include "uPubType.h"
#include "uWindowPieces.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The round value badge: a filled circle without outline.
class TShape : public QWidget
{
public:
    explicit TShape(QWidget* parent)
        : QWidget(parent)
    {
        // Clicks pass through the badge to the tile beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setBrush(const QColor& colour)
    {
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(rect());
    }

private:
    // Blue until setItem picks the colour from the item type.
    QColor m_colour{0, 0, 255};
};

} // namespace

TFrameDPPanel::TFrameDPPanel(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);

    ImgItem = new TClickLabel(this);
    ImgItem->setObjectName(QStringLiteral("ImgItem"));
    ImgItem->setGeometry(0, 0, kWidth, 89);
    ImgItem->setAlignment(Qt::AlignCenter);
    ImgItem->setStyleSheet(QStringLiteral("background: transparent;"));

    LabelName = new TClickLabel(this);
    LabelName->setObjectName(QStringLiteral("LabelName"));
    LabelName->setGeometry(0, 86, kWidth, 16);
    LabelName->setAlignment(Qt::AlignCenter);
    // Plain text, so an item name holding markup characters shows as written.
    LabelName->setTextFormat(Qt::PlainText);
    LabelName->setFont(dpstyle::songFont(12));
    LabelName->setStyleSheet(QStringLiteral("color: rgb(40, 44, 52); background: transparent;"));

    auto* shape = new TShape(this);
    shape->setObjectName(QStringLiteral("ShapeMarkBg"));
    shape->setGeometry(83, 8, 24, 24);
    ShapeMarkBg = shape;

    LabelMark = new QLabel(this);
    LabelMark->setObjectName(QStringLiteral("LabelMark"));
    // Centred over the badge; the design's left of 92 suits one digit, centring also fits "10".
    LabelMark->setGeometry(83, 8, 24, 24);
    LabelMark->setAlignment(Qt::AlignCenter);
    LabelMark->setFont(dpstyle::songFont(12, true));
    LabelMark->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    LabelMark->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(ImgItem, &TClickLabel::clicked, this, [this] { emit chosen(this); });
    connect(LabelName, &TClickLabel::clicked, this, [this] { emit chosen(this); });
}

void TFrameDPPanel::setItem(const QString& itemName, const QString& itemType, int itemValue,
                            const QPixmap& picture)
{
    // The hint and the two tags are the tile's only record of the item; itemType, signedValue and
    // itemValue read them back.
    SetElementHint(this, itemType);
    const bool praise = itemType == QLatin1String("+");
    // Any type other than "+" counts as needs-improvement: sign -1 and a red badge.
    SetElementTag(ShapeMarkBg, praise ? 1 : -1);
    static_cast<TShape*>(ShapeMarkBg)->setBrush(praise ? QColor(0, 0, 255) : QColor(255, 0, 0));
    SetElementTag(LabelMark, itemValue);
    LabelMark->setText(QString::number(itemValue));
    LabelName->setText(itemName);
    LabelName->setToolTip(itemName);
    ImgItem->setPixmap(picture);
}

void TFrameDPPanel::hideBadge()
{
    ShapeMarkBg->hide();
    LabelMark->hide();
}

QString TFrameDPPanel::itemName() const
{
    return LabelName->text();
}

QString TFrameDPPanel::itemType() const
{
    return ElementHint(this);
}

int TFrameDPPanel::itemValue() const
{
    return ElementTag(LabelMark);
}

int TFrameDPPanel::signedValue() const
{
    // Example: a needs-improvement item of value 2 has badge tag -1, so this returns -2.
    return ElementTag(ShapeMarkBg) * itemValue();
}

QString TFrameDPPanel::evaluationText() const
{
    return evaluationtext::ComposeEvaluationText(itemType(), signedValue(), itemName());
}

void TFrameDPPanel::mousePressEvent(QMouseEvent* event)
{
    // Only a release that follows a left press on the tile can count as a click.
    m_down = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void TFrameDPPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must also fall inside the tile: pressing, dragging off and releasing outside
    // emits nothing.
    const bool click =
        m_down && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_down = false;
    QWidget::mouseReleaseEvent(event);
    if (click)
        emit chosen(this);
}
