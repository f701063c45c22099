// Evaluation items, evaluation records and the score totals of the opened class.
#include "commatext.h"
#include "gbk.h"
#include "quorixpub.h"
#include "uConstDP.h"
#include "uDM.h"
#include "uDMPrivate.h"

#include <QDateTime>
#include <QScopeGuard>

using dmdetail::letMessagesRun;
using dmdetail::loadFresh;

bool Tdm::LoadDPItems()
{
    if (cdsDPInfo.isActive())
        return true;
    // Silent: the items are asked for again on the next use.
    QList<RemoteArg> args{GetUserCode()};
    const Result<QVariant> reply = callQuery(QStringLiteral("QDPItems"), args);
    if (!reply)
        return false;
    return bool(loadFresh(cdsDPInfo, *reply));
}

bool Tdm::SaveDPItem(const QString& name, const QString& value, const QString& type, const QString& image,
                     const QString& oldName)
{
    // Comma text, so that a name with a space or a comma reaches the server whole.
    const QString itemText =
        commatext::join({name, value, type, image, GetUserCode(), GetUserName(), oldName});
    QList<RemoteArg> args{RemoteArg::ref(itemText)};
    const Result<QVariant> reply = callUpdate(QStringLiteral("UpDPType"), args);
    if (!reply) {
        showError(dpconst::saveItemError(name), reply.error());
        return false;
    }
    if (reply->toLongLong() <= 0)
        return false;

    if (cdsDPInfo.isActive()) {
        bool editing = false;
        if (oldName.isEmpty())
            editing = bool(cdsDPInfo.append());
        else if (cdsDPInfo.locate(QStringLiteral("ItemName"), {oldName}))
            editing = bool(cdsDPInfo.edit());
        if (editing) {
            (void)cdsDPInfo.setValue(u"ItemName", name);
            (void)cdsDPInfo.setValue(u"ItemValue", value);
            (void)cdsDPInfo.setValue(u"ItemType", type);
            (void)cdsDPInfo.setValue(u"ItemImage", image);
            (void)cdsDPInfo.post();
            cdsDPInfo.mergeChangeLog(); // the server holds the item already
        }
    }
    return true;
}

bool Tdm::DeleteDPItem(const QString& name)
{
    QList<RemoteArg> args{GetUserCode(), RemoteArg::ref(name)};
    const Result<QVariant> reply = callUpdate(QStringLiteral("DelDPType"), args);
    if (!reply) {
        showError(dpconst::deleteItemError(name), reply.error());
        return false;
    }
    if (reply->toLongLong() <= 0)
        return false;
    if (cdsDPInfo.isActive() && cdsDPInfo.locate(QStringLiteral("ItemName"), {name})) {
        (void)cdsDPInfo.deleteRecord();
        cdsDPInfo.mergeChangeLog();
    }
    return true;
}

bool Tdm::LoadWeekDPDetails(const QString& grade, const QString& classCode, int year)
{
    QList<RemoteArg> args{GetSchoolId(),
                          RemoteArg::ref(grade),
                          RemoteArg::ref(classCode),
                          WeekStartText(),
                          QString(),
                          GetUserCode(),
                          year};
    const Result<QVariant> reply = callQuery(QStringLiteral("QDPDetails"), args);
    Status loaded = reply ? loadFresh(cdsDPDetail, *reply) : Status(Error{reply.error()});
    if (!loaded) {
        showError(dpconst::kReadError, loaded.error());
        return false;
    }
    return true;
}

bool Tdm::AddDPRecord(const QString& grade, const QString& classCode, const QString& itemName,
                      const QString& itemType, const QString& objectCode, int year, const QString& value,
                      const QString& objectType)
{
    if (!cdsDPDetail.isActive() || !cdsDPDetail.append())
        return false;
    (void)cdsDPDetail.setValue(u"SchoolCode", GetSchoolId());
    (void)cdsDPDetail.setValue(u"InYear", year);
    (void)cdsDPDetail.setValue(u"GradeCode", grade);
    (void)cdsDPDetail.setValue(u"ClassCode", classCode);
    (void)cdsDPDetail.setValue(u"ItemName", itemName);
    (void)cdsDPDetail.setValue(u"ItemType", itemType);
    (void)cdsDPDetail.setValue(u"ItemValue", value);
    (void)cdsDPDetail.setValue(u"DPObjectCode", objectCode);
    (void)cdsDPDetail.setValue(u"DPObjectType", objectType);
    (void)cdsDPDetail.setValue(u"TeacherCode", GetUserCode());
    (void)cdsDPDetail.setValue(u"CreateDate", QDateTime::currentDateTime());
    if (!cdsDPDetail.post()) {
        cdsDPDetail.cancel();
        return false;
    }

    const int points = value.trimmed().toInt();
    if (objectType == dpconst::kObjClass) {
        // The server credits a whole-class record to every student; the local totals do the same,
        // or a later score save would write totals without these points back over the server's.
        moveEveryStudentScore(itemType, points);
    } else if (objectType != dpconst::kObjGroup) {
        moveStudentScore(objectCode, itemType, points);
    } else if (settings.groupRule == dpconst::kGroupRuleSeparate) {
        moveGroupScore(objectCode, itemType, points);
    } else {
        forEachGroupMember(
            objectCode, [&] { moveStudentScore(cdsGroupItems.asString(u"StudentCode"), itemType, points); });
    }
    return true;
}

