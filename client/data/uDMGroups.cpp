// Groups of the opened class: reading, storing, random dealing and group scores.
#include "quorixpub.h"
#include "uConstDP.h"
#include "uDM.h"
#include "uDMPrivate.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSet>
#include <QUuid>

using dmdetail::loadFresh;

// The ID is quoted, so braces and dashes in a GUID stay part of the value.
QString Tdm::GroupMemberFilter(const QString& groupId)
{
    return QStringLiteral("GroupID=") + FilterExpression::quoted(groupId);
}

// Gives an uppercase GUID with braces, the form used for new group IDs.
QString Tdm::NewGuidText()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// One query brings both sets: members come back as the reply and groups through the last
// by-reference argument.
bool Tdm::LoadGroups(const QString& grade, const QString& classCode, const QString& year)
{
    QList<RemoteArg> args{GetSchoolId(), RemoteArg::ref(grade),     RemoteArg::ref(classCode),
                          GetUserCode(), qint64(year.toLongLong()), RemoteArg::ref(QVariant())};
    const Result<QVariant> reply = callQuery(remote::QGroupAndItems, args);
    Status status = reply ? Status() : Status(Error{reply.error()});
    const std::optional<DataPacket> members = reply ? dmdetail::packetOf(*reply) : std::nullopt;
    const std::optional<DataPacket> groups = dmdetail::packetOf(args.last().value);
    // A reply that lacks either packet counts as a failure, and the sets already shown stay
    // untouched.
    if (status && (!members || !groups))
        status = Error{QStringLiteral("服务器没有返回小组数据")};
    if (status) {
        // Replaced only now that both packets arrived. A retry ID kept for an add belongs to
        // the groups read before.
        m_pendingGroupId.clear();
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
    // Members are kept sorted by GroupID.
    SortRecordSet(cdsGroupItems, QStringLiteral("GroupID"), false);
    return true;
}

// Stores a new group and its newly added members in one call. Returns true at once when no member
// was added or changed.
bool Tdm::AddGroupWithMembers(const QString& name, const QString& grade, const QString& classCode,
                              const QString& image, int year)
{
    if (cdsGroupItems.changeCount() == 0)
        return true;
    cdsGroupItems.setFiltered(false);
    // The ID is kept after a failed call, so a retry sends the same ID again. LoadGroups and
    // CancelMemberChanges drop it.
    if (m_pendingGroupId.isEmpty())
        m_pendingGroupId = NewGuidText();
    HoldConnections hold(*this);
    // The members travel with the group: rows with an empty GroupID join it on the server.
    QList<RemoteArg> args{
        m_pendingGroupId,      RemoteArg::ref(name),         GetSchoolId(),
        RemoteArg::ref(grade), RemoteArg::ref(classCode),    GetUserCode(),
        RemoteArg::ref(image), RemoteArg::ref(qint64(year)), QVariant::fromValue(cdsGroupItems.delta())};
    const Result<QVariant> reply = callUpdate(remote::AddGroupWithItems, args);
    if (!reply) {
        showError(dpconst::kSaveError, reply.error());
        return false;
    }
    // An empty ID means nothing was stored; the pending ID stays for the next try.
    const QString storedId = reply->toString();
    if (storedId.isEmpty())
        return false;
    m_pendingGroupId.clear();

    // Indexes are dropped first, so writing GroupID below cannot move rows while the walk is under
    // way.
    cdsGroupItems.clearIndexes();
    const QDateTime now = QDateTime::currentDateTime();
    for (cdsGroupItems.first(); !cdsGroupItems.eof() && !cdsGroupItems.isEmpty();) {
        // Only rows still without a group are the new members; rows of other groups keep their ID.
        if (cdsGroupItems.asString(u"GroupID").isEmpty() && cdsGroupItems.edit()) {
            (void)cdsGroupItems.setValue(u"GroupID", storedId);
            (void)cdsGroupItems.setValue(u"CreateDate", now);
            (void)cdsGroupItems.post();
        }
        // The walk stops if next() does not move the cursor, which keeps it from looping on the
        // last row.
        const int before = cdsGroupItems.recNo();
        cdsGroupItems.next();
        if (cdsGroupItems.recNo() == before)
            break;
    }
    cdsGroupItems.mergeChangeLog();
    cdsGroupInfo.close(); // the caller reloads the groups
    return true;
}

// Renames the group first, then sends member changes. Returns false whenever either step answers
// with a nonzero value.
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
        const Result<QVariant> reply = callUpdate(remote::UpGroup, args);
        if (!reply) {
            showError(dpconst::kSaveError, reply.error());
            return false;
        }
        indicator = reply->toLongLong();
    }
    // A nonzero rename answer skips the member upload, and the member changes stay pending.
    if (indicator == 0 && membersChanged) {
        QList<RemoteArg> args{QVariant::fromValue(cdsGroupItems.delta()), RemoteArg::ref(qint64(0))};
        const Result<QVariant> reply = callUpdate(remote::UpGroupItems, args);
        if (!reply) {
            showError(dpconst::kSaveError, reply.error());
            return false;
        }
        indicator = reply->toLongLong();
    }
    if (indicator != 0)
        return false;
    // The log is merged only after every step answered 0, so a failure keeps all edits for a
    // retry.
    cdsGroupItems.mergeChangeLog();
    return true;
}

