/*
 * Keeps one dimming-mask window for the whole run in a static guarded pointer: ShowDimmingMask
 * creates it when needed and lays it over the main window, a click only hides it, and
 * FreeDimmingMask deletes it.
 */
#include "ufrmAlpha.h"

#include "ufrmMessage.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>

#include <memory>

namespace {

QPointer<TfrmAlpha>& maskWindow()
{
    static QPointer<TfrmAlpha> window;
    return window;
}

} // namespace

TfrmAlpha::TfrmAlpha()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool)
{
    setObjectName(QStringLiteral("frmAlpha"));
    setWindowTitle(QStringLiteral("遮蔽罩窗口"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    setPalette(pal);
    // About 71 % opaque.
    setWindowOpacity(180.0 / 255.0);
}

void TfrmAlpha::mousePressEvent(QMouseEvent*)
{
    hide();
}

void ShowDimmingMask()
{
    QPointer<TfrmAlpha>& mask = maskWindow();
    if (!mask)
        mask = new TfrmAlpha; // owned by the application
    if (QWidget* main = FindMainWindow())
        mask->setGeometry(main->geometry());
    mask->show();
}

void FreeDimmingMask()
{
    // The unique_ptr deletes the window at the end of the function; with no mask it holds null and
    // does nothing.
    std::unique_ptr<TfrmAlpha> doomed(maskWindow().data());
    maskWindow().clear();
}

TfrmAlpha* DimmingMaskWindow()
{
    return maskWindow().data();
}
