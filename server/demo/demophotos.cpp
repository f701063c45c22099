/*
 * Builds made-up school portraits that depend only on a seed and a girl flag. chooseLook turns the
 * seed into a Look through one seeded QRandomGenerator, so the same seed and flag always give the
 * same picture. The paint functions then draw that Look into a fixed 240 x 300 design space, back
 * to front, each one over the last. paintStudentPortrait sets up the scale and runs the painters
 * in order. makeStudentPhoto encodes the result as JPEG bytes.
 */
#include "demophotos.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

namespace {

// The portrait is drawn in a 240 x 300 design space and scaled to the requested size.
constexpr qreal kDesignWidth = 240;
// The bubbles take their y from the top 70% of this height, so they stay above the body.
constexpr qreal kDesignHeight = 300;

// clang-format off
constexpr std::array<QRgb, 9> kBackgrounds{
    0xFFC9E4FF, 0xFFFFDCE3, 0xFFD6F2DC, 0xFFFFEDC2, 0xFFE3DBFF,
    0xFFC8EFEF, 0xFFFFE0CC, 0xFFE6F0C8, 0xFFF4D9F0,
};
// Each palette can have any length: pick reads the size from the template parameter, so adding an
// entry needs no other change.
constexpr std::array<QRgb, 6> kSkins{
    0xFFFFE3CC, 0xFFFBD7B8, 0xFFF3C9A4, 0xFFEBBE98, 0xFFE0AE86, 0xFFFFE8D6,
};
constexpr std::array<QRgb, 6> kHair{
    0xFF231C1A, 0xFF2E2420, 0xFF3A2A22, 0xFF1E1E28, 0xFF181616, 0xFF2B2220,
};
// School uniforms: the jacket colour and its trim.
constexpr std::array<std::array<QRgb, 2>, 8> kUniforms{{
    {0xFF2F4F8F, 0xFFFFFFFF}, {0xFF2F73C9, 0xFFFFFFFF}, {0xFFC0392B, 0xFFFFFFFF},
    {0xFF2E8B57, 0xFFFFFFFF}, {0xFF7A2E45, 0xFFF2D16B}, {0xFF1F7F8A, 0xFFFFFFFF},
    {0xFF5B4FA8, 0xFFFFFFFF}, {0xFF1D3557, 0xFFE63946},
}};
constexpr std::array<QRgb, 5> kAccents{0xFFFF6F91, 0xFFFF4D4D, 0xFFFFC13B, 0xFF6FC3FF, 0xFFB77DFF};
// clang-format on

struct Look
{
    bool girl = false;
    QColor background;
    QColor skin;
    QColor hair;
    QColor uniform;
    QColor trim;
    QColor accent;
    // Each style field holds the range that chooseLook draws for it; values past the last case
    // fall to the switch default.
    int hairStyle = 0;   // boys: 0 side-swept, 1 spiky, 2 crew cut, 3 middle part
    int backStyle = 0;   // girls: 0 long, 1 bob, 2 ponytail, 3 twin tails, 4 buns
    int fringeStyle = 0; // girls: 0 straight bangs, 1 side-swept, 2 middle part
    int collar = 0;      // 0 tracksuit with zip, 1 sweater over a white shirt
    int mouth = 0;       // 0 smile, 1 open laugh, 2 small grin
    bool happyEyes = false;
    bool glasses = false;
    bool bow = false;
    bool bowLeft = true;
    // Only read by the boys' side-swept cut (hairStyle 0) and the girls' side-swept fringe
    // (fringeStyle 1).
    bool flip = false; // swept fringes go to the other side
    // Three translucent circles in design coordinates, painted by paintBackground.
    QPointF bubbles[3];
    qreal bubbleRadius[3] = {};
};

template<typename T, std::size_t N>
const T& pick(QRandomGenerator& rng, const std::array<T, N>& items)
{
    // bounded(N) yields 0 to N-1, so the index is always in range; each call uses up one draw from
    // the generator.
    return items[rng.bounded(quint32(N))];
}

// The order of the draws fixes which look a seed gets, so reordering them changes every existing
// seed's portrait. Styles for both sexes are drawn every time, so boys and girls with one seed
// share colours and styles up to the bow. Because the && skips the bow draw for boys, bowLeft,
// flip and the bubbles differ after that point.
Look chooseLook(quint32 seed, bool girl)
{
    QRandomGenerator rng(seed);
    Look look;
    look.girl = girl;
    look.background = QColor::fromRgb(pick(rng, kBackgrounds));
    look.skin = QColor::fromRgb(pick(rng, kSkins));
    look.hair = QColor::fromRgb(pick(rng, kHair));
    const auto& uniform = pick(rng, kUniforms);
    look.uniform = QColor::fromRgb(uniform[0]);
    look.trim = QColor::fromRgb(uniform[1]);
    look.accent = QColor::fromRgb(pick(rng, kAccents));
    look.hairStyle = int(rng.bounded(4));
    look.backStyle = int(rng.bounded(5));
    look.fringeStyle = int(rng.bounded(3));
    // About 70% tracksuit collars, 30% sweaters.
    look.collar = rng.bounded(100) < 70 ? 0 : 1;
    look.mouth = int(rng.bounded(3));
    look.happyEyes = rng.bounded(100) < 15;
    look.glasses = rng.bounded(100) < 14;
    look.bow = girl && rng.bounded(100) < 45;
    look.bowLeft = rng.bounded(2) == 0;
    look.flip = rng.bounded(2) == 0;
    for (int i = 0; i < 3; ++i) {
        // x lies in [0, 240) and y in [0, 210).
        look.bubbles[i] = QPointF(rng.bounded(kDesignWidth), rng.bounded(kDesignHeight * 0.7));
        // Radii run from 18 up to, but not including, 52.
        look.bubbleRadius[i] = 18 + rng.bounded(34.0);
    }
    return look;
}

QPainterPath ellipse(qreal cx, qreal cy, qreal rx, qreal ry)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), rx, ry);
    return path;
}

