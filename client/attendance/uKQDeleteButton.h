#pragma once

#include <QWidget>

class QLabel;
class TFrameKQRecord;

// The delete button of a record list: a 25 x 25 picture shown at the top right of the line under
// the pointer; its tag holds the ID of that line's record.
class TKQDeleteButton : public QWidget
{
    Q_OBJECT
public:
    explicit TKQDeleteButton(QWidget* parent = nullptr);
    // Moves to the line's top right corner and takes its record.
    void showOn(const TFrameKQRecord* line);

    QLabel* imgDelete = nullptr;

signals:
    void clicked(int recordId);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
