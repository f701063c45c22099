#include "screenshot.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QWidget>

namespace {

const QColor kDesktop(92, 110, 132);

void drawWindow(QPainter& painter, QWidget* window)
{
    painter.save();
    if (!window->mask().isEmpty())
        painter.setClipRegion(window->mask());
    painter.drawPixmap(0, 0, window->grab());
    painter.restore();
}

void save(const QImage& image, const QString& dir, const QString& name)
{
    QDir().mkpath(dir);
    image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace

QString screenshotDir()
{
    return qEnvironmentVariable("QUORIX_SCREENSHOT_DIR");
}

void saveScreenshot(QWidget* widget, const QString& name)
{
    const QString dir = screenshotDir();
    if (dir.isEmpty() || !widget)
        return;
    QApplication::processEvents(); // pending layouts (scroll bars) first
    if (!widget->isWindow()) {
        save(widget->grab().toImage(), dir, name);
        return;
    }
    const int margin = 16;
    QImage image(widget->size() + QSize(2 * margin, 2 * margin), QImage::Format_RGB32);
    image.fill(kDesktop);
    QPainter painter(&image);
    painter.translate(margin, margin);
    drawWindow(painter, widget);
    painter.end();
    save(image, dir, name);
}

void saveDesktopScreenshot(const QList<QWidget*>& windows, const QString& name)
{
    const QString dir = screenshotDir();
    if (dir.isEmpty())
        return;
    QApplication::processEvents();
    QImage image(QGuiApplication::primaryScreen()->geometry().size(), QImage::Format_RGB32);
    image.fill(kDesktop);
    QPainter painter(&image);
    for (QWidget* window : windows) {
        painter.save();
        painter.translate(window->pos());
        drawWindow(painter, window);
        painter.restore();
    }
    painter.end();
    save(image, dir, name);
}
