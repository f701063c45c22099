// The main window's title bar pictures, the product logo and the small face marks.
#include "artkit.h"
#include "artwork.h"

#include <QPainter>

using namespace art;

void paintLogo(QPainter& p, qreal side, bool updateBadge)
{
    p.save();
    // Draws in a 100-unit square scaled to side. The closing restore undoes the scale and the pen
    // and brush changes for the caller.
    p.scale(side / 100.0, side / 100.0);
    // A blue tile with a white speech bubble holding a gold star: a comment that praises.
    const QPainterPath tile = roundedRect(QRectF(4, 4, 92, 92), 22);
    // Diagonal gradient from a lighter blue at top-left to the title colour at bottom-right.
    QLinearGradient fill(QPointF(4, 4), QPointF(96, 96));
    fill.setColorAt(0, QColor(56, 160, 255));
    fill.setColorAt(1, colour::title);
    p.setPen(QPen(QColor(255, 255, 255, 235), 3));
    p.setBrush(fill);
    p.drawPath(tile);

    QPainterPath bubble = roundedRect(QRectF(19, 21, 62, 46), 15);
    QPainterPath tail;
    tail.moveTo(30, 60);
    tail.lineTo(25, 80);
    tail.lineTo(48, 64);
    tail.closeSubpath();
    bubble = bubble.united(tail);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(bubble);

    QLinearGradient gold(QPointF(50, 28), QPointF(50, 60));
    gold.setColorAt(0, QColor(255, 214, 64));
    gold.setColorAt(1, QColor(255, 160, 0));
    p.setBrush(gold);
    // A default five-pointed star, outer radius 17 and inner 7.5, centred in the bubble.
    p.drawPath(star(QPointF(50, 45), 17, 7.5));

    if (updateBadge) {
        // A white disc of radius 25 under a lit disc of radius 21 gives the badge a 4-unit white
        // ring against the tile.
        const QPointF c(73, 73);
        p.setBrush(Qt::white);
        p.drawEllipse(c, 25, 25);
        litDisc(p, c, 21, colour::leaf);
        // A bold arrow down: a new version arrives. It stays legible at 16 px.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        QPainterPath arrow;
        // Relative to the badge centre, the shaft is 9 wide from y-13 to y-1, and the head is 23
        // wide, narrowing to a point at y+13.
        arrow.moveTo(c + QPointF(-4.5, -13));
        arrow.lineTo(c + QPointF(4.5, -13));
        arrow.lineTo(c + QPointF(4.5, -1));
        arrow.lineTo(c + QPointF(11.5, -1));
        arrow.lineTo(c + QPointF(0, 13));
        arrow.lineTo(c + QPointF(-11.5, -1));
        arrow.lineTo(c + QPointF(-4.5, -1));
        arrow.closeSubpath();
        p.drawPath(arrow);
    }
    p.restore();
}

namespace {

// White glyph colour shared by the title-bar marks.
const QColor kGlyph(255, 255, 255);

void titleMenu(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    // Three 2-unit bars at y 4, 7.5 and 11 in the 17-unit square.
    for (qreal y : {4.0, 7.5, 11.0}) {
        p.drawRoundedRect(QRectF(3, y, 11, 2), 1, 1);
    }
}

void titleMin(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    p.drawRoundedRect(QRectF(3, 11, 11, 2), 1, 1);
}

void titleMax(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kGlyph, 1.6));
    p.drawRoundedRect(QRectF(3.8, 3.8, 9.4, 9.4), 1.2, 1.2);
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    // A filled 2.4-unit band across the top of the outlined square.
    p.drawRect(QRectF(3.8, 3.8, 9.4, 2.4));
}

void titleClose(QPainter& p)
{
    p.setPen(QPen(kGlyph, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4.5, 4.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 4.5), QPointF(4.5, 12.5));
}

void userLogo(QPainter& p)
{
    // A white disc of radius 12 holds a head and shoulders clipped to radius 11.2, leaving a thin
    // white rim.
    const QPointF c(12.5, 12.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 245));
    p.drawEllipse(c, 12, 12);
    p.save();
    p.setClipPath(circle(c, 11.2));
    p.setBrush(mix(colour::accent, colour::title, 0.5));
    p.drawEllipse(QPointF(12.5, 10), 4.6, 4.6);
    p.drawEllipse(QRectF(4.5, 16, 16, 14));
    // restore drops the clip so later painting is not confined to the circle.
    p.restore();
}

void closeOn24(QPainter& p)
{
    // The shadow is drawn first so the disc covers it: 0.6 down, blur 1.2, alpha 50.
    softShadow(p, circle(QPointF(12, 12.5), 10), QPointF(0, 0.6), 1.2, QColor(0, 0, 0, 50));
    litDisc(p, QPointF(12, 12), 10, colour::tomato);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8.2, 8.2), QPointF(15.8, 15.8));
    p.drawLine(QPointF(15.8, 8.2), QPointF(8.2, 15.8));
}

void face(QPainter& p, const QColor& skin, const QColor& features, bool happy)
{
    const QPointF c(8, 8);
    // The outline is the skin 18% darker, and the fill lightens towards the top.
    p.setPen(QPen(darker(skin, 0.18), 0.8));
    QLinearGradient fill(QPointF(8, 1), QPointF(8, 15));
    fill.setColorAt(0, lighter(skin, 0.2));
    fill.setColorAt(1, skin);
    p.setBrush(fill);
    p.drawEllipse(c, 7.1, 7.1);
    p.setPen(Qt::NoPen);
    p.setBrush(features);
    p.drawEllipse(QPointF(5.6, 6.4), 1.05, 1.25);
    p.drawEllipse(QPointF(10.4, 6.4), 1.05, 1.25);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(features, 1.3, Qt::SolidLine, Qt::RoundCap));
    QPainterPath mouth;
    // Happy bends the mouth down towards a control point at y 13.2. Otherwise it rises from y 12
    // towards 9.2, a frown.
    if (happy) {
        mouth.moveTo(4.8, 9.3);
        mouth.quadTo(8, 13.2, 11.2, 9.3);
    } else {
        mouth.moveTo(5.2, 12);
        mouth.quadTo(8, 9.2, 10.8, 12);
    }
    p.drawPath(mouth);
}

} // namespace

void addChromeArt(ArtRegistry& reg)
{
    // AppLogo and AppLogo98 paint identically, and neither carries the update badge.
    reg.add(QStringLiteral("AppLogo"), {100, 100}, [](QPainter& p) { paintLogo(p, 100, false); });
    reg.add(QStringLiteral("AppLogo98"), {100, 100}, [](QPainter& p) { paintLogo(p, 100, false); });
    reg.add(QStringLiteral("AppMenu"), {17, 17}, titleMenu);
    reg.add(QStringLiteral("AppMin"), {17, 17}, titleMin);
    reg.add(QStringLiteral("AppMax"), {17, 17}, titleMax);
    reg.add(QStringLiteral("Close"), {17, 17}, titleClose);
    reg.add(QStringLiteral("UserLogo"), {25, 25}, userLogo);
    reg.add(QStringLiteral("CloseOn24"), {24, 24}, closeOn24);
    reg.add(QStringLiteral("Smile"), {16, 16},
            [](QPainter& p) { face(p, QColor(255, 202, 40), QColor(93, 64, 55), true); });
    reg.add(QStringLiteral("Sad"), {16, 16},
            [](QPainter& p) { face(p, QColor(255, 138, 101), QColor(110, 40, 30), false); });
}
