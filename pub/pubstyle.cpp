/*
 * Supplies the library's shared look: font substitutions that map Chinese UI font names to
 * installed CJK families, a UI font built on the same family list, a bitmap mask that rounds a
 * window's corners, and three Qt style sheets filled with palette colours from the header. The
 * style sheets use numbered placeholders filled by QString::arg in order, so a placeholder that
 * appears twice takes the same colour in both places. uiFont calls installFontSubstitutions first,
 * so every font it returns already resolves through the substitutions.
 */
#include "pubstyle.h"

#include <QBitmap>
#include <QPainter>
#include <QRegion>
#include <QWidget>

namespace pubstyle {

namespace {

// Formats a colour as a CSS "rgb(r, g, b)" value for the style sheets; alpha is dropped, so a
// translucent QColor comes out opaque.
QString rgb(const QColor& c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// Built once on first call and shared by reference. The order is the preference order: the first
// installed family wins and the rest are fallbacks. The same list serves as the UI font's families
// and as the substitutes for the sans-serif Chinese names.
const QStringList& sansFamilies()
{
    static const QStringList families{QStringLiteral("Noto Sans CJK SC"),
                                      QStringLiteral("Source Han Sans SC"),
                                      QStringLiteral("WenQuanYi Micro Hei"),
                                      QStringLiteral("Microsoft YaHei"),
                                      QStringLiteral("SimSun"),
                                      QStringLiteral("Noto Sans")};
    return families;
}

} // namespace

void installFontSubstitutions()
{
    // A plain static flag with no lock, so it suits a single thread. Later calls return at once,
    // which stops insertSubstitutions from appending the same families to each name again.
    static bool done = false;
    if (done)
        return;
    done = true;
    // A Song-style face first, so texts meant for "宋体" keep their printed look.
    const QStringList song{QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
                           QStringLiteral("AR PL UMing TW"), QStringLiteral("Noto Sans CJK SC")};
    // The Chinese name and its Latin spelling get the same list, so text asks for either spelling
    // and still lands on the same face.
    QFont::insertSubstitutions(QStringLiteral("宋体"), song);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), song);
    QFont::insertSubstitutions(QStringLiteral("新宋体"), song);
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"), sansFamilies());
    QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"), sansFamilies());
    QFont::insertSubstitutions(QStringLiteral("黑体"), sansFamilies());
}

QFont uiFont(int pixelSize, bool bold)
{
    installFontSubstitutions();
    QFont font;
    // setFamilies gives the whole fallback list, so a machine lacking the first family still gets
    // a CJK face instead of the default font.
    font.setFamilies(sansFamilies());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void roundWindow(QWidget* window, int ellipse)
{
    // A window not yet laid out has no area to mask and is left as it is; it gets its shape from a
    // later call after it is resized.
    if (!window || window->width() <= 0 || window->height() <= 0)
        return;
    // Drawn into a bitmap (not built from a polygon) so the corners match the painted border.
    QBitmap mask(window->size());
    // In a mask, color0 pixels are cut away and color1 pixels stay visible, so only the filled
    // rounded rectangle remains.
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    // The ellipse argument is a diameter and drawRoundedRect takes radii, so the default of 8
    // gives corners with a 4-pixel radius.
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(window->size())), ellipse / 2.0, ellipse / 2.0);
    painter.end();
    window->setMask(mask);
}

QString primaryButtonStyle()
{
    // %1 is both the fill and the border, so a normal button shows no separate border line. Hover
    // and pressed swap both to a lighter and a darker blue, and focus borrows the pressed shade
    // for the border only.
    return QStringLiteral(
               "QPushButton { color: white; background: %1; border: 1px solid %1; border-radius: 4px;"
               " padding: 0 18px; min-width: 64px; min-height: 30px; }"
               "QPushButton:hover { background: %2; border-color: %2; }"
               "QPushButton:pressed { background: %3; border-color: %3; }"
               "QPushButton:focus { border-color: %3; }"
               "QPushButton:disabled { background: %4; border-color: %4; color: %5; }")
        .arg(rgb(kTitleColor), rgb(QColor(38, 118, 228)), rgb(QColor(9, 72, 160)), rgb(QColor(150, 178, 222)),
             rgb(QColor(236, 242, 252)));
}

QString secondaryButtonStyle()
{
    // White fill with the palette border; hover fills with the selection colour and outlines in
    // the title colour. Disabled changes only text and border, so the fill stays white.
    return QStringLiteral(
               "QPushButton { color: %1; background: white; border: 1px solid %2; border-radius: 4px;"
               " padding: 0 18px; min-width: 64px; min-height: 30px; }"
               "QPushButton:hover { background: %3; border-color: %4; }"
               "QPushButton:pressed { background: %5; border-color: %4; }"
               "QPushButton:focus { border-color: %4; }"
               "QPushButton:disabled { color: %6; border-color: %7; }")
        .arg(rgb(kTextColor), rgb(kBorderColor), rgb(kSelectionColor), rgb(kTitleColor),
             rgb(QColor(168, 198, 244)), rgb(QColor(170, 170, 170)), rgb(QColor(214, 218, 224)));
}

QString lineEditStyle()
{
    // Focus and selected text both use the title colour; a disabled box takes the grey of the
    // bottom bars and the muted text colour.
    return QStringLiteral(
               "QLineEdit { color: %1; background: white; border: 1px solid %2; border-radius: 4px;"
               " padding: 0 8px; min-height: 30px; selection-background-color: %3; }"
               "QLineEdit:hover { border-color: %4; }"
               "QLineEdit:focus { border-color: %5; }"
               "QLineEdit:disabled { background: %6; color: %7; }")
        .arg(rgb(kTextColor), rgb(kBorderColor), rgb(kTitleColor), rgb(QColor(120, 156, 214)),
             rgb(kTitleColor), rgb(kSecondThemeColor), rgb(kMutedTextColor));
}

} // namespace pubstyle
