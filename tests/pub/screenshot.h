#pragma once

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QString>
#include <QWidget>

// Saves what a top-level window of the library looks like on a plain desktop, its rounded
// window region applied, when QUORIX_SCREENSHOT_DIR names a folder. Used to look at the windows.
inline void saveScreenshot(QWidget* window, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUORIX_SCREENSHOT_DIR");
    if (dir.isEmpty() || !window)
        return;
    const QPixmap pixmap = window->grab();
    const int margin = 16;
    QImage image(pixmap.size() / pixmap.devicePixelRatio() + QSize(2 * margin, 2 * margin),
                 QImage::Format_RGB32);
    image.fill(QColor(92, 110, 132));
    QPainter p(&image);
    p.translate(margin, margin);
    if (!window->mask().isEmpty())
        p.setClipRegion(window->mask());
    p.drawPixmap(0, 0, pixmap);
    p.end();
    QDir().mkpath(dir);
    image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}
