// Groups of the opened class: reading, storing, random dealing and group scores.
#include "quorixpub.h"
#include "uConstDP.h"
#include "uDM.h"
#include "uDMPrivate.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>

using dmdetail::loadFresh;

QString Tdm::GroupMemberFilter(const QString& groupId)
{
    return QStringLiteral("GroupID=") + FilterExpression::quoted(groupId);
}

QString Tdm::NewGuidText()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

bool Tdm::LoadGroups(const QString& grade, const QString& classCode, const QString& year)
{
    QList<RemoteArg> args{GetSchoolId(), RemoteArg::ref(grade),     RemoteArg::ref(classCode),
                          GetUserCode(), qint64(year.toLongLong()), RemoteArg::ref(QVariant())};
    const Result<QVariant> reply = callQuery(QStringLiteral("QGroupAndItems"), args);
    Status status = reply ? Status() : Status(Error{reply.error()});
    const std::optional<DataPacket> members = reply ? dmdetail::packetOf(*reply) : std::nullopt;
    const std::optional<DataPacket> groups = dmdetail::packetOf(args.last().value);
    if (status && (!members || !groups))
        status = Error{QStringLiteral("服务器没有返回小组数据")};
    if (status) {
        // Replaced only now that both packets arrived.
        cdsGroupInfo.close();
        cdsGroupItems.close();
        status = loadFresh(cdsGroupItems, *members);
        if (status)
            status = loadFresh(cdsGroupInfo, *groups);
    }
    if (!status) {
        showError(dpconst::kReadError, status.error());
        return false;
    }
    SortRecordSet(cdsGroupItems, QStringLiteral("GroupID"), false);
    return true;
}

bool Tdm::AddGroupWithMembers(const QString& name, const QString& grade, const QString& classCode,
                              const QString& image, int year)
{
    if (cdsGroupItems.changeCount() == 0)
        return true;
    HoldConnections hold(*this);
    QList<RemoteArg> args{NewGuidText(),         RemoteArg::ref(name),        GetSchoolId(),
                          RemoteArg::ref(grade), RemoteArg::ref(classCode),   GetUserCode(),
                          RemoteArg::ref(image), RemoteArg::ref(qint64(year))};
    const Result<QVariant> reply = callUpdate(QStringLiteral("AddGroup"), args);
    if (!reply) {
        showError(dpconst::kSaveError, reply.error());
        return false;
    }
    const QString storedId = reply->toString();
    if (storedId.isEmpty())
        return false;

    cdsGroupItems.setFiltered(false);
    cdsGroupItems.clearIndexes();
    const QDateTime now = QDateTime::currentDateTime();
    for (cdsGroupItems.first(); !cdsGroupItems.eof() && !cdsGroupItems.isEmpty();) {
        if (cdsGroupItems.asString(u"GroupID").isEmpty() && cdsGroupItems.edit()) {
            (void)cdsGroupItems.setValue(u"GroupID", storedId);
            (void)cdsGroupItems.setValue(u"CreateDate", now);
            (void)cdsGroupItems.post();
        }
        const int before = cdsGroupItems.recNo();
        cdsGroupItems.next();
        if (cdsGroupItems.recNo() == before)
            break;
    }
    qint64 indicator = 0;
    if (cdsGroupItems.changeCount() > 0) {
        QList<RemoteArg> itemArgs{QVariant::fromValue(cdsGroupItems.delta()), RemoteArg::ref(qint64(0))};
        const Result<QVariant> items = callUpdate(QStringLiteral("UpGroupItems"), itemArgs);
        if (!items) {
            showError(dpconst::kSaveError, items.error());
            return false;
        }
        indicator = items->toLongLong();
    }
    if (indicator != 0)
        return false;
    cdsGroupInfo.close(); // the caller reloads the groups
    return true;
}

bool Tdm::SaveGroup(const QString& groupId, const QString& newName)
{
    // A new name is stored even when no member changed: reporting success while dropping a
    // rename would lose the teacher's edit.
    const bool membersChanged = cdsGroupItems.changeCount() > 0;
    if (!membersChanged && newName.isEmpty())
        return true;
    HoldConnections hold(*this);
    qint64 indicator = 0;
    if (!newName.isEmpty()) {
        QList<RemoteArg> args{RemoteArg::ref(groupId), RemoteArg::ref(newName)};
        const Result<QVariant> reply = callUpdate(QStringLiteral("UpGroup"), args);
        if (!reply) {
            showError(dpconst::kSaveError, reply.error());
            return false;
        }
        indicator = reply->toLongLong();
    }
    if (indicator == 0 && membersChanged) {
        QList<RemoteArg> args{QVariant::fromValue(cdsGroupItems.delta()), RemoteArg::ref(qint64(0))};
        const Result<QVariant> reply = callUpdate(QStringLiteral("UpGroupItems"), args);
        if (!reply) {
            showError(dpconst::kSaveError, reply.error());
            return false;
        }
        indicator = reply->toLongLong();
    }
    if (indicator != 0)
        return false;
    cdsGroupItems.mergeChangeLog();
    return true;
}

