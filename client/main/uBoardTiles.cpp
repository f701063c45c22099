/*
 * Keeps the board's tiles in two lists: the widgets in creation order, and pairs of code and index
 * into that list, which give the display order. Lookups by code scan the widget list and test each
 * widget's type. studentTilesInOrder walks the pairs instead, while removal must take a tile out
 * of both lists.
 */
#include "uBoardTiles.h"

#include "data/uPubType.h"
#include "uFrameGroupPanel.h"
#include "uFrameStudentPanel.h"

#include <QWidget>

#include <algorithm>

TBoardTiles::TBoardTiles(QWidget* container)
    : m_container(container)
{
}

bool TBoardTiles::contains(const QString& code) const
{
    return std::any_of(m_order.cbegin(), m_order.cend(),
                       [&](const layoutrules::BoardPair& pair) { return pair.code == code; });
}

void TBoardTiles::appendTile(QWidget* tile)
{
    m_tiles.append(tile);
}

void TBoardTiles::appendPair(const QString& code, int index)
{
    m_order.append({code, index});
}

void TBoardTiles::reorder(const QStringList& codesInOrder)
{
    layoutrules::reorderBoard(m_order, codesInOrder);
}

void TBoardTiles::freeTile(QWidget* tile)
{
    // Freed later: the tile may be the one whose click is being handled.
    tile->hide();
    // Clearing the name keeps a lookup by object name from finding the tile while it waits for
    // deletion.
    tile->setObjectName(QString());
    tile->deleteLater();
}

void TBoardTiles::clear()
{
    m_order.clear();
    for (qsizetype i = m_tiles.size() - 1; i >= 0; --i)
        freeTile(m_tiles[i]);
    m_tiles.clear();
    m_container->update();
}

bool TBoardTiles::remove(QWidget* tile, const QString& code)
{
    const qsizetype index = m_tiles.indexOf(tile);
    // The pair is looked up by code before the tile's place is checked; false means no tile was
    // freed.
    if (!layoutrules::removeBoardPair(m_order, code) || index < 0)
        return false;
    m_tiles.removeAt(index);
    freeTile(tile);
    m_container->update();
    return true;
}

TFrameStudentPanel* TBoardTiles::studentTile(const QString& code) const
{
    for (QWidget* tile : m_tiles) {
        auto* student = qobject_cast<TFrameStudentPanel*>(tile);
        if (student && student->studentCode() == code)
            return student;
    }
    return nullptr;
}

TFrameStudentPanel* TBoardTiles::wholeClassTile() const
{
    // The whole-class tile must be the first tile created; an empty list, or a first tile that is
    // not a student panel, gives null.
    return m_tiles.isEmpty() ? nullptr : qobject_cast<TFrameStudentPanel*>(m_tiles.first());
}

TFrameGroupPanel* TBoardTiles::groupTile(const QString& groupId) const
{
    for (QWidget* tile : m_tiles) {
        auto* group = qobject_cast<TFrameGroupPanel*>(tile);
        if (group && group->groupId() == groupId)
            return group;
    }
    return nullptr;
}

QList<TFrameStudentPanel*> TBoardTiles::studentTilesInOrder() const
{
    QList<TFrameStudentPanel*> list;
    for (const layoutrules::BoardPair& pair : m_order) {
        // value() gives null for an index outside the list, so a pair without a tile is skipped;
        // tiles with a tag that is not positive, such as the whole-class tile, are skipped as
        // well.
        auto* tile = qobject_cast<TFrameStudentPanel*>(m_tiles.value(pair.index));
        if (tile && ElementTag(tile) > 0)
            list.append(tile);
    }
    return list;
}
