// Evaluation items, evaluation records and score totals (query and update services).
#include "access.h"
#include "commatext.h"
#include "dispatcher.h"
#include "scores.h"
#include "storage/database.h"
#include "storage/defaults.h"
#include "storage/sqliterows.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kMaxItemValue = 100;
constexpr int kMaxNameLength = 50;

// ---- evaluation items ----

// A teacher starts with the school's default items. They are copied to the teacher on the first
// change, so that editing one item does not lose the others.
void materialiseItems(CallContext& ctx)
{
    if (ctx.db.scalar(QStringLiteral("SELECT items_ready FROM users WHERE id = ?"), {ctx.user.id})
            .toLongLong() != 0)
        return;
    ctx.db.exec(
        QStringLiteral("INSERT INTO dp_items (teacher_code, item_name, item_type, item_value, item_image,"
                       " sort_order) SELECT ?, item_name, item_type, item_value, item_image, sort_order"
                       " FROM dp_items d WHERE d.teacher_code = ? AND NOT EXISTS (SELECT 1 FROM dp_items o"
                       " WHERE o.teacher_code = ? AND o.item_name = d.item_name)"),
        {ctx.user.code, defaults::systemUser(), ctx.user.code});
    ctx.db.exec(QStringLiteral("UPDATE users SET items_ready = 1 WHERE id = ?"), {ctx.user.id});
}

QVariant qDPItems(CallContext& ctx)
{
    rights::requireTeacher(ctx, ctx.text(0));
    const bool ready =
        ctx.db.scalar(QStringLiteral("SELECT items_ready FROM users WHERE id = ?"), {ctx.user.id})
            .toLongLong() != 0;
    const QString owner = ready ? ctx.user.code : defaults::systemUser();
    return QVariant::fromValue(packetFromRows(
        {field(QStringLiteral("ItemName"), FieldType::String, kMaxNameLength),
         field(QStringLiteral("ItemType"), FieldType::String, 1),
         field(QStringLiteral("ItemValue"), FieldType::Integer),
         field(QStringLiteral("ItemImage"), FieldType::String, 20)},
        ctx.db.rows(QStringLiteral("SELECT item_name, item_type, item_value, item_image FROM dp_items"
                                   " WHERE teacher_code = ? ORDER BY item_type DESC, sort_order,"
                                   " item_name"),
                    {owner})));
}

// Item text: name, value, type, image, user code, user name, old name (empty for a new item).
QVariant upDPType(CallContext& ctx)
{
    const QStringList parts = commatext::split(ctx.text(0));
    if (parts.size() < 7)
        throw CallError(QStringLiteral("点评项目数据不完整"));
    const QString name = parts.at(0).trimmed();
    bool numberOk = false;
    const int value = parts.at(1).trimmed().toInt(&numberOk);
    const QString type = parts.at(2).trimmed();
    const QString image = parts.at(3).trimmed();
    rights::requireTeacher(ctx, parts.at(4));
    const QString oldName = parts.at(6).trimmed();
    if (name.isEmpty() || name.size() > kMaxNameLength)
        throw CallError(QStringLiteral("点评项目名称不能为空，且不能超过 %1 个字").arg(kMaxNameLength));
    if (!numberOk || value < 1 || value > kMaxItemValue)
        throw CallError(QStringLiteral("点评分值必须是 1 到 %1 之间的整数").arg(kMaxItemValue));
    if (type != u"+" && type != u"-")
        throw CallError(QStringLiteral("点评类型必须是“+”或“-”"));
    if (image.size() > 20)
        throw CallError(QStringLiteral("图标名称过长"));
    materialiseItems(ctx);
    const QString& t = ctx.user.code;
    const bool nameTaken =
        !ctx.db
             .scalar(QStringLiteral("SELECT 1 FROM dp_items WHERE teacher_code = ? AND item_name = ?"),
                     {t, name})
             .isNull();
    const bool oldExists =
        !oldName.isEmpty() &&
        !ctx.db
             .scalar(QStringLiteral("SELECT 1 FROM dp_items WHERE teacher_code = ? AND item_name = ?"),
                     {t, oldName})
             .isNull();
    if (oldExists) {
        if (nameTaken && name != oldName)
            throw CallError(QStringLiteral("点评项目“%1”已存在").arg(name));
        ctx.db.exec(
            QStringLiteral("UPDATE dp_items SET item_name = ?, item_type = ?, item_value = ?, item_image = ?"
                           " WHERE teacher_code = ? AND item_name = ?"),
            {name, type, value, image, t, oldName});
    } else {
        if (nameTaken)
            throw CallError(QStringLiteral("点评项目“%1”已存在").arg(name));
        const qint64 order =
            ctx.db
                .scalar(QStringLiteral(
                            "SELECT COALESCE(MAX(sort_order), 0) + 1 FROM dp_items WHERE teacher_code = ?"),
                        {t})
                .toLongLong();
        ctx.db.exec(
            QStringLiteral("INSERT INTO dp_items (teacher_code, item_name, item_type, item_value, item_image,"
                           " sort_order) VALUES (?, ?, ?, ?, ?, ?)"),
            {t, name, type, value, image, order});
    }
    return qint64(1);
}