// Removes the group on the server, then its row and all of its member rows locally.
bool Tdm::DeleteGroup(const QString& groupId)
{
    QList<RemoteArg> args{RemoteArg::ref(groupId)};
    const Result<QVariant> reply = callUpdate(remote::DelGroup, args);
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
        // deleteRecord leaves the cursor on the next row, so only a row that is kept calls next().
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
    // Merged because the server already removed the group.
    cdsGroupInfo.mergeChangeLog();
    return true;
}

// Each student has at most one member row. An existing row gets the new group, otherwise a row is
// appended. The change stays pending until it is saved.
void Tdm::SetStudentGroup(const QString& groupId, const QString& studentCode)
{
    if (!cdsGroupItems.isActive())
        return;
    // Looked up among all rows: under a filter the student's row could be missed and doubled.
    cdsGroupItems.setFiltered(false);
    bool editing = false;
    if (cdsGroupItems.locate(QStringLiteral("StudentCode"), {studentCode})) {
        editing = bool(cdsGroupItems.edit());
    } else if (cdsGroupItems.append()) {
        editing = bool(cdsGroupItems.setValue(u"StudentCode", studentCode));
    }
    // Cancel throws away a half-built appended row, or an edit that could not start.
    if (!editing) {
        cdsGroupItems.cancel();
        return;
    }
    (void)cdsGroupItems.setValue(u"GroupID", groupId);
    (void)cdsGroupItems.post();
}

// The deletion stays in the change log until the member changes are saved.
void Tdm::ClearStudentGroup(const QString& studentCode)
{
    if (!cdsGroupItems.isActive())
        return;
    cdsGroupItems.setFiltered(false);
    if (cdsGroupItems.locate(QStringLiteral("StudentCode"), {studentCode}))
        (void)cdsGroupItems.deleteRecord();
}

