#include "uReportQuery.h"

#include "commatext.h"
#include "datapacket.h"
#include "quorixpub.h"
#include "uDM.h"

Status LoadPeriodDPRecords(Tdm& dm, const QString& classKey, const QDate& from, const QDate& to)
{
    const QStringList key = commatext::split(classKey);
    if (key.size() < 3)
        return Error{QStringLiteral("没有打开的班级")};
    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
    QList<RemoteArg> args{GetSchoolId(),
                          RemoteArg::ref(key.at(1)),
                          RemoteArg::ref(key.at(2)),
                          from.toString(dateFormat),
                          to.addDays(1).toString(dateFormat),
                          GetUserCode(),
                          qint64(key.at(0).toLongLong())};
    const Result<QVariant> reply = dm.callQuery(remote::QDPDetails, args);
    if (!reply)
        return Error{reply.error()};
    if (reply->metaType() != QMetaType::fromType<DataPacket>())
        return Error{QStringLiteral("服务器没有返回数据")};
    RecordSet& records = dm.cdsDPTemp;
    // The previous query's filter and order go first: a new packet must not be refused by them.
    if (records.isActive()) {
        records.setFiltered(false);
        (void)records.setFilter(QString());
        records.clearIndexes();
        records.close();
    }
    return records.loadFromPacket(reply->value<DataPacket>());
}
