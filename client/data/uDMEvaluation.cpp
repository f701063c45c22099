// Evaluation items, evaluation records and the score totals of the opened class.
#include "commatext.h"
#include "gbk.h"
#include "quorixpub.h"
#include "uConstDP.h"
#include "uDM.h"
#include "uDMPrivate.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QUuid>

using dmdetail::letMessagesRun;
using dmdetail::loadFresh;
using evaluationtext::TDPItem;
using evaluationtext::TEvaluationChoice;
using evaluationtext::TEvaluationParts;
using evaluationtext::TItemKind;

bool Tdm::LoadDPItems()
{
    if (cdsDPInfo.isActive())
        return true;
    // Silent: the items are asked for again on the next use.
    QList<RemoteArg> args{GetUserCode()};
    const Result<QVariant> reply = callQuery(remote::QDPItems, args);
    if (!reply)
        return false;
    return bool(loadFresh(cdsDPInfo, *reply));
}

QList<TDPItem> Tdm::DPItems(TItemKind kind)
{
    QList<TDPItem> items;
    if (!cdsDPInfo.isActive())
        return items;
    // Read past any filter, and leave the record set as it was found.
    const bool filtered = cdsDPInfo.isFiltered();
    cdsDPInfo.setFiltered(false);
    const QString type = evaluationtext::ItemTypeText(kind);
    for (cdsDPInfo.first(); !cdsDPInfo.eof(); cdsDPInfo.next()) {
        if (cdsDPInfo.asString(u"ItemType") != type)
            continue;
        items.append(TDPItem{cdsDPInfo.asString(u"ItemName"), kind, int(cdsDPInfo.asInteger(u"ItemValue")),
                             cdsDPInfo.asString(u"ItemImage")});
    }
    cdsDPInfo.setFiltered(filtered);
    return items;
}

bool Tdm::SaveDPItem(const QString& name, const QString& value, const QString& type, const QString& image,
                     const QString& oldName)
{
    // Comma text, so that a name with a space or a comma reaches the server whole.
    const QString itemText =
        commatext::join({name, value, type, image, GetUserCode(), GetUserName(), oldName});
    QList<RemoteArg> args{RemoteArg::ref(itemText)};
    const Result<QVariant> reply = callUpdate(remote::UpDPType, args);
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
    const Result<QVariant> reply = callUpdate(remote::DelDPType, args);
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
    const Result<QVariant> reply = callQuery(remote::QDPDetails, args);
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
    bool numeric = false;
    const int points = value.trimmed().toInt(&numeric);
    if (!numeric)
        return false; // a value that is no number would be stored as 0 points
    const Result<TEvaluationChoice> item = evaluationtext::MakeChoice(itemType, points, itemName);
    if (!item)
        return false;
    return AddDPRecord(TEvaluationParts{year, grade, classCode, *item}, objectCode, objectType);
}

bool Tdm::AddDPRecord(const TEvaluationParts& parts, const QString& objectCode, const QString& objectType)
{
    if (!cdsDPDetail.isActive())
        return false;
    const TEvaluationChoice& item = parts.item;
    // Kept on the disk before it is shown: from here on a dead server, another class opened or a
    // restart cannot lose it, and its key lets the server store it once however often it is sent.
    TPendingRecord pending;
    pending.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    pending.schoolCode = GetSchoolId();
    pending.year = parts.year;
    pending.gradeCode = parts.grade;
    pending.classCode = parts.classCode;
    pending.itemName = item.itemName;
    pending.itemType = item.itemType();
    pending.value = item.value;
    pending.objectType = objectType;
    pending.objectCode = objectCode;
    pending.teacherCode = GetUserCode();
    pending.createDate = QDateTime::currentDateTime();
    if (Status kept = outbox()->add(pending); !kept) {
        showError(dpconst::kSaveError, kept.error());
        return false;
    }
    notifyPendingCount();
    // The totals move with the record, whatever happens to this week's local list below.
    MoveRecordTotals(objectType, objectCode, item, TTotalsMove::Give);
    if (!cdsDPDetail.append())
        return true; // kept and sent all the same; only this week's local list misses it
    (void)cdsDPDetail.setValue(u"SchoolCode", pending.schoolCode);
    (void)cdsDPDetail.setValue(u"InYear", pending.year);
    (void)cdsDPDetail.setValue(u"GradeCode", pending.gradeCode);
    (void)cdsDPDetail.setValue(u"ClassCode", pending.classCode);
    (void)cdsDPDetail.setValue(u"ItemName", pending.itemName);
    (void)cdsDPDetail.setValue(u"ItemType", pending.itemType);
    (void)cdsDPDetail.setValue(u"ItemValue", pending.value);
    (void)cdsDPDetail.setValue(u"DPObjectCode", objectCode);
    (void)cdsDPDetail.setValue(u"DPObjectType", objectType);
    (void)cdsDPDetail.setValue(u"TeacherCode", pending.teacherCode);
    (void)cdsDPDetail.setValue(u"CreateDate", pending.createDate);
    if (!cdsDPDetail.post())
        cdsDPDetail.cancel();
    // The outbox sends the record; the week's list only shows it.
    cdsDPDetail.mergeChangeLog();
    return true;
}

