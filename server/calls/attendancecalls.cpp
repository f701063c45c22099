// Attendance records and their details (query and update services).
#include "access.h"
#include "dispatcher.h"
#include "storage/database.h"

namespace {

// The longest client key a record may carry. The RecordKey field size and the length check in
// upKQData both use it, so the two stay equal.
constexpr int kMaxRecordKeyLength = 64;

// Field layout of the record packets. Its order must match the columns of kRecordSelect, because
// packetFromRows fills field i from column i.
QList<FieldDef> recordFields()
{
    return {field(QStringLiteral("ID"), FieldType::Integer),
            field(QStringLiteral("SchoolCode"), FieldType::String, 11),
            field(QStringLiteral("GradeCode"), FieldType::String, 4),
            field(QStringLiteral("ClassCode"), FieldType::String, 3),
            field(QStringLiteral("InYear"), FieldType::Integer),
            field(QStringLiteral("TeacherCode"), FieldType::String, 38),
            field(QStringLiteral("KqDate"), FieldType::String, 10),
            field(QStringLiteral("CreateDate"), FieldType::DateTime),
            field(QStringLiteral("RecordKey"), FieldType::String, kMaxRecordKeyLength)};
}

// Field layout of the detail packets, in the column order of both detail selects.
QList<FieldDef> detailFields()
{
    return {field(QStringLiteral("KqID"), FieldType::Integer),
            field(QStringLiteral("StudentCode"), FieldType::String, 30),
            field(QStringLiteral("KqState"), FieldType::Integer),
            field(QStringLiteral("CreateDate"), FieldType::DateTime)};
}

// Base select for one teacher's records of one class. It binds school, entry year, grade, class
// and teacher code in that order, and callers append date bounds and ORDER BY.
const QString kRecordSelect = QStringLiteral(
    "SELECT id, school_code, grade_code, class_code, in_year, teacher_code, kq_date, create_date,"
    " record_key FROM kq_records"
    " WHERE school_code = ? AND in_year = ? AND grade_code = ? AND class_code = ? AND teacher_code = ?");

// A record id with the class it belongs to. Detail writes check each student against this class's
// roll.
struct KqRecord
{
    qint64 id = 0;
    ClassRef cls;
};

// The caller's own attendance record; refuses another teacher's.
std::optional<KqRecord> ownRecord(CallContext& ctx, qint64 id)
{
    const auto rows =
        ctx.db.rows(QStringLiteral("SELECT school_code, in_year, grade_code, class_code, teacher_code"
                                   " FROM kq_records WHERE id = ?"),
                    {id});
    // An unknown id gives nullopt rather than an error, so each caller decides: deletions skip it,
    // while recordFor refuses it.
    if (rows.isEmpty())
        return std::nullopt;
    const auto& r = rows.first();
    // Columns 4 and 0 are teacher_code and school_code. Both must be the caller's, so a record
    // with the caller's teacher code in another school is refused too.
    if (r.at(4).toString() != ctx.user.code || r.at(0).toString() != ctx.user.schoolCode)
        throw CallError(QStringLiteral("无权操作其他教师的考勤记录"));
    return KqRecord{
        id, ClassRef{r.at(0).toString(), r.at(1).toLongLong(), r.at(2).toString(), r.at(3).toString()}};
}

// The caller's record stored under a client's key by an earlier call.
std::optional<KqRecord> recordWithKey(CallContext& ctx, const QString& key)
{
    // The lookup runs only among the caller's own records, so the same key used by two teachers
    // finds only one's own.
    const auto rows =
        ctx.db.rows(QStringLiteral("SELECT id, school_code, in_year, grade_code, class_code"
                                   " FROM kq_records WHERE teacher_code = ? AND record_key = ?"),
                    {ctx.user.code, key});
    if (rows.isEmpty())
        return std::nullopt;
    const auto& r = rows.first();
    return KqRecord{r.at(0).toLongLong(), ClassRef{r.at(1).toString(), r.at(2).toLongLong(),
                                                   r.at(3).toString(), r.at(4).toString()}};
}

qint64 checkedState(qint64 state)
{
    // Only states 0 to 3 pass. A 4 or a -1 throws, which undoes the whole call.
    if (state < 0 || state > 3)
        throw CallError(QStringLiteral("考勤状态 %1 无效（0 出勤，1 迟到，2 缺勤，3 请假）").arg(state));
    return state;
}

// Sets one student's state in a record. The (kq_id, student_code) conflict target replaces any
// existing row for that pair, so repeating the call leaves one row with the latest values. The
// student must be on the record's class roll.
void upsertDetail(CallContext& ctx, const KqRecord& rec, const QString& student, qint64 state,
                  const QString& created)
{
    rights::requireStudentInClass(ctx, rec.cls, student);
    ctx.db.exec(QStringLiteral(
                    "INSERT INTO kq_details (kq_id, student_code, kq_state, create_date) VALUES (?, ?, ?, ?)"
                    " ON CONFLICT (kq_id, student_code) DO UPDATE SET kq_state = excluded.kq_state,"
                    " create_date = excluded.create_date"),
                {rec.id, student, checkedState(state), created});
}

// QKQInfos: School, var Grade, var Class, week start, end (empty: none), Teacher, Year.
QVariant qKQInfos(CallContext& ctx)
{
    // The year is argument 6 while the class parts are arguments 0 to 2, following the call's
    // argument order.
    const ClassRef ref{ctx.text(0), ctx.integer(6), ctx.text(1), ctx.text(2)};
    const QString from = dateArgument(ctx.text(3), QStringLiteral("起始日期"));
    const QString to = dateArgument(ctx.text(4), QStringLiteral("截止日期"));
    rights::requireTeacher(ctx, ctx.text(5));
    rights::requireClass(ctx, ref);
    QString sql = kRecordSelect;
    QVariantList params{ref.school, ref.year, ref.grade, ref.cls, ctx.user.code};
    // An empty bound adds no condition. The upper bound is exclusive, so passing the day after a
    // week's last day covers the whole week.
    if (!from.isEmpty()) {
        sql += QStringLiteral(" AND kq_date >= ?");
        params << from;
    }
    if (!to.isEmpty()) {
        sql += QStringLiteral(" AND kq_date < ?");
        params << to;
    }
    // The newest first: the client shows the details of the first record.
    return QVariant::fromValue(packetFromRows(
        recordFields(), ctx.db.rows(sql + QStringLiteral(" ORDER BY kq_date DESC, id DESC"), params)));
}

QVariant qKQDetail(CallContext& ctx)
{
    const qint64 id = ctx.integer(0);
    QList<QVariantList> rows;
    // Id 0 gives an empty packet without a lookup, and so does an unknown id. Another teacher's
    // record throws inside ownRecord.
    if (id != 0 && ownRecord(ctx, id))
        rows = ctx.db.rows(QStringLiteral("SELECT kq_id, student_code, kq_state, create_date FROM kq_details"
                                          " WHERE kq_id = ? ORDER BY student_code"),
                           {id});
    return QVariant::fromValue(packetFromRows(detailFields(), rows));
}

// QKQInfoAndDetail: School, Grade, Class, first day, day after the last day, Teacher, Year, var details.
QVariant qKQInfoAndDetail(CallContext& ctx)
{
    const ClassRef ref{ctx.text(0), ctx.integer(6), ctx.text(1), ctx.text(2)};
    const QString from = dateArgument(ctx.text(3), QStringLiteral("起始日期"));
    const QString to = dateArgument(ctx.text(4), QStringLiteral("截止日期"));
    rights::requireTeacher(ctx, ctx.text(5));
    rights::requireClass(ctx, ref);
    // cond serves both the detail subquery and the record select, so both read exactly the same
    // records. One params list fits both because their placeholders come in the same order.
    QString cond;
    QVariantList params{ref.school, ref.year, ref.grade, ref.cls, ctx.user.code};
    if (!from.isEmpty()) {
        cond += QStringLiteral(" AND kq_date >= ?");
        params << from;
    }
    if (!to.isEmpty()) {
        cond += QStringLiteral(" AND kq_date < ?");
        params << to;
    }
    DataPacket details = packetFromRows(
        detailFields(),
        ctx.db.rows(QStringLiteral(
                        "SELECT d.kq_id, d.student_code, d.kq_state, d.create_date FROM kq_details d"
                        " WHERE d.kq_id IN (SELECT id FROM kq_records WHERE school_code = ? AND in_year = ?"
                        " AND grade_code = ? AND class_code = ? AND teacher_code = ?") +
                        cond + QStringLiteral(") ORDER BY d.kq_id, d.student_code"),
                    params));
    // The details travel back through by-reference argument 7 and the records as the result. The
    // records are in ascending order here, unlike qKQInfos.
    ctx.setArg(7, QVariant::fromValue(std::move(details)));
    return QVariant::fromValue(packetFromRows(
        recordFields(), ctx.db.rows(kRecordSelect + cond + QStringLiteral(" ORDER BY kq_date, id"), params)));
}

// UpKQData: records delta, details delta, var outcome. Details sent with KqID 0 belong to the
// record sent with them.
QVariant upKQData(CallContext& ctx)
{
    const Delta records = ctx.delta(0);
    const Delta details = ctx.delta(1);
    const DeltaFields rf(records);
    const DeltaFields df(details);
    // Saved records are never edited in place; they can only be deleted and sent again.
    if (!records.modifications.isEmpty())
        throw CallError(QStringLiteral("考勤记录保存后不能修改日期或班级"));
    // recordFor maps KqID 0 to the last record created in this call, so with several new records
    // such a detail would be ambiguous and is refused. Several new records without KqID-0 details
    // pass.
    if (records.inserts.size() > 1 && !details.inserts.isEmpty()) {
        for (const Row& row : details.inserts)
            if (df.integer(row, u"KqID") == 0)
                throw CallError(QStringLiteral("一次只能保存一条新的考勤记录"));
    }
    // Deletions run first and remove a record's details with it. An unknown id is skipped, and
    // another teacher's record throws.
    for (const Row& row : records.deletions) {
        if (auto rec = ownRecord(ctx, rf.integer(row, u"ID"))) {
            ctx.db.exec(QStringLiteral("DELETE FROM kq_details WHERE kq_id = ?"), {rec->id});
            ctx.db.exec(QStringLiteral("DELETE FROM kq_records WHERE id = ?"), {rec->id});
        }
    }
    std::optional<KqRecord> created;
    for (const Row& row : records.inserts) {
        // A TeacherCode sent must be the caller's. The row stored always carries the caller's
        // code.
        if (rf.has(u"TeacherCode") && !rf.value(row, u"TeacherCode").isNull())
            rights::requireTeacher(ctx, rf.text(row, u"TeacherCode"));
        // Without a SchoolCode field the caller's school is used, and requireClass then checks the
        // class against the caller's reach.
        const ClassRef ref{rf.has(u"SchoolCode") ? rf.text(row, u"SchoolCode").trimmed()
                                                 : ctx.user.schoolCode,
                           rf.integer(row, u"InYear"), rf.text(row, u"GradeCode").trimmed(),
                           rf.text(row, u"ClassCode").trimmed()};
        rights::requireClass(ctx, ref);
        // Only the first 10 characters are kept, so a value with a time part becomes its day. An
        // empty date means today.
        QString day = rf.text(row, u"KqDate").trimmed().left(10);
        if (day.isEmpty())
            day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // The result is ignored: this only refuses a day that is not yyyy-MM-dd.
        dateArgument(day, QStringLiteral("考勤日期"));
        const QString key = rf.has(u"RecordKey") ? rf.text(row, u"RecordKey").trimmed() : QString();
        if (key.size() > kMaxRecordKeyLength)
            throw CallError(QStringLiteral("考勤记录的标识过长"));
        if (!key.isEmpty()) {
            if (const auto stored = recordWithKey(ctx, key)) {
                // The same save again (its reply was lost, or it was pressed twice): the lesson
                // keeps its one record, and its details become the ones sent now.
                const ClassRef& was = stored->cls;
                // A key already used for a different class is refused rather than moving the
                // stored record to this class.
                if (was.school != ref.school || was.year != ref.year || was.grade != ref.grade ||
                    was.cls != ref.cls)
                    throw CallError(QStringLiteral("考勤记录的标识已用于其他班级"));
                // The old details are cleared so that the details sent now replace them. The
                // record row itself stays as stored.
                ctx.db.exec(QStringLiteral("DELETE FROM kq_details WHERE kq_id = ?"), {stored->id});
                created = stored;
                // Skips the insert. created now points at the stored record, so KqID-0 details
                // attach to it.
                continue;
            }
        }
        // A missing creation time falls back to now. An unparsable text has already thrown in
        // DeltaFields::dateTime.
        QDateTime createdAt = rf.dateTime(row, u"CreateDate");
        if (!createdAt.isValid())
            createdAt = QDateTime::currentDateTime();
        // An empty key is stored as NULL, so records saved without a key never match
        // recordWithKey.
        const qint64 id = ctx.db.insertReturningId(
            QStringLiteral(
                "INSERT INTO kq_records (school_code, grade_code, class_code, in_year, teacher_code, kq_date,"
                " create_date, record_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {ref.school, ref.grade, ref.cls, ref.year, ctx.user.code, day, storedDateTime(createdAt),
             key.isEmpty() ? QVariant() : QVariant(key)});
        // With several inserts only the last one remains in created.
        created = KqRecord{id, ref};
    }
    // Maps a detail's KqID to its record. 0 means the record created or found by key in this call;
    // any other id must be one of the caller's existing records.
    auto recordFor = [&](qint64 kqId) -> KqRecord {
        if (kqId == 0) {
            if (!created)
                throw CallError(QStringLiteral("考勤明细没有对应的考勤记录"));
            return *created;
        }
        auto rec = ownRecord(ctx, kqId);
        if (!rec)
            throw CallError(QStringLiteral("考勤记录不存在（%1）").arg(kqId));
        return *rec;
    };
    for (const Row& row : details.deletions) {
        const qint64 kqId = df.integer(row, u"KqID");
        // Detail deletions with KqID 0, or for an unknown record, are skipped. They run before the
        // upserts, so a row both deleted and sent again ends up stored.
        if (kqId != 0 && ownRecord(ctx, kqId))
            ctx.db.exec(QStringLiteral("DELETE FROM kq_details WHERE kq_id = ? AND student_code = ?"),
                        {kqId, df.text(row, u"StudentCode").trimmed()});
    }
    auto store = [&](const Row& row) {
        const KqRecord rec = recordFor(df.integer(row, u"KqID"));
        QDateTime at = df.dateTime(row, u"CreateDate");
        if (!at.isValid())
            at = QDateTime::currentDateTime();
        upsertDetail(ctx, rec, df.text(row, u"StudentCode").trimmed(), df.integer(row, u"KqState"),
                     storedDateTime(at));
    };
    // A modification is upserted from its new values, so its record and student come from the new
    // row, like an insert.
    for (const Delta::Modification& m : details.modifications)
        store(m.newValues);
    for (const Row& row : details.inserts)
        store(row);
    // Any change in either delta gives 1. A save with no changes at all is refused, which rolls
    // the call back.
    const qint64 outcome = records.changeCount() + details.changeCount() > 0 ? 1 : 0;
    if (outcome == 0)
        throw CallError(QStringLiteral("没有要保存的考勤数据"));
    // The outcome is returned both through by-reference argument 2 and as the result.
    ctx.setArg(2, outcome);
    return outcome;
}

// UpKQPerson: var student code, var state, var record ID. State 0 is stored as well, so that
// the record keeps the teacher's explicit correction.
QVariant upKQPerson(CallContext& ctx)
{
    const QString student = ctx.text(0).trimmed();
    // The state is checked before the record is looked up, so an invalid state is refused even for
    // an unknown record.
    const qint64 state = checkedState(ctx.integer(1));
    const auto rec = ownRecord(ctx, ctx.integer(2));
    // An unknown record answers 0 and changes nothing. Another teacher's record has already
    // thrown.
    if (!rec)
        return qint64(0);
    // nowText stamps the detail with the server's current time, since this call carries no
    // creation time.
    upsertDetail(ctx, *rec, student, state, nowText());
    return qint64(1);
}

QVariant delKQData(CallContext& ctx)
{
    // An unknown id answers 0. Otherwise the details are removed before the record, as in
    // upKQData's deletions.
    const auto rec = ownRecord(ctx, ctx.integer(0));
    if (!rec)
        return qint64(0);
    ctx.db.exec(QStringLiteral("DELETE FROM kq_details WHERE kq_id = ?"), {rec->id});
    ctx.db.exec(QStringLiteral("DELETE FROM kq_records WHERE id = ?"), {rec->id});
    return qint64(1);
}

} // namespace

// Binds each remote method to its handler. The dispatcher indexes this list by object and method
// name.
QList<MethodDef> attendanceMethods()
{
    return {
        {.remote = &remote::QKQInfos, .handler = &qKQInfos},
        {.remote = &remote::QKQDetail, .handler = &qKQDetail},
        {.remote = &remote::UpKQData, .handler = &upKQData},
        {.remote = &remote::UpKQPerson, .handler = &upKQPerson},
        {.remote = &remote::DelKQData, .handler = &delKQData},
        {.remote = &remote::QKQInfoAndDetail, .handler = &qKQInfoAndDetail},
    };
}
