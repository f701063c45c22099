#pragma once

#include "uLayoutRules.h"

#include <QList>
#include <QString>

class QWidget;
class TFrameGroupPanel;
class TFrameStudentPanel;

// The tiles of the board and the board order list. Tiles are kept in creation order (a tile's
// place here is its control index); the order list says in which order the layout shows them.
// Both views fill it, the board lays it out, and the modes find their tiles through it.
class TBoardTiles
{
public:
    explicit TBoardTiles(QWidget* container);

    // The widget inside the board's scroll box that the tiles are children of.
    QWidget* container() const { return m_container; }
    const QList<QWidget*>& tiles() const { return m_tiles; }
    const QList<layoutrules::BoardPair>& order() const { return m_order; }
    bool isEmpty() const { return m_tiles.isEmpty(); }
    bool contains(const QString& code) const;

    // A new tile takes the next control index; its pair is added on its own, since the add-group
    // tile's pair and a new group's pair do not follow the tile count.
    void appendTile(QWidget* tile);
    void appendPair(const QString& code, int index);
    void reorder(const QStringList& codesInOrder);
    // Frees every tile, the last first, and empties the order list.
    void clear();
    // Frees one tile and drops its pair; the control indexes above it move down by one.
    bool remove(QWidget* tile, const QString& code);

    TFrameStudentPanel* studentTile(const QString& code) const;
    TFrameStudentPanel* wholeClassTile() const;
    TFrameGroupPanel* groupTile(const QString& groupId) const;
    // The student tiles in board order, the whole-class tile left out.
    QList<TFrameStudentPanel*> studentTilesInOrder() const;

private:
    static void freeTile(QWidget* tile);

    QWidget* m_container;
    QList<QWidget*> m_tiles;
    QList<layoutrules::BoardPair> m_order;
};