QVariant delDPType(CallContext& ctx)
{
    rights::requireTeacher(ctx, ctx.text(0));
    const QString name = ctx.text(1).trimmed();
    materialiseItems(ctx);
    const int removed =
        ctx.db
            .exec(QStringLiteral("DELETE FROM dp_items WHERE teacher_code = ? AND item_name = ?"),
                  {ctx.user.code, name})
            .numRowsAffected();
    return qint64(removed > 0 ? 1 : 0);
}

// ---- evaluation records ----

QList<FieldDef> recordFields()
{
    return {field(QStringLiteral("ID"), FieldType::Integer),
            field(QStringLiteral("SchoolCode"), FieldType::String, 11),
            field(QStringLiteral("GradeCode"), FieldType::String, 4),
            field(QStringLiteral("ClassCode"), FieldType::String, 3),
            field(QStringLiteral("InYear"), FieldType::Integer),
            field(QStringLiteral("ItemName"), FieldType::String, kMaxNameLength),
            field(QStringLiteral("ItemType"), FieldType::String, 1),
            field(QStringLiteral("ItemValue"), FieldType::Integer),
            field(QStringLiteral("DPObjectType"), FieldType::String, 1),
            field(QStringLiteral("DPObjectCode"), FieldType::String, 38),
            field(QStringLiteral("TeacherCode"), FieldType::String, 38),
            field(QStringLiteral("CreateDate"), FieldType::DateTime)};
}

// The records of a class in a period as QDPDetails and its two companions read them: the
// caller's own records of the class, from the from date (when given) to before the to date.
struct PeriodFilter
{
    QString where;
    QVariantList params;
};

PeriodFilter periodFilter(CallContext& ctx)
{
    const ClassRef ref{ctx.text(0), ctx.integer(6), ctx.text(1), ctx.text(2)};
    const QString from = dateArgument(ctx.text(3), QStringLiteral("起始日期"));
    const QString to = dateArgument(ctx.text(4), QStringLiteral("截止日期"));
    rights::requireTeacher(ctx, ctx.text(5));
    rights::requireClass(ctx, ref);
    PeriodFilter f;
    f.where = QStringLiteral(" WHERE school_code = ? AND in_year = ? AND grade_code = ? AND class_code = ?"
                             " AND teacher_code = ?");
    f.params = {ref.school, ref.year, ref.grade, ref.cls, ctx.user.code};
    if (!from.isEmpty()) {
        f.where += QStringLiteral(" AND create_date >= ?");
        f.params << from;
    }
    if (!to.isEmpty()) {
        // The end date is the day after the last day shown: the stored "yyyy-MM-dd HH:mm:ss" of
        // that day sorts after the bare date, so it is excluded.
        f.where += QStringLiteral(" AND create_date < ?");
        f.params << to;
    }
    return f;
}

const QString kRecordColumns =
    QStringLiteral("SELECT id, school_code, grade_code, class_code, in_year, item_name, item_type,"
                   " item_value, object_type, object_code, teacher_code, create_date FROM dp_records");

QVariant qDPDetails(CallContext& ctx)
{
    const PeriodFilter f = periodFilter(ctx);
    return QVariant::fromValue(packetFromRows(
        recordFields(),
        ctx.db.rows(kRecordColumns + f.where + QStringLiteral(" ORDER BY create_date, id"), f.params)));
}

