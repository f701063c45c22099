#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>

// An icon file holding every image as a PNG entry (the layout Windows and Qt both read).
// Images must be square and at most 256 px.
QByteArray encodeIco(const QList<QImage>& images);

// An endlessly looping animated GIF of frames drawn in one colour on white: every pixel is a
// blend of white and ink, which a 256-entry ramp reproduces exactly.
QByteArray encodeInkGif(const QList<QImage>& frames, const QColor& ink, int delayCentiseconds);
