/*
 * Shows short timed tips in a single reused top-level window and finds top-level windows by
 * caption. ShowMessageTip creates the tip once, centres it on the visible main window or the
 * primary screen, paints it, lets pending events run, sleeps, then hides it. The guarded pointer
 * clears itself if the tip is deleted meanwhile.
 */
#include "ufrmMessage.h"

#include "quorixpub.h"
#include "uWindowPieces.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThread>

namespace {

QPointer<TfrmMessage>& tipWindow()
{
    static QPointer<TfrmMessage> window;
    return window;
}

} // namespace

TfrmMessage::TfrmMessage()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmMessage"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(346, 66);
    labMessage = new QLabel(this);
    labMessage->setObjectName(QStringLiteral("labMessage"));
    labMessage->setGeometry(15, 20, 326, 28);
    labMessage->setFont(dpstyle::songFont(27));
    labMessage->setStyleSheet(QStringLiteral("color: yellow; background: transparent;"));
    // This needs the fixed size set above, since roundWidget does nothing for a zero-sized widget.
    dpstyle::roundWidget(this, 16);
}

void TfrmMessage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(64, 128, 128));
    p.setPen(QPen(QColor(0, 128, 64), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
}

QWidget* FindWindowByCaption(const QString& caption)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        // Among windows with the same caption, one with an object name is preferred; otherwise the
        // first one listed is returned.
        if (w->windowTitle() == caption && !w->objectName().isEmpty())
            return w;
    }
    for (QWidget* w : windows) {
        if (w->windowTitle() == caption)
            return w;
    }
    return nullptr;
}

QWidget* FindMainWindow()
{
    return FindWindowByCaption(QStringLiteral("Merivane2019"));
}

TfrmMessage* MessageTipWindow()
{
    return tipWindow().data();
}

void ShowMessageTip(const QString& text, int milliseconds)
{
    QPointer<TfrmMessage>& tip = tipWindow();
    if (!tip)
        tip = new TfrmMessage; // owned by the application, like every top-level window
    tip->labMessage->setText(text);
    QRect area;
    if (QWidget* main = FindMainWindow(); main && main->isVisible())
        area = main->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // The 346 × 66 tip is placed so that its centre lies on the centre of the area.
    tip->move(area.center() - QPoint(tip->width() / 2, tip->height() / 2));
    tip->show();
    tip->raise();
    tip->repaint();
    QApplication::processEvents();
    // Negative times are treated as zero.
    QThread::msleep(static_cast<unsigned long>(qMax(0, milliseconds)));
    // The processEvents call can delete the tip, in which case the guarded pointer is null here.
    if (tip)
        tip->hide();
}

void ShowApplicationError(const QString& text)
{
    QuorixMsgBoxError(text, FindMainWindow());
}
