/*
 * Builds the frameless, fixed-size white dialog with its title frame. On the first show it centres
 * itself and then runs the subclass's FirstActivation.
 */
#include "uDPDialog.h"

#include "uFrameTitle.h"
#include "ufrmMessage.h"
#include "uWindowPieces.h"

#include <QGuiApplication>
#include <QScreen>

TDPDialog::TDPDialog(const char* name, const QString& caption, int width, int height, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QLatin1String(name));
    setWindowTitle(caption);
    setFixedSize(width, height);
    setFont(dpstyle::songFont(12));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);

    FrameTitle1 = new TFrameTitle(this);
    FrameTitle1->setObjectName(QStringLiteral("FrameTitle1"));
    FrameTitle1->setGeometry(0, 0, width, 36);
}

void TDPDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Later shows, after a hide, neither move the dialog nor run FirstActivation again.
    if (m_activated)
        return;
    m_activated = true;
    if (QWidget* main = FindMainWindow())
        move(main->geometry().center() - rect().center());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // This runs after the move, so subclass work sees the dialog in its place.
    FirstActivation();
}