QPainterPath mirrored(const QPainterPath& path)
{
    // Maps x to 240 - x, a mirror about the centre line x = 120; for example, a point at x = 92
    // lands at 148.
    return QTransform(-1, 0, 0, 1, kDesignWidth, 0).map(path);
}

void paintBackground(QPainter& p, const Look& look)
{
    QLinearGradient fill(0, 0, 0, kDesignHeight);
    fill.setColorAt(0, look.background.lighter(108));
    fill.setColorAt(1, look.background.darker(104));
    p.fillRect(QRectF(0, 0, kDesignWidth, kDesignHeight), fill);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(QColor(255, 255, 255, 70));
        p.drawEllipse(look.bubbles[i], look.bubbleRadius[i], look.bubbleRadius[i]);
    }
}

// The outer save/restore undoes the upward shift. The inner one limits the clip to the body, so
// the stripes and zip stay on the cloth while the collar drawn afterwards may pass outside it.
void paintBody(QPainter& p, const Look& look)
{
    // Drawn a little high so that the neck stays short; the extra length hides below the edge.
    p.save();
    p.translate(0, -7);
    QPainterPath body;
    body.moveTo(12, 310);
    body.cubicTo(14, 254, 46, 230, 98, 222);
    body.lineTo(142, 222);
    // The body runs down to y = 310; after the 7-unit lift its lowest point is 303, still below
    // the 300 design edge.
    body.cubicTo(194, 230, 226, 254, 228, 310);
    body.closeSubpath();

    QLinearGradient cloth(0, 222, 0, 300);
    cloth.setColorAt(0, look.uniform.lighter(112));
    cloth.setColorAt(1, look.uniform.darker(108));
    p.setPen(QPen(look.uniform.darker(130), 2));
    p.setBrush(cloth);
    p.drawPath(body);

    p.save();
    p.setClipPath(body);
    p.setBrush(Qt::NoBrush);
    // Trim stripes running down over the shoulders, as on a school tracksuit.
    QPainterPath stripe;
    stripe.moveTo(92, 234);
    stripe.cubicTo(56, 240, 32, 258, 22, 310);
    p.setPen(QPen(look.trim, 9, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(stripe);
    p.drawPath(mirrored(stripe));

    if (look.collar == 0) {
        // Stand-up collar and zip.
        p.setPen(QPen(look.uniform.darker(150), 2.5));
        p.drawLine(QPointF(120, 244), QPointF(120, 310));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD8, 0xD8, 0xDE));
        p.drawRoundedRect(QRectF(116.5, 244, 7, 12), 2, 2);
    } else {
        // V-neck sweater over a white shirt.
        QPainterPath v;
        v.moveTo(98, 222);
        v.lineTo(142, 222);
        v.lineTo(120, 268);
        v.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 250, 252));
        p.drawPath(v);
        // A white trim would disappear against the white shirt, so the V edge uses a lighter
        // uniform colour instead.
        p.setPen(QPen(look.trim == Qt::white ? look.uniform.lighter(140) : look.trim, 4));
        p.drawLine(QPointF(97, 222), QPointF(120, 270));
        p.drawLine(QPointF(143, 222), QPointF(120, 270));
        p.setPen(QPen(QColor(200, 200, 210), 1.5));
        p.drawLine(QPointF(120, 236), QPointF(120, 266));
    }
    p.restore();

    if (look.collar == 0) {
        QPainterPath collar;
        collar.moveTo(96, 220);
        collar.quadTo(120, 238, 144, 220);
        collar.lineTo(150, 232);
        collar.quadTo(120, 254, 90, 232);
        collar.closeSubpath();
        p.setPen(QPen(look.uniform.darker(130), 1.5));
        // The same swap is made for the collar: a white trim is replaced by a lighter uniform
        // colour.
        p.setBrush(look.trim == Qt::white ? look.uniform.lighter(125) : look.trim);
        p.drawPath(collar);
    } else {
        QPainterPath flap;
        flap.moveTo(100, 220);
        flap.lineTo(119, 238);
        flap.lineTo(104, 246);
        flap.closeSubpath();
        p.setPen(QPen(QColor(205, 205, 215), 1.2));
        p.setBrush(QColor(252, 252, 255));
        p.drawPath(flap);
        p.drawPath(mirrored(flap));
    }
    p.restore();
}