void Tdm::MoveRecordTotals(const QString& objectType, const QString& objectCode,
                           const TEvaluationChoice& item, TTotalsMove move)
{
    // Taking back moves by exactly the opposite of giving, along the same road, so a record given
    // and taken back leaves every total where it was.
    const int points = move == TTotalsMove::Give ? item.value : -item.value;
    if (objectType == dpconst::kObjClass) {
        // The server credits a whole-class record to every student; the local totals do the same,
        // or a later score save would write totals without these points back over the server's.
        moveEveryStudentScore(item.kind, points);
    } else if (objectType != dpconst::kObjGroup) {
        moveStudentScore(objectCode, item.kind, points);
    } else if (settings.groupRule == dpconst::kGroupRuleSeparate) {
        moveGroupScore(objectCode, item.kind, points);
    } else {
        forEachGroupMember(
            objectCode, [&] { moveStudentScore(cdsGroupItems.asString(u"StudentCode"), item.kind, points); });
    }
}

void Tdm::moveStudentScore(const QString& studentCode, TItemKind kind, int value)
{
    if (!cdsDPScore.isActive() || !cdsDPScore.locate(QStringLiteral("StudentCode"), {studentCode}))
        return;
    if (!cdsDPScore.edit())
        return;
    const QStringView field = kind == TItemKind::Praise ? u"BYScore" : u"PPScore";
    (void)cdsDPScore.setValue(field, cdsDPScore.asInteger(field) + value);
    (void)cdsDPScore.setValue(u"TotalScore",
                              cdsDPScore.asInteger(u"BYScore") + cdsDPScore.asInteger(u"PPScore"));
    (void)cdsDPScore.post();
}

void Tdm::moveEveryStudentScore(TItemKind kind, int value)
{
    if (!cdsDPScore.isActive())
        return;
    QStringList codes;
    for (cdsDPScore.first(); !cdsDPScore.eof(); cdsDPScore.next())
        codes << cdsDPScore.asString(u"StudentCode");
    for (const QString& code : std::as_const(codes))
        moveStudentScore(code, kind, value);
}

void Tdm::moveGroupScore(const QString& groupId, TItemKind kind, int value)
{
    if (!cdsGroupInfo.isActive() || !cdsGroupInfo.locate(QStringLiteral("ID"), {groupId}) ||
        !cdsGroupInfo.edit())
        return;
    const QStringView field = kind == TItemKind::Praise ? u"BYScore" : u"PPScore";
    (void)cdsGroupInfo.setValue(field, cdsGroupInfo.asInteger(field) + value);
    (void)cdsGroupInfo.post();
}

TDPOutbox* Tdm::outbox()
{
    // One outbox per user, under the user's folder; a switch of account finds the other user's.
    const QString path = userDataDir() + QStringLiteral("/outbox.db");
    if (!m_outbox || m_outbox->path() != path)
        m_outbox = std::make_unique<TDPOutbox>(path);
    return m_outbox.get();
}

int Tdm::PendingRecordCount()
{
    return outbox()->pendingCount();
}

void Tdm::notifyPendingCount()
{
    if (onPendingCountChanged)
        onPendingCountChanged(PendingRecordCount());
}

bool Tdm::SaveDPDetails()
{
    return SendPendingRecords(false);
}

