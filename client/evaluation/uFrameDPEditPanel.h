#pragma once

#include "uFrameDPPanel.h"

class TClickLabel;

// An item tile of the options dialog's lists: the evaluation item tile with an edit button over
// its lower part, shown while the pointer is over the tile. Number 0 is the "添加" tile.
class TFrameDPEditPanel : public TFrameDPPanel
{
    Q_OBJECT
public:
    explicit TFrameDPEditPanel(QWidget* parent = nullptr);

    int number() const { return m_number; }
    void setNumber(int number) { m_number = number; }
    QString iconName() const { return m_iconName; }
    void setIconName(const QString& iconName) { m_iconName = iconName; }

    TClickLabel* btnEdit = nullptr;

signals:
    // The pointer moved over the tile, its icon or its name.
    void hovered(TFrameDPEditPanel* tile);
    void editClicked(TFrameDPEditPanel* tile);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    int m_number = 0;
    QString m_iconName;
};

// The tile list of one item page: remembers the tile whose edit button is showing, so that
// moving onto another tile hides it.
class TDPEditTileList : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void add(TFrameDPEditPanel* tile);
    void clear() { m_showing = nullptr; }
    TFrameDPEditPanel* showing() const { return m_showing; }

    // FrameMouseMove: hides the remembered button; a tile numbered above 0 shows its own.
    void FrameMouseMove(TFrameDPEditPanel* tile);

private:
    TFrameDPEditPanel* m_showing = nullptr;
};
