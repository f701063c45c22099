/*
 * Provides colour blending, path builders and raster effects for painting the pictures. Colours
 * mix channel by channel, alpha included; lighter and darker mix towards white or black while
 * keeping the source alpha. The blur copies pixels into a flat vector and runs three horizontal
 * box passes. It then transposes so the same row routine blurs columns, and transposes back.
 * softShadow and drawEmoji each rasterise into an offscreen image in device pixels, draw it with
 * the painter's transform reset, and restore the painter's state afterwards.
 */
#include "artkit.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace art {

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    // Linear interpolation per channel, rounded: x = 100, y = 200 and t = 0.25 give 125. t is not
    // clamped here.
    const auto m = [t](int x, int y) { return qRound(x + (y - x) * t); };
    return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()),
                  m(a.alpha(), b.alpha()));
}

QColor lighter(const QColor& c, qreal t)
{
    // White takes c's alpha, so only the colour moves. For example, t = 0.18 on (0,128,255) gives
    // (46,151,255).
    return mix(c, QColor(255, 255, 255, c.alpha()), t);
}

QColor darker(const QColor& c, qreal t)
{
    return mix(c, QColor(0, 0, 0, c.alpha()), t);
}

QPainterPath roundedRect(const QRectF& r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QPainterPath halfRoundedRect(const QRectF& r, qreal radius, bool roundLeft)
{
    QPainterPath path;
    // d is the side of each corner arc's bounding square. For the two corners to meet cleanly, the
    // radius should be at most half of r's height.
    const qreal d = 2 * radius;
    if (roundLeft) {
        path.moveTo(r.right(), r.top());
        path.lineTo(r.left() + radius, r.top());
        // Qt angles run counter-clockwise from three o'clock, so start 90 with sweep 90 traces the
        // top-left corner from the top edge down to the left edge.
        path.arcTo(QRectF(r.left(), r.top(), d, d), 90, 90);
        path.lineTo(r.left(), r.bottom() - radius);
        path.arcTo(QRectF(r.left(), r.bottom() - d, d, d), 180, 90);
        path.lineTo(r.right(), r.bottom());
    } else {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right() - radius, r.top());
        // Negative sweeps go clockwise, so the right corners are traced from the top edge to the
        // right edge, then from the right edge to the bottom.
        path.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
        path.lineTo(r.right(), r.bottom() - radius);
        path.arcTo(QRectF(r.right() - d, r.bottom() - d, d, d), 0, -90);
        path.lineTo(r.left(), r.bottom());
    }
    // Closing adds the straight edge on the unrounded side back to the start point.
    path.closeSubpath();
    return path;
}

QPainterPath circle(const QPointF& centre, qreal radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath star(const QPointF& centre, qreal outer, qreal inner, int points)
{
    QPainterPath path;
    for (int i = 0; i < 2 * points; ++i) {
        // Vertices alternate between outer and inner every pi/points radians, starting straight up
        // at -pi/2 because y grows downward. With 5 points that is 10 vertices 36 degrees apart.
        const qreal angle = -M_PI / 2 + i * M_PI / points;
        const qreal radius = (i % 2 == 0) ? outer : inner;
        const QPointF pt = centre + QPointF(radius * qCos(angle), radius * qSin(angle));
        if (i == 0) {
            path.moveTo(pt);
        } else {
            path.lineTo(pt);
        }
    }
    path.closeSubpath();
    return path;
}

namespace {

// One horizontal box-blur pass over premultiplied ARGB rows.
void boxBlurRows(std::vector<QRgb>& px, int w, int h, int radius)
{
    // row keeps an untouched copy of the line, because results are written back in place while the
    // window still needs the original neighbours.
    std::vector<QRgb> row(static_cast<size_t>(w));
    const int span = 2 * radius + 1;
    for (int y = 0; y < h; ++y) {
        QRgb* line = px.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        std::copy(line, line + w, row.begin());
        int sa = 0, sr = 0, sg = 0, sb = 0;
        // Reads past either end repeat the edge pixel, so borders are not faded by samples from
        // outside the image.
        const auto at = [&](int x) { return row[static_cast<size_t>(std::clamp(x, 0, w - 1))]; };
        // Primes the window with the 2*radius+1 samples centred on x = 0.
        for (int x = -radius; x <= radius; ++x) {
            const QRgb c = at(x);
            sa += qAlpha(c), sr += qRed(c), sg += qGreen(c), sb += qBlue(c);
        }
        for (int x = 0; x < w; ++x) {
            // The average truncates. Every channel, alpha included, is averaged the same way, so
            // premultiplied values stay consistent.
            line[x] = qRgba(sr / span, sg / span, sb / span, sa / span);
            // Slides the window for x+1 by dropping the sample at x-radius and adding the one at
            // x+radius+1.
            const QRgb out = at(x - radius), in = at(x + radius + 1);
            sa += qAlpha(in) - qAlpha(out), sr += qRed(in) - qRed(out);
            sg += qGreen(in) - qGreen(out), sb += qBlue(in) - qBlue(out);
        }
    }
}

std::vector<QRgb> transposed(const std::vector<QRgb>& px, int w, int h)
{
    // Input is row-major w by h and output is row-major h by w, so column y of the input becomes
    // row y of the output.
    std::vector<QRgb> out(px.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            out[static_cast<size_t>(x) * static_cast<size_t>(h) + static_cast<size_t>(y)] =
                px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        }
    }
    return out;
}

} // namespace