bool Tdm::DeleteGroup(const QString& groupId)
{
    QList<RemoteArg> args{RemoteArg::ref(groupId)};
    const Result<QVariant> reply = callUpdate(QStringLiteral("DelGroup"), args);
    if (!reply) {
        showError(dpconst::kDeleteError, reply.error());
        return false;
    }
    if (reply->toLongLong() <= 0)
        return false;
    if (cdsGroupInfo.isActive() && cdsGroupInfo.locate(QStringLiteral("ID"), {groupId}))
        (void)cdsGroupInfo.deleteRecord();
    if (cdsGroupItems.isActive()) {
        // Deleting puts the next row in place; deleting the last row sets eof on the row before,
        // which was already visited.
        cdsGroupItems.setFiltered(false);
        for (cdsGroupItems.first(); !cdsGroupItems.isEmpty() && !cdsGroupItems.eof();) {
            if (cdsGroupItems.asString(u"GroupID") == groupId) {
                if (!cdsGroupItems.deleteRecord())
                    break;
            } else {
                cdsGroupItems.next();
            }
        }
        cdsGroupItems.mergeChangeLog();
    }
    cdsGroupInfo.mergeChangeLog();
    return true;
}

void Tdm::SetStudentGroup(const QString& groupId, const QString& studentCode)
{
    if (!cdsGroupItems.isActive())
        return;
    bool editing = false;
    if (cdsGroupItems.locate(QStringLiteral("StudentCode"), {studentCode})) {
        editing = bool(cdsGroupItems.edit());
    } else if (cdsGroupItems.append()) {
        editing = bool(cdsGroupItems.setValue(u"StudentCode", studentCode));
    }
    if (!editing) {
        cdsGroupItems.cancel();
        return;
    }
    (void)cdsGroupItems.setValue(u"GroupID", groupId);
    (void)cdsGroupItems.post();
}

void Tdm::MakeRandomGroups(int groupCount, int year, const QString& grade, const QString& classCode)
{
    if (groupCount < 1 || !cdsGroupInfo.isActive() || !cdsGroupItems.isActive())
        return;

    // Every group of the class goes, with every member row: each student is dealt anew below.
    cdsGroupItems.setFiltered(false);
    cdsGroupInfo.setFiltered(false);
    cdsGroupItems.first();
    while (!cdsGroupItems.isEmpty())
        if (!cdsGroupItems.deleteRecord())
            break;
    cdsGroupInfo.first();
    while (!cdsGroupInfo.isEmpty())
        if (!cdsGroupInfo.deleteRecord())
            break;

    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 1; i <= groupCount; ++i) {
        if (!cdsGroupInfo.append())
            return;
        (void)cdsGroupInfo.setValue(u"ID", NewGuidText());
        (void)cdsGroupInfo.setValue(u"GroupName", QStringLiteral("第%1组").arg(i));
        (void)cdsGroupInfo.setValue(u"GroupImage", dpconst::kDefaultGroupImage);
        (void)cdsGroupInfo.setValue(u"SchoolCode", GetSchoolId());
        (void)cdsGroupInfo.setValue(u"GradeCode", grade);
        (void)cdsGroupInfo.setValue(u"ClassCode", classCode);
        (void)cdsGroupInfo.setValue(u"InYear", year);
        (void)cdsGroupInfo.setValue(u"TeacherCode", GetUserCode());
        (void)cdsGroupInfo.setValue(u"CreateDate", now);
        (void)cdsGroupInfo.post();
    }

    // Positions are drawn without replacement from a pool refilled every groupCount students, so
    // group sizes differ by at most one.
    QRandomGenerator random(quint32(QDateTime::currentMSecsSinceEpoch()));
    QList<int> pool;
    if (!cdsStudents.isActive())
        return;
    for (cdsStudents.first(); !cdsStudents.eof() && !cdsStudents.isEmpty();) {
        if (pool.isEmpty()) {
            for (int p = 0; p < groupCount; ++p)
                pool.append(p);
        }
        const int k = pool.size() == 1 ? 1 : int(random.bounded(1, int(pool.size()) + 1));
        const int position = pool.takeAt(k - 1);
        cdsGroupInfo.first();
        cdsGroupInfo.moveBy(position);
        SetStudentGroup(cdsGroupInfo.asString(u"ID"), cdsStudents.asString(u"sCode"));

        const int before = cdsStudents.recNo();
        cdsStudents.next();
        if (cdsStudents.recNo() == before)
            break;
    }
}

bool Tdm::SaveRegrouping()
{
    if (cdsGroupInfo.changeCount() == 0)
        return true;
    HoldConnections hold(*this);
    if (!saveDelta(cdsGroupInfo, QStringLiteral("UpBatchGroups")))
        return false;
    if (cdsGroupItems.changeCount() == 0)
        return true;
    QList<RemoteArg> itemArgs{QVariant::fromValue(cdsGroupItems.delta()), RemoteArg::ref(qint64(0))};
    const Result<QVariant> items = callUpdate(QStringLiteral("UpGroupItems"), itemArgs);
    if (!items) {
        showError(dpconst::kSaveError, items.error());
        return false;
    }
    if (items->toLongLong() != 0)
        return false;
    cdsGroupItems.mergeChangeLog();
    return true;
}

