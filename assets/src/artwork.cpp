/*
 * Keeps named pictures in a hash, builds the full catalogue once, and rasterises a picture at a
 * requested size. artCatalogue fills a function-local static registry from the six family
 * functions on its first call. renderArtwork scales design coordinates to the pixel size before
 * calling the stored paint function.
 */
#include "artwork.h"

#include <QPainter>

void ArtRegistry::add(const QString& name, QSizeF design, std::function<void(QPainter&)> paint, bool opaque)
{
    // insert replaces any entry with the same name, so a later family call overrides an earlier
    // picture.
    m_art.insert(name, Artwork{design, std::move(paint), opaque});
}

const Artwork* ArtRegistry::find(const QString& name) const
{
    const auto it = m_art.constFind(name);
    return it == m_art.constEnd() ? nullptr : &it.value();
}

const ArtRegistry& artCatalogue()
{
    static const ArtRegistry catalogue = [] {
        ArtRegistry reg;
        addChromeArt(reg);
        addToolArt(reg);
        addPeopleArt(reg);
        addMarkArt(reg);
        addButtonArt(reg);
        addItemArt(reg);
        return reg;
    }();
    return catalogue;
}

QImage renderArtwork(const Artwork& art, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(art.opaque ? QColor(Qt::white) : QColor(Qt::transparent));
    {
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                         QPainter::TextAntialiasing);
        // The scale maps the design size onto the image. A size with other proportions stretches
        // the picture.
        p.scale(size.width() / art.design.width(), size.height() / art.design.height());
        art.paint(p);
    }
    // Opaque pictures are painted on white and then flattened to RGB32, which drops alpha.
    return art.opaque ? image.convertToFormat(QImage::Format_RGB32) : image;
}
