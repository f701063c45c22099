// Ticks, attendance states, the random-grouping and item-editor pictures and the honour roll.
#include "artkit.h"
#include "artwork.h"

#include <QPainter>

using namespace art;

namespace {

// Coordinates are offsets from c in units of s. With c=(24,24) and s=27, the tick runs from
// (12.66,24.54) down to (20.76,32.64) and up to (35.88,15.9).
QPainterPath tickPath(const QPointF& c, qreal s)
{
    QPainterPath tick;
    tick.moveTo(c + QPointF(-0.42 * s, 0.02 * s));
    tick.lineTo(c + QPointF(-0.12 * s, 0.32 * s));
    tick.lineTo(c + QPointF(0.44 * s, -0.3 * s));
    return tick;
}

// A round tick mark of diameter d in a square of side d + margin.
void roundTick(QPainter& p, qreal side, bool ticked)
{
    // Every size is a fraction of side. For side 64, r is 26.88; for side 24, r is 10.08.
    const QPointF c(side / 2, side / 2);
    const qreal r = side * 0.42;
    // The shadow circle sits 2% of side lower than the disc, so the shade falls mostly below it.
    softShadow(p, circle(c + QPointF(0, side * 0.02), r), QPointF(0, 0), side * 0.04, QColor(0, 40, 100, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // This white disc is drawn in both states, with radius r + 0.05·side (30.08 at 64 px). It
    // gives checked and unchecked marks the same outer edge.
    p.drawEllipse(c, r + side * 0.05, r + side * 0.05);
    if (ticked) {
        litDisc(p, c, r, colour::accent);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, side * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The tick is scaled by r·1.15 (30.91 at 64 px), and its pen is 10% of side wide.
        p.drawPath(tickPath(c, r * 1.15));
    } else {
        p.setBrush(QColor(246, 249, 255));
        p.setPen(QPen(QColor(166, 188, 222), side * 0.06));
        // The empty state is a ring inset by 3% of side, with a pen 6% of side wide: radius 24.96
        // and pen 3.84 at 64 px.
        p.drawEllipse(c, r - side * 0.03, r - side * 0.03);
    }
}

void attendanceDisc(QPainter& p, const QColor& base)
{
    // A radius of 24 about (24,24) fills the whole 48 px canvas shared by all four attendance
    // icons.
    litDisc(p, QPointF(24, 24), 24, base);
}

QPen thickWhite(qreal w)
{
    // Round caps and joins keep the ends of the thick white strokes soft.
    return QPen(Qt::white, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void present(QPainter& p)
{
    attendanceDisc(p, colour::leaf);
    p.setPen(thickWhite(5.5));
    p.setBrush(Qt::NoBrush);
    // Reuses the check-mark geometry at scale 27; the resulting points are traced at tickPath.
    p.drawPath(tickPath(QPointF(24, 24), 27));
}

void late(QPainter& p)
{
    attendanceDisc(p, colour::orange);
    p.setPen(thickWhite(4.2));
    p.setBrush(Qt::NoBrush);
    // Clock face: one hand points straight up 9 px, the other goes down-right to (30.5,27.5).
    p.drawEllipse(QPointF(24, 24), 13.5, 13.5);
    p.setPen(thickWhite(4));
    p.drawLine(QPointF(24, 24), QPointF(24, 15));
    p.drawLine(QPointF(24, 24), QPointF(30.5, 27.5));
}

void absent(QPainter& p)
{
    attendanceDisc(p, colour::tomato);
    p.setPen(thickWhite(5.5));
    p.drawLine(QPointF(16, 16), QPointF(32, 32));
    // Two diagonals from 16 to 32 form a cross centred on (24,24).
    p.drawLine(QPointF(32, 16), QPointF(16, 32));
}

void onLeave(QPainter& p)
{
    attendanceDisc(p, colour::grape);
    // A leave note: a page with a folded corner and two lines.
    QPainterPath page;
    // The top-right corner is cut from (27.5,11) to (34,17.5). The fold triangle drawn next fills
    // that cut with a tint.
    page.moveTo(15, 11);
    page.lineTo(27.5, 11);
    page.lineTo(34, 17.5);
    page.lineTo(34, 37);
    page.lineTo(15, 37);
    page.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(lighter(colour::grape, 0.45));
    QPainterPath fold;
    fold.moveTo(27.5, 11);
    fold.lineTo(27.5, 17.5);
    fold.lineTo(34, 17.5);
    fold.closeSubpath();
    p.drawPath(fold);
    p.setPen(QPen(colour::grape, 2.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19.5, 24), QPointF(29.5, 24));
    p.drawLine(QPointF(19.5, 30.5), QPointF(26, 30.5));
}

void roundButton(QPainter& p, bool plus)
{
    const QPointF c(24, 24);
    // The shadow circle is slightly smaller than the 21.5 disc and 1.2 px lower, so only a rim
    // shows below it.
    softShadow(p, circle(c + QPointF(0, 1.2), 21), QPointF(0, 0), 2, QColor(0, 50, 130, 70));
    litDisc(p, c, 21.5, colour::accent);
    p.setPen(thickWhite(5));
    // The horizontal bar is drawn in both modes. plus only adds the vertical bar; otherwise the
    // icon reads as minus.
    p.drawLine(QPointF(14.5, 24), QPointF(33.5, 24));
    if (plus) {
        p.drawLine(QPointF(24, 14.5), QPointF(24, 33.5));
    }
}

void addTile(QPainter& p)
{
    const QPointF c(32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(236, 244, 255));
    p.drawEllipse(c, 29.5, 29.5);
    QPen dash(colour::accent, 2.4, Qt::CustomDashLine, Qt::RoundCap);
    // Qt dash patterns are in pen-width units, so each dash is 3.2 × 2.4 px and each gap 2.6 × 2.4
    // px.
    dash.setDashPattern({3.2, 2.6});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 29.5, 29.5);
    p.setPen(QPen(colour::accent, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 32), QPointF(44, 32));
    p.drawLine(QPointF(32, 20), QPointF(32, 44));
}

void editButton(QPainter& p)
{
    // The 71×24 pill is inset by 0.5 in the 72×25 canvas so its 1 px border is not cut off. A
    // radius of 12 makes the ends semicircular.
    const QPainterPath pill = roundedRect(QRectF(0.5, 0.5, 71, 24), 12);
    QLinearGradient fill(QPointF(0, 0), QPointF(0, 25));
    fill.setColorAt(0, lighter(colour::accent, 0.12));
    fill.setColorAt(1, darker(colour::accent, 0.06));
    p.setPen(QPen(QColor(255, 255, 255, 220), 1));
    p.setBrush(fill);
    p.drawPath(pill);
    // Pencil.
    p.save();
    // The pencil is centred at (19,12.5) and tilted 45°. Its body spans x −6 to 5 and the nib 5.8
    // to 9.5 in the rotated frame.
    p.translate(19, 12.5);
    p.rotate(-45);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(-6, -2.2, 11, 4.4), 1, 1);
    QPainterPath nib;
    nib.moveTo(5.8, -2.2);
    nib.lineTo(9.5, 0);
    nib.lineTo(5.8, 2.2);
    nib.closeSubpath();
    p.drawPath(nib);
    p.restore();
    p.setPen(Qt::white);
    p.setFont(uiFont(12.5, true));
    // The text box starts at x=28, clear of the pencil, and is vertically centred in the 25 px
    // height.
    p.drawText(QRectF(28, 0, 38, 25), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("编辑"));
}

void medal(QPainter& p, const QColor& light, const QColor& dark, const QString& place)
{
    // Ribbon, then the medal.
    p.setPen(Qt::NoPen);
    // The ribbon is drawn first so the medal disc covers its lower ends. The two strips cross,
    // each in a different colour.
    QPainterPath left;
    left.moveTo(8, 1);
    left.lineTo(14, 1);
    left.lineTo(19, 13);
    left.lineTo(13, 14);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(24, 1);
    right.lineTo(18, 1);
    right.lineTo(13, 13);
    right.lineTo(19, 14);
    right.closeSubpath();
    p.setBrush(colour::accent);
    p.drawPath(left);
    p.setBrush(colour::tomato);
    p.drawPath(right);

    // Centre (16,20.5) with radius 10 puts the bottom edge at 30.5, inside the 32 px canvas.
    const QPointF c(16, 20.5);
    softShadow(p, circle(c + QPointF(0, 0.8), 10), QPointF(0, 0), 1, QColor(0, 0, 0, 60));
    QLinearGradient fill(QPointF(8, 11), QPointF(24, 30));
    fill.setColorAt(0, light);
    fill.setColorAt(1, dark);
    p.setBrush(fill);
    p.setPen(QPen(darker(dark, 0.12), 1));
    p.drawEllipse(c, 10, 10);
    p.setPen(QPen(QColor(255, 255, 255, 130), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 7.4, 7.4);
    p.setPen(Qt::white);
    p.setFont(uiFont(12, true));
    // The 20×20 text box is centred on the medal centre (16,20.5), so the place digit sits in the
    // middle of the disc.
    p.drawText(QRectF(6, 10.5, 20, 20), Qt::AlignCenter, place);
}

void honourBanner(QPainter& p)
{
    // A diagonal gradient from the top-left to the bottom-right corner of the 252×61 banner.
    QLinearGradient bg(QPointF(0, 0), QPointF(252, 61));
    bg.setColorAt(0, colour::title);
    bg.setColorAt(1, colour::accent);
    p.fillRect(QRectF(0, 0, 252, 61), bg);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 28));
    // Faint circles that run partly off the canvas, at the top right and bottom left.
    p.drawEllipse(QPointF(230, 6), 34, 34);
    p.drawEllipse(QPointF(12, 60), 22, 22);
    // Scattered stars.
    const struct
    {
        qreal x, y, r;
        int alpha;
    } stars[] = {
        {70, 14, 3.2, 150}, {186, 12, 2.6, 130}, {200, 46, 3.6, 160}, {56, 47, 2.4, 120}, {232, 36, 2, 110}};
    for (const auto& s : stars) {
        p.setBrush(QColor(255, 224, 130, s.alpha));
        // The inner radius is 0.45 of the outer, giving each star the same shape at any size.
        p.drawPath(star(QPointF(s.x, s.y), s.r, s.r * 0.45));
    }
    // Gold trophy on the left.
    QLinearGradient gold(QPointF(0, 12), QPointF(0, 50));
    gold.setColorAt(0, QColor(255, 224, 102));
    gold.setColorAt(1, QColor(255, 160, 0));
    p.setBrush(gold);
    QPainterPath cup;
    cup.moveTo(20, 13);
    cup.lineTo(44, 13);
    cup.cubicTo(44, 29, 39, 36, 32, 36);
    // Two mirrored curves close the cup's bowl between x=20 and x=44. The stem and base are drawn
    // after it.
    cup.cubicTo(25, 36, 20, 29, 20, 13);
    cup.closeSubpath();
    p.drawPath(cup);
    p.drawRect(QRectF(29.5, 35, 5, 6));
    p.drawRoundedRect(QRectF(23, 40.5, 18, 5.5), 2, 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 200, 40), 2.6, Qt::SolidLine, Qt::RoundCap));
    // drawArc angles are in 1/16 degree. Both arcs start at the top; the +180 sweep draws the left
    // handle and the −180 sweep the mirrored right one.
    p.drawArc(QRectF(14, 15, 11, 11), 90 * 16, 180 * 16);
    p.drawArc(QRectF(39, 15, 11, 11), 90 * 16, -180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(star(QPointF(32, 22.5), 5.5, 2.4));

    // The title, with a faint shadow.
    const QRectF text(52, 0, 160, 61);
    p.setFont(uiFont(26, true));
    p.setPen(QColor(0, 40, 110, 90));
    // The shadow copy is drawn 1.5 px lower first, so the white title painted after it sits on
    // top.
    p.drawText(text.translated(0, 1.5), Qt::AlignCenter, QStringLiteral("光荣榜"));
    p.setPen(Qt::white);
    p.drawText(text, Qt::AlignCenter, QStringLiteral("光荣榜"));
}

} // namespace

