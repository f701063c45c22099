/*
 * Drag-and-drop of students between group columns; each column is a painted header above a
 * TGroupMemberList. A drag carries the student's code under a private MIME type. While QDrag::exec
 * runs, the source list stores itself in a file-wide pointer so the target's dropEvent can find
 * the source column and row. Drops are always accepted as copies, so Qt removes no rows; the
 * target reports (from, row, to, beforeRow) through onDrop and the owner moves the rows and
 * updates counts. setDropTarget toggles the column's highlight frame during drag enter, leave and
 * drop.
 */
#include "uFrameDragGroupItem.h"

#include "uGroupPieces.h"
#include "uWindowPieces.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>

namespace {

// Lists accept only drags carrying this format, so drags from other widgets or applications are
// ignored.
const QString kMime = QStringLiteral("application/x-quorix-group-member");
// A QPointer becomes null if the source list is destroyed while its drag runs.
QPointer<TGroupMemberList> g_dragSource;

} // namespace

TGroupMemberList::TGroupMemberList(TFrameDragGroupItem* column)
    : QListWidget(column)
    , m_column(column)
{
    setObjectName(QStringLiteral("lvGroupItems"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFont(dpstyle::songFont(dpstyle::pointsToPixels(10)));
    setCursor(Qt::OpenHandCursor);
    setStyleSheet(QStringLiteral("QListWidget { background: white; outline: none; }"
                                 "QListWidget::item { height: 24px; border: none; padding-left: 8px;"
                                 " color: rgb(40, 44, 52); background: white; }"
                                 "QListWidget::item:hover { background: rgb(235, 245, 255); }"
                                 "QListWidget::item:selected { background: %1; color: white; }")
                          .arg(dpstyle::css(dpstyle::kHighlightColor)) +
                  grouppieces::scrollBarStyle());
}

TGroupMemberList* TGroupMemberList::dragSource()
{
    return g_dragSource.data();
}

void TGroupMemberList::startDrag(Qt::DropActions)
{
    QListWidgetItem* item = currentItem();
    if (!item)
        return;
    auto* mime = new QMimeData;
    // The payload is the hidden code from kCodeRole; the visible name goes along as plain text.
    mime->setData(kMime, item->data(TFrameDragGroupItem::kCodeRole).toString().toUtf8());
    mime->setText(item->text());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The dragged name as a small card under the cursor.
    const QRect rowRect = visualItemRect(item);
    QPixmap card(rowRect.size());
    card.fill(dpstyle::kHighlightColor);
    {
        QPainter painter(&card);
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(card.rect().adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, item->text());
    }
    drag->setPixmap(card);
    // The hot spot sits 12 px in from the left, halfway down the card.
    drag->setHotSpot(QPoint(12, rowRect.height() / 2));
    // exec() blocks until the drop finishes, so the pointer is set exactly while a target's
    // dropEvent can run, and cleared afterwards.
    g_dragSource = this;
    // The receiving column moves the rows itself, so the drag never removes anything here.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::CopyAction);
    g_dragSource = nullptr;
}

void TGroupMemberList::setDropTarget(bool on)
{
    m_column->m_dropTarget = on;
    m_column->update();
}

void TGroupMemberList::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasFormat(kMime)) {
        event->ignore();
        return;
    }
    setDropTarget(true);
    QListWidget::dragEnterEvent(event);
    // The action is forced to copy after the base handler so the source never deletes the row
    // itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TGroupMemberList::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasFormat(kMime)) {
        event->ignore();
        return;
    }
    QListWidget::dragMoveEvent(event);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TGroupMemberList::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTarget(false);
    QListWidget::dragLeaveEvent(event);
}

void TGroupMemberList::dropEvent(QDropEvent* event)
{
    setDropTarget(false);
    TGroupMemberList* source = dragSource();
    // A drop is rejected when no list of this file started the drag or the source has no current
    // row.
    if (!source || !event->mimeData()->hasFormat(kMime) || !source->currentItem()) {
        event->ignore();
        return;
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    // A drop below the last row or on an empty list gives -1, which insertMember treats as
    // appending.
    const int beforeRow = at.isValid() ? at.row() : -1;
    // The source's current item is the row that startDrag dragged.
    const int row = source->row(source->currentItem());
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Without onDrop the drop is accepted but nothing moves.
    if (m_column->onDrop)
        m_column->onDrop(source->column(), row, m_column, beforeRow);
}

// ---- the column -----------------------------------------------------------------------------------

TFrameDragGroupItem::TFrameDragGroupItem(const QString& groupId, const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_groupId(groupId)
{
    setFixedWidth(kWidth);
    labGroupName = new QLabel(name, this);
    labGroupName->setObjectName(QStringLiteral("labGroupName"));
    labGroupName->setWordWrap(true);
    labGroupName->setFont(dpstyle::songFont(dpstyle::pointsToPixels(10), true));
    labGroupName->setStyleSheet(QStringLiteral("color: rgb(40, 44, 52); background: transparent;"));
    labNum = new QLabel(this);
    labNum->setObjectName(QStringLiteral("labNum"));
    labNum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labNum->setFont(dpstyle::songFont(dpstyle::pointsToPixels(10)));
    labNum->setStyleSheet(QStringLiteral("color: rgb(13, 95, 207); background: transparent;"));
    lvGroupItems = new TGroupMemberList(this);
    // Starts the header at "0人"; insertMember does not update the count, so the owner must call
    // setMemberCount.
    setMemberCount(0);
}

QString TFrameDragGroupItem::groupName() const
{
    return labGroupName->text();
}

void TFrameDragGroupItem::setMemberCount(int count)
{
    m_count = count;
    labNum->setText(QString::number(count) + QStringLiteral("人"));
}

void TFrameDragGroupItem::insertMember(const QString& name, const QString& code, int beforeRow)
{
    auto* item = new QListWidgetItem(name);
    item->setData(kCodeRole, code);
    // An out-of-range row appends. With 3 rows, beforeRow 5 or -1 adds at the end, and beforeRow 3
    // inserts at the end too.
    if (beforeRow < 0 || beforeRow > lvGroupItems->count())
        lvGroupItems->addItem(item);
    else
        lvGroupItems->insertItem(beforeRow, item);
}

QStringList TFrameDragGroupItem::memberCodes() const
{
    QStringList codes;
    for (int i = 0; i < lvGroupItems->count(); ++i)
        codes.append(lvGroupItems->item(i)->data(kCodeRole).toString());
    return codes;
}

QStringList TFrameDragGroupItem::memberNames() const
{
    QStringList names;
    for (int i = 0; i < lvGroupItems->count(); ++i)
        names.append(lvGroupItems->item(i)->text());
    return names;
}

void TFrameDragGroupItem::resizeEvent(QResizeEvent*)
{
    // In a 135 px column the name gets 79 px from x = 8, and the count gets 40 px from x = 87,
    // right-aligned.
    labGroupName->setGeometry(8, 0, width() - 56, kHeaderHeight);
    labNum->setGeometry(width() - 48, 0, 40, kHeaderHeight);
    // The list leaves 1 px on the sides and bottom so the painted frame stays visible.
    lvGroupItems->setGeometry(1, kHeaderHeight, width() - 2, height() - kHeaderHeight - 1);
}

void TFrameDragGroupItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), kHeaderHeight), QColor(226, 243, 252));
    // A column about to receive a drop is framed in the highlight colour.
    painter.setPen(QPen(m_dropTarget ? dpstyle::kHighlightColor : QColor(220, 225, 232), m_dropTarget ? 2 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
