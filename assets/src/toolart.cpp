// The tools strip pictures: a lit disc in one of the accents with a white glyph. They are round
// because the hover highlight of the tool buttons fills the circle inscribed in the picture.
#include "artkit.h"
#include "artwork.h"

#include <QPainter>
#include <QtMath>

using namespace art;

namespace {

// Centre of the 49 x 49 design area that every glyph below is laid out in: 49 / 2 = 24.5.
const QPointF kCentre(24.5, 24.5);

void disc(QPainter& p, const QColor& base)
{
    // Every tool starts with this disc. The shadow circle is nudged 0.8 down and is a little
    // smaller than the 22.5 radius disc, so only a soft rim shows below it. The disc leaves 2 px
    // of the square free on each side.
    softShadow(p, circle(kCentre + QPointF(0, 0.8), 22.2), QPointF(0, 0), 1.2, QColor(0, 0, 0, 55));
    litDisc(p, kCentre, 22.5, base);
}

QPen glyphPen(qreal width)
{
    // Round caps and joins give stroked glyphs the same rounded ends as the filled shapes.
    return QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void classList(QPainter& p)
{
    disc(p, colour::accent);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Four 9 px squares on an 11 px pitch leave 2 px gaps, so the grid spans 14 to 34 and is
    // centred at 24.
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            p.drawRoundedRect(QRectF(14 + col * 11, 14 + row * 11, 9, 9), 2.4, 2.4);
        }
    }
}

void report(QPainter& p)
{
    disc(p, colour::aqua);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Three bars of growing height share a bottom edge at 34 on a 7.3 px pitch, above a base line
    // starting at 35.2.
    p.drawRoundedRect(QRectF(14.5, 24, 5.4, 10), 1.5, 1.5);
    p.drawRoundedRect(QRectF(21.8, 18, 5.4, 16), 1.5, 1.5);
    p.drawRoundedRect(QRectF(29.1, 13.5, 5.4, 20.5), 1.5, 1.5);
    p.drawRoundedRect(QRectF(12.5, 35.2, 24, 2.2), 1.1, 1.1);
}

void multiSelect(QPainter& p)
{
    disc(p, colour::grape);
    p.setBrush(Qt::NoBrush);
    p.setPen(glyphPen(2.2));
    // An outlined square sits behind a filled square offset by 6 px that covers its lower right
    // corner. The tick is stroked in the disc colour so it reads as cut out of the white.
    p.drawRoundedRect(QRectF(13.5, 13.5, 15, 15), 3.5, 3.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(19.5, 19.5, 16, 16), 3.5, 3.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour::grape, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(23.2, 27.6);
    tick.lineTo(26.6, 31);
    tick.lineTo(32.2, 24.2);
    p.drawPath(tick);
}

void randomPick(QPainter& p)
{
    disc(p, colour::orange);
    p.save();
    // Translating to the centre and rotating lets the die and its pips be laid out around the
    // origin, tilted 14 degrees. restore undoes both.
    p.translate(kCentre);
    p.rotate(-14);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(-10.5, -10.5, 21, 21), 5, 5);
    p.setBrush(darker(colour::orange, 0.05));
    const qreal d = 5.2;
    // Five pips at the corners and centre of a square of half-side 5.2 make the face of a five.
    for (const QPointF& pip :
         {QPointF(-d, -d), QPointF(d, -d), QPointF(0, 0), QPointF(-d, d), QPointF(d, d)}) {
        p.drawEllipse(pip, 2.1, 2.1);
    }
    p.restore();
}

void attendance(QPainter& p)
{
    disc(p, colour::leaf);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(15, 14, 19, 23), 3, 3);
    // A darker clip sits across the top edge of the white board, then a tick is stroked in the
    // disc colour.
    p.setBrush(darker(colour::leaf, 0.25));
    p.drawRoundedRect(QRectF(19.5, 11.5, 10, 5.5), 2, 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour::leaf, 2.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(19.2, 26);
    tick.lineTo(23, 29.8);
    tick.lineTo(30, 21.6);
    p.drawPath(tick);
}