void addMarkArt(ArtRegistry& reg)
{
    // Each entry gives a name, a canvas size and a painter. Lambdas bind the parameters of the
    // shared helpers, such as the side passed to roundTick.
    reg.add(QStringLiteral("Check"), {64, 64}, [](QPainter& p) { roundTick(p, 64, true); });
    reg.add(QStringLiteral("UnCheck"), {64, 64}, [](QPainter& p) { roundTick(p, 64, false); });
    reg.add(QStringLiteral("CheckMark"), {24, 24}, [](QPainter& p) { roundTick(p, 24, true); });
    reg.add(QStringLiteral("UnCheckMark"), {24, 24}, [](QPainter& p) { roundTick(p, 24, false); });
    reg.add(QStringLiteral("KQNormal"), {48, 48}, present);
    reg.add(QStringLiteral("KQDelay"), {48, 48}, late);
    reg.add(QStringLiteral("KQAbsent"), {48, 48}, absent);
    reg.add(QStringLiteral("KQLeave"), {48, 48}, onLeave);
    reg.add(QStringLiteral("DoPlus"), {48, 48}, [](QPainter& p) { roundButton(p, true); });
    reg.add(QStringLiteral("DoMinus"), {48, 48}, [](QPainter& p) { roundButton(p, false); });
    reg.add(QStringLiteral("TPAdd"), {64, 64}, addTile);
    reg.add(QStringLiteral("ButtonEdit"), {72, 25}, editButton);
    // The three medals differ only in their gradient colours and the place digit.
    reg.add(QStringLiteral("OrdGold"), {32, 32},
            [](QPainter& p) { medal(p, QColor(255, 224, 102), QColor(245, 158, 0), QStringLiteral("1")); });
    reg.add(QStringLiteral("OrdSilver"), {32, 32},
            [](QPainter& p) { medal(p, QColor(236, 239, 243), QColor(150, 160, 172), QStringLiteral("2")); });
    reg.add(QStringLiteral("OrdBronze"), {32, 32},
            [](QPainter& p) { medal(p, QColor(255, 196, 150), QColor(196, 112, 52), QStringLiteral("3")); });
    reg.add(QStringLiteral("OrderBG"), {252, 61}, honourBanner);
}
