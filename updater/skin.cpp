/*
 * Builds the updater's Skin from the Styles folder: load reads style.ini, registers the chosen
 * .rcc resource library under a temporary root, takes three colour strings, the loading GIF and
 * the icon from it, releases the library, and then lets the style's section of style.ini override
 * the colours through parseColourText.
 */
#include "skin.h"

#include "inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QResource>

Result<QColor> parseColourText(const QString& raw)
{
    const QString text = raw.trimmed();
    static const QHash<QString, QRgb> names{
        {QStringLiteral("clblack"), 0x000000},      {QStringLiteral("clmaroon"), 0x800000},
        {QStringLiteral("clgreen"), 0x008000},      {QStringLiteral("clolive"), 0x808000},
        {QStringLiteral("clnavy"), 0x000080},       {QStringLiteral("clpurple"), 0x800080},
        {QStringLiteral("clteal"), 0x008080},       {QStringLiteral("clgray"), 0x808080},
        {QStringLiteral("clsilver"), 0xC0C0C0},     {QStringLiteral("clred"), 0xFF0000},
        {QStringLiteral("cllime"), 0x00FF00},       {QStringLiteral("clyellow"), 0xFFFF00},
        {QStringLiteral("clblue"), 0x0000FF},       {QStringLiteral("clfuchsia"), 0xFF00FF},
        {QStringLiteral("claqua"), 0x00FFFF},       {QStringLiteral("clwhite"), 0xFFFFFF},
        {QStringLiteral("clmoneygreen"), 0xC0DCC0}, {QStringLiteral("clskyblue"), 0xA6CAF0},
        {QStringLiteral("clcream"), 0xFFFBF0},      {QStringLiteral("clmedgray"), 0xA0A0A4},
        {QStringLiteral("clltgray"), 0xC0C0C0},     {QStringLiteral("cldkgray"), 0x808080},
    };
    // Names are matched in lower case, so "clRed" and "CLRED" both find their entry; the table
    // holds values in QRgb order, unlike the numeric form below.
    if (const auto it = names.constFind(text.toLower()); it != names.constEnd())
        return QColor::fromRgb(*it);
    bool ok = false;
    // A "$" prefix means hexadecimal, anything else decimal; empty or non-numeric text fails the
    // conversion and becomes an error.
    const qint64 v = text.startsWith(u'$') ? text.mid(1).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
    if (!ok || v < 0 || v > 0xFFFFFFFFLL)
        return Error{QStringLiteral("\"%1\" is not a valid colour").arg(text)};
    // Red sits in the lowest byte: "$0000FF" gives v = 255 and so QColor(255, 0, 0), while decimal
    // 65280 (0xFF00) gives pure green. The top byte of a value up to 0xFFFFFFFF is ignored.
    return QColor(int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff));
}

Skin Skin::load(const QString& appDir, const QColor& windowText)
{
    Skin skin;
    skin.titleText = windowText;
    // appDir is joined without a separator, so it is expected to end with one.
    const QString styles = appDir + QStringLiteral("Styles/");
    auto loaded = IniFile::load(styles + QStringLiteral("style.ini"));
    const IniFile ini = loaded ? *loaded : IniFile();
    const QString style =
        ini.readString(QStringLiteral("Styles"), QStringLiteral("style"), QStringLiteral("QuorixStyle"));
    // When the named style has no library the default style's library is tried; with neither, the
    // skin keeps its defaults and the style.ini overrides are not applied either.
    QString library = styles + style + QStringLiteral(".rcc");
    if (!QFileInfo::exists(library))
        library = styles + QStringLiteral("QuorixStyle.rcc");
    if (!QFileInfo::exists(library))
        return skin;
    const QString root = QStringLiteral("/lmvupdate-skin");
    // If registration fails the library part is skipped, but the style.ini overrides below still
    // run.
    if (QResource::registerResource(library, root)) {
        skin.libraryFound = true;
        const auto text = [&](const QString& name) {
            QFile f(u':' + root + QStringLiteral("/STRING/") + name);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        // A string of the library that does not parse keeps the colour as it was.
        if (auto c = parseColourText(text(QStringLiteral("1001"))))
            skin.titleText = *c;
        if (auto c = parseColourText(text(QStringLiteral("1004"))))
            skin.titleBack = *c;
        if (auto c = parseColourText(text(QStringLiteral("1005"))))
            skin.hotTrack = *c;
        QFile gif(u':' + root + QStringLiteral("/RCDATA/Loading"));
        if (gif.open(QIODevice::ReadOnly))
            skin.loadingGif = gif.readAll();
        // Pixmaps are made now: the icon must outlive the library, which is released below.
        const QIcon icon(u':' + root + QStringLiteral("/ICON/AppIcon"));
        for (int size : {16, 24, 32, 48, 64})
            skin.appIcon.addPixmap(icon.pixmap(size, size));
        QResource::unregisterResource(library, root);
        // A library without the loading animation counts as an error: the skin returns at once,
        // skipping the overrides, and applySkin then resets the colours.
        if (skin.loadingGif.isEmpty()) {
            skin.error = QStringLiteral("the skin library has no \"Loading\" resource");
            return skin;
        }
    }
    const auto override = [&](const char* key, QColor* colour) {
        const QString value = ini.readString(style, QString::fromLatin1(key));
        // Once one value has failed no later key is parsed, so error names only the first key that
        // failed.
        if (value.isEmpty() || !skin.error.isEmpty())
            return;
        if (auto c = parseColourText(value))
            *colour = *c;
        else
            skin.error =
                QStringLiteral("style.ini [%1] %2: %3").arg(style, QString::fromLatin1(key), c.error());
    };
    override("TitleColor", &skin.titleText);
    override("TitleBackColor", &skin.titleBack);
    override("HotTrackColor", &skin.hotTrack);
    return skin;
}