bool Tdm::SendPendingRecords(bool quiet)
{
    const Result<QList<TPendingRecord>> pending = outbox()->pending();
    if (!pending) {
        if (!quiet)
            showError(dpconst::kSaveError, pending.error());
        return false;
    }
    if (pending->isEmpty())
        return true;
    Delta delta;
    delta.fields = {{QStringLiteral("ID"), FieldType::Integer},
                    {QStringLiteral("SchoolCode"), FieldType::String, 11},
                    {QStringLiteral("GradeCode"), FieldType::String, 4},
                    {QStringLiteral("ClassCode"), FieldType::String, 3},
                    {QStringLiteral("InYear"), FieldType::Integer},
                    {QStringLiteral("ItemName"), FieldType::String, 50},
                    {QStringLiteral("ItemType"), FieldType::String, 1},
                    {QStringLiteral("ItemValue"), FieldType::Integer},
                    {QStringLiteral("DPObjectType"), FieldType::String, 1},
                    {QStringLiteral("DPObjectCode"), FieldType::String, 38},
                    {QStringLiteral("TeacherCode"), FieldType::String, 38},
                    {QStringLiteral("CreateDate"), FieldType::DateTime},
                    {QStringLiteral("RecordKey"), FieldType::String, 64}};
    for (const TPendingRecord& r : *pending)
        delta.inserts.append(Row{QVariant(), r.schoolCode, r.gradeCode, r.classCode, r.year, r.itemName,
                                 r.itemType, r.value, r.objectType, r.objectCode, r.teacherCode, r.createDate,
                                 r.key});
    QList<RemoteArg> args{QVariant::fromValue(delta), RemoteArg::ref(qint64(0)), RemoteArg::ref(qint64(0))};
    const Result<QVariant> reply = callUpdate(remote::UpDPDetails, args);
    if (!reply) {
        // Nothing is lost: the teacher is told so, not left to wonder about the points shown.
        if (!quiet)
            showError(
                dpconst::kSaveError,
                reply.error() +
                    QStringLiteral("\n点评已保存在本机（%1 条待上传），将在下次保存或打开班级时自动上传。")
                        .arg(pending->size()));
        return false;
    }
    if (args.at(2).value.toLongLong() != 0)
        return false;

    QStringList stored;
    QStringList refused;
    const std::optional<DataPacket> answers = dmdetail::packetOf(*reply);
    if (!answers) {
        // A server that does not answer record by record stored the whole upload.
        for (const TPendingRecord& r : *pending)
            stored << r.key;
    } else {
        const int keyAt = answers->fieldIndex(QStringLiteral("RecordKey"));
        const int errorAt = answers->fieldIndex(QStringLiteral("Error"));
        for (const Row& row : answers->rows) {
            const QString key = row.value(keyAt).toString();
            const QString why = errorAt >= 0 ? row.value(errorAt).toString() : QString();
            if (why.isEmpty()) {
                stored << key;
                continue;
            }
            (void)outbox()->setAside(key, why);
            for (const TPendingRecord& r : *pending) {
                if (r.key == key)
                    refused << QStringLiteral("%1 %2 %3%4：%5")
                                   .arg(r.createDate.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                        DPObjectName(r.objectCode, r.objectType), r.itemName,
                                        ScoreText(r.value, true), why);
            }
        }
    }
    const Status removed = outbox()->remove(stored);
    notifyPendingCount();
    if (!refused.isEmpty()) {
        // Set aside for good: told once, kept in the local log.
        for (const QString& line : std::as_const(refused))
            WriteLogs(QStringLiteral("点评未被服务器接受，已搁置：") + line);
        showError(dpconst::kSaveError,
                  QStringLiteral("以下点评未被服务器接受，已搁置：\n") + refused.join(QLatin1Char('\n')));
    }
    if (!removed) {
        // Stored on the server; a resend of the same keys stores nothing twice.
        if (!quiet)
            showError(dpconst::kSaveError, removed.error());
        return false;
    }
    return true;
}

