#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;
class TClickLabel;

// An evaluation item tile: the item's picture, its name below it and the value in a round badge
// (blue for a praise item, red for a needs-improvement item). The tile's hint holds the item
// type; the badge's tag holds the sign (1 or -1) and the value label's tag the item value.
class TFrameDPPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 115;
    static constexpr int kHeight = 102;

    explicit TFrameDPPanel(QWidget* parent = nullptr);

    // itemType "+" or "-"; picture may be null (the tile then shows no picture).
    void setItem(const QString& itemName, const QString& itemType, int itemValue, const QPixmap& picture);
    // The "添加" tile of the item lists: no badge.
    void hideBadge();

    QString itemName() const;
    QString itemType() const;
    int itemValue() const;
    // Mark tag x item value: what an evaluation with this item records.
    int signedValue() const;
    // "type,signed value,name" with the name as a comma-text item.
    QString evaluationText() const;

    TClickLabel* ImgItem = nullptr;
    TClickLabel* LabelName = nullptr;
    QWidget* ShapeMarkBg = nullptr;
    QLabel* LabelMark = nullptr;

signals:
    // A click on the picture, the name or the free area of the tile.
    void chosen(TFrameDPPanel* tile);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_down = false;
};
