#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>

#include <functional>

class QPainter;

// The drawing kit shared by every picture: the product palette, shape helpers and soft shadows.
namespace art {

// The palette of the client's windows, plus the friendly accents the pictures use.
namespace colour {
inline const QColor title{13, 95, 207};   // title bars, highlight
inline const QColor theme{198, 219, 255}; // dialog backgrounds, selection
inline const QColor secondTheme{247, 247, 247};
inline const QColor accent{0, 128, 255}; // dialog title frames, praise badges
inline const QColor paleBlue{233, 242, 255};
inline const QColor ink{38, 50, 72}; // dark lines and text
inline const QColor coral{255, 112, 67};
inline const QColor sun{255, 179, 0};
inline const QColor leaf{46, 184, 114};
inline const QColor grape{124, 92, 230};
inline const QColor aqua{0, 172, 193};
inline const QColor rose{236, 112, 150};
inline const QColor tomato{239, 83, 80};
inline const QColor orange{255, 152, 0};
inline const QColor indigo{63, 81, 181};
} // namespace colour

// Blend of a and b: t = 0 gives a, t = 1 gives b.
QColor mix(const QColor& a, const QColor& b, qreal t);
QColor lighter(const QColor& c, qreal t); // towards white
QColor darker(const QColor& c, qreal t);  // towards black

QPainterPath roundedRect(const QRectF& r, qreal radius);
// A rectangle rounded on the left or the right side only (the halves of a two-way switch).
QPainterPath halfRoundedRect(const QRectF& r, qreal radius, bool roundLeft);
QPainterPath circle(const QPointF& centre, qreal radius);
QPainterPath star(const QPointF& centre, qreal outer, qreal inner, int points = 5);

// A soft shadow of the path, drawn below whatever is painted next; offset and blur are in the
// painter's logical units.
void softShadow(QPainter& p, const QPainterPath& path, const QPointF& offset, qreal blur,
                const QColor& colour);

// A round, lit disc: the base of the tool pictures, the attendance states and the small buttons.
void litDisc(QPainter& p, const QPointF& centre, qreal radius, const QColor& base);

// The font for text inside pictures: the CJK sans face the client uses too.
QFont uiFont(qreal pixelSize, bool bold);

// An emoji from the colour emoji font, trimmed to its ink and scaled to fit box (device pixels
// are taken from the painter's transform so the glyph stays crisp).
void drawEmoji(QPainter& p, const QString& emoji, const QRectF& box);

// Box blur, three passes: close to a Gaussian of the given radius.
QImage blurred(const QImage& image, int radius);

} // namespace art
