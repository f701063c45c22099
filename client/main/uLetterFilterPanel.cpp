/*
 * Builds the filter panel beside the board: a narrow size bar whose hot spot emits closeRequested,
 * and a scroll area of 32-px checkable buttons in one exclusive group. restart clears the buttons
 * and adds a pressed "全". addStudent then adds a letter button and a character button the first
 * time each initial or first character appears. layoutButtons places the buttons through
 * layoutrules and sizes their box. Each button stores its Kind in a dynamic property and its
 * letter as hint, which kindOf and keepsName read back to decide which names a pressed button
 * keeps.
 */
#include "uLetterFilterPanel.h"

#include "data/uPubType.h"
#include "uBoardTypes.h"
#include "uLayoutRules.h"
#include "uWindowPieces.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The property under which each button stores its Kind as an int.
constexpr char kFilterKindProperty[] = "quorixFilterKind";

// The collapsing bar on the left edge of the filter panel: a gradient strip with a hot spot in
// its middle (10 % of its height) that closes the panel.
class TSizeBar : public QWidget
{
public:
    explicit TSizeBar(std::function<void()> onHotSpot, QWidget* parent)
        : QWidget(parent)
        , m_onHotSpot(std::move(onHotSpot))
    {
        setFixedWidth(7);
        setMouseTracking(true);
    }

protected:
    QRect hotSpot() const
    {
        // Example: a 300-px bar gives a 30-px spot. Below 200 px the spot stays 20 px, centred
        // vertically.
        const int h = std::max(20, height() / 10);
        return {0, (height() - h) / 2, width(), h};
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor(222, 233, 250));
        g.setColorAt(1, QColor(198, 214, 240));
        p.fillRect(rect(), g);
        const QRect spot = hotSpot();
        p.fillRect(spot, m_hot ? dpstyle::kTitleColor : QColor(150, 170, 205));
        p.setPen(Qt::white);
        const int cx = spot.center().x();
        const int cy = spot.center().y();
        // Two white strokes draw a small arrow in the spot's centre.
        p.drawLine(cx - 1, cy - 3, cx + 1, cy);
        p.drawLine(cx + 1, cy, cx - 1, cy + 3);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Mouse tracking, set in the constructor, delivers moves without a pressed button. The
        // cursor and repaint change only when the hover state flips.
        const bool hot = hotSpot().contains(event->position().toPoint());
        if (hot != m_hot) {
            m_hot = hot;
            setCursor(hot ? Qt::PointingHandCursor : Qt::ArrowCursor);
            update();
        }
    }
    void leaveEvent(QEvent*) override
    {
        // Clears the hover so the spot is not left highlighted after the mouse goes.
        m_hot = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (hotSpot().contains(event->position().toPoint()) && m_onHotSpot)
            m_onHotSpot();
    }

private:
    std::function<void()> m_onHotSpot;
    bool m_hot = false;
};

} // namespace

TLetterFilterPanel::TLetterFilterPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlSearch"));
    // Holds the 7-px size bar plus the scroll area.
    setFixedWidth(180);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new TSizeBar([this] { emit closeRequested(); }, this));
    ScrollBoxSearch = new QScrollArea(this);
    ScrollBoxSearch->setObjectName(QStringLiteral("ScrollBoxSearch"));
    ScrollBoxSearch->setFrameShape(QFrame::NoFrame);
    ScrollBoxSearch->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The button box keeps the size layoutButtons gives it, so the scroll range follows its
    // height.
    ScrollBoxSearch->setWidgetResizable(false);
    // One wheel step scrolls one row of filter buttons.
    ScrollBoxSearch->verticalScrollBar()->setSingleStep(42);
    m_buttonBox = new QWidget;
    m_buttonBox->setObjectName(QStringLiteral("FilterButtons"));
    ScrollBoxSearch->setWidget(m_buttonBox);
    ScrollBoxSearch->setStyleSheet(
        QStringLiteral("QScrollArea, QWidget#FilterButtons { background: transparent; }") +
        boardtext::thinScrollBars());
    // With no fill, the panel's gradient shows behind the buttons.
    ScrollBoxSearch->viewport()->setAutoFillBackground(false);
    layout->addWidget(ScrollBoxSearch, 1);

    m_group = new QButtonGroup(this);
    // Checking any button unchecks the previous one, which pressAll and restart rely on.
    m_group->setExclusive(true);
}

void TLetterFilterPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(222, 233, 250));
    p.fillRect(rect(), g);
}