void rescore(QPainter& p)
{
    disc(p, colour::coral);
    p.setBrush(Qt::NoBrush);
    p.setPen(glyphPen(3));
    const QRectF ring(15, 15, 19, 19);
    // Qt arc angles are in sixteenths of a degree. The arc starts at 70 degrees and runs 290
    // degrees counter-clockwise to 360, so the 0 to 70 degree sector stays open.
    p.drawArc(ring, 70 * 16, 290 * 16);
    // Arrow head at the arc's open end, pointing on round the circle.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const qreal a = qDegreesToRadians(70.0);
    // The tip sits on the ring's 9.5 radius at 70 degrees. y is subtracted because screen y grows
    // downward while arc angles turn counter-clockwise.
    const QPointF tip(kCentre.x() + 9.5 * qCos(a), kCentre.y() - 9.5 * qSin(a));
    QPainterPath head;
    head.moveTo(tip + QPointF(5.2, 0.3));
    head.lineTo(tip + QPointF(-3, -4.8));
    head.lineTo(tip + QPointF(-2.2, 5));
    head.closeSubpath();
    p.drawPath(head);
}

void timer(QPainter& p)
{
    disc(p, colour::indigo);
    // The dial centre sits 2 px below kCentre to leave room for the crown above it.
    const QPointF c(24.5, 26.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(21.5, 11.5, 6, 3.6), 1.4, 1.4);
    p.save();
    // The side button is drawn at the origin after moving to its spot and turning 45 degrees, and
    // the transform is then restored.
    p.translate(33.2, 16.8);
    p.rotate(45);
    p.drawRoundedRect(QRectF(-1.6, -2.4, 3.2, 4.8), 1, 1);
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(glyphPen(2.6));
    p.drawEllipse(c, 10, 10);
    p.setPen(glyphPen(2.4));
    // A long hand points straight up and a short hand points down to the right, both starting at
    // the dial centre.
    p.drawLine(c, c + QPointF(0, -6.2));
    p.drawLine(c, c + QPointF(4.2, 2.2));
}

void honourRoll(QPainter& p)
{
    disc(p, colour::sun);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath cup;
    cup.moveTo(16.5, 13.5);
    cup.lineTo(32.5, 13.5);
    // The two cubics form the bowl's sides, running from the rim down to a point at 28.5 and back,
    // mirrored about x = 24.5.
    cup.cubicTo(32.5, 24, 29, 28.5, 24.5, 28.5);
    cup.cubicTo(20, 28.5, 16.5, 24, 16.5, 13.5);
    cup.closeSubpath();
    p.drawPath(cup);
    p.drawRect(QRectF(22.8, 28, 3.4, 4.5));
    p.drawRoundedRect(QRectF(18.5, 32.2, 12, 3.6), 1.3, 1.3);
    p.setBrush(Qt::NoBrush);
    p.setPen(glyphPen(2));
    // The left handle arc turns counter-clockwise from the top and the right one turns clockwise,
    // so both bulge outward.
    p.drawArc(QRectF(12, 15, 8, 8), 90 * 16, 180 * 16);
    p.drawArc(QRectF(29, 15, 8, 8), 90 * 16, -180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(darker(colour::sun, 0.08));
    // A slightly darker star is set on the bowl, on its middle line.
    p.drawPath(star(QPointF(24.5, 19.6), 4.6, 2));
}

void leftArrow(QPainter& p)
{
    disc(p, colour::accent);
    p.setPen(glyphPen(3.4));
    p.setBrush(Qt::NoBrush);
    // The shaft and the open chevron head are both strokes, so the round caps finish every end of
    // the arrow.
    p.drawLine(QPointF(15.5, 24.5), QPointF(33.5, 24.5));
    QPainterPath head;
    head.moveTo(23, 16.5);
    head.lineTo(15, 24.5);
    head.lineTo(23, 32.5);
    p.drawPath(head);
}

} // namespace

void addToolArt(ArtRegistry& reg)
{
    // Every tool is registered with the same 49 x 49 design size, the space the glyph coordinates
    // above are laid out in.
    const QSizeF design(49, 49);
    reg.add(QStringLiteral("ToolBack"), design, classList);
    reg.add(QStringLiteral("ToolReport"), design, report);
    reg.add(QStringLiteral("ToolMuti"), design, multiSelect);
    reg.add(QStringLiteral("ToolRandom"), design, randomPick);
    reg.add(QStringLiteral("ToolKQ"), design, attendance);
    reg.add(QStringLiteral("ToolClear"), design, rescore);
    reg.add(QStringLiteral("ToolTimer"), design, timer);
    reg.add(QStringLiteral("ToolStar"), design, honourRoll);
    reg.add(QStringLiteral("ToolLeft"), design, leftArrow);
}
