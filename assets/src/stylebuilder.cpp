/*
 * Turns the parsed resource list into source files and per-library .qrc files for rcc, and draws
 * the same pictures for preview. buildStyleSources sorts the list by library and then type. It
 * makes the bytes for each non-music entry through resourceBytes and writes them under outDir at
 * resourceSourcePath. It then writes one .qrc per library. resourceBytes takes PNG and BMP
 * pictures from the artwork catalogue, paints the logo for icons, builds animated frames for the
 * loading RCDATA and returns fixed text for skin strings. drawResource and contactSheet reuse the
 * same painting to lay every drawable entry out on one grid image.
 */
#include "stylebuilder.h"

#include "artkit.h"
#include "artwork.h"
#include "imageencoders.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSaveFile>
#include <QtMath>

namespace {

// The updater's skin texts: colours in the form its skin reader parses (a colour constant name
// or "$" and hexadecimal with red in the lowest byte).
QString skinString(const QString& id)
{
    if (id == u"1001") {
        return QStringLiteral("clWhite"); // title text
    }
    if (id == u"1004") {
        return QStringLiteral("$00CF5F0D"); // title background: RGB(13, 95, 207)
    }
    if (id == u"1005") {
        return QStringLiteral("$00FF8000"); // hot track: RGB(0, 128, 255)
    }
    // Only the three ids above have text. Any other id yields an empty string, which resourceBytes
    // treats as having no content.
    return {};
}

// Keeps the standard sides that do not exceed largest: 48 gives 16, 24, 32 and 48, and a value
// below 16 gives an empty list.
QList<int> iconSides(int largest)
{
    QList<int> sides;
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        if (side <= largest) {
            sides.append(side);
        }
    }
    return sides;
}

QImage logoImage(int side, bool updateBadge)
{
    // Premultiplied alpha with a transparent fill keeps everything around the logo see-through.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    paintLogo(p, side, updateBadge);
    return image;
}

// A ring of twelve dots, the brightest one moving on a step each frame.
QList<QImage> loadingFrames(QSize size)
{
    QList<QImage> frames;
    const int dots = 12;
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    const qreal ring = std::min(size.width(), size.height()) * 0.36;
    const qreal dot = std::min(size.width(), size.height()) * 0.065;
    // One frame per dot, so the animation loops after twelve frames.
    for (int f = 0; f < dots; ++f) {
        QImage frame(size, QImage::Format_RGB32);
        frame.fill(Qt::white);
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < dots; ++i) {
            // age counts how many steps dot i trails the lead. In frame 3, dot 3 has age 0, dot 2
            // has age 1 and dot 4 has age 11.
            const int age = (f - i + dots) % dots; // 0 = the leading dot
            // Subtracting a quarter turn puts dot 0 at the top. Angles grow clockwise because y
            // points down.
            const qreal angle = 2 * M_PI * i / dots - M_PI / 2;
            // The accent share falls by one eighth per step of age and has a floor of 0.12. Age 0
            // is full accent, age 4 is half, age 7 is 0.125, and age 8 and older is 0.12.
            const QColor ink = art::mix(Qt::white, art::colour::accent, std::max(0.12, 1.0 - age / 8.0));
            p.setBrush(ink);
            const qreal r = dot * (age == 0 ? 1.25 : 1.0);
            p.drawEllipse(c + QPointF(ring * qCos(angle), ring * qSin(angle)), r, r);
        }
        frames.append(frame);
    }
    return frames;
}

Status writeFile(const QString& path, const QByteArray& data)
{
    // Missing parent folders are created first. QSaveFile replaces the target only on commit, so a
    // failed write leaves any earlier file in place.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        return Error{QStringLiteral("cannot write %1: %2").arg(path, file.errorString())};
    }
    return {};
}

// Encodes into memory so the bytes can go through writeFile's all-or-nothing save.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

