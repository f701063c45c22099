/*
 * A fixed 135 x 25 member row: the name is offset 16 px, paintEvent draws a small blue bar before
 * it, and the student's code is kept for the caller.
 */
#include "uFrameGroupItemPanel.h"

#include "uWindowPieces.h"

#include <QLabel>
#include <QPainter>

TFrameGroupItemPanel::TFrameGroupItemPanel(const QString& code, const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_code(code)
{
    setFixedSize(kWidth, kHeight);
    labName = new QLabel(name, this);
    labName->setObjectName(QStringLiteral("labName"));
    labName->setFont(dpstyle::songFont(dpstyle::pointsToPixels(10)));
    labName->setGeometry(16, 0, kWidth - 18, kHeight);
}

void TFrameGroupItemPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A 4 x 11 bar from y = 7 to 18 roughly centres it in the 25 px row.
    painter.fillRect(QRect(6, 7, 4, 11), QColor(0, 128, 255));
}
