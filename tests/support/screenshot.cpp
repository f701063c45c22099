#include "screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

namespace {

const QColor kDesktop(92, 110, 132);
const int kMargin = 16;

void drawWindow(QPainter& painter, QWidget* window)
{
    painter.save();
    if (!window->mask().isEmpty())
        painter.setClipRegion(window->mask());
    painter.drawPixmap(0, 0, window->grab());
    painter.restore();
}

// Pending layouts (scroll bars) first, and nothing else: a picture must not let timers, network
// replies or queued calls run, or the test would see another state with pictures than without.
void layOut()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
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
    layOut();
    if (!widget->isWindow()) {
        save(widget->grab().toImage(), dir, name);
        return;
    }
    QImage image(widget->size() + QSize(2 * kMargin, 2 * kMargin), QImage::Format_RGB32);
    image.fill(kDesktop);
    QPainter painter(&image);
    painter.translate(kMargin, kMargin);
    drawWindow(painter, widget);
    painter.end();
    save(image, dir, name);
}

void saveDesktopScreenshot(const QList<QWidget*>& windows, const QString& name)
{
    const QString dir = screenshotDir();
    if (dir.isEmpty() || windows.isEmpty())
        return;
    layOut();
    // The desktop around all of them, whether or not they fit the screen.
    QRect area;
    for (QWidget* window : windows)
        area |= QRect(window->pos(), window->size());
    QImage image(area.size() + QSize(2 * kMargin, 2 * kMargin), QImage::Format_RGB32);
    image.fill(kDesktop);
    QPainter painter(&image);
    for (QWidget* window : windows) {
        painter.save();
        painter.translate(window->pos() - area.topLeft() + QPoint(kMargin, kMargin));
        drawWindow(painter, window);
        painter.restore();
    }
    painter.end();
    save(image, dir, name);
}
