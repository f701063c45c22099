#pragma once

#include "resourcelist.h"
#include "result.h"

#include <QImage>

// Writes the sources of the style libraries into outDir: one folder per library and type
// (DPStyle/PNG/Boy.png, QuorixStyle/STRING/1001.txt, ...) and a .qrc per library that rcc turns
// into Styles/<library>.rcc. Music (FILE1) is made by its own build step into
// <library>/FILE1/<name>.mp3; the .qrc only refers to it.
Status buildStyleSources(const QList<StyleResource>& list, const QString& outDir);

// One listed picture (PNG, BMP, RCDATA first frame) or icon (largest image) as drawn.
Result<QImage> drawResource(const StyleResource& resource);

// Every picture of the list on one sheet with its name, for looking the set over.
QImage contactSheet(const QList<StyleResource>& list);

// Where a resource's source file goes, relative to outDir.
QString resourceSourcePath(const StyleResource& resource);
