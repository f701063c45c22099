/*
 * A small hidden button that showOn places at a record line's top right. There it copies that
 * line's record ID into its tag and, on a left click released over itself, emits that ID. The
 * picture label lets mouse events through, so the button itself gets the release.
 */
#include "uKQDeleteButton.h"

#include "quorixpub.h"
#include "uFrameKQRecord.h"
#include "uPubType.h"
#include "uWindowPieces.h"

#include <QLabel>
#include <QMouseEvent>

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

void TKQDeleteButton::showOn(const TFrameKQRecord* line)
{
    // The button sits at the top right of the line, one pixel down, in the parent's coordinates: a
    // 300-wide line at x 10 puts the 25-wide button at x 285.
    move(line->x() + line->width() - width(), line->y() + 1);
    SetElementTag(this, int(line->recordId()));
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
