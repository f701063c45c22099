/*
 * A fixed-size record line with two text labels, whose colours follow its selected and hover
 * states. One event filter watches the line and both labels: entering either emits entered, and a
 * left release on either emits clicked. Only the line's own enter and leave change the hover look.
 * A TKQDeleteButton defined here is built the same way as the standalone one, but its showOn takes
 * any widget and copies that widget's tag.
 */
#include "uKQRecordLine.h"

#include "quorixpub.h"
#include "uPubType.h"
#include "uWindowPieces.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

TKQRecordLine::TKQRecordLine(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    LabelTotalInfo = new QLabel(this);
    LabelTotalInfo->setObjectName(QStringLiteral("LabelTotalInfo"));
    LabelTotalInfo->setGeometry(1, 6, 237, 16);
    LabelTotalInfo->setFont(dpstyle::songFont(dpstyle::pointsToPixels(9)));
    LabelTotalInfo->setStyleSheet(QStringLiteral("background: transparent; color: rgb(30, 34, 40);"));
    txtCreater = new QLabel(this);
    txtCreater->setObjectName(QStringLiteral("txtCreater"));
    txtCreater->setGeometry(1, 24, 264, 16);
    txtCreater->setFont(dpstyle::songFont(dpstyle::pointsToPixels(9)));
    txtCreater->setStyleSheet(QStringLiteral("background: transparent; color: rgb(128, 128, 128);"));
    // Both labels get the hand cursor and route their events to this line's filter, so a click on
    // the text counts as a click on the line.
    for (QLabel* text : {LabelTotalInfo, txtCreater}) {
        text->setCursor(Qt::PointingHandCursor);
        text->installEventFilter(this);
    }
    installEventFilter(this);
}

void TKQRecordLine::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

// Events are only observed, not consumed: the base filter's result is returned, so the labels and
// the line still receive them.
bool TKQRecordLine::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        if (watched == this) {
            m_hot = true;
            update();
        }
        emit entered(this);
        break;
    case QEvent::Leave:
        if (watched == this) {
            m_hot = false;
            update();
        }
        break;
    // A release is reported whether or not the pointer is still over the line.
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            emit clicked(this);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TKQRecordLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Selected wins over hover, and hover over the plain page colour; a selected line also gets a
    // 3-pixel bar at its left edge.
    const QColor back = m_selected ? dpstyle::kSelectionColor
                        : m_hot    ? QColor(238, 244, 255)
                                   : dpstyle::kPageColor;
    painter.fillRect(rect(), back);
    // The flat bevel under the bottom text.
    painter.setPen(QColor(222, 226, 232));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    if (m_selected) {
        painter.fillRect(QRect(0, 0, 3, height()), dpstyle::kTitleColor);
    }
}

TKQDeleteButton::TKQDeleteButton(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frameDelete"));
    setFixedSize(25, 25);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("删除此考勤记录"));
    setAutoFillBackground(true);
    imgDelete = new QLabel(this);
    imgDelete->setObjectName(QStringLiteral("imgDelete"));
    imgDelete->setGeometry(0, 0, 25, 25);
    imgDelete->setAlignment(Qt::AlignCenter);
    imgDelete->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/CloseOn24")));
    imgDelete->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetElementTag(this, 0);
    hide();
}

void TKQDeleteButton::showOn(const QWidget* line)
{
    move(line->x() + line->width() - width(), line->y() + 1);
    // The record ID comes from the line's tag, so any tagged widget can carry the button.
    SetElementTag(this, ElementTag(line));
    QPalette p = palette();
    p.setColor(QPalette::Window, GetMenuSelectColor());
    setPalette(p);
    show();
    raise();
}

void TKQDeleteButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(ElementTag(this));
}
