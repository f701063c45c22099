#pragma once

#include <QWidget>

class QLabel;

// The heading of one grade on the class page: a blue marker bar and the grade's name.
class TFrameGradePanel : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameGradePanel(QWidget* parent = nullptr);

    void setGradeText(const QString& text);
    QString gradeText() const;

    QWidget* ShapeSp = nullptr;
    QLabel* LabelGradeName = nullptr;
};
