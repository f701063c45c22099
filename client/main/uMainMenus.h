#pragma once

#include <QObject>

class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The menus of the main window: the system menu under the title bar's menu picture, and the tray
// icon with its menu. The window connects their items to its commands.
class TMainMenus : public QObject
{
    Q_OBJECT
public:
    // appTitle: the application's title in the tray ("打开 " + title, the icon's tip).
    TMainMenus(QWidget* window, const QString& appTitle);

    // Puts the icon into the system tray; does nothing where no tray exists.
    void createTrayIcon(const QIcon& icon);

    QMenu* pmSysMenu = nullptr;
    QAction* NOptions = nullptr;
    QAction* NDownPicture = nullptr;
    QAction* NSysAbout = nullptr;
    QMenu* pmTray = nullptr;
    QAction* NTrayOpenApp = nullptr;
    QAction* NTrayShowOrder = nullptr;
    QAction* NTrayChgUser = nullptr;
    QAction* NTrayQuit = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;

signals:
    void trayDoubleClicked();

private:
    QWidget* m_window;
    QString m_appTitle;
};
