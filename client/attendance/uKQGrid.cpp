/*
 * Paints a scrollable cell grid whose first row stays fixed while the others scroll beneath it,
 * and tracks one selected cell. The row count and the row height set the scroll range. cellRect
 * and cellAt convert between cells and viewport points using the scroll offset. paintEvent draws
 * only the visible rows through drawCell, then draws row 0 over them. The selection is kept in the
 * widget's tag (row) and hint (column as text), and mouse presses update it through selectCell.
 */
#include "uKQGrid.h"

#include "uPubType.h"
#include "uWindowPieces.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

TKQGrid::TKQGrid(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("KQGrid"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::StyledPanel);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kRowHeight);
    SetElementTag(this, 0);
    SetElementHint(this, QString());
}

int TKQGrid::contentWidth() const
{
    // The frame on both sides, plus the scroll bar's preferred width, plus every column; the
    // default widths alone give 95 + 120 + 120 + 120 + 116 = 571.
    int w = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    for (int width : m_widths)
        w += width;
    return w;
}

void TKQGrid::setRowCount(int rows)
{
    // Negative counts become 0, and a selected row that no longer lies inside the grid is cleared
    // through selectCell(0, 0).
    m_rows = std::max(0, rows);
    if (selectedRow() >= m_rows)
        selectCell(0, 0);
    updateScrollBar();
    viewport()->update();
}

int TKQGrid::selectedRow() const
{
    return ElementTag(this);
}

int TKQGrid::selectedColumn() const
{
    const QString hint = ElementHint(this);
    return hint.isEmpty() ? -1 : hint.toInt();
}

void TKQGrid::selectCell(int column, int row)
{
    // Column 0, row 0 and anything outside the grid clear the choice, so neither the fixed row nor
    // the first column can be selected.
    if (column <= 0 || row <= 0 || row >= m_rows || column >= columnCount()) {
        SetElementTag(this, 0);
        SetElementHint(this, QString());
    } else {
        SetElementTag(this, row);
        SetElementHint(this, QString::number(column));
    }
    viewport()->update();
}

QRect TKQGrid::cellRect(int column, int row) const
{
    int x = 0;
    for (int c = 0; c < column; ++c)
        x += columnWidth(c);
    // Row 0 stays at the top; the others scroll under it.
    const int y = row == 0 ? 0 : row * kRowHeight - verticalScrollBar()->value();
    return {x, y, columnWidth(column), kRowHeight};
}

QPoint TKQGrid::cellAt(const QPoint& pos) const
{
    if (pos.x() < 0 || pos.y() < 0)
        return {-1, -1};
    int column = -1;
    for (int c = 0, x = 0; c < columnCount(); x += columnWidth(c), ++c) {
        if (pos.x() < x + columnWidth(c)) {
            column = c;
            break;
        }
    }
    // Rows below the fixed row add the scroll offset: with a scroll of 100, y 60 gives (60 + 100)
    // / 48 = row 3.
    const int row = pos.y() < kRowHeight ? 0 : (pos.y() + verticalScrollBar()->value()) / kRowHeight;
    if (column < 0 || row >= m_rows)
        return {-1, -1};
    return {column, row};
}

void TKQGrid::updateScrollBar()
{
    // Only rows 1 onward scroll, and the fixed row takes 48 pixels of the view: 10 rows in a
    // 240-high view give a range of 0 to 9 × 48 − 192 = 240.
    const int scrolled = std::max(0, m_rows - 1) * kRowHeight;
    const int visible = std::max(0, viewport()->height() - kRowHeight);
    verticalScrollBar()->setRange(0, std::max(0, scrolled - visible));
    verticalScrollBar()->setPageStep(std::max(kRowHeight, visible));
}

void TKQGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
}

void TKQGrid::scrollContentsBy(int, int)
{
    viewport()->update();
}

void TKQGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), dpstyle::kPageColor);
    if (m_rows <= 0)
        return;
    // Visible rows start at 1, never at the fixed row, and end one row past the bottom edge so a
    // partly shown row is drawn; the end is capped at the last row.
    const int first = std::max(1, verticalScrollBar()->value() / kRowHeight);
    const int last =
        std::min(m_rows - 1, (verticalScrollBar()->value() + viewport()->height()) / kRowHeight + 1);
    const QColor lines(214, 222, 235);
    auto paintRow = [&](int row) {
        for (int c = 0; c < columnCount(); ++c) {
            // Each cell is drawn clipped to itself, then its right and bottom grid lines, then the
            // selection frame on top of both.
            const QRect cell = cellRect(c, row);
            painter.save();
            painter.setClipRect(cell);
            if (drawCell)
                drawCell(painter, cell, c, row);
            painter.restore();
            painter.setPen(lines);
            painter.drawLine(cell.topRight(), cell.bottomRight());
            painter.drawLine(cell.bottomLeft(), cell.bottomRight());
            if (row == selectedRow() && c == selectedColumn()) {
                painter.setPen(QPen(dpstyle::kTitleColor, 2));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(QRectF(cell).adjusted(1, 1, -1.5, -1.5));
            }
        }
    };
    for (int row = first; row <= last; ++row)
        paintRow(row);
    // The fixed row last, over whatever scrolled under it.
    painter.setClipRect(QRect(0, 0, viewport()->width(), kRowHeight));
    painter.fillRect(QRect(0, 0, viewport()->width(), kRowHeight), QColor(236, 243, 255));
    paintRow(0);
}

void TKQGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint cell = cellAt(event->position().toPoint());
    if (cell.y() < 0)
        return;
    selectCell(cell.x(), cell.y());
}

void TKQGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint cell = cellAt(event->position().toPoint());
    if (cell.y() < 0)
        return;
    selectCell(cell.x(), cell.y());
    emit cellDoubleClicked();
}
