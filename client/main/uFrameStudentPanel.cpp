#include "uFrameStudentPanel.h"

#include "data/uDM.h"
#include "data/uPubType.h"
#include "uWindowPieces.h"

#include <QMouseEvent>

namespace {

// Score badges: white (praise, total) or red (needs-improvement) text on blue, rounded white frame.
QString badgeStyle(const QString& textColour)
{
    return QStringLiteral(
               "QLabel { color: %1; background: %2; border: 1px solid white; border-radius: 4px; }")
        .arg(textColour, dpstyle::css(dpstyle::kBadgeColor));
}

QRect scaled(const QRect& design, int size)
{
    auto s = [size](int v) { return v * size / TFrameStudentPanel::kDesignSize; };
    return {s(design.x()), s(design.y()), s(design.width()), s(design.height())};
}

} // namespace

TFrameStudentPanel::TFrameStudentPanel(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFont(dpstyle::songFont(12));
    SetElementTag(this, 0);

    PanelStudentBG = new QWidget(this);
    PanelStudentBG->setObjectName(QStringLiteral("PanelStudentBG"));
    SetElementTag(PanelStudentBG, 0);

    ImageBG = new TClickLabel(PanelStudentBG);
    ImageBG->setObjectName(QStringLiteral("ImageBG"));
    ImageBG->setScaledContents(true);
    ImageBG->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/StudentBg")));
    // The background is part of the tile: a click on it is a click on the tile.
    ImageBG->setAttribute(Qt::WA_TransparentForMouseEvents);

    ImageStudent = new TClickLabel(PanelStudentBG);
    ImageStudent->setObjectName(QStringLiteral("ImageStudent"));
    ImageStudent->setScaledContents(true);
    ImageStudent->setAlignment(Qt::AlignCenter);
    ImageStudent->setStyleSheet(QStringLiteral("background: transparent;"));

    LabelBY = new QLabel(PanelStudentBG);
    LabelBY->setObjectName(QStringLiteral("LabelBY"));
    LabelPP = new QLabel(PanelStudentBG);
    LabelPP->setObjectName(QStringLiteral("LabelPP"));
    LabelTotal = new QLabel(PanelStudentBG);
    LabelTotal->setObjectName(QStringLiteral("LabelTotal"));
    LabelBY->setStyleSheet(badgeStyle(QStringLiteral("white")));
    LabelTotal->setStyleSheet(badgeStyle(QStringLiteral("white")));
    LabelPP->setStyleSheet(badgeStyle(QStringLiteral("rgb(255, 40, 40)")));
    for (QLabel* badge : {LabelBY, LabelPP, LabelTotal}) {
        badge->setAlignment(Qt::AlignCenter);
        badge->setFont(dpstyle::songFont(12));
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        SetElementTag(badge, 0);
    }
    LabelTotal->hide();

    ImageCheck = new TClickLabel(PanelStudentBG);
    ImageCheck->setObjectName(QStringLiteral("ImageCheck"));
    ImageCheck->setScaledContents(true);
    ImageCheck->setCursor(Qt::PointingHandCursor);
    ImageCheck->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/UnCheck")));
    SetElementTag(ImageCheck, 0);
    ImageCheck->hide();

    auto* name = new TClickLabel(this);
    LabelStudentName = name;
    LabelStudentName->setObjectName(QStringLiteral("LabelStudentName"));
    LabelStudentName->setAlignment(Qt::AlignCenter);
    LabelStudentName->setStyleSheet(QStringLiteral("background: transparent; color: rgb(30, 34, 40);"));

    connect(name, &TClickLabel::clicked, this, [this] { emit tileClicked(this); });
    connect(ImageStudent, &TClickLabel::clicked, this, [this] { emit tileClicked(this); });
    connect(ImageCheck, &TClickLabel::clicked, this, &TFrameStudentPanel::checkClicked);

    placeChildren();
}

void TFrameStudentPanel::placeChildren()
{
    const int s = m_size;
    // The name band keeps room for its font's characters, as an auto-sized label would: at the
    // small sizes the tile grows by those few pixels (the layout's row pitch leaves room).
    const QFont nameFont = dpstyle::songFont(m_nameFontPx);
    const int panelHeight = 198 * s / kDesignSize;
    const int band = std::max(217 * s / kDesignSize - panelHeight, m_nameFontPx);
    resize(s, panelHeight + band);
    PanelStudentBG->setGeometry(0, 0, s, panelHeight);
    ImageBG->setGeometry(PanelStudentBG->rect());
    ImageStudent->setGeometry(scaled({40, 38, 120, 126}, s));
    LabelStudentName->setGeometry(0, panelHeight, s, band);
    const int badgeTop = 170 * s / kDesignSize;
    if (s == kDesignSize) {
        m_byPlace = {77, badgeTop, 24, 14};
        m_ppPlace = {103, badgeTop, 24, 14};
        m_totalPlace = {88, badgeTop, 28, 14};
    } else {
        m_byPlace = {s / 2 - 24, badgeTop, 24, 14};
        m_totalPlace = {(s - 28) / 2, badgeTop, 28, 14};
        m_ppPlace = {m_byPlace.x() + 25, badgeTop, 24, 14};
    }
    fitBadges();
    const QRect check = scaled({136, 32, 32, 32}, s);
    ImageCheck->setGeometry(check.x(), check.y(), 32, 32);
    LabelStudentName->setFont(nameFont);
}

