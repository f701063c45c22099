#pragma once

#include <QWidget>

class QLabel;

// A member entry of the group editor's list (135 x 25): a small blue marker and the name.
class TFrameGroupItemPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 135;
    static constexpr int kHeight = 25;

    TFrameGroupItemPanel(const QString& code, const QString& name, QWidget* parent = nullptr);
    QString studentCode() const { return m_code; }

    QLabel* labName = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_code;
};
