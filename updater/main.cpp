/*
 * Opens the updater window on the application's folder, telling it whether the arguments ask for a
 * download, and quits the event loop once it reports finished.
 */
#include "ufrmUpdate.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("LMVUpdate"));
    QApplication::setApplicationDisplayName(QStringLiteral("升级程序"));
    QApplication::setQuitOnLastWindowClosed(false);
    TfrmUpdate window(QApplication::applicationDirPath(), TfrmUpdate::isDownArgument(app.arguments().mid(1)));
    QObject::connect(&window, &TfrmUpdate::finished, &app, &QApplication::quit, Qt::QueuedConnection);
    window.show();
    return app.exec();
}
