#pragma once

#include <QWidget>

class QLabel;

// One line of the attendance record list: the record's totals on top, who took it and when below.
// Its tag holds the record's ID. A click on the line or on either text selects it; entering it
// tells the list, which shows its delete button there.
class TKQRecordLine : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 265;
    static constexpr int kHeight = 42;

    explicit TKQRecordLine(QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QLabel* LabelTotalInfo = nullptr;
    QLabel* txtCreater = nullptr;

signals:
    void clicked(TKQRecordLine* line);
    void entered(TKQRecordLine* line);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
    bool m_hot = false;
};

// The delete button of a record list: a 25 x 25 picture shown at the top right of the line under
// the pointer; its tag holds the ID of that line's record.
class TKQDeleteButton : public QWidget
{
    Q_OBJECT
public:
    explicit TKQDeleteButton(QWidget* parent = nullptr);
    // Moves to the line's top right corner and takes its record.
    void showOn(const QWidget* line);

    QLabel* imgDelete = nullptr;

signals:
    void clicked(int recordId);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
