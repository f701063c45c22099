#pragma once

#include <QAbstractScrollArea>
#include <QList>

#include <functional>

// The drawn grid of the attendance sheet (KQGrid): five columns, a fixed first row that does not
// scroll, rows 48 pixels high, a vertical scroll bar only. The cells are drawn by drawCell. It
// remembers one selected cell: its row in the tag (0 = none) and its column, as text, in the hint;
// the first column cannot be selected and clears the choice.
class TKQGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 48;
    static constexpr int kDefaultColumnWidth = 120;

    explicit TKQGrid(QWidget* parent = nullptr);

    int rowCount() const { return m_rows; }
    void setRowCount(int rows);
    int columnCount() const { return int(m_widths.size()); }
    int columnWidth(int column) const { return m_widths.value(column, kDefaultColumnWidth); }
    // The width of all columns and the scroll bar: what the grid needs to show them whole.
    int contentWidth() const;

    // 0 when no cell is selected.
    int selectedRow() const;
    // -1 when no cell is selected.
    int selectedColumn() const;
    void selectCell(int column, int row);
    // The cell under a point of the viewport, as (column, row); (-1, -1) outside the cells.
    QPoint cellAt(const QPoint& viewportPos) const;
    // Where a cell is drawn in the viewport now.
    QRect cellRect(int column, int row) const;

    std::function<void(QPainter& painter, const QRect& cell, int column, int row)> drawCell;

signals:
    void cellDoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBar();

    QList<int> m_widths{95, 120, 120, 120, 116};
    int m_rows = 0;
};
