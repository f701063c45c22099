// Bitmap button faces. They carry no alpha: pure white around the rounded shape is the
// transparent colour, so no pixel inside a face may be pure white.
#include "artkit.h"
#include "artwork.h"

#include <QPainter>

using namespace art;

namespace {

// Colours of one face state: a top-to-bottom gradient plus the outline pen's colour and width.
struct FaceLook
{
    QColor top;
    QColor bottom;
    QColor border;
    qreal borderWidth = 1;
};

// Normal, hot and pressed light looks. None of these colours is pure white, which is reserved for
// the surround. The pressed look also thickens the border to 1.3.
const FaceLook kLightUp{QColor(250, 252, 255), QColor(240, 246, 255), QColor(172, 198, 236)};
const FaceLook kLightHot{QColor(236, 244, 255), QColor(220, 234, 255), colour::accent};
const FaceLook kLightDown{QColor(206, 225, 255), QColor(192, 215, 255), colour::accent, 1.3};

void fillFace(QPainter& p, const QPainterPath& shape, const QRectF& r, const FaceLook& look)
{
    // The gradient runs down r's left edge, so colour changes only vertically.
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, look.top);
    fill.setColorAt(1, look.bottom);
    p.setPen(QPen(look.border, look.borderWidth));
    p.setBrush(fill);
    p.drawPath(shape);
}

void actionFace(QPainter& p, bool hot)
{
    // A half-pixel inset with a width one short of the 120-unit design places the 1-unit outline
    // on pixel centres, fully inside the canvas.
    const QRectF r(0.5, 0.5, 119, 29);
    const FaceLook look = hot ? FaceLook{QColor(255, 160, 128), QColor(255, 118, 80), QColor(240, 98, 60)}
                              : FaceLook{QColor(255, 134, 98), QColor(242, 88, 48), QColor(222, 74, 36)};
    fillFace(p, roundedRect(r, 7), r, look);
    // A thin sheen along the top edge.
    p.setPen(QPen(QColor(255, 220, 205, 150), 1));
    // The line runs from x 7 to 113, inside the 7-unit corners, so the sheen stays off the curved
    // ends.
    p.drawLine(QPointF(7, 1.8), QPointF(113, 1.8));
}

void switchFace(QPainter& p, bool left, const FaceLook& look, bool chosen)
{
    const QRectF r(0.5, 0.5, 59, 29);
    // Only the outer side is rounded, so the left and right faces meet flat in the middle.
    fillFace(p, halfRoundedRect(r, 7, left), r, look);
    if (chosen) { // an accent bar under the chosen half
        p.setPen(Qt::NoPen);
        p.setBrush(colour::accent);
        // The bar spans x 7 to 59 on the left half and x 1 to 53 on the right half, 3 units tall,
        // along the bottom.
        p.drawRect(QRectF(left ? 7 : 1, 26, 52, 3));
    }
}

void orderFace(QPainter& p, const FaceLook& look)
{
    const QRectF r(0.5, 0.5, 159, 29);
    fillFace(p, roundedRect(r, 7), r, look);
    // Sort mark: three bars getting shorter.
    p.setPen(QPen(colour::accent, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 10), QPointF(24, 10));
    p.drawLine(QPointF(12, 15), QPointF(21, 15));
    p.drawLine(QPointF(12, 20), QPointF(18, 20));
    // Drop-down chevron.
    QPainterPath chevron;
    chevron.moveTo(141, 12.5);
    chevron.lineTo(145.5, 17);
    chevron.lineTo(150, 12.5);
    // Clearing the brush makes the open chevron a stroke only, with no fill.
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
}

void searchFace(QPainter& p, const FaceLook& look)
{
    const QRectF r(0.5, 0.5, 83, 29);
    fillFace(p, roundedRect(r, 7), r, look);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour::accent, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QPointF(24, 13.5), 5.5, 5.5);
    p.drawLine(QPointF(28, 17.5), QPointF(32, 21.5));
    p.setPen(colour::title);
    p.setFont(uiFont(13, false));
    // The label sits in x 37 to 73, right of the magnifier, and is vertically centred in the
    // 30-unit face.
    p.drawText(QRectF(37, 0, 36, 30), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("查找"));
}

void filterFace(QPainter& p, const FaceLook& look)
{
    const QRectF r(0.5, 0.5, 31, 31);
    fillFace(p, roundedRect(r, 7), r, look);
}

} // namespace

void addButtonArt(ArtRegistry& reg)
{
    // Every face is registered opaque, so renderArtwork paints it on white and drops alpha.
    reg.add(
        QStringLiteral("Button"), {120, 30}, [](QPainter& p) { actionFace(p, false); }, true);
    reg.add(
        QStringLiteral("ButtonHot"), {120, 30}, [](QPainter& p) { actionFace(p, true); }, true);
    // Registers both halves in three states each, such as ButtonLeft, ButtonLeftHot and
    // ButtonLeftDown. Only the Down state shows the accent bar.
    for (const bool left : {true, false}) {
        const QString side = left ? QStringLiteral("ButtonLeft") : QStringLiteral("ButtonRight");
        reg.add(
            side, {60, 30}, [left](QPainter& p) { switchFace(p, left, kLightUp, false); }, true);
        reg.add(
            side + QStringLiteral("Hot"), {60, 30},
            [left](QPainter& p) { switchFace(p, left, kLightHot, false); }, true);
        reg.add(
            side + QStringLiteral("Down"), {60, 30},
            [left](QPainter& p) { switchFace(p, left, kLightDown, true); }, true);
    }
    reg.add(
        QStringLiteral("ButtonOrder"), {160, 30}, [](QPainter& p) { orderFace(p, kLightUp); }, true);
    reg.add(
        QStringLiteral("ButtonOrderHot"), {160, 30}, [](QPainter& p) { orderFace(p, kLightHot); }, true);
    reg.add(
        QStringLiteral("ButtonSearch"), {84, 30}, [](QPainter& p) { searchFace(p, kLightUp); }, true);
    reg.add(
        QStringLiteral("ButtonSearchHot"), {84, 30}, [](QPainter& p) { searchFace(p, kLightHot); }, true);
    reg.add(
        QStringLiteral("ButtonFilterUnCheck"), {32, 32}, [](QPainter& p) { filterFace(p, kLightUp); }, true);
    // Check and uncheck differ only in using the pressed look instead of the normal one.
    reg.add(
        QStringLiteral("ButtonFilterCheck"), {32, 32}, [](QPainter& p) { filterFace(p, kLightDown); }, true);
}
