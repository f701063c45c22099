/*
 * Builds the system menu and the tray menu as children of the main window, each action with an
 * object name, and creates the tray icon on request. The window connects the exposed actions. A
 * double click on the tray icon becomes trayDoubleClicked.
 */
#include "uMainMenus.h"

#include "uWindowPieces.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

QAction* addItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* item = menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    return item;
}

} // namespace

TMainMenus::TMainMenus(QWidget* window, const QString& appTitle)
    : QObject(window)
    , m_window(window)
    , m_appTitle(appTitle)
{
    pmSysMenu = new QMenu(window);
    pmSysMenu->setObjectName(QStringLiteral("pmSysMenu"));
    NOptions = addItem(pmSysMenu, "NOptions", QStringLiteral("设置"));
    // Only while a class is open.
    NDownPicture = addItem(pmSysMenu, "NDownPicture", QStringLiteral("下载学生照片"));
    NDownPicture->setVisible(false);
    NSysAbout = addItem(pmSysMenu, "NSysAbout", QStringLiteral("关于系统"));

    pmTray = new QMenu(window);
    pmTray->setObjectName(QStringLiteral("pmTray"));
    NTrayOpenApp = addItem(pmTray, "NTrayOpenApp", QStringLiteral("打开 ") + appTitle);
    pmTray->addSeparator();
    NTrayShowOrder = addItem(pmTray, "NTrayShowOrder", QStringLiteral("显示排行榜"));
    // The ranking item and the separator after it both start hidden.
    NTrayShowOrder->setVisible(false);
    pmTray->addSeparator()->setVisible(false);
    NTrayChgUser = addItem(pmTray, "NTrayChgUser", QStringLiteral("切换帐号"));
    NTrayQuit = addItem(pmTray, "NTrayQuit", QStringLiteral("退出"));
    for (QMenu* menu : {pmSysMenu, pmTray})
        dpstyle::applyMenuLook(menu);
}

void TMainMenus::createTrayIcon(const QIcon& icon)
{
    // A second call does nothing. Where no tray exists, trayIcon stays null, so users of it must
    // check it.
    if (trayIcon || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    trayIcon = new QSystemTrayIcon(icon, m_window);
    trayIcon->setToolTip(m_appTitle);
    trayIcon->setContextMenu(pmTray);
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other activations are ignored; the context menu comes from pmTray.
        if (reason == QSystemTrayIcon::DoubleClick)
            emit trayDoubleClicked();
    });
    trayIcon->show();
}