// One row per item, kind and object: the sum of the values, the number of records and the date
// of the first. The rows come in no particular order: sorting them here would cost the server a
// second pass over its grouping, the client orders the few rows itself.
// SQLite has no hash aggregation: its GROUP BY sorts every record of the period, which for a
// report of a hundred thousand records was most of the call. On SQLite the records are read from
// the covering class index and folded here instead, with the same rows as the GROUP BY gives.
QList<QVariantList> summedRowsSqlite(Database& db, const PeriodFilter& f)
{
    SqliteRows rows(db,
                    QStringLiteral("SELECT item_name, item_type, object_type, object_code, item_value,"
                                   " create_date FROM dp_records") +
                        f.where,
                    f.params);
    struct Sum
    {
        std::string item, type, objectType, objectCode, first;
        qint64 value = 0;
        qint64 count = 0;
    };
    std::vector<Sum> sums;
    std::unordered_map<std::string, std::size_t> byKey;
    std::string key;
    while (rows.next()) {
        // Each text with its length in front: no two different rows share a key.
        key.clear();
        for (int column = 0; column < 4; ++column) {
            const std::string_view text = rows.text(column);
            const auto length = std::uint32_t(text.size());
            key.append(reinterpret_cast<const char*>(&length), sizeof length).append(text);
        }
        const std::string_view created = rows.text(5);
        const auto [at, added] = byKey.try_emplace(key, sums.size());
        if (added) {
            sums.push_back(Sum{std::string(rows.text(0)), std::string(rows.text(1)),
                               std::string(rows.text(2)), std::string(rows.text(3)), std::string(created), 0,
                               0});
        }
        Sum& sum = sums[at->second];
        sum.value += rows.integer(4);
        ++sum.count;
        if (created < sum.first)
            sum.first = created;
    }
    QList<QVariantList> out;
    out.reserve(qsizetype(sums.size()));
    auto text = [](const std::string& bytes) {
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    };
    for (const Sum& sum : sums)
        out.append({text(sum.item), text(sum.type), sum.value, text(sum.objectType), text(sum.objectCode),
                    sum.count, text(sum.first)});
    return out;
}

// One row per item, kind and object: the sum of the values, the number of records and the date
// of the first. The rows come in no particular order: the client orders the few rows itself.
QVariant qDPSummary(CallContext& ctx)
{
    const PeriodFilter f = periodFilter(ctx);
    const QList<QVariantList> rows =
        ctx.db.dialect() == Dialect::Sqlite
            ? summedRowsSqlite(ctx.db, f)
            : ctx.db.rows(QStringLiteral("SELECT item_name, item_type, SUM(item_value), object_type,"
                                         " object_code, COUNT(*), MIN(create_date) FROM dp_records") +
                              f.where +
                              QStringLiteral(" GROUP BY item_name, item_type, object_type, object_code"),
                          f.params);
    return QVariant::fromValue(
        packetFromRows({field(QStringLiteral("ItemName"), FieldType::String, kMaxNameLength),
                        field(QStringLiteral("ItemType"), FieldType::String, 1),
                        field(QStringLiteral("ItemValue"), FieldType::Integer),
                        field(QStringLiteral("DPObjectType"), FieldType::String, 1),
                        field(QStringLiteral("DPObjectCode"), FieldType::String, 38),
                        field(QStringLiteral("RecordCount"), FieldType::Integer),
                        field(QStringLiteral("CreateDate"), FieldType::DateTime)},
                       rows));
}

// QDPDetails narrowed to one item (argument 7) and/or to the records that count for one student
// (argument 8): given to the student, to the whole class, or to the group given as argument 9.
QVariant qDPDetailsFor(CallContext& ctx)
{
    PeriodFilter f = periodFilter(ctx);
    const QString item = ctx.text(7);
    const QString student = ctx.text(8).trimmed();
    const QString group = ctx.text(9).trimmed();
    if (!item.isEmpty()) {
        f.where += QStringLiteral(" AND item_name = ?");
        f.params << item;
    }
    if (!student.isEmpty()) {
        f.where += QStringLiteral(" AND (object_code = ? OR object_type = 'C'");
        f.params << student;
        if (!group.isEmpty()) {
            f.where += QStringLiteral(" OR (object_type = 'G' AND object_code = ?)");
            f.params << group;
        }
        f.where += QLatin1Char(')');
    }
    return QVariant::fromValue(packetFromRows(
        recordFields(),
        ctx.db.rows(kRecordColumns + f.where + QStringLiteral(" ORDER BY create_date, id"), f.params)));
}

struct StoredRecord
{
    qint64 id = 0;
    scores::RecordMove move;
    bool movesKept = false; // what it gave is in score_moves
};

