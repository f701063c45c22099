/*
 * Builds the main window's title bar and lays out its right-hand parts from the bar's own width.
 * The constructor gives every child a fixed y. The right-hand pictures and the user label start at
 * x 0. placeImages chains them from the right edge, each x taken from the one placed just before
 * it. So placeImages must run after every width change and after every change of the user text,
 * and setUserText calls it for that second reason.
 */
#include "uMainTitleBar.h"

#include "uWindowPieces.h"

#include <QLabel>

namespace {

// One 17 by 17 clickable picture with a hover tint; its x stays 0 until placeImages sets it from
// the right edge.
TClickLabel* titleImage(QWidget* parent, const char* name, const QString& resource, const QString& tip)
{
    auto* image = new TClickLabel(parent);
    image->setObjectName(QLatin1String(name));
    image->setFixedSize(17, 17);
    image->setAlignment(Qt::AlignCenter);
    image->setCursor(Qt::PointingHandCursor);
    image->setPixmap(dpstyle::stylePixmap(resource));
    image->setToolTip(tip);
    image->setStyleSheet(QStringLiteral("QLabel { background: transparent; border-radius: 3px; }"
                                        "QLabel:hover { background: rgba(255, 255, 255, 60); }"));
    // A y of 9 centres the 17-pixel picture in the 35-pixel bar: (35 - 17) / 2 = 9.
    image->move(0, 9);
    return image;
}

} // namespace

TMainTitleBar::TMainTitleBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlTitle"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, dpstyle::kTitleColor);
    setPalette(pal);
    setFixedHeight(35);

    imgLogo = new TClickLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setGeometry(3, 2, 32, 32);
    imgLogo->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/AppLogo")));
    labTitle = new QLabel(this);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    labTitle->setFont(dpstyle::songFont(16, true));
    labTitle->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    labTitle->move(38, 10);
    // Mouse events pass through the caption to the bar below it, where the title drag is
    // installed.
    labTitle->setAttribute(Qt::WA_TransparentForMouseEvents);

    imgClose = titleImage(this, "imgClose", QStringLiteral(":/PNG/Close"), QStringLiteral("退出"));
    ImgMax = titleImage(this, "ImgMax", QStringLiteral(":/PNG/AppMax"), QStringLiteral("最大化"));
    imgMin = titleImage(this, "imgMin", QStringLiteral(":/PNG/AppMin"), QStringLiteral("最小化"));
    imgSystemMenu =
        titleImage(this, "imgSystemMenu", QStringLiteral(":/PNG/AppMenu"), QStringLiteral("菜单"));
    LabelUserInfo = new QLabel(this);
    LabelUserInfo->setObjectName(QStringLiteral("LabelUserInfo"));
    LabelUserInfo->setFont(dpstyle::songFont(13));
    LabelUserInfo->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // Like the caption, the user text lets presses through to the bar.
    LabelUserInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
    LabelUserInfo->move(0, 11);
    ImgUser = new TClickLabel(this);
    ImgUser->setObjectName(QStringLiteral("ImgUser"));
    ImgUser->setFixedSize(25, 25);
    ImgUser->move(0, 5);
    ImgUser->setAttribute(Qt::WA_TransparentForMouseEvents);
    ImgUser->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/UserLogo")));

    // The logo is a clickable label that takes mouse events itself, so it gets its own install to
    // drag the window too.
    dpstyle::TitleDrag::install(this);
    dpstyle::TitleDrag::install(imgLogo);
}

void TMainTitleBar::setCaption(const QString& caption)
{
    labTitle->setText(caption);
    // With no layout, the label keeps its old size unless it is resized to the new text.
    labTitle->adjustSize();
}

void TMainTitleBar::setUserText(const QString& text)
{
    LabelUserInfo->setText(text);
    // A longer or shorter name moves both the label and the user picture, whose x depends on the
    // label's width.
    placeImages();
}

void TMainTitleBar::placeImages()
{
    const int w = width();
    // Example with a width of 1000: close at 1000 - 17 - 10 = 973, maximise at 951, minimise at
    // 929, menu at 907; a user label 80 wide at 907 - 80 - 10 = 817, and the user picture at 817 -
    // 25 - 5 = 787.
    imgClose->move(w - imgClose->width() - 10, imgClose->y());
    ImgMax->move(imgClose->x() - ImgMax->width() - 5, ImgMax->y());
    imgMin->move(ImgMax->x() - imgMin->width() - 5, imgMin->y());
    imgSystemMenu->move(imgMin->x() - imgSystemMenu->width() - 5, imgSystemMenu->y());
    // The label is fitted to its text before its width is used to place it and the picture.
    LabelUserInfo->adjustSize();
    LabelUserInfo->move(imgSystemMenu->x() - LabelUserInfo->width() - 10, LabelUserInfo->y());
    ImgUser->move(LabelUserInfo->x() - ImgUser->width() - 5, ImgUser->y());
}
