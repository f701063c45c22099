#pragma once

#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

// A picture of the style library: the size it is designed at and how to paint it. The painter
// is scaled so that the design coordinates fill the image whatever size the list asks for.
struct Artwork
{
    QSizeF design;
    std::function<void(QPainter&)> paint;
    bool opaque = false; // button faces: no alpha, drawn on pure white (their transparent colour)
};

class ArtRegistry
{
public:
    void add(const QString& name, QSizeF design, std::function<void(QPainter&)> paint, bool opaque = false);
    const Artwork* find(const QString& name) const;
    QStringList names() const { return m_art.keys(); }

private:
    QHash<QString, Artwork> m_art;
};

// The whole catalogue of pictures.
const ArtRegistry& artCatalogue();

// Paints the artwork into an image of the given pixel size.
QImage renderArtwork(const Artwork& art, QSize size);

// The product logo in a square of the given side; with the badge it becomes the updater's logo.
void paintLogo(QPainter& p, qreal side, bool updateBadge);

// The pieces of the catalogue, one per family of pictures.
void addChromeArt(ArtRegistry& reg); // title bar, logos, small marks
void addToolArt(ArtRegistry& reg);   // tools strip
void addPeopleArt(ArtRegistry& reg); // photo placeholders, class and group pictures, tile background
void addMarkArt(ArtRegistry& reg);   // ticks, attendance, medals, dialog pictures
void addButtonArt(ArtRegistry& reg); // bitmap button faces
void addItemArt(ArtRegistry& reg);   // evaluation item icons