void TFrameStudentPanel::fitBadges()
{
    dpstyle::fitBadge(LabelBY, m_byPlace, Qt::AlignRight);
    dpstyle::fitBadge(LabelPP, m_ppPlace, Qt::AlignLeft);
    dpstyle::fitBadge(LabelTotal, m_totalPlace, Qt::AlignHCenter);
}

void TFrameStudentPanel::scaleTo(int newSize, int nameFontPoints)
{
    if (newSize <= 0)
        return;
    m_size = newSize;
    m_nameFontPx = dpstyle::pointsToPixels(nameFontPoints);
    placeChildren();
    for (QLabel* badge : {LabelBY, LabelPP, LabelTotal})
        badge->setFont(dpstyle::songFont(dpstyle::pointsToPixels(9)));
    fitBadges();
}

void TFrameStudentPanel::setStudent(const QString& name, const QString& code, const QString& classNo)
{
    LabelStudentName->setText(classNo.isEmpty() ? name
                                                : name + QLatin1Char('(') + classNo + QLatin1Char(')'));
    SetElementHint(LabelStudentName, code);
}

QString TFrameStudentPanel::studentCode() const
{
    return ElementHint(LabelStudentName);
}

void TFrameStudentPanel::ShowNormalView(int scoreDisplay)
{
    ImageCheck->hide();
    SetElementTag(PanelStudentBG, 0);
    ApplyScoreDisplay(scoreDisplay);
}

void TFrameStudentPanel::ShowAttendanceView()
{
    ImageCheck->show();
    SetElementTag(PanelStudentBG, 1);
    LabelBY->hide();
    LabelPP->hide();
    LabelTotal->hide();
}

void TFrameStudentPanel::ShowSelectionView()
{
    ImageCheck->show();
    SetElementTag(PanelStudentBG, 2);
    LabelBY->hide();
    LabelPP->hide();
    LabelTotal->hide();
}

int TFrameStudentPanel::viewMarker() const
{
    return ElementTag(PanelStudentBG);
}

void TFrameStudentPanel::ApplyScoreDisplay(int scoreDisplay)
{
    LabelBY->setVisible(scoreDisplay == 0);
    LabelPP->setVisible(scoreDisplay == 0);
    LabelTotal->setVisible(scoreDisplay == 1);
}

void TFrameStudentPanel::setBadge(QLabel* label, int value)
{
    SetElementTag(label, value);
    label->setText(Tdm::ScoreText(value, false));
    fitBadges();
}

void TFrameStudentPanel::SetScores(int praise, int improvement)
{
    setBadge(LabelBY, praise);
    setBadge(LabelPP, improvement);
    setBadge(LabelTotal, praise + improvement);
}

void TFrameStudentPanel::AddPoints(const QString& itemType, int value)
{
    if (itemType == QStringLiteral("+"))
        setBadge(LabelBY, praise() + value);
    else
        setBadge(LabelPP, improvement() + value);
    setBadge(LabelTotal, praise() + improvement());
}

int TFrameStudentPanel::praise() const
{
    return ElementTag(LabelBY);
}

int TFrameStudentPanel::improvement() const
{
    return ElementTag(LabelPP);
}

int TFrameStudentPanel::total() const
{
    return ElementTag(LabelTotal);
}

bool TFrameStudentPanel::checked() const
{
    return ElementTag(ImageCheck) == 1;
}

void TFrameStudentPanel::checkClicked()
{
    // Attendance handles its own presses; only the selection view ticks.
    if (viewMarker() != 2)
        return;
    const int tag = ElementTag(ImageCheck) == 1 ? 0 : 1;
    SetElementTag(ImageCheck, tag);
    ImageCheck->setPixmap(
        dpstyle::stylePixmap(tag == 1 ? QStringLiteral(":/PNG/Check") : QStringLiteral(":/PNG/UnCheck")));
    if (onCheck)
        onCheck(ImageCheck);
}

void TFrameStudentPanel::mousePressEvent(QMouseEvent* event)
{
    m_down = event->button() == Qt::LeftButton;
}

void TFrameStudentPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasDown = m_down;
    m_down = false;
    if (wasDown && rect().contains(event->position().toPoint()))
        emit tileClicked(this);
}
