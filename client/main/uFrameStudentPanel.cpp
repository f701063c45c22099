/*
 * Builds a student tile that can be rescaled from its 200 px design size. placeChildren derives
 * every child's geometry from m_size and the name font size; scaleTo changes both and re-places
 * the children. Scores live in the badge labels' tags, with the total always set to praise plus
 * needs-improvement. The view is kept as PanelStudentBG's tag: 0 normal, 1 attendance, 2
 * selection. Only the selection view toggles the check, then calls onCheck. The photo, the name,
 * or a left press and release on the tile emit tileClicked.
 */
#include "uFrameStudentPanel.h"

#include "data/uDM.h"
#include "data/uPubType.h"
#include "uWindowPieces.h"

#include <QMouseEvent>

namespace {

// Scales a design rectangle by integer arithmetic, truncating each value. For example, at size 150
// the rectangle {40, 38, 120, 126} becomes {30, 28, 90, 94}.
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
    // This tag is the view marker: 0 means the normal view.
    SetElementTag(PanelStudentBG, 0);

    // The card picture lies behind the whole tile, so that its frame encloses the name too.
    ImageBG = new TClickLabel(this);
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

    LabelBY = new TScoreBadge(TScoreBadge::Kind::Praise, PanelStudentBG);
    LabelBY->setObjectName(QStringLiteral("LabelBY"));
    LabelPP = new TScoreBadge(TScoreBadge::Kind::Improvement, PanelStudentBG);
    LabelPP->setObjectName(QStringLiteral("LabelPP"));
    LabelTotal = new TScoreBadge(TScoreBadge::Kind::Total, PanelStudentBG);
    LabelTotal->setObjectName(QStringLiteral("LabelTotal"));
    for (QLabel* badge : {LabelBY, LabelPP, LabelTotal}) {
        badge->setFont(dpstyle::songFont(12, true));
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        SetElementTag(badge, 0);
    }
    // Only the total-only score display shows this badge, through ApplyScoreDisplay.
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

    // Gives the tile its size and the children their places at the default 200 px size.
    placeChildren();
}

void TFrameStudentPanel::placeChildren()
{
    const int s = m_size;
    const QFont nameFont = dpstyle::songFont(m_nameFontPx);
    // At s = 200 the panel is 198 high and the badges sit at y 170.
    const int panelHeight = 198 * s / kDesignSize;
    const int badgeTop = 170 * s / kDesignSize;
    // The card encloses the name, under the badges. The tile stays a few pixels shorter than the
    // layout's row pitch (size + 20), so that the cards of two rows do not touch.
    const int height = s + 20 - std::max(6, s / 25);
    const int nameTop = badgeTop + 15;
    // At s = 200 the name spans 185..208, 23 px high.
    const int nameBottom = height - std::max(2, s / 50);
    resize(s, height);
    ImageBG->setGeometry(0, 0, s, height);
    // Kept below its siblings so the photo, badges and name are drawn on top of the card picture.
    ImageBG->lower();
    PanelStudentBG->setGeometry(0, 0, s, panelHeight);
    ImageStudent->setGeometry(scaled({40, 38, 120, 126}, s));
    LabelStudentName->setGeometry(0, nameTop, s, nameBottom - nameTop);
    if (s == kDesignSize) {
        m_byPlace = {77, badgeTop, 24, 14};
        m_ppPlace = {103, badgeTop, 24, 14};
        m_totalPlace = {88, badgeTop, 28, 14};
    } else {
        // Away from the design size, the praise badge ends at the centre and the needs-improvement
        // badge starts one pixel right of it. At s = 150 their x positions are 51 and 76, and the
        // total badge sits at 61.
        m_byPlace = {s / 2 - 24, badgeTop, 24, 14};
        m_totalPlace = {(s - 28) / 2, badgeTop, 28, 14};
        m_ppPlace = {m_byPlace.x() + 25, badgeTop, 24, 14};
    }
    fitBadges();
    const QRect check = scaled({136, 32, 32, 32}, s);
    // Only the check image's position scales. It stays 32×32 at every tile size.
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
    // A zero or negative size leaves the tile unchanged.
    if (newSize <= 0)
        return;
    m_size = newSize;
    m_nameFontPx = dpstyle::pointsToPixels(nameFontPoints);
    placeChildren();
    for (QLabel* badge : {LabelBY, LabelPP, LabelTotal})
        badge->setFont(dpstyle::songFont(dpstyle::pointsToPixels(9), true));
    fitBadges();
}

void TFrameStudentPanel::setStudent(const QString& name, const QString& code, const QString& classNo)
{
    // An empty class number gives the bare name; otherwise, for example, a name with class number
    // 12 becomes the name followed by (12).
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
    // Marker 0: the check is hidden and the badges follow scoreDisplay.
    SetElementTag(PanelStudentBG, 0);
    ApplyScoreDisplay(scoreDisplay);
}

void TFrameStudentPanel::ShowAttendanceView()
{
    ImageCheck->show();
    // Marker 1 is the attendance view. All badges are hidden so the check image stands alone.
    SetElementTag(PanelStudentBG, 1);
    LabelBY->hide();
    LabelPP->hide();
    LabelTotal->hide();
}

void TFrameStudentPanel::ShowSelectionView()
{
    ImageCheck->show();
    // Marker 2 is the only view in which a click on the check toggles it.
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
    // The tag is the stored score, read back by praise(), improvement() and total(). All three
    // badges are refitted after each change.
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
    // The total is recomputed from both tags rather than incremented. For example, with praise 4
    // and improvement −2, AddPoints("-", −1) gives −3 and a total of 1.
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
    // Flips the tag between 0 and 1; the picture follows the new tag.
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
    // Emits only for a left press whose release ends inside the tile.
    if (wasDown && rect().contains(event->position().toPoint()))
        emit tileClicked(this);
}
