/*
 * Fills and maintains the group tiles of the current class. It reads the shared group record set
 * and hands each tile to m_tiles. The first tile is the add-group tile, with an empty id and the
 * pair "0". Each group after it shows either the scores stored on its record (groupRule 1) or the
 * sum from m_dm.SumGroupScore. Clicks open the members or editor dialogs through the dialogs
 * callbacks. GroupSelectionText carries the class key into the members dialog and its answer back
 * out. After a group is added or removed, layoutRequested asks for a new layout.
 */
#include "uGroupBoard.h"

#include "commatext.h"
#include "data/uDM.h"
#include "data/uPubType.h"
#include "uBoardTiles.h"
#include "uBoardTypes.h"
#include "uEvaluationText.h"
#include "uFrameGroupPanel.h"
#include "uMainHost.h"
#include "uWindowPieces.h"

#include <QCoreApplication>

namespace {

QString groupPicture(const QString& image)
{
    // An empty picture name falls back to the default "group" picture.
    return image.isEmpty() ? QStringLiteral("group") : image;
}

} // namespace

QString& GroupSelectionText()
{
    // A single string shared by every caller, created on first use.
    static QString text;
    return text;
}

TGroupBoard::TGroupBoard(Tdm& dm, TMainHost& host, TBoardTiles& tiles, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_host(host)
    , m_tiles(tiles)
{
}

QStringList TGroupBoard::classKeyParts() const
{
    // Splits the host's class key at its commas. Callers need at least three parts, passed to
    // LoadGroups in the order 1, 2, 0.
    return commatext::split(m_host.classKey());
}

int TGroupBoard::groupMemberCount(const QString& groupId)
{
    RecordSet& members = m_dm.cdsGroupItems;
    if (!members.isActive())
        return 0;
    // An inactive record set or a refused filter counts as 0 members.
    if (!members.setFilter(Tdm::GroupMemberFilter(groupId)))
        return 0;
    members.setFiltered(true);
    const int count = members.recordCount();
    // The filter is switched off again, so the shared member set is left unfiltered for its other
    // readers.
    members.setFiltered(false);
    return count;
}

void TGroupBoard::Build()
{
    RecordSet& groups = m_dm.cdsGroupInfo;
    if (groups.isActive())
        SortRecordSet(groups, QStringLiteral("GroupName"), false);
    m_tiles.clear();
    // The add-group tile has sequence 0 and no scores; its own pair follows.
    createGroupTile(QString(), QStringLiteral("添加分组"), QStringLiteral("TPAdd"), 0, 0, 0);
    m_tiles.appendPair(QStringLiteral("0"), 0);
    if (!groups.isActive())
        return;
    int sequence = 0;
    for (groups.first(); !groups.eof(); groups.next()) {
        ++sequence;
        const QString id = groups.asString(u"ID");
        TScorePair points;
        if (m_dm.settings.groupRule == 1)
            points = {int(groups.asInteger(u"BYScore")), int(groups.asInteger(u"PPScore"))};
        else
            points = m_dm.SumGroupScore(id);
        createGroupTile(id, groups.asString(u"GroupName"), groupPicture(groups.asString(u"GroupImage")),
                        points.by, points.pp, sequence);
        m_tiles.appendPair(id, sequence);
        // Keeps the window responsive while tiles are created. Events run here may close the
        // record set, so the loop stops when it is no longer active.
        QCoreApplication::processEvents();
        if (!groups.isActive())
            break;
    }
}

TFrameGroupPanel* TGroupBoard::createGroupTile(const QString& id, const QString& name, const QString& picture,
                                               int praise, int improvement, int sequence)
{
    auto* tile = new TFrameGroupPanel(m_tiles.container());
    tile->setObjectName(QStringLiteral("frameGroup_") + QString::number(sequence));
    SetElementHint(tile, id);
    SetElementTag(tile, sequence);
    tile->labelGroupName->setText(name);
    SetElementHint(tile->labelGroupName, name);
    // For a real group, the name shows its member count, for example Red with 4 members becomes
    // Red(4), while the name hint keeps the bare name.
    if (!id.isEmpty()) {
        tile->labelGroupName->setText(name + QLatin1Char('(') + QString::number(groupMemberCount(id)) +
                                      QLatin1Char(')'));
        connect(tile, &TFrameGroupPanel::tileClicked, this,
                [this](TFrameGroupPanel* t) { GroupTileClick(t); });
        tile->SetSelectMode(false);
        tile->SetScores(praise, improvement);
        tile->onCheck = [this](QObject* sender) { emit checkChanged(sender); };
    } else {
        // The add-group tile reacts only to its picture and name, which open the new-group dialog.
        // It has no check image or badges.
        tile->bodyClickable = false;
        connect(tile, &TFrameGroupPanel::tileClicked, this, [this] { AddGroupTile(); });
        tile->ImageCheck->hide();
        tile->LabelBY->hide();
        tile->LabelPP->hide();
    }
    SetElementHint(tile->ImageGroup, picture);
    // A picture name from the data that the style library lacks shows the default picture.
    if (!m_dm.LoadStyleImage(picture, tile->ImageGroup))
        (void)m_dm.LoadStyleImage(QStringLiteral("group"), tile->ImageGroup);
    tile->show();
    m_tiles.appendTile(tile);
    return tile;
}

void TGroupBoard::AddGroupPoints(TFrameGroupPanel* tile, const QString& itemType, int value, int memberCount)
{
    if (!tile)
        return;
    if (m_dm.settings.groupRule == 1) {
        tile->addToBadge(itemType, value);
        return;
    }
    // Under any rule other than 1, points count once per member. For example, value 2 with 5
    // members adds 10. A member count of 0 is looked up from the data.
    if (memberCount == 0)
        memberCount = groupMemberCount(tile->groupId());
    tile->addToBadge(itemType, value * memberCount);
}

void TGroupBoard::AddGroupTile()
{
    const int result = dialogs.newGroup ? dialogs.newGroup(m_host.classKey(), QStringLiteral("group")) : 0;
    // Only a dialog result of 1 reloads the groups.
    if (result != 1)
        return;
    const QStringList key = classKeyParts();
    if (key.size() < 3)
        return;
    m_dm.LoadGroups(key[1], key[2], key[0]);
    RecordSet& groups = m_dm.cdsGroupInfo;
    if (groups.isActive()) {
        for (groups.first(); !groups.eof(); groups.next()) {
            const QString id = groups.asString(u"ID");
            // Groups that already have a tile are skipped. Only the first group without a tile is
            // added, with zero scores.
            if (m_tiles.contains(id))
                continue;
            const int pairs = int(m_tiles.order().size());
            createGroupTile(id, groups.asString(u"GroupName"), groupPicture(groups.asString(u"GroupImage")),
                            0, 0, pairs + 1);
            m_tiles.appendPair(id, pairs);
            break; // only the first new group
        }
    }
    // Requested even when no new group was found.
    emit layoutRequested();
}

void TGroupBoard::GroupTileClick(QWidget* control)
{
    if (m_host.boardMode() != TBoardMode::Normal)
        return;
    TFrameGroupPanel* tile = nullptr;
    // The click may come from a child label, so the loop walks up the parents to reach the tile.
    for (QWidget* w = control; w && !tile; w = w->parentWidget())
        tile = qobject_cast<TFrameGroupPanel*>(w);
    if (!tile)
        return;
    const QString id = tile->groupId();
    // The members dialog finds the class key in the shared text and leaves its answer there for
    // parsing below.
    GroupSelectionText() = m_host.classKey();
    const int result = dialogs.members ? dialogs.members(id, tile->labelGroupName->text()) : 0;
    if (result == 1) {
        const Result<evaluationtext::TGroupAnswer> answer =
            evaluationtext::ParseGroupAnswer(GroupSelectionText());
        // An answer that does not parse adds no points and does not notify the honour roll.
        if (!answer)
            return;
        // The number of selected students becomes the member count, so under rule 0 the value is
        // multiplied by it.
        AddGroupPoints(tile, answer->item.itemType(), answer->item.value, int(answer->studentCodes.size()));
        if (m_dm.settings.groupRule == 0 && m_dm.cdsGroupInfo.isActive() &&
            m_dm.cdsGroupInfo.locate(QStringLiteral("ID"), {id}))
            (void)m_dm.SumGroupScore(id);
        m_host.NotifyHonourRoll(id);
        return;
    }
    // Result 2 opens the group editor; any other result does nothing more.
    if (result != 2)
        return;
    const QStringList key = classKeyParts();
    const int edited = dialogs.editor ? dialogs.editor(id, tile->groupName(), m_host.classKey(),
                                                       ElementHint(tile->ImageGroup))
                                      : 0;
    if (edited == 1 && key.size() >= 3) {
        // The record set is closed and reloaded so that the edited name and scores are read again.
        m_dm.cdsGroupInfo.close();
        m_dm.LoadGroups(key[1], key[2], key[0]);
        RecordSet& groups = m_dm.cdsGroupInfo;
        if (groups.isActive() && groups.locate(QStringLiteral("ID"), {id})) {
            const QString name = groups.asString(u"GroupName");
            SetElementHint(tile->labelGroupName, name);
            tile->labelGroupName->setText(name + QLatin1Char('(') + QString::number(groupMemberCount(id)) +
                                          QLatin1Char(')'));
            if (m_dm.settings.groupRule == 0) {
                const TScorePair points = m_dm.SumGroupScore(id);
                tile->SetScores(points.by, points.pp);
            }
        }
    } else if (edited == 6) {
        if (m_tiles.remove(tile, id))
            emit layoutRequested();
    }
}
