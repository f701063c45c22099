#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class TClickLabel;

// A student's check tile (115 x 90): the photo in a round frame, the name underneath and a check
// mark in the upper right corner. A click on the photo, the name or the mark flips the tick when
// the tile has a check callback; setChecked() changes it without calling back.
class TFrameBGImage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 115;
    static constexpr int kHeight = 90;

    explicit TFrameBGImage(QWidget* parent = nullptr);

    void setStudent(const QString& code, const QString& name, const QImage& photo);
    QString studentCode() const { return m_code; }
    QString studentName() const;

    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);
    // The search's find: the tile drawn in the highlight colour.
    void setHighlighted(bool on);
    bool isHighlighted() const { return m_highlighted; }

    // Called after the teacher flipped the tick. Unset, the tile cannot be ticked.
    std::function<void(TFrameBGImage*)> onCheck;

    TClickLabel* imgPhoto = nullptr;
    TClickLabel* labName = nullptr;
    TClickLabel* imgCheck = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();

    QString m_code;
    bool m_checked = false;
    bool m_highlighted = false;
};
