/*
 * Draws a grade heading: a small rounded bar in the badge colour beside a bold label in the same
 * colour. setGradeText and gradeText only write and read that label's text.
 */
#include "uFrameGradePanel.h"

#include "uWindowPieces.h"

#include <QLabel>

TFrameGradePanel::TFrameGradePanel(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(307, 39);
    ShapeSp = new QWidget(this);
    ShapeSp->setObjectName(QStringLiteral("ShapeSp"));
    ShapeSp->setGeometry(10, 7, 6, 26);
    ShapeSp->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 2px;").arg(dpstyle::css(dpstyle::kBadgeColor)));
    // A plain QWidget paints its style-sheet background only with this attribute, so without it
    // the bar would not show.
    ShapeSp->setAttribute(Qt::WA_StyledBackground);

    LabelGradeName = new QLabel(this);
    LabelGradeName->setObjectName(QStringLiteral("LabelGradeName"));
    LabelGradeName->setFont(dpstyle::songFont(16, true));
    LabelGradeName->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(dpstyle::css(dpstyle::kBadgeColor)));
    LabelGradeName->setGeometry(31, 12, 270, 18);
}

void TFrameGradePanel::setGradeText(const QString& text)
{
    LabelGradeName->setText(text);
}

QString TFrameGradePanel::gradeText() const
{
    return LabelGradeName->text();
}
