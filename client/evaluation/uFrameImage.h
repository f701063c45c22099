#pragma once

#include <QPixmap>
#include <QWidget>

// An icon tile of the item editor: the icon in a 65 px circle; a selected tile has a blue circle
// and a small round "√" marker at its upper right.
class TFrameImage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 115;
    static constexpr int kHeight = 69;

    explicit TFrameImage(QWidget* parent = nullptr);

    void setIcon(const QString& iconName, const QPixmap& picture);
    QString iconName() const { return m_iconName; }
    QPixmap picture() const { return m_picture; }

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    // Where the icon's circle lies in the tile.
    QRect circleRect() const;

signals:
    // A click on the icon.
    void clicked(TFrameImage* tile);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_iconName;
    QPixmap m_picture;
    bool m_selected = false;
    bool m_down = false;
};
