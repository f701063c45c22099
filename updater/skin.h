#pragma once

#include "result.h"

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The updater's skin: Styles/style.ini names a style; its library Styles/<style>.rcc gives the
// three colour texts (strings 1001, 1004, 1005), the loading animation "Loading" and the logo
// "AppIcon"; the style's own section of style.ini may override the colours.
struct Skin
{
    QColor titleText;
    QColor titleBack = QColor(255, 128, 128);
    QColor hotTrack = QColor(255, 128, 128);
    QByteArray loadingGif; // empty: no animation
    QIcon appIcon;
    bool libraryFound = false;
    QString error; // a value that did not parse: the colours are then not applied

    // Loads the skin of the application folder; missing files leave the designed look.
    static Skin load(const QString& appDir, const QColor& windowText);
};

// A colour text: a colour constant name ("clRed") or a number, decimal or "$" hexadecimal, with
// red in the lowest byte.
Result<QColor> parseColourText(const QString& text);