// Checks one record row of a delta against the caller's rights and the class's members.
scores::RecordMove checkedRecord(CallContext& ctx, const DeltaFields& f, const Row& row)
{
    scores::RecordMove m;
    m.cls.school = f.has(u"SchoolCode") ? f.text(row, u"SchoolCode").trimmed() : ctx.user.schoolCode;
    m.cls.grade = f.text(row, u"GradeCode").trimmed();
    m.cls.cls = f.text(row, u"ClassCode").trimmed();
    m.cls.year = f.integer(row, u"InYear");
    m.teacher = f.has(u"TeacherCode") ? f.text(row, u"TeacherCode") : ctx.user.code;
    rights::requireTeacher(ctx, m.teacher);
    m.teacher = ctx.user.code;
    rights::requireClass(ctx, m.cls);
    m.itemType = f.text(row, u"ItemType").trimmed();
    m.value = f.integer(row, u"ItemValue");
    m.objectType = f.text(row, u"DPObjectType").trimmed().toUpper();
    m.objectCode = f.text(row, u"DPObjectCode").trimmed();
    const QString itemName = f.text(row, u"ItemName").trimmed();
    if (itemName.isEmpty() || itemName.size() > kMaxNameLength)
        throw CallError(QStringLiteral("点评记录缺少点评项目名称"));
    if (m.itemType != u"+" && m.itemType != u"-")
        throw CallError(QStringLiteral("点评记录的类型必须是“+”或“-”"));
    // Praise carries positive points, needs-improvement negative ones; a record against its own
    // sign would move the wrong total.
    if ((m.itemType == u"+" && m.value < 0) || (m.itemType == u"-" && m.value > 0) ||
        qAbs(m.value) > kMaxItemValue)
        throw CallError(QStringLiteral("点评分值 %1 与类型“%2”不符").arg(m.value).arg(m.itemType));
    if (m.objectType == u"S") {
        rights::requireStudentInClass(ctx, m.cls, m.objectCode);
    } else if (m.objectType == u"G") {
        if (ctx.db
                .scalar(QStringLiteral(
                            "SELECT 1 FROM class_groups WHERE id = ? AND school_code = ? AND in_year = ?"
                            " AND grade_code = ? AND class_code = ? AND teacher_code = ?"),
                        {m.objectCode, m.cls.school, m.cls.year, m.cls.grade, m.cls.cls, ctx.user.code})
                .isNull())
            throw CallError(QStringLiteral("小组 %1 不存在或不属于该班级").arg(m.objectCode));
    } else if (m.objectType == u"C") {
        if (m.objectCode.compare(u"ALL", Qt::CaseInsensitive) != 0)
            throw CallError(QStringLiteral("全班点评的对象代码必须是 ALL"));
        m.objectCode = QStringLiteral("ALL");
    } else {
        throw CallError(QStringLiteral("未知的点评对象类型“%1”").arg(m.objectType));
    }
    return m;
}

std::optional<StoredRecord> loadRecord(CallContext& ctx, qint64 id)
{
    const auto rows = ctx.db.rows(
        QStringLiteral("SELECT school_code, in_year, grade_code, class_code, teacher_code,"
                       " object_type, object_code, item_type, item_value, moves_kept FROM dp_records"
                       " WHERE id = ?"),
        {id});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList& r = rows.first();
    StoredRecord s;
    s.id = id;
    s.move.cls = ClassRef{r.at(0).toString(), r.at(1).toLongLong(), r.at(2).toString(), r.at(3).toString()};
    s.move.teacher = r.at(4).toString();
    s.move.objectType = r.at(5).toString();
    s.move.objectCode = r.at(6).toString();
    s.move.itemType = r.at(7).toString();
    s.move.value = r.at(8).toLongLong();
    s.movesKept = r.at(9).toLongLong() != 0;
    if (s.move.teacher != ctx.user.code || s.move.cls.school != ctx.user.schoolCode)
        throw CallError(QStringLiteral("无权删除其他教师的点评记录"));
    return s;
}

bool deleteRecord(CallContext& ctx, qint64 id)
{
    const auto stored = loadRecord(ctx, id);
    if (!stored)
        return false;
    // Delete first and take the move back only when this call deleted the row: of two calls
    // deleting the same record at once (PostgreSQL, READ COMMITTED) the second finds nothing
    // here, instead of taking the points back twice.
    if (ctx.db.exec(QStringLiteral("DELETE FROM dp_records WHERE id = ?"), {id}).numRowsAffected() != 1)
        return false;
    scores::takeBack(ctx.db, id, stored->move, stored->movesKept);
    return true;
}

constexpr int kMaxRecordKeyLength = 64;