// Drawn after the body, so its lower end covers the top of the uniform. The head, drawn later,
// covers most of the darker ellipse and leaves a shadow band under the chin at y 196.
void paintNeck(QPainter& p, const Look& look)
{
    p.setPen(Qt::NoPen);
    p.setBrush(look.skin.darker(106));
    p.drawRoundedRect(QRectF(104, 180, 32, 44), 10, 10);
    p.setBrush(look.skin.darker(118));
    p.drawEllipse(QPointF(120, 190), 17, 9);
}

// The hair behind the head (girls' long hair, tails and buns).
void paintBackHair(QPainter& p, const Look& look)
{
    // Boys have no hair behind the head; all of their hair comes from boyHair.
    if (!look.girl) {
        return;
    }
    p.setPen(QPen(look.hair.darker(130), 1.5));
    p.setBrush(look.hair);
    // Drawn before the ears and head, so only the parts outside the face outline stay visible.
    switch (look.backStyle) {
    case 0: { // long and straight, resting on the shoulders
        QPainterPath hair;
        hair.moveTo(60, 110);
        hair.cubicTo(44, 160, 40, 214, 48, 250);
        hair.quadTo(84, 262, 104, 246);
        hair.lineTo(136, 246);
        hair.quadTo(156, 262, 192, 250);
        hair.cubicTo(200, 214, 196, 160, 180, 110);
        hair.closeSubpath();
        p.drawPath(hair);
        break;
    }
    case 1: { // bob to the chin
        QPainterPath hair;
        hair.moveTo(60, 100);
        hair.cubicTo(44, 140, 44, 190, 56, 208);
        hair.quadTo(80, 218, 100, 200);
        hair.lineTo(140, 200);
        hair.quadTo(160, 218, 184, 208);
        hair.cubicTo(196, 190, 196, 140, 180, 100);
        hair.closeSubpath();
        p.drawPath(hair);
        break;
    }
    case 2: { // ponytail showing at one side
        p.save();
        // Rotates about the point where the tail leaves the head; save/restore keeps the rotation
        // away from later drawing.
        p.translate(184, 150);
        p.rotate(-14);
        p.drawEllipse(QPointF(8, 28), 17, 46);
        p.restore();
        break;
    }
    case 3: // twin tails
        for (const qreal x : {50.0, 190.0}) {
            p.drawEllipse(QPointF(x, 190), 15, 40);
        }
        break;
    // Covers backStyle 4 and any larger value.
    default: // two buns on top
        p.drawEllipse(QPointF(74, 74), 22, 22);
        p.drawEllipse(QPointF(166, 74), 22, 22);
        break;
    }
}