bool Tdm::DeleteDPRecord(int recordId)
{
    QList<RemoteArg> args{RemoteArg::ref(qint64(recordId))};
    const Result<QVariant> reply = callUpdate(remote::DelDPData, args);
    if (!reply) {
        showError(dpconst::kDeleteError, reply.error());
        return false;
    }
    if (reply->toLongLong() <= 0)
        return false;

    if (cdsDPTemp.isActive() && cdsDPTemp.locate(QStringLiteral("ID"), {qint64(recordId)})) {
        const QString objectType = cdsDPTemp.asString(u"DPObjectType");
        const QString objectCode = cdsDPTemp.asString(u"DPObjectCode");
        // The server takes the record's points back the way it gave them; the local totals follow,
        // so that a later score save does not write the deleted points back. A record of no
        // known kind moved no total when it was given.
        if (const Result<TItemKind> kind = evaluationtext::ItemKindOf(cdsDPTemp.asString(u"ItemType")))
            MoveRecordTotals(objectType, objectCode,
                             TEvaluationChoice{*kind, int(cdsDPTemp.asInteger(u"ItemValue")),
                                               cdsDPTemp.asString(u"ItemName")},
                             TTotalsMove::TakeBack);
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
    const Result<QVariant> reply = callQuery(remote::QDPScore, args);
    if (!reply) {
        showError(dpconst::kReadError, reply.error());
        return false;
    }
    const std::optional<DataPacket> packet = dmdetail::packetOf(*reply);
    if (!packet) {
        // No totals for this class (no students): none of the previous class's may stay.
        cdsDPScore.clearIndexes();
        cdsDPScore.close();
        return true;
    }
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
    cdsDPScore.mergeChangeLog();
    return true;
}

bool Tdm::ResetStudentScores(const QStringList& studentCodes)
{
    if (!cdsDPScore.isActive() || studentCodes.isEmpty())
        return true;
    Delta delta;
    const QStringList names{
        QStringLiteral("StudentCode"), QStringLiteral("BYScore"),    QStringLiteral("PPScore"),
        QStringLiteral("TotalScore"),  QStringLiteral("SchoolCode"), QStringLiteral("GradeCode"),
        QStringLiteral("ClassCode"),   QStringLiteral("InYear"),     QStringLiteral("TeacherCode")};
    for (const QString& name : names)
        delta.fields.append(
            {name, name == u"BYScore" || name == u"PPScore" || name == u"TotalScore" || name == u"InYear"
                       ? FieldType::Integer
                       : FieldType::String});
    for (const QString& code : studentCodes) {
        if (!cdsDPScore.locate(QStringLiteral("StudentCode"), {code}))
            continue;
        Row row;
        for (const QString& name : names)
            row.append(name == u"BYScore" || name == u"PPScore" || name == u"TotalScore"
                           ? QVariant(qint64(0))
                           : cdsDPScore.value(name));
        row[0] = code;
        delta.inserts.append(row);
    }
    if (delta.inserts.isEmpty())
        return true;
    QList<RemoteArg> args{QVariant::fromValue(delta), RemoteArg::ref(qint64(0)), RemoteArg::ref(qint64(0))};
    const Result<QVariant> reply = callUpdate(remote::UpDPScores, args);
    if (!reply) {
        showError(dpconst::kSaveError, reply.error());
        return false;
    }
    if (args.at(2).value.toLongLong() != 0)
        return false;
    for (const QString& code : studentCodes)
        ClearStudentScore(code);
    cdsDPScore.mergeChangeLog();
    return true;
}

TScorePair Tdm::SumDPScores()
{
    TScorePair sum;
    if (!cdsDPScore.isActive())
        return sum;
    // The walk lets no events run: a click handled in between could move the same cursor
    // (locate a student) and rows would be skipped or counted twice. Pending events run after.
    for (cdsDPScore.first(); !cdsDPScore.eof() && !cdsDPScore.isEmpty();) {
        sum.by += int(cdsDPScore.asInteger(u"BYScore"));
        sum.pp += int(cdsDPScore.asInteger(u"PPScore"));
        const int before = cdsDPScore.recNo();
        cdsDPScore.next();
        if (cdsDPScore.recNo() == before)
            break;
    }
    letMessagesRun();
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
    (void)cdsDPScore.setValue(u"TotalScore", 0);
    (void)cdsDPScore.post();
}

void Tdm::RecalcTotalScores()
{
    if (!cdsDPScore.isActive())
        return;
    // Editing TotalScore moves a row when the rows are sorted by it, so the walk goes by student
    // code, never by the cursor's next row.
    QStringList codes;
    for (cdsDPScore.first(); !cdsDPScore.eof(); cdsDPScore.next())
        codes << cdsDPScore.asString(u"StudentCode");
    for (const QString& code : std::as_const(codes)) {
        if (!cdsDPScore.locate(QStringLiteral("StudentCode"), {code}))
            continue;
        const qint64 total = cdsDPScore.asInteger(u"BYScore") + cdsDPScore.asInteger(u"PPScore");
        if (cdsDPScore.asInteger(u"TotalScore") != total && cdsDPScore.edit()) {
            (void)cdsDPScore.setValue(u"TotalScore", total);
            (void)cdsDPScore.post();
        }
    }
    // The totals are shown, not sent: the server keeps its own by the records.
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
        if (cdsDPDetail.recNo() == before)
            break;
    }
    // Not inside the walk: a handler that ran there could change the filter or move the cursor.
    letMessagesRun();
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