Result<QByteArray> resourceBytes(const StyleResource& r)
{
    if (r.type == u"PNG" || r.type == u"BMP") {
        const Artwork* art = artCatalogue().find(r.name);
        if (!art) {
            return Error{QStringLiteral("no picture is drawn for %1").arg(r.resourcePath())};
        }
        // The artwork's opaque flag must match the requested type: opaque art only as BMP, art
        // with transparency only as PNG.
        if (art->opaque != (r.type == u"BMP")) {
            return Error{
                QStringLiteral("%1: button faces are BMP, all other pictures PNG").arg(r.resourcePath())};
        }
        return encoded(renderArtwork(*art, r.size), r.type == u"PNG" ? "PNG" : "BMP");
    }
    if (r.type == u"ICON") {
        // Icons must be square and at most 256 px, which is the largest side iconSides offers.
        if (r.size.width() != r.size.height() || r.size.width() > 256) {
            return Error{QStringLiteral("%1: icons are square and at most 256 px").arg(r.resourcePath())};
        }
        QList<QImage> images;
        for (int side : iconSides(r.size.width())) {
            // QuorixStyle icons are painted with the update badge, and DPStyle icons without it.
            images.append(logoImage(side, r.library == u"QuorixStyle"));
        }
        return encodeIco(images);
    }
    // Only the RCDATA named Loading has content. It is the twelve loading frames passed to
    // encodeInkGif.
    if (r.type == u"RCDATA" && r.name == u"Loading") {
        return encodeInkGif(loadingFrames(r.size), art::colour::accent, 8);
    }
    if (r.type == u"STRING" && !skinString(r.name).isEmpty()) {
        return skinString(r.name).toUtf8();
    }
    // Reached for any other type or name, so an unsupported entry stops the whole build.
    return Error{QStringLiteral("no content is made for %1 of %2").arg(r.resourcePath(), r.library)};
}

// Expects the library's entries grouped by type, as the sort in buildStyleSources gives. Each
// change of type closes the open qresource and opens one with prefix /TYPE. A file is therefore
// served at :/TYPE/name, which matches resourcePath.
QString qrcText(const QList<StyleResource>& list, const QString& library)
{
    QString xml = QStringLiteral("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n");
    QString type;
    for (const StyleResource& r : list) {
        if (r.library != library) {
            continue;
        }
        if (r.type != type) {
            if (!type.isEmpty()) {
                xml += QStringLiteral("</qresource>\n");
            }
            type = r.type;
            xml += QStringLiteral("<qresource prefix=\"/%1\">\n").arg(type);
        }
        // The file path is relative to the .qrc, which sits in outDir beside the library folders.
        xml += QStringLiteral("  <file alias=\"%1\">%2</file>\n").arg(r.name, resourceSourcePath(r));
    }
    if (!type.isEmpty()) {
        xml += QStringLiteral("</qresource>\n");
    }
    return xml + QStringLiteral("</RCC>\n");
}

} // namespace

QString resourceSourcePath(const StyleResource& r)
{
    static const QHash<QString, QString> extension{
        {QStringLiteral("PNG"), QStringLiteral("png")},    {QStringLiteral("BMP"), QStringLiteral("bmp")},
        {QStringLiteral("ICON"), QStringLiteral("ico")},   {QStringLiteral("FILE1"), QStringLiteral("mp3")},
        {QStringLiteral("RCDATA"), QStringLiteral("gif")}, {QStringLiteral("STRING"), QStringLiteral("txt")}};
    // DPStyle PNG Boy gives DPStyle/PNG/Boy.png. A type missing from the table gets the .bin
    // extension.
    return r.library + QLatin1Char('/') + r.type + QLatin1Char('/') + r.name + QLatin1Char('.') +
           extension.value(r.type, QStringLiteral("bin"));
}

