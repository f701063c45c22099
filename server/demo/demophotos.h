#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Cartoon student portraits for the demo school: a friendly bust (face, hair, school uniform)
// on a pastel background. Background, skin tone, hair style and colour, clothes and small
// details follow from the seed; nobody real is shown. Drawn with a raster QPainter on a QImage
// without text, so it works in a headless server without a QGuiApplication.

// The portrait as an image of the given size (portrait ratio suits the student tile).
QImage paintStudentPortrait(quint32 seed, bool girl, QSize size = {120, 150});

// The same portrait as JPEG bytes; empty when the size is empty or the JPEG writer is missing.
QByteArray makeStudentPhoto(quint32 seed, bool girl, QSize size = {120, 150});
