// Pupils: the photo placeholders, the whole-class and group pictures, the class card's school
// house and the student tile's background.
#include "artkit.h"
#include "artwork.h"

#include <QPainter>

using namespace art;

namespace {

struct KidLook
{
    QColor skin;
    QColor hair;
    QColor shirt;
    bool girl = false;
    // With face false, the eyes, blush and smile are skipped, and the collar is drawn at alpha 200
    // instead of opaque.
    bool face = true; // placeholders are faceless silhouettes: they stand for a missing photo
};

// A pupil's head and shoulders; head is the centre of the face, s the scale (1 = a 22 px head).
void kid(QPainter& p, const QPointF& head, qreal s, const KidLook& look)
{
    // All coordinates below are relative to the face centre at scale s. The restore at the end
    // returns the caller's transform.
    p.save();
    p.translate(head);
    p.scale(s, s);
    p.setPen(Qt::NoPen);

    // The long hair is drawn first so the body, face and top hair drawn later cover its front.
    if (look.girl) { // long hair behind the head and shoulders
        p.setBrush(look.hair);
        QPainterPath back;
        back.moveTo(-26, 2);
        back.cubicTo(-30, -30, 30, -30, 26, 2);
        back.cubicTo(28, 20, 30, 34, 22, 42);
        back.lineTo(-22, 42);
        back.cubicTo(-30, 34, -28, 20, -26, 2);
        p.drawPath(back);
    }

    // Shoulders with a white collar.
    QPainterPath body;
    // The shoulders reach y=80. At s=1.05 with the head at y=58 that is about y=142, past the 126
    // px bottom, so the body runs off the edge.
    body.moveTo(-50, 80);
    body.cubicTo(-50, 46, -30, 34, 0, 34);
    body.cubicTo(30, 34, 50, 46, 50, 80);
    body.closeSubpath();
    p.setBrush(look.shirt);
    p.drawPath(body);
    p.setBrush(look.skin);
    // The neck is drawn after the shirt and before the collar, so the collar overlaps its base.
    p.drawRoundedRect(QRectF(-8, 14, 16, 24), 6, 6);
    QPainterPath collar;
    collar.moveTo(-14, 33);
    collar.lineTo(0, 47);
    collar.lineTo(14, 33);
    collar.lineTo(7, 31);
    collar.lineTo(0, 40);
    collar.lineTo(-7, 31);
    collar.closeSubpath();
    p.setBrush(QColor(255, 255, 255, look.face ? 255 : 200));
    p.drawPath(collar);

    // Ears, face.
    p.setBrush(look.skin);
    p.drawEllipse(QPointF(-21.5, 2), 4.5, 5.5);
    p.drawEllipse(QPointF(21.5, 2), 4.5, 5.5);
    // The face is drawn after the ears, so only their outer halves show.
    p.drawEllipse(QPointF(0, 0), 21.5, 23.5);

    // Hair on top: a rounded crown with a side-swept fringe; girls get a clip.
    p.setBrush(look.hair);
    QPainterPath top;
    // The crown closes through a dip between x=12 and x=−16 to form the fringe. It is drawn after
    // the face, so it covers the forehead.
    top.moveTo(-23, 4);
    top.cubicTo(-27, -22, -12, -30, 1, -30);
    top.cubicTo(18, -30, 28, -20, 23, 4);
    top.cubicTo(21, -4, 18, -9, 12, -12);
    top.cubicTo(4, -6, -8, -6, -16, -9);
    top.cubicTo(-19, -6, -21, -2, -23, 4);
    top.closeSubpath();
    p.drawPath(top);
    if (look.girl) {
        // The hair clip star is drawn after the crown so it sits on top of the hair.
        p.setBrush(QColor(255, 213, 79));
        p.drawPath(star(QPointF(15, -17), 6, 2.8));
    }

    if (look.face) {
        const QColor eye(60, 44, 40);
        p.setBrush(eye);
        p.drawEllipse(QPointF(-8, 2), 2.4, 2.9);
        p.drawEllipse(QPointF(8, 2), 2.4, 2.9);
        p.setBrush(QColor(255, 255, 255, 220));
        p.drawEllipse(QPointF(-7.2, 1), 0.8, 0.8);
        p.drawEllipse(QPointF(8.8, 1), 0.8, 0.8);
        p.setBrush(QColor(255, 138, 128, 110));
        p.drawEllipse(QPointF(-13, 9), 4, 2.6);
        p.drawEllipse(QPointF(13, 9), 4, 2.6);
        p.setBrush(Qt::NoBrush);
        // The smile uses a stroke-only pen with round caps. The brush is cleared first so the
        // curve is not filled.
        p.setPen(QPen(QColor(150, 70, 60), 2, Qt::SolidLine, Qt::RoundCap));
        QPainterPath smile;
        smile.moveTo(-5.5, 10.5);
        smile.quadTo(0, 15.5, 5.5, 10.5);
        p.drawPath(smile);
    }
    p.restore();
}

void photoBackground(QPainter& p, const QSizeF& size, const QColor& top, const QColor& bottom)
{
    QLinearGradient bg(QPointF(0, 0), QPointF(0, size.height()));
    bg.setColorAt(0, top);
    bg.setColorAt(1, bottom);
    p.fillRect(QRectF(QPointF(0, 0), size), bg);
    // Two soft bubbles keep the flat background from looking empty.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    // Bubble sizes follow the width. For 120×126 the bubbles are centred at (16.8,20.16) with
    // radius 19.2 and at (110.4,52.92) with radius 12.
    p.drawEllipse(QPointF(size.width() * 0.14, size.height() * 0.16), size.width() * 0.16,
                  size.width() * 0.16);
    p.drawEllipse(QPointF(size.width() * 0.92, size.height() * 0.42), size.width() * 0.1, size.width() * 0.1);
}

// The same canvas size is used by Boy, Girl and Class, and registered with it.
const QSizeF kPhoto(120, 126);

void boy(QPainter& p)
{
    photoBackground(p, kPhoto, QColor(228, 239, 255), QColor(199, 220, 252));
    // The last two fields are girl=false and face=false, giving a faceless silhouette in tints of
    // the background.
    kid(p, QPointF(60, 58), 1.05,
        {QColor(168, 197, 242), QColor(96, 136, 212), QColor(122, 162, 232), false, false});
}

void girl(QPainter& p)
{
    photoBackground(p, kPhoto, QColor(255, 234, 242), QColor(252, 211, 226));
    kid(p, QPointF(60, 58), 1.05,
        {QColor(249, 196, 214), QColor(222, 112, 154), QColor(238, 140, 176), true, false});
}

const QColor kSkin(255, 222, 196);

void wholeClass(QPainter& p)
{
    photoBackground(p, kPhoto, QColor(226, 248, 240), QColor(190, 234, 218));
    // The two back pupils are drawn first at 0.74. The larger, lower front pupil comes last so it
    // overlaps them.
    kid(p, QPointF(32, 56), 0.74, {kSkin, QColor(92, 60, 48), colour::rose, true, true});
    kid(p, QPointF(88, 56), 0.74, {kSkin, QColor(70, 52, 46), colour::leaf, false, true});
    kid(p, QPointF(60, 74), 0.86, {kSkin, QColor(58, 44, 40), colour::accent, false, true});
}

void groupPicture(QPainter& p)
{
    // A rounded card of three pupils; the strip below it stays free for the score badges.
    const QPainterPath card = roundedRect(QRectF(16, 5, 108, 84), 18);
    // The shadow is painted before the card fill, so the card covers it except along its edges.
    softShadow(p, card, QPointF(0, 1.5), 2.5, QColor(13, 95, 207, 50));
    QLinearGradient bg(QPointF(0, 5), QPointF(0, 89));
    bg.setColorAt(0, QColor(236, 244, 255));
    bg.setColorAt(1, QColor(206, 225, 255));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawPath(card);
    p.save();
    // Clipping to the card keeps the shoulders inside the rounded corners. The outline is drawn
    // after restore, on top and unclipped.
    p.setClipPath(card);
    kid(p, QPointF(44, 42), 0.6, {kSkin, QColor(92, 60, 48), colour::rose, true, true});
    kid(p, QPointF(96, 42), 0.6, {kSkin, QColor(70, 52, 46), colour::leaf, false, true});
    // The card spans y 5–89 of the 112 px canvas, leaving the bottom 23 px empty.
    kid(p, QPointF(70, 56), 0.7, {kSkin, QColor(58, 44, 40), colour::accent, false, true});
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 200), 2));
    p.drawPath(card);
}