Status buildStyleSources(const QList<StyleResource>& list, const QString& outDir)
{
    // stable_sort keeps the listed order of names within each library and type, so each .qrc lists
    // them in the resource list's order.
    QList<StyleResource> sorted = list;
    std::stable_sort(sorted.begin(), sorted.end(), [](const StyleResource& a, const StyleResource& b) {
        return a.library != b.library ? a.library < b.library : a.type < b.type;
    });
    QStringList libraries;
    for (const StyleResource& r : sorted) {
        if (!libraries.contains(r.library)) {
            libraries.append(r.library);
        }
        // FILE1 files are not written here, but qrcText still lists them in the .qrc.
        if (r.type == u"FILE1") {
            continue; // made by the music step
        }
        Result<QByteArray> bytes = resourceBytes(r);
        if (!bytes) {
            // The first failing resource ends the build, and files already written stay in outDir.
            return Error{bytes.error()};
        }
        if (Status written = writeFile(outDir + QLatin1Char('/') + resourceSourcePath(r), *bytes); !written) {
            return written;
        }
    }
    // libraries holds first-seen names from the sorted list, so the .qrc files are written in
    // alphabetical order.
    for (const QString& library : libraries) {
        const QString qrc = outDir + QLatin1Char('/') + library + QStringLiteral(".qrc");
        if (Status written = writeFile(qrc, qrcText(sorted, library).toUtf8()); !written) {
            return written;
        }
    }
    return {};
}

Result<QImage> drawResource(const StyleResource& r)
{
    // Icons come back as one image at the listed side, and RCDATA as the first loading frame.
    // FILE1 and STRING entries have an invalid size, so they end in the error below.
    if (r.type == u"ICON") {
        return logoImage(r.size.width(), r.library == u"QuorixStyle");
    }
    if (r.type == u"RCDATA") {
        return loadingFrames(r.size).value(0);
    }
    const Artwork* art = artCatalogue().find(r.name);
    if (!art || !r.size.isValid()) {
        return Error{QStringLiteral("%1 is not a picture").arg(r.resourcePath())};
    }
    return renderArtwork(*art, r.size);
}

QImage contactSheet(const QList<StyleResource>& list)
{
    const int cellW = 150, cellH = 160, columns = 8;
    QList<std::pair<StyleResource, QImage>> pictures;
    for (const StyleResource& r : list) {
        // Entries that cannot be drawn, such as music and texts, are left off the sheet without
        // notice.
        if (Result<QImage> image = drawResource(r)) {
            pictures.append({r, *image});
        }
    }
    // Ceiling division: 17 pictures in 8 columns need 3 rows.
    const int rows = int((pictures.size() + columns - 1) / columns);
    QImage sheet(columns * cellW, rows * cellH, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(236, 239, 244));
    QPainter p(&sheet);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const auto& [r, image] = pictures[i];
        // Pictures fill rows from left to right, so picture 9 lands in row 1, column 1.
        const QRect cell(int(i % columns) * cellW, int(i / columns) * cellH, cellW, cellH);
        const QRect box(cell.x() + 6, cell.y() + 6, cellW - 12, 124);
        // White is the default backdrop. The branches below paint over it for pictures meant for
        // coloured surroundings.
        p.fillRect(box, Qt::white);
        // Tools sit on the light grey strip and title bar pictures on the title colour.
        if (r.name.startsWith(u"Tool")) {
            p.fillRect(box, art::colour::secondTheme);
        } else if (r.name.startsWith(u"App") && r.name != u"AppLogo98") {
            p.fillRect(box, art::colour::title);
        } else if (r.name == u"UserLogo" || r.name == u"Close") {
            p.fillRect(box, art::colour::title);
        }
        QImage shown = image;
        // Pictures too big for the box shrink to fit with a 4 px margin on each side. Pictures up
        // to 32 px wide are doubled with fast scaling so their pixels stay sharp.
        if (shown.width() > box.width() - 8 || shown.height() > box.height() - 8) {
            shown = shown.scaled(box.size() - QSize(8, 8), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        } else if (shown.width() <= 32) {
            shown = shown.scaled(shown.size() * 2, Qt::KeepAspectRatio, Qt::FastTransformation);
        }
        p.drawImage(box.center() - QPoint(shown.width() / 2, shown.height() / 2) + QPoint(1, 1), shown);
        p.setPen(art::colour::ink);
        p.setFont(art::uiFont(11, false));
        p.drawText(
            QRect(cell.x(), cell.y() + 132, cellW, 24), Qt::AlignCenter,
            QStringLiteral("%1 %2 %3x%4").arg(r.type, r.name).arg(r.size.width()).arg(r.size.height()));
    }
    return sheet;
}
