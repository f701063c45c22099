/*
 * Builds one fixed-size class card from labels, an image and a hand-painted white rounded frame.
 * Its data is stored on the widgets themselves: the card's hint is the class key, the title's hint
 * is the class code, the image's hint is the display name, and the students label's tag is the
 * count. The getters read these back. A click on the title or the picture, or a left press and
 * release inside the card, emits cardClicked. Entering and leaving the card flips the hover flag
 * that paintEvent uses to draw the outline.
 */
#include "uFrameClassPanel.h"

#include "data/uDM.h"
#include "data/uPubType.h"
#include "uWindowPieces.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// Text shown in both week labels until showWeekTotals first runs.
const QString kNotCounted = QStringLiteral("—");

// Creates a click label child with the given object name, geometry and song font size. Its text
// colour comes from a style sheet with a transparent background, so the white card shows through.
TClickLabel* makeLabel(QWidget* parent, const char* name, const QRect& geometry, int pixelSize,
                       const QString& colour)
{
    auto* label = new TClickLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setFont(dpstyle::songFont(pixelSize));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    return label;
}

} // namespace

TFrameClassPanel::TFrameClassPanel(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(260, 120);
    setCursor(Qt::PointingHandCursor);
    SetElementTag(this, 0);

    // The title starts from the shared label setup, then has its font made bold and its style
    // sheet replaced, so it gets the title colour as an opaque background.
    LabelClassTitle =
        makeLabel(this, "LabelClassTitle", {0, 0, 260, 21}, 19, dpstyle::css(dpstyle::kTitleTextColor));
    LabelClassTitle->setFont(dpstyle::songFont(19, true));
    LabelClassTitle->setAlignment(Qt::AlignCenter);
    LabelClassTitle->setStyleSheet(
        QStringLiteral("color: %1; background: %2;")
            .arg(dpstyle::css(dpstyle::kTitleTextColor), dpstyle::css(dpstyle::kTitleColor)));

    PanelImage = new QWidget(this);
    PanelImage->setObjectName(QStringLiteral("PanelImage"));
    PanelImage->setGeometry(0, 25, 107, 95);
    ImageClass = new TClickLabel(PanelImage);
    ImageClass->setObjectName(QStringLiteral("ImageClass"));
    ImageClass->setGeometry(2, 0, 103, 95);
    ImageClass->setAlignment(Qt::AlignCenter);
    ImageClass->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/ClassLogo")));

    const QString grey = QStringLiteral("rgb(128, 128, 128)");
    LabelTeacher = makeLabel(this, "LabelTeacher", {111, 40, 146, 17}, 15, QStringLiteral("rgb(30, 34, 40)"));
    LabelStudents = makeLabel(this, "LabelStudents", {111, 70, 146, 14}, 12, grey);
    LabelStudents->setText(QStringLiteral("学生数："));
    // This tag is the value studentCount returns. It stays 0 until setStudentCount runs.
    SetElementTag(LabelStudents, 0);
    LabelInfo = makeLabel(this, "LabelInfo", {111, 92, 60, 14}, 12, grey);
    LabelInfo->setText(QStringLiteral("本周表现："));
    imgSmile = makeLabel(this, "imgSmile", {170, 90, 16, 16}, 12, grey);
    imgSmile->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/Smile")));
    LabelBY = makeLabel(this, "LabelBY", {190, 92, 26, 14}, 12, grey);
    imgSad = makeLabel(this, "imgSad", {216, 90, 16, 16}, 12, grey);
    imgSad->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/Sad")));
    LabelPP = makeLabel(this, "LabelPP", {237, 92, 23, 14}, 12, grey);
    // The week labels' tags start at 0, and showWeekTotals leaves them there.
    SetElementTag(LabelBY, 0);
    SetElementTag(LabelPP, 0);
    // Not counted yet (the class has not been opened in this run): a dash, not a 0 that would
    // claim a week without points.
    LabelBY->setText(kNotCounted);
    LabelPP->setText(kNotCounted);

    // Title and picture forward their own clicks as a click on the whole card.
    connect(LabelClassTitle, &TClickLabel::clicked, this, [this] { emit cardClicked(this); });
    connect(ImageClass, &TClickLabel::clicked, this, [this] { emit cardClicked(this); });
}

void TFrameClassPanel::setClass(const QString& classKey, const QString& className, const QString& classCode,
                                const QString& displayName)
{
    // The key, code and display name are kept only as hints; classKey and displayName read the
    // first and last of them back.
    SetElementHint(this, classKey);
    LabelClassTitle->setText(QStringLiteral(" ★ ") + className);
    SetElementHint(LabelClassTitle, classCode);
    SetElementHint(ImageClass, displayName);
}

void TFrameClassPanel::setTeacher(const QString& teacherName, const QString& teacherCode)
{
    LabelTeacher->setText(QStringLiteral("班主任：") + teacherName);
    SetElementHint(LabelTeacher, teacherCode);
}

void TFrameClassPanel::setStudentCount(int count)
{
    // For example, count 32 gives the text 学生数：32人 and the tag 32.
    LabelStudents->setText(QStringLiteral("学生数：") + QString::number(count) + QStringLiteral("人"));
    SetElementTag(LabelStudents, count);
}

void TFrameClassPanel::showWeekTotals(int praise, int improvement)
{
    // A week without points shows "0": a blank beside the icons would look like missing data.
    auto text = [](int points) { return points == 0 ? QStringLiteral("0") : Tdm::ScoreText(points, false); };
    // Zero is written directly as "0"; any other total gets its text from Tdm::ScoreText.
    LabelBY->setText(text(praise));
    LabelPP->setText(text(improvement));
}

QString TFrameClassPanel::classKey() const
{
    return ElementHint(this);
}

QString TFrameClassPanel::displayName() const
{
    return ElementHint(ImageClass);
}

int TFrameClassPanel::studentCount() const
{
    return ElementTag(LabelStudents);
}

void TFrameClassPanel::mousePressEvent(QMouseEvent* event)
{
    // The press only records whether it was a left press. The card's own clicks are decided on
    // release.
    m_down = event->button() == Qt::LeftButton;
}

void TFrameClassPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // The flag is cleared before the test, so each press can produce at most one click. A release
    // outside the card, after dragging away, emits nothing.
    const bool wasDown = m_down;
    m_down = false;
    if (wasDown && rect().contains(event->position().toPoint()))
        emit cardClicked(this);
}

void TFrameClassPanel::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hover = true;
    // Repaints so the outline switches between the theme colour and the grey hairline.
    update();
}

void TFrameClassPanel::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hover = false;
    update();
}

void TFrameClassPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Called on every resize, so the rounding follows the card's current size.
    dpstyle::roundWidget(this, 8);
}

void TFrameClassPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // A hovered card is outlined in the theme colour, so the teacher sees what a click opens.
    p.setPen(QPen(m_hover ? dpstyle::kTitleColor : QColor(221, 228, 238), m_hover ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1 px pen on pixel centres inside the widget, so the outline is
    // not clipped at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}