void Tdm::moveStudentScore(const QString& studentCode, const QString& itemType, int value)
{
    if (!cdsDPScore.isActive() || !cdsDPScore.locate(QStringLiteral("StudentCode"), {studentCode}))
        return;
    if (!cdsDPScore.edit())
        return;
    if (itemType == dpconst::kPraise)
        (void)cdsDPScore.setValue(u"BYScore", cdsDPScore.asInteger(u"BYScore") + value);
    else if (itemType == dpconst::kImprove)
        (void)cdsDPScore.setValue(u"PPScore", cdsDPScore.asInteger(u"PPScore") + value);
    (void)cdsDPScore.setValue(u"TotalScore",
                              cdsDPScore.asInteger(u"BYScore") + cdsDPScore.asInteger(u"PPScore"));
    (void)cdsDPScore.post();
}

void Tdm::moveEveryStudentScore(const QString& itemType, int value)
{
    if (!cdsDPScore.isActive())
        return;
    QStringList codes;
    for (cdsDPScore.first(); !cdsDPScore.eof(); cdsDPScore.next())
        codes << cdsDPScore.asString(u"StudentCode");
    for (const QString& code : std::as_const(codes))
        moveStudentScore(code, itemType, value);
}

void Tdm::moveGroupScore(const QString& groupId, const QString& itemType, int value)
{
    if (!cdsGroupInfo.isActive() || !cdsGroupInfo.locate(QStringLiteral("ID"), {groupId}) ||
        !cdsGroupInfo.edit())
        return;
    if (itemType == dpconst::kPraise)
        (void)cdsGroupInfo.setValue(u"BYScore", cdsGroupInfo.asInteger(u"BYScore") + value);
    else if (itemType == dpconst::kImprove)
        (void)cdsGroupInfo.setValue(u"PPScore", cdsGroupInfo.asInteger(u"PPScore") + value);
    (void)cdsGroupInfo.post();
}

bool Tdm::SaveDPDetails()
{
    return saveDelta(cdsDPDetail, QStringLiteral("UpDPDetails"));
}

bool Tdm::DeleteDPRecord(int recordId)
{
    QList<RemoteArg> args{RemoteArg::ref(qint64(recordId))};
    const Result<QVariant> reply = callUpdate(QStringLiteral("DelDPData"), args);
    if (!reply) {
        showError(dpconst::kDeleteError, reply.error());
        return false;
    }
    if (reply->toLongLong() <= 0)
        return false;

    if (cdsDPTemp.isActive() && cdsDPTemp.locate(QStringLiteral("ID"), {qint64(recordId)})) {
        const QString type = cdsDPTemp.asString(u"ItemType");
        const QString objectType = cdsDPTemp.asString(u"DPObjectType");
        const QString objectCode = cdsDPTemp.asString(u"DPObjectCode");
        const int points = -int(cdsDPTemp.asInteger(u"ItemValue"));
        // The server takes the record's points back the way it gave them; the local totals follow,
        // so that a later score save does not write the deleted points back.
        if (objectType == dpconst::kObjClass) {
            moveEveryStudentScore(type, points);
        } else if (objectType != dpconst::kObjGroup) {
            moveStudentScore(objectCode, type, points);
        } else if (settings.groupRule == dpconst::kGroupRuleSeparate) {
            moveGroupScore(objectCode, type, points);
        } else {
            forEachGroupMember(
                objectCode, [&] { moveStudentScore(cdsGroupItems.asString(u"StudentCode"), type, points); });
        }
        if (cdsDPTemp.locate(QStringLiteral("ID"), {qint64(recordId)}))
            (void)cdsDPTemp.deleteRecord();
    }
    if (cdsDPDetail.isActive())
        dmdetail::deleteAndMergeRow(cdsDPDetail, QStringLiteral("ID"), qint64(recordId));
    return true;
}

bool Tdm::LoadDPScores(const QString& grade, const QString& classCode, int year)
{
    QList<RemoteArg> args{GetSchoolId(), RemoteArg::ref(grade), RemoteArg::ref(classCode), GetUserCode(),
                          year};
    const Result<QVariant> reply = callQuery(QStringLiteral("QDPScore"), args);
    if (!reply) {
        showError(dpconst::kReadError, reply.error());
        return false;
    }
    const std::optional<DataPacket> packet = dmdetail::packetOf(*reply);
    if (!packet)
        return true; // no totals for this class: the previous ones stay
    if (cdsDPScore.isActive()) {
        cdsDPScore.clearIndexes();
        cdsDPScore.close();
    }
    if (Status s = loadFresh(cdsDPScore, *packet); !s) {
        showError(dpconst::kReadError, s.error());
        return false;
    }
    SortRecordSet(cdsDPScore, QStringLiteral("StudentCode"), false);
    return true;
}

