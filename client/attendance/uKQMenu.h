#pragma once

#include <QList>
#include <QMenu>
#include <QPixmap>

// The state menu of attendance taking (pmKQ): "出勤", "迟到", "缺勤", "请假", each drawn with its
// 24 x 24 picture from the main window's image list (index = state). The items are named NKQNormal,
// NKQDelay, NKQAbsent and NKQLeave and carry their state as data.
class TKQStateMenu : public QMenu
{
    Q_OBJECT
public:
    // images is read when the menu is drawn: the main window fills its list after building pages.
    explicit TKQStateMenu(const QList<QPixmap>& images, QWidget* parent = nullptr);

    QAction* item(int state) const;

signals:
    void stateChosen(int state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QList<QPixmap>& m_images;
};