void paintEars(QPainter& p, const Look& look)
{
    p.setPen(QPen(look.skin.darker(125), 1.5));
    p.setBrush(look.skin);
    p.drawEllipse(QPointF(63, 144), 10, 14);
    p.drawEllipse(QPointF(177, 144), 10, 14);
    p.setPen(QPen(look.skin.darker(130), 2, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree. The right ear's negative span sweeps the other way, so
    // the two inner folds mirror each other.
    p.drawArc(QRectF(58, 136, 10, 16), 90 * 16, 160 * 16);
    p.drawArc(QRectF(172, 136, 10, 16), 90 * 16, -160 * 16);
}

// The four cubics run through (120,70), (180,136), (120,196) and (60,136), so the head spans x 60
// to 180 and y 70 to 196, centred on x = 120.
QPainterPath headShape()
{
    // A soft egg: wide cheeks, a rounded chin.
    QPainterPath head;
    head.moveTo(120, 70);
    head.cubicTo(158, 70, 180, 98, 180, 136);
    head.cubicTo(180, 172, 154, 196, 120, 196);
    head.cubicTo(86, 196, 60, 172, 60, 136);
    head.cubicTo(60, 98, 82, 70, 120, 70);
    head.closeSubpath();
    return head;
}

void paintHead(QPainter& p, const Look& look)
{
    // The gradient centre sits up and to the left of the head's middle, so the light seems to come
    // from the upper left.
    QRadialGradient shade(QPointF(108, 118), 80);
    shade.setColorAt(0, look.skin.lighter(104));
    shade.setColorAt(1, look.skin.darker(104));
    p.setPen(QPen(look.skin.darker(125), 2));
    p.setBrush(shade);
    p.drawPath(headShape());
}

void paintFace(QPainter& p, const Look& look)
{
    const QColor ink(52, 40, 38);
    // Cheeks.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 120, 130, 70));
    p.drawEllipse(QPointF(86, 162), 11, 6.5);
    p.drawEllipse(QPointF(154, 162), 11, 6.5);

    // Eyebrows.
    QPainterPath brow;
    brow.moveTo(87, 122);
    brow.quadTo(97, 115, 108, 120);
    p.setPen(QPen(look.hair.lighter(115), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(brow);
    p.drawPath(mirrored(brow));

    // Eyes.
    for (const qreal x : {98.0, 142.0}) {
        if (look.happyEyes) {
            QPainterPath arc;
            arc.moveTo(x - 8, 142);
            arc.quadTo(x, 131, x + 8, 142);
            p.setPen(QPen(ink, 3.5, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawPath(arc);
            // Happy eyes are only an arc, so the pupils, highlights and lashes below are skipped.
            continue;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(x, 140), 7.5, 9.5);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(x + 2.5, 136), 3, 3);
        p.drawEllipse(QPointF(x - 2.5, 144), 1.4, 1.4);
        if (look.girl) {
            // The lash points outward. For the left eye at x = 98, side is -1 and the stroke runs
            // from (91.5,134) to (87.5,130.5).
            const qreal side = x < 120 ? -1 : 1;
            p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(x + side * 6.5, 134), QPointF(x + side * 10.5, 130.5));
        }
    }

    // Nose.
    p.setPen(QPen(look.skin.darker(140), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(115, 151, 10, 7), 200 * 16, 140 * 16);

    // Mouth.
    const QColor lips(180, 70, 72);
    switch (look.mouth) {
    case 1: {
        QPainterPath mouth;
        mouth.moveTo(106, 168);
        mouth.lineTo(134, 168);
        mouth.quadTo(133, 186, 120, 186);
        mouth.quadTo(107, 186, 106, 168);
        mouth.closeSubpath();
        p.setPen(QPen(lips.darker(120), 1.5));
        p.setBrush(QColor(170, 58, 70));
        p.drawPath(mouth);
        p.save();
        // Clipping to the mouth keeps the teeth strip and the tongue ellipse inside the open
        // mouth.
        p.setClipPath(mouth);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(104, 166, 32, 5.5));
        p.setBrush(QColor(255, 130, 140));
        p.drawEllipse(QPointF(120, 186), 8, 5);
        p.restore();
        break;
    }
    case 2: {
        QPainterPath mouth;
        mouth.moveTo(110, 171);
        mouth.quadTo(120, 177, 130, 171);
        p.setPen(QPen(lips, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(mouth);
        break;
    }
    default: {
        QPainterPath mouth;
        mouth.moveTo(106, 169);
        mouth.quadTo(120, 183, 134, 169);
        p.setPen(QPen(lips, 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(mouth);
        break;
    }
    }

    if (look.glasses) {
        const QColor frame(58, 58, 72);
        p.setPen(QPen(frame, 3));
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawEllipse(QPointF(98, 140), 15, 14);
        p.drawEllipse(QPointF(142, 140), 15, 14);
        p.setBrush(Qt::NoBrush);
        // The bridge arc joins the two rims, whose inner edges are at x 113 and 127.
        p.drawArc(QRectF(112, 134, 16, 10), 20 * 16, 140 * 16);
        // The temple arms end at x 66 and 174, near the ear centres at 63 and 177.
        p.drawLine(QPointF(83, 137), QPointF(66, 133));
        p.drawLine(QPointF(157, 137), QPointF(174, 133));
    }
}

// Everything above the hairline: the top of the hair ellipse minus the forehead.
QPainterPath capAbove(const QPainterPath& hairline, qreal rx, qreal ry)
{
    QPainterPath region = hairline;
    region.lineTo(214, 172);
    region.lineTo(214, 0);
    region.lineTo(26, 0);
    region.lineTo(26, 172);
    region.closeSubpath();
    return ellipse(120, 124, rx, ry).intersected(region);
}

QPainterPath boyHair(const Look& look)
{
    QPainterPath line;
    switch (look.hairStyle) {
    case 1: { // spiky
        line.moveTo(58, 142);
        line.lineTo(62, 112);
        const std::array<QPointF, 9> zig{QPointF(72, 112),  QPointF(82, 98),   QPointF(94, 114),
                                         QPointF(106, 98),  QPointF(120, 114), QPointF(134, 98),
                                         QPointF(146, 114), QPointF(158, 98),  QPointF(170, 112)};
        for (const QPointF& pt : zig) {
            line.lineTo(pt);
        }
        line.lineTo(178, 112);
        line.lineTo(182, 142);
        // The cap ellipse reaches only up to y 64. The tufts added below reach y 44, so the spikes
        // rise above the crown.
        QPainterPath hair = capAbove(line, 63, 60);
        QPainterPath tufts;
        tufts.moveTo(96, 70);
        tufts.lineTo(104, 48);
        tufts.lineTo(116, 66);
        tufts.lineTo(128, 44);
        tufts.lineTo(138, 66);
        tufts.lineTo(152, 54);
        tufts.lineTo(150, 76);
        tufts.closeSubpath();
        return hair.united(tufts);
    }
    case 2: // crew cut
        line.moveTo(58, 140);
        line.cubicTo(60, 108, 84, 94, 120, 94);
        line.cubicTo(156, 94, 180, 108, 182, 140);
        return capAbove(line, 61, 57);
    case 3: // middle part
        line.moveTo(58, 144);
        line.cubicTo(64, 108, 102, 112, 120, 90);
        line.cubicTo(138, 112, 176, 108, 182, 144);
        return capAbove(line, 64, 61);
    default: { // side-swept fringe
        line.moveTo(58, 144);
        line.cubicTo(60, 112, 74, 104, 90, 110);
        line.cubicTo(112, 118, 142, 104, 162, 92);
        line.cubicTo(174, 104, 180, 120, 182, 144);
        QPainterPath hair = capAbove(line, 64, 61);
        // Only this boys' style is mirrored; the spiky, crew and middle-part cuts are already
        // symmetric or nearly so.
        return look.flip ? mirrored(hair) : hair;
    }
    }
}

QPainterPath girlHair(const Look& look)
{
    QPainterPath line;
    switch (look.fringeStyle) {
    case 1: // side-swept
        line.moveTo(58, 156);
        line.cubicTo(60, 118, 100, 124, 150, 96);
        line.cubicTo(170, 108, 180, 130, 182, 156);
        // capAbove is called on both branches with the same radii; only the mirroring differs.
        return look.flip ? mirrored(capAbove(line, 66, 64)) : capAbove(line, 66, 64);
    case 2: // middle part
        line.moveTo(58, 156);
        line.cubicTo(62, 112, 100, 114, 120, 92);
        line.cubicTo(140, 114, 178, 112, 182, 156);
        return capAbove(line, 66, 64);
    default: // straight bangs
        line.moveTo(58, 156);
        line.cubicTo(58, 128, 64, 114, 72, 112);
        line.quadTo(120, 118, 168, 112);
        line.cubicTo(176, 114, 182, 128, 182, 156);
        return capAbove(line, 66, 64);
    }
}

void paintHair(QPainter& p, const Look& look)
{
    // The shape comes from the fringe or the cut. Drawn after the head so it lies over the
    // forehead, while paintBackHair supplied the part behind.
    const QPainterPath hair = look.girl ? girlHair(look) : boyHair(look);
    QLinearGradient fill(0, 50, 0, 150);
    fill.setColorAt(0, look.hair.lighter(112));
    fill.setColorAt(1, look.hair);
    p.setPen(QPen(look.hair.darker(140), 1.5));
    p.setBrush(fill);
    p.drawPath(hair);

    // A soft shine.
    p.save();
    // Clipped so the shine stroke never shows outside the hair.
    p.setClipPath(hair);
    QPainterPath shine;
    shine.moveTo(86, 82);
    shine.quadTo(112, 66, 142, 74);
    p.setPen(QPen(QColor(255, 255, 255, 48), 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shine);
    p.restore();

    // Ties are placed at the tail roots, matching the ponytail at x 184 and the twin tails at x 50
    // and 190.
    if (look.girl && (look.backStyle == 2 || look.backStyle == 3)) {
        // Hair ties.
        p.setPen(Qt::NoPen);
        p.setBrush(look.accent);
        if (look.backStyle == 2) {
            p.drawEllipse(QPointF(182, 122), 7, 7);
        } else {
            p.drawEllipse(QPointF(56, 152), 7, 7);
            p.drawEllipse(QPointF(184, 152), 7, 7);
        }
    }
    if (look.bow) {
        // Two triangles meet at the knot (x, 92), one opening to each side, 13 units wide and 18
        // high.
        const qreal x = look.bowLeft ? 80 : 160;
        const qreal y = 92;
        QPainterPath bow;
        bow.moveTo(x, y);
        bow.lineTo(x - 13, y - 9);
        bow.lineTo(x - 13, y + 9);
        bow.closeSubpath();
        bow.moveTo(x, y);
        bow.lineTo(x + 13, y - 9);
        bow.lineTo(x + 13, y + 9);
        bow.closeSubpath();
        p.setPen(QPen(look.accent.darker(125), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(look.accent);
        p.drawPath(bow);
        p.setBrush(look.accent.darker(115));
        p.drawEllipse(QPointF(x, y), 4, 4);
    }
}

} // namespace

QImage paintStudentPortrait(quint32 seed, bool girl, QSize size)
{
    // An empty size gives a null QImage, which makeStudentPhoto treats as failure.
    if (size.isEmpty()) {
        return {};
    }
    const Look look = chooseLook(seed, girl);
    QImage image(size, QImage::Format_RGB32);
    // Format_RGB32 has no alpha, so the image is filled first to give every pixel a defined
    // colour.
    image.fill(look.background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Scale uniformly; the bust stands on the bottom edge, centred.
    const qreal scale = std::max(size.width() / kDesignWidth, size.height() / kDesignHeight);
    p.translate(size.width() / 2.0, size.height());
    p.scale(scale, scale);
    p.translate(-kDesignWidth / 2, -kDesignHeight);

    // The order is painter's order, back to front; moving a step changes what covers what, for
    // example the hair must come after the head.
    paintBackground(p, look);
    paintBody(p, look);
    paintBackHair(p, look);
    paintNeck(p, look);
    paintEars(p, look);
    paintHead(p, look);
    paintFace(p, look);
    paintHair(p, look);
    // Ends painting before the image is returned, so all drawing is flushed into it.
    p.end();
    return image;
}

QByteArray makeStudentPhoto(quint32 seed, bool girl, QSize size)
{
    const QImage image = paintStudentPortrait(seed, girl, size);
    if (image.isNull()) {
        return {};
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 90. On an encoding failure the result is empty, the same as for an empty size.
    if (!image.save(&buffer, "JPEG", 90)) {
        return {};
    }
    return bytes;
}
