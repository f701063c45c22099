/*
 * Draws one honour-roll entry and turns presses on it into clicked and hovered signals. The child
 * labels ignore the mouse, so every press, release and enter reaches the panel's own handlers; the
 * key lives in the name label's hint and the medal level in m_medal.
 */
#include "uFrameOrderPanel.h"

#include "uPubType.h"
#include "uWindowPieces.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

QString OrderScoreText(int score)
{
    return score > 0 ? QStringLiteral("+") + QString::number(score) : QString::number(score);
}

TFrameOrderPanel::TFrameOrderPanel(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);

    imgMedal = new QLabel(this);
    imgMedal->setObjectName(QStringLiteral("imgMedal"));
    imgMedal->setGeometry(1, 5, 32, 32);
    imgMedal->setScaledContents(true);

    labName = new QLabel(this);
    labName->setObjectName(QStringLiteral("labName"));
    labName->setFont(dpstyle::songFont(dpstyle::pointsToPixels(14)));
    labName->setGeometry(40, 0, 131, kHeight - 1);
    labName->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);

    labScore = new QLabel(this);
    labScore->setObjectName(QStringLiteral("labScore"));
    labScore->setFont(dpstyle::songFont(dpstyle::pointsToPixels(10), true));
    labScore->setGeometry(181, 7, 41, 28);
    labScore->setAlignment(Qt::AlignCenter);
    // Transparent so the white text sits on the ellipse that paintEvent draws under the label.
    labScore->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    // The panel as a whole takes the clicks and the hover, whatever part is under the pointer.
    for (QLabel* part : {imgMedal, labName, labScore})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TFrameOrderPanel::setEntry(const QString& key, const QString& name)
{
    SetElementHint(labName, key);
    labName->setText(name);
    labName->setToolTip(name);
}

QString TFrameOrderPanel::key() const
{
    return ElementHint(labName);
}

QString TFrameOrderPanel::name() const
{
    return labName->text();
}

void TFrameOrderPanel::setScoreText(const QString& text)
{
    labScore->setText(text);
    // A long number must not run out of its ellipse: the font steps down instead.
    QFont font = dpstyle::songFont(dpstyle::pointsToPixels(10), true);
    // Shrinks one pixel at a time until the text fits the label's width less 6 (41 - 6 = 35
    // pixels) or the size reaches 8, which then stays even if the text still overflows.
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(text) > labScore->width() - 6)
        font.setPixelSize(font.pixelSize() - 1);
    labScore->setFont(font);
}

QString TFrameOrderPanel::scoreText() const
{
    return labScore->text();
}

void TFrameOrderPanel::setMedal(int level)
{
    static const char* const names[] = {":/PNG/OrdGold", ":/PNG/OrdSilver", ":/PNG/OrdBronze"};
    // Out-of-range levels, such as 3 or -2, are stored as -1 and clear the picture.
    m_medal = level >= 0 && level < 3 ? level : -1;
    imgMedal->setPixmap(m_medal < 0 ? QPixmap() : dpstyle::stylePixmap(QLatin1String(names[m_medal])));
}

void TFrameOrderPanel::setHighlighted(bool on)
{
    // Skips the repaint when nothing changes.
    if (m_highlighted == on)
        return;
    m_highlighted = on;
    update();
}

void TFrameOrderPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_highlighted ? dpstyle::kSelectionColor : dpstyle::kPageColor);
    painter.setPen(QColor(225, 230, 240));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dpstyle::kBadgeColor);
    // The ellipse takes the score label's rectangle, 41 x 28 at (181, 7).
    painter.drawEllipse(labScore->geometry());
}

void TFrameOrderPanel::mousePressEvent(QMouseEvent* event)
{
    // Remembers a left press so the release can tell a click.
    m_down = event->button() == Qt::LeftButton;
}

void TFrameOrderPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs a left press and a left release inside the panel: dragging out before the
    // release cancels it.
    const bool click =
        m_down && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_down = false;
    if (click)
        emit clicked(this);
}

void TFrameOrderPanel::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Only reports the entry; the highlight is not set here.
    emit hovered(this);
}