void schoolHouse(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour::paleBlue);
    // A backdrop disc of radius 44 about (51.5,49) sits behind the whole building.
    p.drawEllipse(QPointF(51.5, 49), 44, 44);

    p.setBrush(QColor(129, 199, 132));
    p.drawRoundedRect(QRectF(8, 78, 87, 7), 3.5, 3.5);

    // Flag pole and flag.
    p.setBrush(QColor(150, 160, 175));
    p.drawRect(QRectF(50.7, 5, 1.6, 20));
    p.setBrush(QColor(229, 57, 53));
    QPainterPath flag;
    flag.moveTo(52.3, 5.5);
    flag.cubicTo(58, 3.5, 61, 8, 67, 6);
    flag.lineTo(67, 14.5);
    flag.cubicTo(61, 16.5, 58, 12, 52.3, 14);
    flag.closeSubpath();
    p.drawPath(flag);
    p.setBrush(QColor(255, 213, 79));
    p.drawPath(star(QPointF(57, 9.6), 2.4, 1));

    // Body and roof.
    softShadow(p, roundedRect(QRectF(22, 44, 59, 36), 2), QPointF(0, 1.5), 2, QColor(0, 0, 0, 40));
    p.setBrush(QColor(255, 249, 236));
    p.drawRoundedRect(QRectF(22, 44, 59, 36), 2, 2);
    QPainterPath roof;
    roof.moveTo(15, 47.5);
    roof.lineTo(51.5, 22);
    roof.lineTo(88, 47.5);
    roof.closeSubpath();
    p.setBrush(QColor(239, 108, 80));
    // A stroke the same colour as the fill, with round joins, rounds off the roof's three corners.
    p.setPen(QPen(QColor(239, 108, 80), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(roof);
    p.setPen(Qt::NoPen);

    // Clock in the gable.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(51.5, 37), 5.2, 5.2);
    p.setPen(QPen(colour::ink, 1.1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(51.5, 37), QPointF(51.5, 33.8));
    p.drawLine(QPointF(51.5, 37), QPointF(53.8, 38));
    p.setPen(Qt::NoPen);

    // Windows and door.
    p.setBrush(QColor(144, 202, 249));
    for (const QRectF& w :
         {QRectF(27, 50, 11, 9), QRectF(65, 50, 11, 9), QRectF(27, 65, 11, 9), QRectF(65, 65, 11, 9)}) {
        // The brush is reset on each pass because the mullions below leave it white.
        p.setBrush(QColor(144, 202, 249));
        p.drawRoundedRect(w, 1.5, 1.5);
        p.setBrush(QColor(255, 255, 255, 200));
        // Mullions 1 px thick through the window's centre, one vertical and one horizontal.
        p.drawRect(QRectF(w.center().x() - 0.5, w.top(), 1, w.height()));
        p.drawRect(QRectF(w.left(), w.center().y() - 0.5, w.width(), 1));
    }
    QPainterPath door;
    door.moveTo(45, 80);
    door.lineTo(45, 63);
    // From the left edge, a −180° sweep traces the top half of a 13 px circle, giving the door an
    // arched top at y=56.5.
    door.arcTo(QRectF(45, 56.5, 13, 13), 180, -180);
    door.lineTo(58, 80);
    door.closeSubpath();
    p.setBrush(colour::accent);
    p.drawPath(door);
    p.setBrush(QColor(255, 213, 79));
    p.drawEllipse(QPointF(55, 71), 1.1, 1.1);
}

void studentBackground(QPainter& p)
{
    // The 199×197 card is inset by 0.5 in the 200×198 canvas so its 1 px outline is not clipped.
    const QPainterPath card = roundedRect(QRectF(0.5, 0.5, 199, 197), 12);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(card);
    p.save();
    // Clipping keeps the fading band and the confetti inside the card's rounded corners. The
    // restore lifts the clip before the frame is drawn.
    p.setClipPath(card);
    QLinearGradient band(QPointF(0, 0), QPointF(0, 92));
    band.setColorAt(0, QColor(221, 235, 255));
    band.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(0, 0, 200, 92), band);
    // A little confetti in the corners.
    p.setBrush(QColor(255, 202, 40, 150));
    p.drawPath(star(QPointF(19, 18), 5, 2.2));
    p.setBrush(QColor(0, 128, 255, 70));
    p.drawEllipse(QPointF(181, 16), 3.2, 3.2);
    p.setBrush(QColor(236, 112, 150, 90));
    p.drawEllipse(QPointF(14, 40), 2.2, 2.2);
    p.setBrush(QColor(46, 184, 114, 90));
    p.drawPath(star(QPointF(186, 46), 3.6, 1.6));
    p.restore();

    // The photo frame is 130×135 at (35,33), centred horizontally on the 200 px card.
    const QPainterPath frame = roundedRect(QRectF(35, 33, 130, 135), 10);
    softShadow(p, frame, QPointF(0, 2), 4, QColor(13, 60, 140, 45));
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(222, 232, 247), 1));
    p.drawPath(frame);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(208, 222, 243), 1));
    // The card outline is redrawn last, over the fill and the band.
    p.drawPath(card);
}

} // namespace

void addPeopleArt(ArtRegistry& reg)
{
    // Boy, Girl and Class share kPhoto, so the three placeholders are interchangeable in size.
    reg.add(QStringLiteral("Boy"), kPhoto, boy);
    reg.add(QStringLiteral("Girl"), kPhoto, girl);
    reg.add(QStringLiteral("Class"), kPhoto, wholeClass);
    reg.add(QStringLiteral("group"), {140, 112}, groupPicture);
    reg.add(QStringLiteral("ClassLogo"), {103, 95}, schoolHouse);
    reg.add(QStringLiteral("StudentBg"), {200, 198}, studentBackground);
}