// Replaces every group of the class with groupCount new ones and deals the students at random.
// Only local record sets change: SaveRegrouping stores them and CancelGroupChanges undoes them.
Status Tdm::MakeRandomGroups(int groupCount, int year, const QString& grade, const QString& classCode)
{
    if (groupCount < 1)
        return Error{QStringLiteral("分组数必须大于 0")};
    if (!cdsGroupInfo.isActive() || !cdsGroupItems.isActive() || !cdsStudents.isActive())
        return Error{QStringLiteral("班级的小组数据尚未读取")};

    // Any failure part-way puts both record sets back, so the board never shows half a dealing.
    auto fail = [this](const Error& error) -> Status {
        cdsGroupInfo.cancel();
        cdsGroupItems.cancel();
        CancelGroupChanges();
        return error;
    };
    // Turns any failed step into a thrown Error, so every step below reaches fail() by one road.
    auto check = [](Status s) {
        if (!s)
            throw s.error();
    };

    try {
        cdsGroupItems.setFiltered(false);
        cdsGroupInfo.setFiltered(false);
        // Every group of the class goes, with its member rows; rows of no listed group stay and
        // are reused below for their student.
        QSet<QString> oldIds;
        // There is no next(): each delete brings up the next group until none is left. A failed
        // delete throws, so the loop cannot spin.
        for (cdsGroupInfo.first(); !cdsGroupInfo.isEmpty();) {
            oldIds.insert(cdsGroupInfo.asString(u"ID"));
            check(cdsGroupInfo.deleteRecord());
        }
        for (cdsGroupItems.first(); !cdsGroupItems.isEmpty() && !cdsGroupItems.eof();) {
            if (oldIds.contains(cdsGroupItems.asString(u"GroupID")))
                check(cdsGroupItems.deleteRecord());
            else
                cdsGroupItems.next();
        }

        const QDateTime now = QDateTime::currentDateTime();
        QStringList newIds;
        // Groups are named by number from 1, and newIds[i-1] holds the ID of group i.
        for (int i = 1; i <= groupCount; ++i) {
            newIds.append(NewGuidText());
            check(cdsGroupInfo.append());
            check(cdsGroupInfo.setValue(u"ID", newIds.last()));
            check(cdsGroupInfo.setValue(u"GroupName", QStringLiteral("第%1组").arg(i)));
            check(cdsGroupInfo.setValue(u"GroupImage", dpconst::kDefaultGroupImage));
            check(cdsGroupInfo.setValue(u"SchoolCode", GetSchoolId()));
            check(cdsGroupInfo.setValue(u"GradeCode", grade));
            check(cdsGroupInfo.setValue(u"ClassCode", classCode));
            check(cdsGroupInfo.setValue(u"InYear", year));
            check(cdsGroupInfo.setValue(u"TeacherCode", GetUserCode()));
            check(cdsGroupInfo.setValue(u"CreateDate", now));
            check(cdsGroupInfo.post());
        }

        // Positions are drawn without replacement from a pool refilled every groupCount students,
        // so group sizes differ by at most one.
        QRandomGenerator random(quint32(QDateTime::currentMSecsSinceEpoch()));
        QList<int> pool;
        for (cdsStudents.first(); !cdsStudents.eof() && !cdsStudents.isEmpty();) {
            if (pool.isEmpty()) {
                for (int p = 0; p < groupCount; ++p)
                    pool.append(p);
            }
            // bounded's upper limit is excluded, so k runs from 1 to the pool size. With pool
            // {0,1,2} and k = 2, position 1 is taken and {0,2} is left. Seven students in 3 groups
            // fill the groups 3, 2 and 2.
            const int k = pool.size() == 1 ? 1 : int(random.bounded(1, int(pool.size()) + 1));
            const int position = pool.takeAt(k - 1);
            const QString code = cdsStudents.asString(u"sCode");
            // A student who still has a member row keeps it, so no student gets two rows.
            if (cdsGroupItems.locate(QStringLiteral("StudentCode"), {code})) {
                check(cdsGroupItems.edit());
            } else {
                check(cdsGroupItems.append());
                check(cdsGroupItems.setValue(u"StudentCode", code));
            }
            check(cdsGroupItems.setValue(u"GroupID", newIds.at(position)));
            check(cdsGroupItems.post());

            const int before = cdsStudents.recNo();
            cdsStudents.next();
            if (cdsStudents.recNo() == before)
                break;
        }
        // The cursor ends on the first new group.
        cdsGroupInfo.first();
        return {};
    } catch (const Error& error) {
        return fail(error);
    }
}

