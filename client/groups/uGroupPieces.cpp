/*
 * Builds the shared pieces of the group dialogs: a photo key joined from the school id and the
 * class fields, a scroll-bar style sheet that callers append to their own, and two button
 * factories that differ only in the style sheet they hand to one common helper. TFrameSectionTitle
 * is a fixed-height heading whose label sits at a fixed offset and whose marker bar and underline
 * are painted rather than laid out.
 */
#include "uGroupPieces.h"

#include "quorixpub.h"
#include "uWindowPieces.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace grouppieces {

QString photoHint(const QString& year, const QString& grade, const QString& classCode, const QString& file)
{
    // Without a file there is no photo, and returning empty avoids a key that ends in a separator.
    if (file.isEmpty())
        return {};
    // Parts are joined with backslashes in this order, e.g. year "2020", grade "7", class "3",
    // file "a.jpg" gives "<school>\2020\7\3\a.jpg".
    return QStringList{GetSchoolId(), year, grade, classCode, file}.join(QLatin1Char('\\'));
}

QString scrollBarStyle()
{
    // Handles get a radius of half the 8 px bar width so they are fully rounded, and the arrow
    // lines are sized to zero so only track and handle remain.
    return QStringLiteral(
        "QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }"
        "QScrollBar:horizontal { height: 8px; background: transparent; margin: 0; }"
        "QScrollBar::handle { background: rgb(200, 205, 212); border-radius: 4px; min-height: 24px; min-width: 24px; }"
        "QScrollBar::handle:hover { background: rgb(160, 170, 182); }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");
}

namespace {

// The common setup for both button kinds; NoFocus means a click does not move keyboard focus away
// from the widget that had it.
QPushButton* makeButton(const QString& caption, QWidget* parent, const QString& style)
{
    auto* button = new QPushButton(caption, parent);
    button->setFont(dpstyle::songFont(dpstyle::pointsToPixels(11)));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(style);
    return button;
}

} // namespace

QPushButton* primaryButton(const QString& caption, QWidget* parent)
{
    // Hover and pressed shades are derived from the one highlight colour, lighter(125) and
    // darker(125) giving about a quarter brighter and darker, so changing kHighlightColor restyles
    // all three states.
    const QColor c = dpstyle::kHighlightColor;
    return makeButton(caption, parent,
                      QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 4px;"
                                     " padding: 0 12px; }"
                                     "QPushButton:hover { background: %2; }"
                                     "QPushButton:pressed { background: %3; }"
                                     "QPushButton:disabled { color: rgb(150, 150, 150); background: rgb(225, 225, 225); }")
                          .arg(dpstyle::css(c), dpstyle::css(c.lighter(125)), dpstyle::css(c.darker(125))));
}

QPushButton* secondaryButton(const QString& caption, QWidget* parent)
{
    // Only hover and pressed use the highlight colour; at rest the button is white with a grey
    // frame.
    const QColor c = dpstyle::kHighlightColor;
    return makeButton(caption, parent,
                      QStringLiteral("QPushButton { color: rgb(40, 44, 52); background: white;"
                                     " border: 1px solid rgb(200, 200, 200); border-radius: 4px; padding: 0 12px; }"
                                     "QPushButton:hover { color: %1; border-color: %1; }"
                                     "QPushButton:pressed { color: white; background: %1; border-color: %1; }")
                          .arg(dpstyle::css(c)));
}

} // namespace grouppieces

TFrameSectionTitle::TFrameSectionTitle(const QString& caption, QWidget* parent)
    : QWidget(parent)
{
    // The caption label sits at y 8 with height 24, centred in the fixed 40 px height, and is 600
    // px wide whatever the heading's width.
    setFixedHeight(40);
    labCaption = new QLabel(caption, this);
    labCaption->setObjectName(QStringLiteral("labCaption"));
    labCaption->setFont(dpstyle::songFont(dpstyle::pointsToPixels(11), true));
    labCaption->setStyleSheet(QStringLiteral("color: rgb(40, 44, 52); background: transparent;"));
    labCaption->setGeometry(16, 8, 600, 24);
}

QString TFrameSectionTitle::caption() const
{
    return labCaption->text();
}

void TFrameSectionTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The 4 x 18 marker at y 11 leaves 11 px above and below in the 40 px height; the underline
    // starts at x 16 to line up with the caption.
    painter.fillRect(QRect(4, 11, 4, 18), dpstyle::kBadgeColor);
    painter.setPen(QColor(230, 230, 230));
    painter.drawLine(16, height() - 4, width() - 8, height() - 4);
}