// The record a key names, stored by an earlier call of the same teacher, or 0.
qint64 recordWithKey(CallContext& ctx, const QString& key)
{
    return ctx.db
        .scalar(QStringLiteral("SELECT id FROM dp_records WHERE teacher_code = ? AND record_key = ?"),
                {ctx.user.code, key})
        .toLongLong();
}

// Records with a client's key (a `RecordKey` field) are answered record by record: a packet of
// RecordKey, ID (the stored record's, also when an earlier call stored it) and Error (why the
// record was refused; the other records are stored all the same). Without keys a refused record
// refuses the whole call, as older clients expect.
QVariant upDPDetails(CallContext& ctx)
{
    const Delta delta = ctx.delta(0);
    const DeltaFields f(delta);
    if (!delta.modifications.isEmpty())
        throw CallError(QStringLiteral("点评记录保存后不能修改"));
    for (const Row& row : delta.deletions)
        deleteRecord(ctx, f.integer(row, u"ID"));
    const bool keyed = f.has(u"RecordKey");
    QList<QVariantList> answers;
    for (const Row& row : delta.inserts) {
        const QString key = keyed ? f.text(row, u"RecordKey").trimmed() : QString();
        if (key.size() > kMaxRecordKeyLength)
            throw CallError(QStringLiteral("点评记录的标识过长"));
        if (!key.isEmpty()) {
            if (const qint64 stored = recordWithKey(ctx, key); stored > 0) {
                answers.append({key, stored, QString()});
                continue;
            }
        }
        scores::RecordMove m;
        try {
            m = checkedRecord(ctx, f, row);
        } catch (const CallError& refused) {
            if (key.isEmpty())
                throw;
            answers.append({key, qint64(0), refused.message()});
            continue;
        }
        QDateTime created = f.dateTime(row, u"CreateDate");
        if (!created.isValid())
            created = QDateTime::currentDateTime();
        const qint64 id = ctx.db.insertReturningId(
            QStringLiteral(
                "INSERT INTO dp_records (school_code, grade_code, class_code, in_year, item_name, item_type,"
                " item_value, object_type, object_code, teacher_code, create_date, record_key, moves_kept)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
            {m.cls.school, m.cls.grade, m.cls.cls, m.cls.year, f.text(row, u"ItemName").trimmed(), m.itemType,
             m.value, m.objectType, m.objectCode, m.teacher, storedDateTime(created),
             key.isEmpty() ? QVariant() : QVariant(key)});
        scores::give(ctx.db, id, m);
        answers.append({key, id, QString()});
    }
    ctx.setArg(2, qint64(0));
    if (!keyed)
        return qint64(0);
    return QVariant::fromValue(packetFromRows({field(QStringLiteral("RecordKey"), FieldType::String, 64),
                                               field(QStringLiteral("ID"), FieldType::Integer),
                                               field(QStringLiteral("Error"), FieldType::String, 200)},
                                              answers));
}

QVariant delDPData(CallContext& ctx)
{
    return qint64(deleteRecord(ctx, ctx.integer(0)) ? 1 : 0);
}

// ---- score totals ----

QVariant qDPScore(CallContext& ctx)
{
    const ClassRef ref{ctx.text(0), ctx.integer(4), ctx.text(1), ctx.text(2)};
    rights::requireTeacher(ctx, ctx.text(3));
    rights::requireClass(ctx, ref);
    // One row per student of the class, so that the client's local moves always find their row.
    const auto rows = ctx.db.rows(
        QStringLiteral(
            "SELECT s.code, COALESCE(d.by_score, 0), COALESCE(d.pp_score, 0),"
            " COALESCE(d.by_score, 0) + COALESCE(d.pp_score, 0), s.school_code, s.grade_code,"
            " s.class_code, s.in_year, ? FROM students s LEFT JOIN dp_scores d"
            " ON d.school_code = s.school_code AND d.in_year = s.in_year AND d.grade_code = s.grade_code"
            " AND d.class_code = s.class_code AND d.student_code = s.code AND d.teacher_code = ?"
            " WHERE s.school_code = ? AND s.in_year = ? AND s.grade_code = ? AND s.class_code = ?"
            " ORDER BY s.code"),
        {ctx.user.code, ctx.user.code, ref.school, ref.year, ref.grade, ref.cls});
    if (rows.isEmpty())
        return {};
    return QVariant::fromValue(packetFromRows({field(QStringLiteral("StudentCode"), FieldType::String, 30),
                                               field(QStringLiteral("BYScore"), FieldType::Integer),
                                               field(QStringLiteral("PPScore"), FieldType::Integer),
                                               field(QStringLiteral("TotalScore"), FieldType::Integer),
                                               field(QStringLiteral("SchoolCode"), FieldType::String, 11),
                                               field(QStringLiteral("GradeCode"), FieldType::String, 4),
                                               field(QStringLiteral("ClassCode"), FieldType::String, 3),
                                               field(QStringLiteral("InYear"), FieldType::Integer),
                                               field(QStringLiteral("TeacherCode"), FieldType::String, 38)},
                                              rows));
}

// The class of a score row: its own class fields, else the student's current class.
ClassRef scoreRowClass(CallContext& ctx, const DeltaFields& f, const Row& row, const QString& student)
{
    ClassRef ref;
    if (f.has(u"GradeCode") && f.has(u"ClassCode") && f.has(u"InYear")) {
        ref.school = f.has(u"SchoolCode") ? f.text(row, u"SchoolCode").trimmed() : ctx.user.schoolCode;
        ref.grade = f.text(row, u"GradeCode").trimmed();
        ref.cls = f.text(row, u"ClassCode").trimmed();
        ref.year = f.integer(row, u"InYear");
    } else {
        const auto rows =
            ctx.db.rows(QStringLiteral("SELECT school_code, in_year, grade_code, class_code FROM students"
                                       " WHERE school_code = ? AND code = ?"),
                        {ctx.user.schoolCode, student});
        if (rows.isEmpty())
            throw CallError(QStringLiteral("学生 %1 不存在").arg(student));
        const auto& r = rows.first();
        ref = ClassRef{r.at(0).toString(), r.at(1).toLongLong(), r.at(2).toString(), r.at(3).toString()};
    }
    rights::requireClass(ctx, ref);
    rights::requireStudentInClass(ctx, ref, student);
    return ref;
}

// A score row is a reset: totals that are zero clear the student's totals now. Other totals only
// repeat what the stored records have moved already and are ignored, so that a save never writes
// totals over points that records gave meanwhile (from this computer or another).
void resetScoreRow(CallContext& ctx, const DeltaFields& f, const Row& row)
{
    const QString student = f.text(row, u"StudentCode").trimmed();
    if (student.isEmpty())
        throw CallError(QStringLiteral("分数记录缺少学生代码"));
    if (f.has(u"TeacherCode") && !f.value(row, u"TeacherCode").isNull())
        rights::requireTeacher(ctx, f.text(row, u"TeacherCode"));
    const ClassRef ref = scoreRowClass(ctx, f, row, student);
    if (f.integer(row, u"BYScore") == 0 && f.integer(row, u"PPScore") == 0)
        scores::resetStudent(ctx.db, ref, ctx.user.code, student);
}

QVariant upDPScores(CallContext& ctx)
{
    const Delta delta = ctx.delta(0);
    const DeltaFields f(delta);
    for (const Row& row : delta.deletions) {
        const QString student = f.text(row, u"StudentCode").trimmed();
        const ClassRef ref = scoreRowClass(ctx, f, row, student);
        scores::resetStudent(ctx.db, ref, ctx.user.code, student);
    }
    for (const Delta::Modification& m : delta.modifications) {
        if (f.text(m.oldValues, u"StudentCode").trimmed() != f.text(m.newValues, u"StudentCode").trimmed())
            throw CallError(QStringLiteral("分数记录的学生代码不能修改"));
        resetScoreRow(ctx, f, m.newValues);
    }
    for (const Row& row : delta.inserts)
        resetScoreRow(ctx, f, row);
    ctx.setArg(2, qint64(0));
    return qint64(0);
}

} // namespace

QList<MethodDef> evaluationMethods()
{
    return {
        {.remote = &remote::QDPItems, .handler = &qDPItems},
        {.remote = &remote::UpDPType, .handler = &upDPType},
        {.remote = &remote::DelDPType, .handler = &delDPType},
        {.remote = &remote::QDPDetails, .handler = &qDPDetails},
        {.remote = &remote::QDPSummary, .handler = &qDPSummary},
        {.remote = &remote::QDPDetailsFor, .handler = &qDPDetailsFor},
        {.remote = &remote::UpDPDetails, .handler = &upDPDetails},
        {.remote = &remote::DelDPData, .handler = &delDPData},
        {.remote = &remote::QDPScore, .handler = &qDPScore},
        {.remote = &remote::UpDPScores, .handler = &upDPScores},
    };
}
