#pragma once

#include "datapacket.h"
#include "filterexpression.h"
#include "recordset.h"
#include "result.h"
#include "uDM.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QVariant>

#include <optional>

// Helpers shared by the data module's source files.
namespace dmdetail {

// The data packet a remote result or by-reference argument holds; none for null.
inline std::optional<DataPacket> packetOf(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<DataPacket>())
        return value.value<DataPacket>();
    return std::nullopt;
}

// Loads a packet of possibly another structure: filter and order of the previous content are
// dropped first, because the record set refuses rows its kept filter or order cannot apply to.
inline Status loadFresh(RecordSet& recordSet, const DataPacket& packet)
{
    recordSet.setFiltered(false);
    (void)recordSet.setFilter(QString());
    recordSet.clearIndexes();
    return recordSet.loadFromPacket(packet);
}

// Like loadFresh for a remote value: a null value is an error.
inline Status loadFresh(RecordSet& recordSet, const QVariant& value)
{
    const std::optional<DataPacket> packet = packetOf(value);
    if (!packet)
        return Error{QStringLiteral("服务器没有返回数据")};
    return loadFresh(recordSet, *packet);
}

// Long walks over record sets keep the window responsive.
inline void letMessagesRun()
{
    QCoreApplication::processEvents();
}

// Deletes the merged row whose field equals value and accepts that deletion locally, without
// accepting other pending inserts: those are put back as pending, so the next save still sends
// them. (Merging the whole log would silently drop records a failed save left behind.)
inline bool deleteAndMergeRow(RecordSet& recordSet, const QString& field, const QVariant& value)
{
    const Delta pending = recordSet.delta();
    recordSet.cancelUpdates();
    const bool found = recordSet.locate(field, {value});
    if (found) {
        (void)recordSet.deleteRecord();
        recordSet.mergeChangeLog();
    }
    for (const Row& row : pending.inserts) {
        if (!recordSet.append())
            break;
        for (int i = 0; i < pending.fields.size() && i < row.size(); ++i)
            (void)recordSet.setValue(pending.fields.at(i).name, row.at(i));
        (void)recordSet.post();
    }
    return found;
}

} // namespace dmdetail

template<typename Fn>
void Tdm::forEachGroupMember(const QString& groupId, Fn fn)
{
    if (!cdsGroupItems.isActive())
        return;
    auto filterOff = qScopeGuard([this] { cdsGroupItems.setFiltered(false); });
    if (!cdsGroupItems.setFilter(GroupMemberFilter(groupId)))
        return; // never walk the rows of another filter
    cdsGroupItems.setFiltered(true);
    for (cdsGroupItems.first(); !cdsGroupItems.eof() && !cdsGroupItems.isEmpty();) {
        fn();
        const int before = cdsGroupItems.recNo();
        cdsGroupItems.next();
        if (cdsGroupItems.recNo() == before)
            break;
    }
}
