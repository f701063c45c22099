/*
 * Builds a menu with one action per attendance state, each carrying its state number as data, and
 * paints the menu itself. Each item shows its state's picture, rounded, beside its word, and the
 * active item sits on a rounded highlight. Choosing an item emits stateChosen with that number.
 */
#include "uKQMenu.h"

#include "uKQStates.h"
#include "uWindowPieces.h"

#include <QPainter>
#include <QPaintEvent>

namespace {

constexpr int kIconSize = 24;
constexpr int kIconLeft = 14;
// The text begins after the icon and a 12-pixel gap: 14 + 24 + 12 = 50 pixels from the item's
// left.
constexpr int kTextLeft = kIconLeft + kIconSize + 12;

} // namespace

TKQStateMenu::TKQStateMenu(const QList<QPixmap>& images, QWidget* parent)
    : QMenu(parent)
    , m_images(images)
{
    setObjectName(QStringLiteral("pmKQ"));
    setFont(dpstyle::songFont(dpstyle::pointsToPixels(12)));
    // The style sheet gives the items their room; the drawing is our own (paintEvent).
    setStyleSheet(QStringLiteral("QMenu { background: white; border: 1px solid %1; padding: 4px; }"
                                 "QMenu::item { padding: 9px 30px 9px %2px; min-height: %3px; }")
                      .arg(dpstyle::css(dpstyle::kTitleColor))
                      .arg(kTextLeft)
                      .arg(kIconSize));
    for (int state = 0; state < kq::kStateCount; ++state) {
        QAction* action = addAction(kq::stateWord(state));
        action->setObjectName(QStringLiteral("N") + kq::stateImageName(state));
        action->setData(state);
    }
    connect(this, &QMenu::triggered, this,
            [this](QAction* action) { emit stateChosen(action->data().toInt()); });
}

QAction* TKQStateMenu::item(int state) const
{
    // Actions are added in state order, so a state number is also its action's index; a state out
    // of range gives a null pointer.
    return actions().value(state);
}

void TKQStateMenu::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.fillRect(rect(), dpstyle::kPageColor);
    painter.setPen(dpstyle::kTitleColor);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setFont(font());
    const QList<QAction*> items = actions();
    for (QAction* action : items) {
        const QRect r = actionGeometry(action);
        // Only items that touch the area being repainted are drawn.
        if (!r.intersects(event->rect()))
            continue;
        const bool hot = action == activeAction();
        if (hot) {
            painter.setPen(dpstyle::kTitleColor);
            painter.setBrush(dpstyle::kSelectionColor);
            painter.drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        }
        // The picture is looked up by the state stored in the action at paint time, so a missing
        // picture leaves the icon space empty.
        const QPixmap image = m_images.value(action->data().toInt());
        const QRect iconRect(r.left() + kIconLeft, r.top() + (r.height() - kIconSize) / 2, kIconSize,
                             kIconSize);
        if (!image.isNull())
            painter.drawPixmap(iconRect, kq::roundIcon(image));
        painter.setPen(hot ? dpstyle::kTitleColor : QColor(30, 34, 40));
        painter.drawText(r.adjusted(kTextLeft, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, action->text());
    }
}