QImage blurred(const QImage& image, int radius)
{
    // Conversion gives a fixed 32-bit premultiplied layout, so scan lines can be read as QRgb. A
    // radius below 1 returns the converted image unblurred.
    QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius < 1) {
        return src;
    }
    const int w = src.width(), h = src.height();
    std::vector<QRgb> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        std::copy(line, line + w, px.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    // Three box passes of a third of the radius each approximate a Gaussian.
    const int pass = std::max(1, radius / 2);
    // With radius 6, pass is 3: three passes of a 7-wide window let each pixel draw on neighbours
    // up to 9 px away.
    for (int i = 0; i < 3; ++i) {
        boxBlurRows(px, w, h, pass);
    }
    // Transposing lets the row routine blur columns with contiguous access. Width and height swap
    // for these passes.
    px = transposed(px, w, h);
    for (int i = 0; i < 3; ++i) {
        boxBlurRows(px, h, w, pass);
    }
    px = transposed(px, h, w);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        std::copy(px.begin() + static_cast<std::ptrdiff_t>(y) * w,
                  px.begin() + static_cast<std::ptrdiff_t>(y + 1) * w, line);
    }
    return out;
}

void softShadow(QPainter& p, const QPainterPath& path, const QPointF& offset, qreal blur,
                const QColor& colour)
{
    // Reuses the caller's transform so the shadow lands where the path will be drawn. scale is the
    // square root of the area factor, e.g. 2 for a uniform 2x scale, which turns the logical blur
    // into device pixels.
    const QTransform t = p.transform();
    const qreal scale = std::sqrt(std::abs(t.determinant()));
    // The layer spans the whole device, so it is later drawn at the origin with no transform.
    QImage layer(p.device()->width(), p.device()->height(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner painter ends with this block, before the layer is blurred.
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setTransform(t);
        lp.translate(offset);
        lp.fillPath(path, colour);
    }
    layer = blurred(layer, qRound(blur * scale));
    // save/restore brings back the caller's transform after drawing in device space.
    p.save();
    p.resetTransform();
    p.drawImage(0, 0, layer);
    p.restore();
}

void litDisc(QPainter& p, const QPointF& centre, qreal radius, const QColor& base)
{
    // Vertical gradient over the disc: 18% towards white at the top, 6% towards black at the
    // bottom.
    QLinearGradient fill(centre - QPointF(0, radius), centre + QPointF(0, radius));
    fill.setColorAt(0, lighter(base, 0.18));
    fill.setColorAt(1, darker(base, 0.06));
    // The painter is left with no pen and the sheen brush once the disc is drawn.
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(centre, radius, radius);
    // A faint upper sheen gives the flat disc a little depth.
    QRadialGradient sheen(centre - QPointF(0, radius * 0.55), radius * 0.9);
    // The sheen is centred 0.55 radius above the middle and fades from alpha 60 to 0 over 0.9
    // radius. It is drawn over the same ellipse.
    sheen.setColorAt(0, QColor(255, 255, 255, 60));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(sheen);
    p.drawEllipse(centre, radius, radius);
}

QFont uiFont(qreal pixelSize, bool bold)
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // The pixel size is rounded and kept at least 1, so tiny scaled sizes still give a usable
    // font.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void drawEmoji(QPainter& p, const QString& emoji, const QRectF& box)
{
    // Render at the colour font's own bitmap size, trim to the ink, then scale down once.
    QImage big(220, 220, QImage::Format_ARGB32_Premultiplied);
    // A transparent start makes alpha the measure of ink in the scan below.
    big.fill(Qt::transparent);
    {
        QPainter bp(&big);
        QFont font(QStringLiteral("Noto Color Emoji"));
        font.setPixelSize(136);
        bp.setFont(font);
        bp.drawText(big.rect(), Qt::AlignCenter, emoji);
    }
    int left = big.width(), top = big.height(), right = -1, bottom = -1;
    for (int y = 0; y < big.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(big.constScanLine(y));
        for (int x = 0; x < big.width(); ++x) {
            // Pixels with alpha above 8 count as ink, which ignores faint antialiasing fringes.
            // The bounding box grows to include each one.
            if (qAlpha(line[x]) > 8) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    // right stays -1 when no pixel counted, for example with an empty string, and nothing is
    // drawn.
    if (right < 0) {
        return;
    }
    // A QRect built from two points includes both, so the outermost ink pixels are kept.
    const QImage ink = big.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
    // The box is mapped to device pixels, so the bitmap is scaled only once and drawn with no
    // further transform.
    const QRectF target = p.transform().mapRect(box);
    const QImage scaled = ink.scaled(target.size().toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.save();
    p.resetTransform();
    // Centres the result in the target, since KeepAspectRatio can leave it narrower or shorter
    // than the box.
    p.drawImage(
        QPointF(target.center().x() - scaled.width() / 2.0, target.center().y() - scaled.height() / 2.0),
        scaled);
    p.restore();
}

} // namespace art