void Tdm::ClearGroupScore(const QString& groupId)
{
    if (cdsGroupInfo.isActive() && cdsGroupInfo.locate(QStringLiteral("ID"), {groupId}) &&
        cdsGroupInfo.edit()) {
        (void)cdsGroupInfo.setValue(u"BYScore", 0);
        (void)cdsGroupInfo.setValue(u"PPScore", 0);
        (void)cdsGroupInfo.post();
    }
    if (settings.groupRule != dpconst::kGroupRuleSeparate)
        forEachGroupMember(groupId, [&] { ClearStudentScore(cdsGroupItems.asString(u"StudentCode")); });
}

TScorePair Tdm::SumGroupScore(const QString& groupId)
{
    TScorePair sum;
    forEachGroupMember(groupId, [&] {
        if (cdsDPScore.isActive() &&
            cdsDPScore.locate(QStringLiteral("StudentCode"), {cdsGroupItems.asString(u"StudentCode")})) {
            sum.by += int(cdsDPScore.asInteger(u"BYScore"));
            sum.pp += int(cdsDPScore.asInteger(u"PPScore"));
        }
    });
    if (!cdsGroupInfo.isActive() || cdsGroupInfo.isEmpty())
        return sum;
    if (cdsGroupInfo.asString(u"ID") != groupId && !cdsGroupInfo.locate(QStringLiteral("ID"), {groupId}))
        return sum;
    // The sums are shown, not sent. Accepting them must not also accept a regrouping or group
    // edits that are still waiting to be stored, so the log is merged only when it held nothing.
    const bool othersPending = cdsGroupInfo.changeCount() > 0;
    if (cdsGroupInfo.edit()) {
        (void)cdsGroupInfo.setValue(u"BYScore", sum.by);
        (void)cdsGroupInfo.setValue(u"PPScore", sum.pp);
        (void)cdsGroupInfo.post();
    }
    if (!othersPending)
        cdsGroupInfo.mergeChangeLog();
    return sum;
}

bool Tdm::SaveGroupScores()
{
    if (settings.groupRule != dpconst::kGroupRuleSeparate || cdsGroupInfo.changeCount() == 0)
        return true;
    HoldConnections hold(*this);
    return saveDelta(cdsGroupInfo, QStringLiteral("UpBatchGroups")) &&
           saveDelta(cdsDPScore, QStringLiteral("UpDPScores"));
}

bool Tdm::ResetGroupScores(const QStringList& groupIds)
{
    if (groupIds.isEmpty())
        return true;
    if (settings.groupRule != dpconst::kGroupRuleSeparate) {
        // A group's points are its members' totals: resetting the group resets them.
        QStringList members;
        for (const QString& id : groupIds)
            forEachGroupMember(id, [&] { members << cdsGroupItems.asString(u"StudentCode"); });
        if (!ResetStudentScores(members))
            return false;
    } else if (cdsGroupInfo.isActive()) {
        Delta delta;
        const QStringList names{QStringLiteral("ID"), QStringLiteral("GroupName"), QStringLiteral("GroupImage"),
                                QStringLiteral("BYScore"), QStringLiteral("PPScore")};
        for (const QString& name : names)
            delta.fields.append(
                {name, name.endsWith(QLatin1String("Score")) ? FieldType::Integer : FieldType::String});
        for (const QString& id : groupIds) {
            if (!cdsGroupInfo.locate(QStringLiteral("ID"), {id}))
                continue;
            Row old;
            for (const QString& name : names)
                old.append(cdsGroupInfo.value(name));
            Row cleared = old;
            cleared[3] = qint64(0);
            cleared[4] = qint64(0);
            delta.modifications.append({old, cleared});
        }
        if (!delta.modifications.isEmpty()) {
            QList<RemoteArg> args{QVariant::fromValue(delta), RemoteArg::ref(qint64(0)),
                                  RemoteArg::ref(qint64(0))};
            const Result<QVariant> reply = callUpdate(QStringLiteral("UpBatchGroups"), args);
            if (!reply) {
                showError(dpconst::kSaveError, reply.error());
                return false;
            }
            if (args.at(2).value.toLongLong() != 0)
                return false;
        }
    }
    // Stored: the local totals follow without touching other pending group changes.
    const bool othersPending = cdsGroupInfo.isActive() && cdsGroupInfo.changeCount() > 0;
    for (const QString& id : groupIds)
        ClearGroupScore(id);
    if (!othersPending && cdsGroupInfo.isActive())
        cdsGroupInfo.mergeChangeLog();
    cdsDPScore.mergeChangeLog();
    return true;
}
