#pragma once

#include <QObject>
#include <QString>

#include <functional>

class TBoardTiles;
class TFrameGroupPanel;
class TMainHost;
class Tdm;

// The dialogs that the group view opens. Each returns the dialog's modal result; unset, the
// add-group tile and the group tiles do nothing visible.
struct TGroupBoardDialogs
{
    std::function<int(const QString& classKey, const QString& pictureName)> newGroup;
    std::function<int(const QString& groupId, const QString& nameText)> members;
    std::function<int(const QString& groupId, const QString& groupName, const QString& classKey,
                      const QString& pictureName)>
        editor;
};

// The group view of the board: the add-group tile, one tile per group, and what the group dialogs
// change on those tiles. It fills the board's tiles; the board lays them out when asked.
class TGroupBoard : public QObject
{
    Q_OBJECT
public:
    TGroupBoard(Tdm& dm, TMainHost& host, TBoardTiles& tiles, QObject* parent = nullptr);

    // Builds the tiles of the open class's groups, the add-group tile first.
    void Build();
    void AddGroupTile();
    void GroupTileClick(QWidget* control);
    // Adds an evaluation's points to a group tile, by the group rule: under the members' rule a
    // whole-group evaluation (memberCount 0) counts every member.
    void AddGroupPoints(TFrameGroupPanel* tile, const QString& itemType, int value, int memberCount);

    TGroupBoardDialogs dialogs;

signals:
    // The tiles changed (a group added or dissolved): the board lays them out again.
    void layoutRequested();
    // The check mark of a group tile changed (a selection mode counts it).
    void checkChanged(QObject* checkImage);

private:
    TFrameGroupPanel* createGroupTile(const QString& id, const QString& name, const QString& picture,
                                      int praise, int improvement, int sequence);
    int groupMemberCount(const QString& groupId);
    QStringList classKeyParts() const;

    Tdm& m_dm;
    TMainHost& m_host;
    TBoardTiles& m_tiles;
};

// The selection text shared with the group-members dialog: the class key going in, the
// evaluation text (type, value, item name[, member codes joined by ";"]) coming back.
QString& GroupSelectionText();
