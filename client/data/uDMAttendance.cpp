// Attendance records and details of the opened class.
#include "quorixpub.h"
#include "uConstDP.h"
#include "uDM.h"
#include "uDMPrivate.h"

#include <QDate>
#include <QScopeGuard>

using dmdetail::loadFresh;

QString Tdm::WeekStartText()
{
    return WeekStartText(QDate::currentDate());
}

// Qt numbers Monday 1 to Sunday 7, so % 7 turns Sunday into 0 and the date stays put. A Wednesday
// (3) steps back 3 days to the Sunday before it.
QString Tdm::WeekStartText(const QDate& today)
{
    // Weeks start on Sunday; Qt counts Monday 1 to Sunday 7.
    return today.addDays(-(today.dayOfWeek() % 7)).toString(QStringLiteral("yyyy-MM-dd"));
}

// Shows a read error itself, so callers only check the returned flag.
bool Tdm::LoadClassKQ(const QString& grade, const QString& classCode, const QString& year)
{
    const Status loaded = ReloadClassKQ(grade, classCode, year);
    if (!loaded)
        showError(dpconst::kReadError, loaded.error());
    return loaded.ok();
}

// Reads this week's attendance records of the class, then the details of the first record only.
Status Tdm::ReloadClassKQ(const QString& grade, const QString& classCode, const QString& year)
{
    // Held for the whole method, across both remote queries.
    HoldConnections hold(*this);
    if (cdsKQInfo.isActive())
        cdsKQInfo.close();
    // The year text goes through toLongLong, so text that is no number is sent as 0.
    QList<RemoteArg> args{GetSchoolId(), RemoteArg::ref(grade), RemoteArg::ref(classCode), WeekStartText(),
                          QString(),     GetUserCode(),         qint64(year.toLongLong())};
    const Result<QVariant> reply = callQuery(remote::QKQInfos, args);
    Status status = reply ? loadFresh(cdsKQInfo, *reply) : Status(Error{reply.error()});
    if (!status)
        return status;
    // With no record for the week, the detail query still runs, with ID 0.
    qint64 recordId = 0;
    if (!cdsKQInfo.isEmpty()) {
        cdsKQInfo.first();
        recordId = cdsKQInfo.asInteger(u"ID");
    }
    QList<RemoteArg> detailArgs{RemoteArg::ref(recordId)};
    const Result<QVariant> details = callQuery(remote::QKQDetail, detailArgs);
    return details ? loadFresh(cdsKQDetail, *details) : Status(Error{details.error()});
}

// One call brings both sets: the records come back as the reply and the details through the last
// argument.
Status Tdm::LoadKQRecords(const QString& grade, const QString& classCode, const QString& year,
                          const QString& from, const QString& dayAfter)
{
    HoldConnections hold(*this);
    // Closed whether or not it is open, unlike in ReloadClassKQ.
    cdsKQInfo.close();
    QList<RemoteArg> args{GetSchoolId(),
                          grade,
                          classCode,
                          from,
                          dayAfter,
                          GetUserCode(),
                          qint64(year.toLongLong()),
                          RemoteArg::ref(QVariant())};
    const Result<QVariant> reply = callQuery(remote::QKQInfoAndDetail, args);
    if (!reply)
        return Error{reply.error()};
    if (Status s = loadFresh(cdsKQInfo, *reply); !s)
        return s;
    cdsKQDetail.close();
    // The details are read from the by-reference argument after the call, not from the reply.
    return loadFresh(cdsKQDetail, args.last().value);
}

// Only detail changes count here: edits made to cdsKQInfo alone send nothing and return false.
bool Tdm::SaveKQ()
{
    if (cdsKQDetail.changeCount() == 0)
        return false;
    // The third argument comes back from the server; only a positive value counts as stored.
    QList<RemoteArg> args{QVariant::fromValue(cdsKQInfo.delta()), QVariant::fromValue(cdsKQDetail.delta()),
                          RemoteArg::ref(qint64(0))};
    const Result<QVariant> reply = callUpdate(remote::UpKQData, args);
    if (!reply) {
        showError(dpconst::kSaveError, reply.error());
        return false;
    }
    if (args.at(2).value.toLongLong() <= 0)
        return false;
    // Read before the reload below replaces cdsKQInfo.
    const QString grade = cdsKQInfo.asString(u"GradeCode");
    const QString classCode = cdsKQInfo.asString(u"ClassCode");
    const QString year = cdsKQInfo.asString(u"InYear");
    // Stored: accept the changes first, so that a failed reload cannot send them a second time.
    cdsKQInfo.mergeChangeLog();
    cdsKQDetail.mergeChangeLog();
    // A failed reload shows its own error; the save is still reported as done.
    LoadClassKQ(grade, classCode, year);
    return true;
}

bool Tdm::UpdateKQPerson(int recordId, int state, const QString& studentCode)
{
    QList<RemoteArg> args{RemoteArg::ref(studentCode), RemoteArg::ref(qint64(state)),
                          RemoteArg::ref(qint64(recordId))};
    const Result<QVariant> reply = callUpdate(remote::UpKQPerson, args);
    if (!reply) {
        showError(dpconst::kSaveError, reply.error());
        return false;
    }
    // Only a positive server answer counts as success.
    return reply->toLongLong() > 0;
}

bool Tdm::DeleteKQ(int recordId)
{
    QList<RemoteArg> args{RemoteArg::ref(qint64(recordId))};
    const Result<QVariant> reply = callUpdate(remote::DelKQData, args);
    if (!reply) {
        showError(dpconst::kDeleteKqError, reply.error());
        return false;
    }
    return reply->toLongLong() > 0;
}

// Counts the late, absent and leave details of one record; any other state is skipped.
TKQCounts Tdm::CountKQStates(int recordId)
{
    TKQCounts counts;
    if (!cdsKQDetail.isActive())
        return counts;
    // Runs on every return below, so the detail set is never left filtered.
    auto filterOff = qScopeGuard([this] {
        cdsKQDetail.setFiltered(false);
        (void)cdsKQDetail.setFilter(QString());
    });
    if (!cdsKQDetail.setFilter(QStringLiteral("KqID=") + QString::number(recordId)))
        return counts;
    cdsKQDetail.setFiltered(true);
    // The walk also ends if next() leaves the record number unchanged, so it cannot spin on the
    // last row.
    for (cdsKQDetail.first(); !cdsKQDetail.eof() && !cdsKQDetail.isEmpty();) {
        switch (cdsKQDetail.asInteger(u"KqState")) {
        case dpconst::kKqLate:
            ++counts.late;
            break;
        case dpconst::kKqAbsent:
            ++counts.absent;
            break;
        case dpconst::kKqLeave:
            ++counts.leave;
            break;
        default:
            break;
        }
        const int before = cdsKQDetail.recNo();
        cdsKQDetail.next();
        if (cdsKQDetail.recNo() == before)
            break;
    }
    return counts;
}

// Tries the teacher list, then the logged-in user, and falls back to the code itself.
QString Tdm::TeacherDisplayName(const QString& teacherCode)
{
    if (!teacherCode.isEmpty() && cdsTeachers.isActive() &&
        cdsTeachers.locate(QStringLiteral("sCode"), {teacherCode}))
        return cdsTeachers.asString(u"sName");
    if (teacherCode == GetUserCode())
        return GetUserName();
    return teacherCode;
}
