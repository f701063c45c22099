#include "ufrmAbout.h"

#include "quorixpub.h"
#include "uFrameTitle.h"
#include "ufrmAlpha.h"
#include "ufrmMessage.h"
#include "uWindowPieces.h"
#include "versionblock.h"

#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于..."));
    setFixedSize(kWidth, kHeight);
    setFont(dpstyle::songFont(12));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(226, 243, 252));
    setPalette(background);

    FrameTitle1 = new TFrameTitle(this);
    FrameTitle1->setObjectName(QStringLiteral("FrameTitle1"));
    FrameTitle1->setGeometry(0, 0, kWidth, 36);
    FrameTitle1->setTitle(QStringLiteral("关于软件"));

    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    // This centres the 105-pixel logo: (411 - 105) / 2 = 153.
    imgLogo->setGeometry((kWidth - 105) / 2, 60, 105, 105);
    imgLogo->setAlignment(Qt::AlignCenter);
    imgLogo->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/AppLogo98")));

    // The version is read once, at construction, from the program file named by
    // ClientExecutablePath.
    labelVersion = new QLabel(QStringLiteral("当前版本：") + FileVersionOf(ClientExecutablePath()), this);
    labelVersion->setObjectName(QStringLiteral("labelVersion"));
    labelVersion->setFont(dpstyle::songFont(14));
    labelVersion->setStyleSheet(QStringLiteral("color: rgb(40, 44, 52); background: transparent;"));
    labelVersion->setAlignment(Qt::AlignCenter);
    labelVersion->setGeometry(0, 180, kWidth, 22);

    const QString site = QStringLiteral("www.quorix.example");
    labelCopyright = new QLabel(
        QStringLiteral(
            "<a href=\"https://%1\" style=\"color: %2; text-decoration: none;\">Copyright © %3 Quorix</a>")
            .arg(site, dpstyle::css(dpstyle::kHighlightColor))
            .arg(QDate::currentDate().year()),
        this);
    labelCopyright->setObjectName(QStringLiteral("labelCopyright"));
    labelCopyright->setFont(dpstyle::songFont(12));
    labelCopyright->setOpenExternalLinks(true);
    labelCopyright->setCursor(Qt::PointingHandCursor);
    labelCopyright->setAlignment(Qt::AlignCenter);
    // The link sits 36 pixels above the bottom edge: 272 - 36 = 236.
    labelCopyright->setGeometry(0, kHeight - 36, kWidth, 20);

    // The mask appears before exec shows the dialog, so it is already up when the dialog opens.
    ShowDimmingMask();
}

TfrmAbout::~TfrmAbout() = default;

QString TfrmAbout::FileVersionOf(const QString& path)
{
    return VersionBlock::value(path, QStringLiteral("FileVersion"));
}

QString TfrmAbout::ClientExecutablePath()
{
    // The program file by its own name in the application folder; under another name it has none.
    return GetAppPath() + QStringLiteral("QuorixDP");
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Corners are rounded on show, once the window exists.
    dpstyle::roundWidget(this, 8);
    // The position puts the dialog's centre on the main window's centre. For a main window centred
    // at (800, 450) and rect().center() of (205, 135), the top-left goes to (595, 315).
    if (QWidget* main = FindMainWindow())
        move(main->geometry().center() - rect().center());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmAbout::done(int result)
{
    // accept, reject and Escape all end in done, so the mask is hidden whichever way the dialog
    // closes.
    if (TfrmAlpha* mask = DimmingMaskWindow())
        mask->hide();
    QDialog::done(result);
}

void ShowAbout()
{
    // The dialog lives on the stack: exec blocks until it closes, and it is destroyed when
    // ShowAbout returns.
    TfrmAbout dialog(FindMainWindow());
    dialog.exec();
}
