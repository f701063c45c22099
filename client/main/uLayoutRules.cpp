/*
 * Pure placement arithmetic for the main window, the class list, the board tiles and the filter
 * buttons, plus edits of the board order list. The grids count shown items from 1 and take count %
 * columns as the column, where 0 means the last column. On the last column the row count rises
 * after that item's top is taken, so the next item starts the new row.
 */
#include "uLayoutRules.h"

#include <algorithm>

namespace layoutrules {

QSize mainWindowSize(QSize screen)
{
    // Example: a 1280-wide screen gives 1260 and a 1920-wide screen gives 1660.
    const int width = screen.width() < 1300 ? screen.width() - 20 : screen.width() - 260;
    return {width, screen.height() - 30};
}

int classListColumns(int boxWidth, int cardWidth)
{
    // Example: a 900-wide box with 260-wide cards gives (900 - 70) / 280 = 2 columns.
    return std::max(1, (boxWidth - 70) / (cardWidth + 20));
}

QList<QPoint> classListPositions(const QList<bool>& isHeading, int boxWidth, int cardWidth, int cardHeight)
{
    const int pitch = cardWidth + 20;
    const int columns = classListColumns(boxWidth, cardWidth);
    int rows = 0;
    int headings = 0;
    int inGrade = 0;
    int column = 0;
    QList<QPoint> positions;
    positions.reserve(isHeading.size());
    for (const bool heading : isHeading) {
        if (heading) {
            // The previous grade's last row was not full: the new grade starts below it.
            if (inGrade > 0 && column != columns)
                ++rows;
            positions.append({20, (cardHeight + 20) * rows + 60 * headings + 20});
            ++headings;
            inGrade = 0;
        } else {
            ++inGrade;
            const int top = (cardHeight + 20) * rows + 60 * headings + 20;
            // Example with 3 columns: cards 1 and 2 take columns 1 and 2, and card 3 gets 0,
            // becomes column 3 on the same top, and moves rows on.
            column = inGrade % columns;
            if (column == 0) {
                column = columns;
                ++rows;
            }
            positions.append({pitch * (column - 1) + 50, top});
        }
    }
    return positions;
}

int boardColumns(int boardWidth, int w)
{
    // Example: a 1000-wide board with 150-wide tiles gives 960 / 162 = 5 columns.
    return std::max(1, (boardWidth - 40) / (w + 12));
}

QList<QPoint> boardPositions(const QList<bool>& visible, int boardWidth, int w, int h)
{
    const int columns = boardColumns(boardWidth, w);
    int shown = 0;
    int row = 0;
    QList<QPoint> positions;
    positions.reserve(visible.size());
    for (const bool isVisible : visible) {
        if (!isVisible) {
            // The placeholder keeps each entry at its tile's index.
            positions.append(QPoint());
            continue;
        }
        ++shown;
        const int top = (h + 20) * row + 20;
        int column = shown % columns;
        if (column == 0) {
            column = columns;
            ++row;
        }
        positions.append({(w + 12) * (column - 1) + 30, top});
    }
    return positions;
}

QList<QPoint> filterButtonPositions(const QList<FilterButton>& buttons)
{
    int row = 0;
    int n = 0;
    QString letter;
    QList<QPoint> positions;
    positions.reserve(buttons.size());
    for (const FilterButton& button : buttons) {
        // A letter button, or a character whose hint differs from the current letter, starts a new
        // row at x 5.
        if (button.letter || button.hint != letter) {
            letter = button.hint;
            n = 1;
            ++row;
            positions.append({5, 42 * row + 10});
            continue;
        }
        // Up to three characters beside their letter; more fill rows below at the same places.
        ++n;
        // After a letter (n 1), characters take columns 2, 3 and 4. The fifth position wraps to
        // column 2 of a new row with n reset to 2.
        int column = n % 4;
        if (column == 0)
            column = 4;
        else if (n > 4)
            ++column;
        if (n > 4) {
            ++row;
            n = 2;
        }
        positions.append({35 * (column - 1) + 5, 42 * row + 10});
    }
    return positions;
}

void reorderBoard(QList<BoardPair>& order, const QStringList& codesInOrder)
{
    int position = 1;
    for (const QString& code : codesInOrder) {
        // A code that is not found still uses up a position. The search starts at 1, so position 0
        // never moves.
        if (position >= order.size())
            break;
        for (int j = 1; j < order.size(); ++j) {
            if (order[j].code == code) {
                order.swapItemsAt(j, position);
                break;
            }
        }
        ++position;
    }
}

bool removeBoardPair(QList<BoardPair>& order, const QString& code)
{
    const auto it =
        std::find_if(order.begin(), order.end(), [&](const BoardPair& p) { return p.code == code; });
    if (it == order.end())
        return false;
    // The control at this index is gone, so each higher index shifts down by one.
    const int removed = it->index;
    order.erase(it);
    for (BoardPair& pair : order) {
        if (pair.index > removed)
            --pair.index;
    }
    return true;
}

QStringList rankedCodes(const QStringList& codes, const QHash<QString, qint64>& values, bool descending)
{
    QStringList ranked = codes;
    // The stable sort leaves ties in the given name order.
    std::stable_sort(ranked.begin(), ranked.end(), [&](const QString& a, const QString& b) {
        const qint64 va = values.value(a, 0);
        const qint64 vb = values.value(b, 0);
        return descending ? va > vb : va < vb;
    });
    return ranked;
}

QList<int> packedLefts(const QList<int>& designLefts, const QList<bool>& visible)
{
    QList<int> lefts = designLefts;
    int slot = 0;
    for (int i = 0; i < designLefts.size(); ++i) {
        // A missing visibility entry counts as visible. Example: lefts [10,50,90] with [shown,
        // hidden, shown] give [10,50,50].
        if (visible.value(i, true))
            lefts[i] = designLefts[slot++];
    }
    return lefts;
}

} // namespace layoutrules
