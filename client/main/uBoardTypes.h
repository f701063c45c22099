#pragma once

#include <QString>

// What the board is doing with its tiles. The mode lives as the tag of the tools strip pages, so
// the numbers are the ones that tag has always held.
enum class TBoardMode
{
    Normal = 0,     // a click evaluates the tile
    Attendance = 1, // the tiles show attendance states
    Selection = 2,  // the tiles carry check marks (multi-select or re-score)
};

// The orders of the order menu. Group views know all but ClassNumber.
enum class TBoardOrder
{
    NameKey = 0,     // "按拼音首字母"
    Total = 1,       // "按总分最高"
    Praise = 2,      // "按表扬分数最高"
    Improvement = 3, // "按待改进分数最高"
    ClassNumber = 4, // "按座号"
};

namespace boardtext {

// One whole character, also outside the basic plane.
inline QString firstCharacter(const QString& text)
{
    if (text.isEmpty())
        return {};
    return text.left(text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1);
}

// The thin scroll bars of the board and the filter panel.
inline QString thinScrollBars()
{
    return QStringLiteral("QScrollBar:vertical { width: 5px; background: transparent; margin: 0; }"
                          "QScrollBar::handle:vertical { background: rgb(190, 200, 215); border-radius: 2px;"
                          " min-height: 30px; }"
                          "QScrollBar::handle:vertical:hover { background: rgb(13, 95, 207); }"
                          "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");
}

} // namespace boardtext