bool Tdm::SaveRegrouping()
{
    if (cdsGroupInfo.changeCount() == 0 && cdsGroupItems.changeCount() == 0)
        return true;
    cdsGroupItems.setFiltered(false);
    HoldConnections hold(*this);
    // One call, one transaction on the server: the new groups are stored with their members or
    // nothing is, and the pending changes stay until it succeeded, so a retry sends them all.
    QList<RemoteArg> args{QVariant::fromValue(cdsGroupInfo.delta()),
                          QVariant::fromValue(cdsGroupItems.delta()), RemoteArg::ref(qint64(0))};
    // Both the group changes and the member changes go in one call.
    const Result<QVariant> reply = callUpdate(remote::UpRegrouping, args);
    if (!reply) {
        showError(dpconst::kSaveError, reply.error());
        return false;
    }
    // Both the reply and the by-reference result must be 0. Otherwise the changes stay pending and
    // can be sent again.
    if (reply->toLongLong() != 0 || args.at(2).value.toLongLong() != 0)
        return false;
    cdsGroupInfo.mergeChangeLog();
    cdsGroupItems.mergeChangeLog();
    return true;
}

void Tdm::CancelMemberChanges()
{
    // Dropped so that the next add makes a new group ID.
    m_pendingGroupId.clear();
    if (cdsGroupItems.isActive() && cdsGroupItems.changeCount() > 0)
        cdsGroupItems.cancelUpdates();
}

void Tdm::CancelGroupChanges()
{
    if (cdsGroupInfo.isActive() && cdsGroupInfo.changeCount() > 0)
        cdsGroupInfo.cancelUpdates();
    if (cdsGroupItems.isActive() && cdsGroupItems.changeCount() > 0)
        cdsGroupItems.cancelUpdates();
}

// The group row is always zeroed. Unless groups score separately, every member's student score is
// zeroed too.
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

// Adds up the members' student totals, then writes the sums into the group's row.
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
    // The current row is used as it is when it is already the group, which saves a locate.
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

// Only groups that score separately keep their own totals to store. The student scores are sent
// only after the group rows were stored.
bool Tdm::SaveGroupScores()
{
    if (settings.groupRule != dpconst::kGroupRuleSeparate || cdsGroupInfo.changeCount() == 0)
        return true;
    HoldConnections hold(*this);
    return saveDelta(cdsGroupInfo, remote::UpBatchGroups) && saveDelta(cdsDPScore, remote::UpDPScores);
}

bool Tdm::ResetGroupScores(const QStringList& groupIds)
{
    if (groupIds.isEmpty())
        return true;
    // Under a shared rule the members are reset through ResetStudentScores. A separate rule sends
    // modified group rows with both scores set to 0.
    if (settings.groupRule != dpconst::kGroupRuleSeparate) {
        // A group's points are its members' totals: resetting the group resets them.
        QStringList members;
        for (const QString& id : groupIds)
            forEachGroupMember(id, [&] { members << cdsGroupItems.asString(u"StudentCode"); });
        if (!ResetStudentScores(members))
            return false;
    } else if (cdsGroupInfo.isActive()) {
        Delta delta;
        const QStringList names{QStringLiteral("ID"), QStringLiteral("GroupName"),
                                QStringLiteral("GroupImage"), QStringLiteral("BYScore"),
                                QStringLiteral("PPScore")};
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
            // Positions 3 and 4 in names are BYScore and PPScore.
            cleared[3] = qint64(0);
            cleared[4] = qint64(0);
            // Each modification pairs the row as it was with the cleared row.
            delta.modifications.append({old, cleared});
        }
        if (!delta.modifications.isEmpty()) {
            QList<RemoteArg> args{QVariant::fromValue(delta), RemoteArg::ref(qint64(0)),
                                  RemoteArg::ref(qint64(0))};
            const Result<QVariant> reply = callUpdate(remote::UpBatchGroups, args);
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
