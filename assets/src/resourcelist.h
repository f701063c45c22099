#pragma once

#include "result.h"

#include <QList>
#include <QSize>
#include <QString>

// One resource of a style library, as assets/resources.txt lists it.
struct StyleResource
{
    QString library; // "DPStyle" or "QuorixStyle"
    QString type;    // PNG, BMP, ICON, FILE1, RCDATA or STRING
    QString name;    // the resource name the programs ask for
    QSize size;      // pixel size; invalid for music and texts
    QString description;

    // The path under which a registered library serves the resource: ":/PNG/Boy".
    QString resourcePath() const { return QStringLiteral(":/") + type + QLatin1Char('/') + name; }
};

// Parses the resource list: blank lines and '#' comments are skipped; every other line holds
// library, type, name, size ("WxH" or "-") and a free description. Unknown libraries or types,
// malformed sizes and a name listed twice in one library are errors naming the line.
Result<QList<StyleResource>> parseResourceList(const QByteArray& text);
Result<QList<StyleResource>> readResourceList(const QString& path);

// The resource types each library may hold.
bool isKnownResourceType(const QString& library, const QString& type);