TBitmapButton* TLetterFilterPanel::addButton(const QString& caption, const QString& hint, Kind kind)
{
    auto* button = new TBitmapButton(m_buttonBox);
    // The name carries the button's index in m_buttons.
    button->setObjectName(QStringLiteral("btnFilter_") + QString::number(m_buttons.size()));
    button->setText(caption);
    SetElementHint(button, hint);
    button->setProperty(kFilterKindProperty, int(kind));
    button->setFaces(QStringLiteral(":/BMP/ButtonFilterUnCheck"), QStringLiteral(":/BMP/ButtonFilterCheck"),
                     QStringLiteral(":/BMP/ButtonFilterCheck"));
    button->setCaptionColor(dpstyle::kTitleColor);
    button->setFont(dpstyle::songFont(dpstyle::pointsToPixels(11)));
    button->setCheckable(true);
    button->setFixedSize(32, 32);
    m_group->addButton(button);
    // Only a user click emits filterChosen; setChecked in restart and pressAll does not.
    connect(button, &QAbstractButton::clicked, this, [this, button] { emit filterChosen(button); });
    button->show();
    m_buttons.append(button);
    return button;
}

void TLetterFilterPanel::clearButtons()
{
    for (TBitmapButton* button : std::as_const(m_buttons)) {
        // Each button leaves the group and is hidden at once, because the deletion waits for the
        // event loop.
        m_group->removeButton(button);
        button->hide();
        button->deleteLater();
    }
    m_buttons.clear();
    // Emptied sets let the next build add every letter and character again.
    m_initials.clear();
    m_firsts.clear();
}

void TLetterFilterPanel::restart()
{
    clearButtons();
    // "全" is always index 0, which allButton and layoutButtons rely on.
    addButton(QStringLiteral("全"), QString(), Kind::All)->setChecked(true);
}

void TLetterFilterPanel::addStudent(const QString& name, const QString& nameKey)
{
    // The letter button shows the initial upper-cased but keeps the original as hint. The
    // character button gets the same hint, which groups it under that letter in the layout.
    const QString initial = boardtext::firstCharacter(nameKey);
    if (!m_initials.contains(initial)) {
        m_initials.insert(initial);
        addButton(initial.toUpper(), initial, Kind::Letter);
    }
    const QString first = boardtext::firstCharacter(name);
    if (!m_firsts.contains(first)) {
        m_firsts.insert(first);
        addButton(first, initial, Kind::Character);
    }
}

void TLetterFilterPanel::layoutButtons()
{
    // Scrolls back to the top before the buttons move.
    ScrollBoxSearch->verticalScrollBar()->setValue(0);
    if (m_buttons.isEmpty())
        return;
    m_buttons.first()->move(layoutrules::kAllButtonPosition);
    QList<layoutrules::FilterButton> kinds;
    // Index 0 is skipped, so positions[i - 1] belongs to button i.
    for (qsizetype i = 1; i < m_buttons.size(); ++i)
        kinds.append({kindOf(m_buttons[i]) == Kind::Letter, ElementHint(m_buttons[i])});
    const QList<QPoint> positions = layoutrules::filterButtonPositions(kinds);
    // Starts below the "全" row; each button reaches its top plus 32. Example: a last top of 94
    // gives 126, and the box becomes 136 high.
    int bottom = 42;
    for (qsizetype i = 1; i < m_buttons.size(); ++i) {
        m_buttons[i]->move(positions[i - 1]);
        bottom = std::max(bottom, positions[i - 1].y() + 32);
    }
    m_buttonBox->resize(ScrollBoxSearch->viewport()->width(), bottom + 10);
}

bool TLetterFilterPanel::pressAll()
{
    TBitmapButton* all = allButton();
    // Gives false on an empty panel or when "全" is already pressed.
    if (!all || all->isChecked())
        return false;
    all->setChecked(true);
    return true;
}

void TLetterFilterPanel::scrollByWheel(int delta)
{
    QScrollBar* bar = ScrollBoxSearch->verticalScrollBar();
    // A negative delta (wheel toward the user) scrolls down by one 42-px row.
    bar->setValue(bar->value() + (delta < 0 ? bar->singleStep() : -bar->singleStep()));
}

TLetterFilterPanel::Kind TLetterFilterPanel::kindOf(const TBitmapButton* button)
{
    // A null button counts as "全".
    return button ? Kind(button->property(kFilterKindProperty).toInt()) : Kind::All;
}

bool TLetterFilterPanel::keepsName(Kind kind, const QString& caption, const QString& name,
                                   const std::function<QString(const QString&)>& initialOf)
{
    // The kind, not the caption, tells "全" from the character button of a name that starts
    // with 全; and a letter button stays one whatever case the name keys use.
    switch (kind) {
    case Kind::All:
        return true;
    case Kind::Letter:
        // initialOf gets the name's first character and must return its initial. Without initialOf
        // a letter keeps no name.
        return initialOf && initialOf(boardtext::firstCharacter(name)).toUpper() == caption;
    case Kind::Character:
        break;
    }
    // A character button needs an exact match of the first character.
    return boardtext::firstCharacter(name) == caption;
}

bool TLetterFilterPanel::keepsName(const TBitmapButton* button, const QString& name,
                                   const std::function<QString(const QString&)>& initialOf)
{
    // A null button keeps no name.
    return button && keepsName(kindOf(button), button->text(), name, initialOf);
}
