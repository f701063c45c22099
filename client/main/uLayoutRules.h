#pragma once

#include <QHash>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

// The column rules that place the class cards, the board tiles and the letter filter buttons.
// Pure functions: the widgets only apply what they return.
namespace layoutrules {

// Size of the main window at start on a screen of the given size.
QSize mainWindowSize(QSize screen);

// Class list: the controls of the class page in creation order (true = a grade heading, false
// = a class card) on a scroll box of the given width. Returns one position per control.
// Cards sit in rows h + 20 apart, 50 px from the left, w + 20 apart; each grade gets a 60 px band
// for its heading and always starts on a new row. A page too narrow for one column gets one.
QList<QPoint> classListPositions(const QList<bool>& isHeading, int boxWidth, int cardWidth = 260,
                                 int cardHeight = 120);
int classListColumns(int boxWidth, int cardWidth = 260);

// Board: the tiles in board order (visible or not) on a board of the given width, for tiles of
// w x h. Hidden tiles take no place; their entry is left as QPoint() and must not be applied.
QList<QPoint> boardPositions(const QList<bool>& visible, int boardWidth, int w, int h);
int boardColumns(int boardWidth, int w);

// Letter filter panel: the buttons after "全" in creation order, each a letter button or a
// character button with the letter (hint) it belongs to.
struct FilterButton
{
    bool letter = false;
    QString hint;
};
inline constexpr QPoint kAllButtonPosition{40, 10};
QList<QPoint> filterButtonPositions(const QList<FilterButton>& buttons);

// Board order list: pairs of (code, control index). Reordering by the codes of a record set in
// its new order: each code found is swapped into the next position from 1 on; position 0 stays.
struct BoardPair
{
    QString code;
    int index = 0;
    friend bool operator==(const BoardPair&, const BoardPair&) = default;
};
void reorderBoard(QList<BoardPair>& order, const QStringList& codesInOrder);
// Removes a pair by code and lowers every control index above the removed one's by 1.
// Returns false when no pair has that code.
bool removeBoardPair(QList<BoardPair>& order, const QString& code);

// The score orders: the codes as the board lists them in its name order, stably sorted by their
// values (highest first when descending). Equal values keep the given order, whatever order the
// values came in; a code without a value counts as 0.
QStringList rankedCodes(const QStringList& codes, const QHash<QString, qint64>& values, bool descending);

// A strip of buttons with fixed design places: the visible buttons take the places in order, so
// that a hidden button leaves no hole. A hidden button keeps its own place.
QList<int> packedLefts(const QList<int>& designLefts, const QList<bool>& visible);

} // namespace layoutrules
