// The group view of the board: group tiles, the add-group tile and what a group tile's dialogs
// change on the board.
#include "commatext.h"
#include "data/uDM.h"
#include "data/uPubType.h"
#include "uFrameGroupPanel.h"
#include "uMainHost.h"
#include "uStudentBoard.h"
#include "uWindowPieces.h"

#include <QCoreApplication>

namespace {

QString groupPicture(const QString& image)
{
    return image.isEmpty() ? QStringLiteral("group") : image;
}

} // namespace

int TStudentBoard::groupMemberCount(const QString& groupId)
{
    RecordSet& members = m_dm.cdsGroupItems;
    if (!members.isActive())
        return 0;
    if (!members.setFilter(Tdm::GroupMemberFilter(groupId)))
        return 0;
    members.setFiltered(true);
    const int count = members.recordCount();
    members.setFiltered(false);
    return count;
}

void TStudentBoard::BuildGroupView()
{
    btnImageSize->hide();
    btnSearch->hide();
    pnlSearch->hide();
    m_host.setAttendanceButtonVisible(false);
    btnCreateGroup->show();
    SetElementTag(btnImageSize, 200);

    RecordSet& groups = m_dm.cdsGroupInfo;
    if (groups.isActive())
        SortRecordSet(groups, QStringLiteral("GroupName"), false);
    setOrderCaption(QStringLiteral("按拼音首字母"));

    m_order.clear();
    createGroupTile(QString(), QStringLiteral("添加分组"), QStringLiteral("TPAdd"), 0, 0, 0);
    m_order.append({QStringLiteral("0"), 0});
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
        m_order.append({id, sequence});
        QCoreApplication::processEvents();
        if (!groups.isActive())
            break;
    }
}

TFrameGroupPanel* TStudentBoard::createGroupTile(const QString& id, const QString& name,
                                                 const QString& picture, int praise, int improvement,
                                                 int sequence)
{
    auto* tile = new TFrameGroupPanel(m_container);
    tile->setObjectName(QStringLiteral("frameGroup_") + QString::number(sequence));
    SetElementHint(tile, id);
    SetElementTag(tile, sequence);
    tile->labelGroupName->setText(name);
    SetElementHint(tile->labelGroupName, name);
    if (!id.isEmpty()) {
        tile->labelGroupName->setText(name + QLatin1Char('(') + QString::number(groupMemberCount(id)) +
                                      QLatin1Char(')'));
        connect(tile, &TFrameGroupPanel::tileClicked, this,
                [this](TFrameGroupPanel* t) { GroupTileClick(t); });
        tile->SetSelectMode(false);
        tile->SetScores(praise, improvement);
        tile->onCheck = [this](QObject* sender) {
            if (selectionCounter)
                selectionCounter(sender);
        };
    } else {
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
    m_tiles.append(tile);
    return tile;
}

void TStudentBoard::AddGroupPoints(TFrameGroupPanel* tile, const QString& itemType, int value,
                                   int memberCount)
{
    if (!tile)
        return;
    if (m_dm.settings.groupRule == 1) {
        tile->addToBadge(itemType, value);
        return;
    }
    if (memberCount == 0)
        memberCount = groupMemberCount(tile->groupId());
    tile->addToBadge(itemType, value * memberCount);
}

void TStudentBoard::AddGroupTile()
{
    const int result = newGroupDialog ? newGroupDialog(m_host.classKey(), QStringLiteral("group")) : 0;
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
            const bool onBoard = std::any_of(m_order.cbegin(), m_order.cend(),
                                             [&](const layoutrules::BoardPair& p) { return p.code == id; });
            if (onBoard)
                continue;
            const int pairs = int(m_order.size());
            createGroupTile(id, groups.asString(u"GroupName"), groupPicture(groups.asString(u"GroupImage")),
                            0, 0, pairs + 1);
            m_order.append({id, pairs});
            break; // only the first new group
        }
    }
    LayoutBoard(200, 130);
}

void TStudentBoard::GroupTileClick(QWidget* control)
{
    if (m_host.boardMode() != 0)
        return;
    TFrameGroupPanel* tile = nullptr;
    for (QWidget* w = control; w && !tile; w = w->parentWidget())
        tile = qobject_cast<TFrameGroupPanel*>(w);
    if (!tile)
        return;
    const QString id = tile->groupId();
    GroupSelectionText() = m_host.classKey();
    const int result = groupMembersDialog ? groupMembersDialog(id, tile->labelGroupName->text()) : 0;
    if (result == 1) {
        const QStringList parts = commatext::split(GroupSelectionText());
        if (parts.size() < 3)
            return;
        const int members =
            parts.size() > 3 ? int(parts[3].split(QLatin1Char(';'), Qt::SkipEmptyParts).size()) : 0;
        AddGroupPoints(tile, parts[0], parts[1].toInt(), members);
        if (m_dm.settings.groupRule == 0 && m_dm.cdsGroupInfo.isActive() &&
            m_dm.cdsGroupInfo.locate(QStringLiteral("ID"), {id}))
            (void)m_dm.SumGroupScore(id);
        m_host.NotifyHonourRoll(id);
        return;
    }
    if (result != 2)
        return;
    const QStringList key = classKeyParts();
    const int edited = groupEditorDialog ? groupEditorDialog(id, tile->groupName(), m_host.classKey(),
                                                             ElementHint(tile->ImageGroup))
                                         : 0;
    if (edited == 1 && key.size() >= 3) {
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
        const int index = int(m_tiles.indexOf(tile));
        if (!layoutrules::removeBoardPair(m_order, id) || index < 0)
            return;
        m_tiles.removeAt(index);
        freeTile(tile);
        m_container->update();
        LayoutBoard(200, 130);
    }
}