bool Tdm::SaveDPScores()
{
    return saveDelta(cdsDPScore, QStringLiteral("UpDPScores"));
}

TScorePair Tdm::SumDPScores()
{
    TScorePair sum;
    if (!cdsDPScore.isActive())
        return sum;
    for (cdsDPScore.first(); !cdsDPScore.eof() && !cdsDPScore.isEmpty();) {
        sum.by += int(cdsDPScore.asInteger(u"BYScore"));
        sum.pp += int(cdsDPScore.asInteger(u"PPScore"));
        const int before = cdsDPScore.recNo();
        cdsDPScore.next();
        letMessagesRun();
        if (cdsDPScore.recNo() == before)
            break;
    }
    return sum;
}

void Tdm::ClearStudentScore(const QString& studentCode)
{
    if (!cdsDPScore.isActive() || !cdsDPScore.locate(QStringLiteral("StudentCode"), {studentCode}))
        return;
    if (!cdsDPScore.edit())
        return;
    (void)cdsDPScore.setValue(u"BYScore", 0);
    (void)cdsDPScore.setValue(u"PPScore", 0);
    (void)cdsDPScore.post();
}

void Tdm::RecalcTotalScores()
{
    if (!cdsDPScore.isActive())
        return;
    for (cdsDPScore.first(); !cdsDPScore.eof() && !cdsDPScore.isEmpty();) {
        if (cdsDPScore.edit()) {
            (void)cdsDPScore.setValue(u"TotalScore",
                                      cdsDPScore.asInteger(u"BYScore") + cdsDPScore.asInteger(u"PPScore"));
            (void)cdsDPScore.post();
        }
        const int before = cdsDPScore.recNo();
        cdsDPScore.next();
        if (cdsDPScore.recNo() == before)
            break;
    }
    cdsDPScore.mergeChangeLog();
}

Result<TScorePair> Tdm::ClassDPTotals(const QString& grade, const QString& classCode, const QString& year,
                                      int studentCount)
{
    if (!cdsDPDetail.isActive())
        return Error{QStringLiteral("点评记录尚未读取")};
    const QString filter = QStringLiteral("GradeCode=") + FilterExpression::quoted(grade) +
                           QStringLiteral(" and InYear=") + year + QStringLiteral(" and ClassCode=") +
                           FilterExpression::quoted(classCode);
    if (Status s = cdsDPDetail.setFilter(filter); !s)
        return Error{s.error()}; // the previous filter is still in force: count nothing
    cdsDPDetail.setFiltered(true);

    TScorePair totals;
    for (cdsDPDetail.first(); !cdsDPDetail.eof() && !cdsDPDetail.isEmpty();) {
        const int value = int(cdsDPDetail.asInteger(u"ItemValue"));
        const int points =
            cdsDPDetail.asString(u"DPObjectType") == dpconst::kObjClass ? value * studentCount : value;
        if (cdsDPDetail.asString(u"ItemType") == dpconst::kPraise)
            totals.by += points;
        else
            totals.pp += points;
        const int before = cdsDPDetail.recNo();
        cdsDPDetail.next();
        letMessagesRun();
        if (cdsDPDetail.recNo() == before)
            break;
    }
    return totals;
}

QString Tdm::DPObjectName(const QString& objectCode, const QString& objectType)
{
    if (objectType == dpconst::kObjClass)
        return dpconst::kWholeClassName;
    if (objectType == dpconst::kObjStudent) {
        if (cdsStudents.isActive() && cdsStudents.locate(QStringLiteral("sCode"), {objectCode}))
            return cdsStudents.asString(u"sName");
        return objectCode;
    }
    if (objectType == dpconst::kObjGroup) {
        if (cdsGroupInfo.isActive() && cdsGroupInfo.locate(QStringLiteral("ID"), {objectCode}))
            return dpconst::kGroupPrefix + cdsGroupInfo.asString(u"GroupName");
        return dpconst::kUnknownGroup;
    }
    return objectCode;
}

QString Tdm::ScoreText(int score, bool withUnit)
{
    QString text;
    if (score >= 1)
        text = QLatin1Char('+') + QString::number(score);
    else if (score < 0)
        text = QString::number(score);
    if (!text.isEmpty() && withUnit)
        text += dpconst::kScoreUnit;
    return text;
}

QString Tdm::PadJoin(const QString& left, const QString& right, int width)
{
    const int padding = width - gbk::byteLength(left + right);
    return left + QString(padding <= 0 ? 1 : padding, QLatin1Char(' ')) + right;
}
