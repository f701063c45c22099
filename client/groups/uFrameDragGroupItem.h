#pragma once

#include <QListWidget>
#include <QWidget>

#include <functional>

class QLabel;
class TFrameDragGroupItem;

// The names of one column. Names are dragged out of it and dropped into any column; the column
// that receives a drop asks its owner to move the student (onDrop), which moves the rows.
class TGroupMemberList : public QListWidget
{
    Q_OBJECT
public:
    explicit TGroupMemberList(TFrameDragGroupItem* column);

    TFrameDragGroupItem* column() const { return m_column; }
    // The column whose name is being dragged, while a drag runs.
    static TGroupMemberList* dragSource();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDropTarget(bool on);

    TFrameDragGroupItem* m_column;
};

// A column of the drag-regrouping dialog (135 px wide): a light blue header with the group's
// name and its member count ("n人"), and the list of names. The key is the group's ID, empty for
// the column of students without a group.
class TFrameDragGroupItem : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 135;
    static constexpr int kHeaderHeight = 36;
    static constexpr int kCodeRole = Qt::UserRole;

    TFrameDragGroupItem(const QString& groupId, const QString& name, QWidget* parent = nullptr);

    QString groupId() const { return m_groupId; }
    QString groupName() const;
    int memberCount() const { return m_count; }
    void setMemberCount(int count);

    // A row with the name and the hidden code, before the row given (at the end when -1).
    void insertMember(const QString& name, const QString& code, int beforeRow = -1);
    QStringList memberCodes() const;
    QStringList memberNames() const;

    // The owner moves a dropped student: (source column, its row, this column, row to insert before).
    std::function<void(TFrameDragGroupItem* from, int row, TFrameDragGroupItem* to, int beforeRow)> onDrop;

    QLabel* labGroupName = nullptr;
    QLabel* labNum = nullptr;
    TGroupMemberList* lvGroupItems = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TGroupMemberList;
    QString m_groupId;
    int m_count = 0;
    bool m_dropTarget = false;
};
