#pragma once

#include <QList>
#include <QString>

class QWidget;

// Pictures of the windows for people to look at; no test compares them. They are saved only when
// QUORIX_SCREENSHOT_DIR names a folder (created when missing), as NAME.png.

// The folder, or an empty text when nobody asked for pictures.
QString screenshotDir();
// A top-level window on a plain desktop with its rounded window region applied; any other
// widget as it is drawn. Pending layouts are done first, no other event: taking a picture does
// not change what the test sees.
void saveScreenshot(QWidget* widget, const QString& name);
// Several top-level windows where they stand on the screen (a window with its open menu, the
// main window beside a tool window), the first drawn first.
void saveDesktopScreenshot(const QList<QWidget*>& windows, const QString& name);
