#include "uReportQuery.h"

#include "commatext.h"
#include "datapacket.h"
#include "quorixpub.h"
#include "recordset.h"
#include "uDM.h"

#include <algorithm>

namespace {

// The arguments the period reads share: the class, the from date and the day after the to date,
// the teacher.
Result<QList<RemoteArg>> periodArguments(const QString& classKey, const QDate& from, const QDate& to)
{
    const QStringList key = commatext::split(classKey);
    if (key.size() < 3)
        return Error{QStringLiteral("没有打开的班级")};
    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
    return QList<RemoteArg>{GetSchoolId(),
                            RemoteArg::ref(key.at(1)),
                            RemoteArg::ref(key.at(2)),
                            from.toString(dateFormat),
                            to.addDays(1).toString(dateFormat),
                            GetUserCode(),
                            qint64(key.at(0).toLongLong())};
}

Result<DataPacket> readPacket(Tdm& dm, const RemoteMethod& method, QList<RemoteArg>& args)
{
    const Result<QVariant> reply = dm.callQuery(method, args);
    if (!reply)
        return Error{reply.error()};
    if (reply->metaType() != QMetaType::fromType<DataPacket>())
        return Error{QStringLiteral("服务器没有返回数据")};
    return reply->value<DataPacket>();
}

Status loadIntoTemp(Tdm& dm, const Result<DataPacket>& packet)
{
    if (!packet)
        return Error{packet.error()};
    RecordSet& records = dm.cdsDPTemp;
    // The previous query's filter and order go first: a new packet must not be refused by them.
    if (records.isActive()) {
        records.setFiltered(false);
        (void)records.setFilter(QString());
        records.clearIndexes();
        records.close();
    }
    return records.loadFromPacket(*packet);
}

// How a server answers a method it does not have (see the dispatcher).
bool isMissingMethod(const QString& error, const RemoteMethod& method)
{
    return error.contains(QStringLiteral("没有方法")) &&
           error.contains(method.methodName(), Qt::CaseInsensitive);
}

} // namespace

Status LoadPeriodDPRecords(Tdm& dm, const QString& classKey, const QDate& from, const QDate& to)
{
    Result<QList<RemoteArg>> args = periodArguments(classKey, from, to);
    if (!args)
        return Error{args.error()};
    return loadIntoTemp(dm, readPacket(dm, remote::QDPDetails, *args));
}

Result<QList<TDPReportRecord>> ReadPeriodDPRecords(Tdm& dm, const QString& classKey, const QDate& from,
                                                   const QDate& to)
{
    Result<QList<RemoteArg>> args = periodArguments(classKey, from, to);
    if (!args)
        return Error{args.error()};
    const Result<DataPacket> packet = readPacket(dm, remote::QDPDetails, *args);
    if (!packet)
        return Error{packet.error()};
    RecordSet records;
    if (const Status loaded = records.loadFromPacket(*packet); !loaded)
        return Error{loaded.error()};
    return ReadReportRecords(records);
}

Result<std::optional<QList<TDPReportRecord>>> ReadPeriodDPSummary(Tdm& dm, const QString& classKey,
                                                                  const QDate& from, const QDate& to)
{
    Result<QList<RemoteArg>> args = periodArguments(classKey, from, to);
    if (!args)
        return Error{args.error()};
    const Result<DataPacket> packet = readPacket(dm, remote::QDPSummary, *args);
    if (!packet) {
        if (isMissingMethod(packet.error(), remote::QDPSummary))
            return std::optional<QList<TDPReportRecord>>();
        return Error{packet.error()};
    }
    RecordSet rows;
    if (const Status loaded = rows.loadFromPacket(*packet); !loaded)
        return Error{loaded.error()};
    // In the order of each row's first record, as the records themselves would come, before the
    // item order: an item given as praise and as needs-improvement takes its kind from its first.
    QList<TDPReportRecord> sums = ReadReportRecords(rows);
    std::stable_sort(sums.begin(), sums.end(), [](const TDPReportRecord& a, const TDPReportRecord& b) {
        return a.created < b.created;
    });
    SortReportRecords(sums);
    return std::optional<QList<TDPReportRecord>>(std::move(sums));
}

Status LoadPeriodDPRecordsFor(Tdm& dm, const QString& classKey, const QDate& from, const QDate& to,
                              const TDPRecordFilter& filter)
{
    Result<QList<RemoteArg>> args = periodArguments(classKey, from, to);
    if (!args)
        return Error{args.error()};
    args->append(filter.itemName);
    args->append(filter.studentCode);
    args->append(filter.groupId);
    return loadIntoTemp(dm, readPacket(dm, remote::QDPDetailsFor, *args));
}
