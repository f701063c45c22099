#include "uFrameTitle.h"

#include "uWindowPieces.h"

#include <QPainter>

TFrameTitle::TFrameTitle(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameTitle"));
    setFixedHeight(36);
    setAttribute(Qt::WA_OpaquePaintEvent);

    LabelTitle = new QLabel(QStringLiteral("窗口标题"), this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setFont(dpstyle::songFont(16, true));
    LabelTitle->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    LabelTitle->setAttribute(Qt::WA_TransparentForMouseEvents);

    imgClose = new TClickLabel(this);
    imgClose->setObjectName(QStringLiteral("imgClose"));
    imgClose->setFixedSize(25, 25);
    imgClose->setAlignment(Qt::AlignCenter);
    imgClose->setCursor(Qt::PointingHandCursor);
    // A missing picture leaves the close image empty; the frame still works.
    imgClose->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/Close")));
    imgClose->setToolTip(QStringLiteral("关闭"));
    connect(imgClose, &TClickLabel::clicked, this, [this] {
        if (parentWidget())
            window()->close();
    });

    dpstyle::TitleDrag::install(this);
    placeTitle();
}

void TFrameTitle::setTitle(const QString& title)
{
    LabelTitle->setText(title);
    placeTitle();
}

void TFrameTitle::placeTitle()
{
    // At 17 px from the left, centred in the strip's height: the label is as tall as a line of
    // its font, so the design's top of 11 px would put the text low.
    LabelTitle->adjustSize();
    LabelTitle->move(17, (height() - LabelTitle->height()) / 2);
}

QString TFrameTitle::title() const
{
    return LabelTitle->text();
}

void TFrameTitle::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTitle();
    imgClose->move(width() - 31, 6); // 6 px margin, as at the top
}

void TFrameTitle::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), dpstyle::kBadgeColor);
}
