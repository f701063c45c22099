/*
 * Builds a group tile of fixed width and height kHeight, with a picture, two score badges, a name
 * line and a hidden check image, inside a hand-painted rounded frame. Scores are kept as the
 * badges' tags, the group id as the tile's hint and the bare name as the name label's hint.
 * SetSelectMode swaps the check image in place of the badges. The picture, the name, or a left
 * press and release on the body emit tileClicked. A click on the check toggles its tag between 0
 * and 1 and then calls onCheck.
 */
#include "uFrameGroupPanel.h"

#include "data/uDM.h"
#include "data/uPubType.h"
#include "uWindowPieces.h"

#include <QMouseEvent>
#include <QPainter>

TFrameGroupPanel::TFrameGroupPanel(QWidget* parent)
    : QWidget(parent)
{
    // 200 x 127 at design, a few pixels taller so that the name line stays inside the frame
    // (rows are 150 apart).
    setFixedSize(200, kHeight);
    setCursor(Qt::PointingHandCursor);
    setFont(dpstyle::songFont(12));
    SetElementTag(this, 0);

    ImageGroup = new TClickLabel(this);
    ImageGroup->setObjectName(QStringLiteral("ImageGroup"));
    // The picture starts one pixel above the tile's top edge.
    ImageGroup->setGeometry(31, -1, 140, 112);
    ImageGroup->setAlignment(Qt::AlignCenter);
    ImageGroup->setStyleSheet(QStringLiteral("background: transparent;"));

    LabelBY = new TScoreBadge(TScoreBadge::Kind::Praise, this);
    LabelBY->setObjectName(QStringLiteral("LabelBY"));
    LabelBY->setGeometry(76, 94, 24, 14);
    LabelPP = new TScoreBadge(TScoreBadge::Kind::Improvement, this);
    LabelPP->setObjectName(QStringLiteral("LabelPP"));
    LabelPP->setGeometry(102, 94, 24, 14);
    for (QLabel* label : {LabelBY, LabelPP}) {
        label->setFont(dpstyle::songFont(12, true));
        // Badges let mouse events through to the tile, so a click on a badge counts as a click on
        // the body.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        SetElementTag(label, 0);
    }

    labelGroupName = new TClickLabel(this);
    labelGroupName->setObjectName(QStringLiteral("labelGroupName"));
    labelGroupName->setText(QStringLiteral("组名"));
    labelGroupName->setAlignment(Qt::AlignCenter);
    labelGroupName->setFont(dpstyle::songFont(16));
    labelGroupName->setStyleSheet(QStringLiteral("background: transparent; color: rgb(30, 34, 40);"));
    // The name line under the badges, 2 px above the frame.
    labelGroupName->setGeometry(0, kNameTop, 200, kHeight - 2 - kNameTop);

    ImageCheck = new TClickLabel(this);
    ImageCheck->setObjectName(QStringLiteral("ImageCheck"));
    ImageCheck->setGeometry(159, 1, 32, 32);
    ImageCheck->setScaledContents(true);
    ImageCheck->setCursor(Qt::PointingHandCursor);
    ImageCheck->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/UnCheck")));
    SetElementTag(ImageCheck, 0);
    // Hidden until SetSelectMode(true) shows it.
    ImageCheck->hide();

    connect(ImageGroup, &TClickLabel::clicked, this, [this] { emit tileClicked(this); });
    connect(labelGroupName, &TClickLabel::clicked, this, [this] { emit tileClicked(this); });
    connect(ImageCheck, &TClickLabel::clicked, this, &TFrameGroupPanel::checkClicked);
}

QString TFrameGroupPanel::groupId() const
{
    return ElementHint(this);
}

QString TFrameGroupPanel::groupName() const
{
    return ElementHint(labelGroupName);
}

void TFrameGroupPanel::SetSelectMode(bool selecting)
{
    ImageCheck->setVisible(selecting);
    LabelBY->setVisible(!selecting);
    LabelPP->setVisible(!selecting);
}

// The tag is written first because praise() and improvement() read it back. Both badges are
// refitted because they sit side by side: praise is right-aligned in 76..100 and needs-improvement
// left-aligned in 102..126, so they meet near the centre whatever their widths.
void TFrameGroupPanel::setBadge(QLabel* label, int value)
{
    SetElementTag(label, value);
    label->setText(Tdm::ScoreText(value, false));
    dpstyle::fitBadge(LabelBY, {76, 94, 24, 14}, Qt::AlignRight);
    dpstyle::fitBadge(LabelPP, {102, 94, 24, 14}, Qt::AlignLeft);
}

void TFrameGroupPanel::SetScores(int praise, int improvement)
{
    setBadge(LabelBY, praise);
    setBadge(LabelPP, improvement);
}

void TFrameGroupPanel::addToBadge(const QString& itemType, int points)
{
    // The stored total is read back from the tag. For example, praise 3 with points 2 becomes 5.
    if (itemType == QStringLiteral("+"))
        setBadge(LabelBY, praise() + points);
    else
        setBadge(LabelPP, improvement() + points);
}

int TFrameGroupPanel::praise() const
{
    return ElementTag(LabelBY);
}

int TFrameGroupPanel::improvement() const
{
    return ElementTag(LabelPP);
}

bool TFrameGroupPanel::checked() const
{
    return ElementTag(ImageCheck) == 1;
}

void TFrameGroupPanel::checkClicked()
{
    // Any tag other than 1 becomes 1, and 1 becomes 0. The picture then follows the new tag.
    const int tag = ElementTag(ImageCheck) == 1 ? 0 : 1;
    SetElementTag(ImageCheck, tag);
    ImageCheck->setPixmap(
        dpstyle::stylePixmap(tag == 1 ? QStringLiteral(":/PNG/Check") : QStringLiteral(":/PNG/UnCheck")));
    if (onCheck)
        onCheck(ImageCheck);
}

void TFrameGroupPanel::mousePressEvent(QMouseEvent* event)
{
    m_down = event->button() == Qt::LeftButton;
}

void TFrameGroupPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasDown = m_down;
    m_down = false;
    // bodyClickable false (the add-group tile) ignores releases on the body. Only its picture and
    // name, wired by the board, react.
    if (wasDown && bodyClickable && rect().contains(event->position().toPoint()))
        emit tileClicked(this);
}

void TFrameGroupPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Re-places the name line from the current size, so it keeps its 2 px gap above the bottom
    // frame.
    labelGroupName->setGeometry(0, kNameTop, width(), height() - 2 - kNameTop);
    // Rounded to the new size on each resize.
    dpstyle::roundWidget(this, 8);
}

void TFrameGroupPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // A hairline keeps the white tile apart from the white board.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(221, 228, 238));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}
