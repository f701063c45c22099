#pragma once

#include "uDPDialog.h"

#include <QList>

class QLabel;
class QScrollArea;
class TBitmapButton;
class TFrameDragGroupItem;
class Tdm;

// "手动分组": every group of the class as a column of names, and a last column "未分组"; names
// are dragged between columns, which changes only the local memberships. "保存分组" stores all
// groups and memberships at once (result 1); closing leaves them pending for the caller to undo.
class TfrmDragGroup : public TDPDialog
{
    Q_OBJECT
public:
    static constexpr int kColumnPitch = 150;

    // Sized and placed after the main window (as wide, 144 px lower, 61 px below its top);
    // without one, 1000 x 600.
    explicit TfrmDragGroup(Tdm& dm, QWidget* parent = nullptr);

    QList<TFrameDragGroupItem*> columns() const { return m_columns; }
    TFrameDragGroupItem* column(const QString& groupId) const;

    // What a drop does: the name moves from the source row to the target (before beforeRow, at
    // the end when -1); the counts follow and the membership is changed in the record set.
    void moveMember(TFrameDragGroupItem* from, int row, TFrameDragGroupItem* to, int beforeRow);
    // "保存分组".
    bool save();

    QScrollArea* ScrollBox1 = nullptr;
    QWidget* pnlBottom = nullptr;
    QLabel* labNote = nullptr;
    TBitmapButton* btnSave = nullptr;

protected:
    void FirstActivation() override;

private:
    void buildColumns();
    TFrameDragGroupItem* addColumn(const QString& groupId, const QString& name, int number);
    void layoutColumns();

    Tdm& m_dm;
    QWidget* m_area = nullptr;
    QList<TFrameDragGroupItem*> m_columns;
};
