// Record set on 100 000 evaluation records: load, sort, locate, filter-and-walk, delta. The filter
// runs beside SQLite's in-memory database with the same rows and the same WHERE clause.

#include "recordset.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

// Benchmarks a record set on 100 000 generated evaluation rows: loading them from a packet,
// sorting by three fields, locating keys with the set sorted and unsorted, filtering and walking,
// and building the delta after 1 000 edits. packet() generates the rows once, with a fixed seed.
// Every benchmark loads its own RecordSet from that shared packet. The filter benchmark has a twin
// that runs the same condition as the WHERE clause of a query on an in-memory SQLite table filled
// with the same rows, so the two timings are directly comparable.
constexpr int RowCount = 100'000;

// The same text serves as the record set's filter and as SQLite's WHERE clause.
const QString FilterText =
    QStringLiteral("GradeCode='0701' and InYear=2024 and (ItemType='+' or DPObjectType='C')");

// Draws upper-case hex text in braces, in 8-4-4-4-12 form, from the shared generator. The last
// part joins 32 bits shifted left by 16 with 16 more bits, which is up to 48 bits, or twelve hex
// digits.
QString braced(std::mt19937& random)
{
    return QStringLiteral("{%1-%2-%3-%4-%5}")
        .arg(random(), 8, 16, QLatin1Char('0'))
        .arg(random() & 0xffff, 4, 16, QLatin1Char('0'))
        .arg(random() & 0xffff, 4, 16, QLatin1Char('0'))
        .arg(random() & 0xffff, 4, 16, QLatin1Char('0'))
        .arg(qulonglong(random()) << 16 | (random() & 0xffff), 12, 16, QLatin1Char('0'))
        .toUpper();
}

// Evaluation records of one school over a school year: nine grades of twelve classes, five entry
// years, sixteen items (ten praise, six needs-improvement), mostly student records, some group and
// whole-class ones. Rows arrive in no particular ID order.
DataPacket evaluationPacket()
{
    // The fixed seed gives every run the same rows.
    std::mt19937 random(2024);
    // pick(n) yields a value from 0 to n - 1.
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    DataPacket p;
    p.fields = {{QStringLiteral("ID"), FieldType::Integer},
                {QStringLiteral("SchoolCode"), FieldType::String, 11},
                {QStringLiteral("GradeCode"), FieldType::String, 4},
                {QStringLiteral("ClassCode"), FieldType::String, 3},
                {QStringLiteral("InYear"), FieldType::Integer},
                {QStringLiteral("ItemName"), FieldType::String, 30},
                {QStringLiteral("ItemType"), FieldType::String, 1},
                {QStringLiteral("ItemValue"), FieldType::Integer},
                {QStringLiteral("DPObjectType"), FieldType::String, 1},
                {QStringLiteral("DPObjectCode"), FieldType::String, 38},
                {QStringLiteral("TeacherCode"), FieldType::String, 38},
                {QStringLiteral("CreateDate"), FieldType::DateTime}};
    // The first ten items count as praise (item < 10), and the last six as needing improvement.
    const QStringList items = {
        QStringLiteral("积极发言"), QStringLiteral("认真听讲"),   QStringLiteral("作业优秀"),
        QStringLiteral("帮助同学"), QStringLiteral("课堂纪律好"), QStringLiteral("进步明显"),
        QStringLiteral("小组合作"), QStringLiteral("卫生值日"),   QStringLiteral("书写工整"),
        QStringLiteral("主动提问"), QStringLiteral("上课走神"),   QStringLiteral("作业未交"),
        QStringLiteral("迟到"),     QStringLiteral("随意说话"),   QStringLiteral("忘带课本"),
        QStringLiteral("追逐打闹")};
    const QStringList grades = {QStringLiteral("0701"), QStringLiteral("0702"), QStringLiteral("0703"),
                                QStringLiteral("0801"), QStringLiteral("0802"), QStringLiteral("0803"),
                                QStringLiteral("0901"), QStringLiteral("0902"), QStringLiteral("0903")};
    QStringList teachers, groups;
    for (int i = 0; i < 60; ++i)
        teachers.append(braced(random));
    for (int i = 0; i < 200; ++i)
        groups.append(braced(random));
    // The IDs run from 1 000 000 to 1 099 999 and are shuffled. That keeps the rows out of ID
    // order, so sorting by ID has real work to do.
    std::vector<qint64> ids(RowCount);
    std::iota(ids.begin(), ids.end(), qint64(1'000'000));
    std::shuffle(ids.begin(), ids.end(), random);
    const QDateTime start(QDate(2024, 9, 1), QTime(7, 30));
    const QString school = QStringLiteral("33010200001");

    p.rows.reserve(RowCount);
    for (int r = 0; r < RowCount; ++r) {
        const int item = pick(items.size());
        const bool praise = item < 10;
        const int kind = pick(100);
        // Of every 100 draws, 0 to 84 give S, 85 to 94 give G and 95 to 99 give C: about 85 %, 10
        // % and 5 %.
        const QString objectType = kind < 85   ? QStringLiteral("S")
                                   : kind < 95 ? QStringLiteral("G")
                                               : QStringLiteral("C");
        const QString grade = grades.at(pick(grades.size()));
        // The class code is padded to three digits, 001 to 012, and the year runs from 2021 to
        // 2025.
        const QString classCode = QStringLiteral("%1").arg(1 + pick(12), 3, 10, QLatin1Char('0'));
        const qint64 year = 2021 + pick(5);
        QString objectCode;
        // The student code joins year, grade, class and a two-digit number. For example, 2023,
        // 0802, 007 and 5 give 2023080200705.
        if (objectType == QLatin1String("S"))
            objectCode = QStringLiteral("%1%2%3%4")
                             .arg(year)
                             .arg(grade)
                             .arg(classCode)
                             .arg(1 + pick(50), 2, 10, QLatin1Char('0'));
        else if (objectType == QLatin1String("G"))
            objectCode = groups.at(pick(groups.size()));
        else
            objectCode = QStringLiteral("ALL");
        // The magnitude is 1 to 5, negated for needs-improvement items.
        const qint64 value = (1 + pick(5)) * (praise ? 1 : -1);
        // The creation time falls within 300 days after the start.
        p.rows.append(Row{ids[size_t(r)], school, grade, classCode, year, items.at(item),
                          praise ? QStringLiteral("+") : QStringLiteral("-"), value, objectType, objectCode,
                          teachers.at(pick(teachers.size())), start.addSecs(pick(300 * 24 * 3600))});
    }
    return p;
}

const DataPacket& packet()
{
    // The static is built on first use and shared by every benchmark. main calls packet() first,
    // so no measurement includes the generation.
    static const DataPacket p = evaluationPacket();
    return p;
}

// If the load fails, the benchmark is marked as skipped with the load's own error text.
void loadOrDie(RecordSet& rs, benchmark::State& state)
{
    if (const Status status = rs.loadFromPacket(packet()); !status)
        state.SkipWithError(qPrintable(status.error()));
}

// Each iteration reloads the same RecordSet from the packet, so reloading over existing rows is
// what gets timed.
void BM_LoadFromPacket(benchmark::State& state)
{
    RecordSet rs;
    for (auto _ : state) {
        loadOrDie(rs, state);
        benchmark::DoNotOptimize(rs.recordCount());
    }
    state.SetItemsProcessed(state.iterations() * RowCount);
}
BENCHMARK(BM_LoadFromPacket)->Unit(benchmark::kMillisecond);

void BM_SortRecordSet(benchmark::State& state, const QString& field)
{
    RecordSet rs;
    loadOrDie(rs, state);
    bool descending = false;
    for (auto _ : state) {
        // Alternating ascending and descending means every run reorders the rows. The three
        // captures cover Chinese text, integers and braced hex codes.
        SortRecordSet(rs, field, descending); // alternate, so every run really reorders
        descending = !descending;
        benchmark::DoNotOptimize(rs.recNo());
    }
    state.SetItemsProcessed(state.iterations() * RowCount);
}
BENCHMARK_CAPTURE(BM_SortRecordSet, ItemName_chinese, QStringLiteral("ItemName"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortRecordSet, ID_integer, QStringLiteral("ID"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortRecordSet, DPObjectCode_text, QStringLiteral("DPObjectCode"))
    ->Unit(benchmark::kMillisecond);

// Locate keys taken from the rows, so most are found; every 16th is absent.
std::vector<QVariantList> locateKeys(int field)
{
    // The fixed seed picks 4096 row values. Every 16th key is replaced by "none" or -1, neither of
    // which occurs in the ID or DPObjectCode columns. That leaves 3840 keys that can match, for a
    // found rate of about 0.94.
    std::mt19937 random(7);
    std::vector<QVariantList> keys;
    for (int i = 0; i < 4096; ++i) {
        const QVariant v = packet().rows.at(int(random() % RowCount)).at(field);
        keys.push_back(i % 16 == 0
                           ? QVariantList{v.typeId() == QMetaType::QString ? QVariant(QStringLiteral("none"))
                                                                           : QVariant(qint64(-1))}
                           : QVariantList{v});
    }
    return keys;
}

void BM_Locate(benchmark::State& state, const QString& field, bool sorted)
{
    RecordSet rs;
    loadOrDie(rs, state);
    if (sorted)
        SortRecordSet(rs, field, false);
    const std::vector<QVariantList> keys = locateKeys(packet().fieldIndex(field));
    size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        // Because 4096 is a power of two, the mask cycles through the keys.
        found += rs.locate(field, keys[i++ & 4095]);
    }
    benchmark::DoNotOptimize(found);
    // The counter gives the average number of hits per iteration.
    state.counters["found"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_Locate, ID_sorted, QStringLiteral("ID"), true);
BENCHMARK_CAPTURE(BM_Locate, DPObjectCode_sorted, QStringLiteral("DPObjectCode"), true);
BENCHMARK_CAPTURE(BM_Locate, ID_unsorted, QStringLiteral("ID"), false)->Unit(benchmark::kMicrosecond);

void BM_FilterAndWalk(benchmark::State& state)
{
    RecordSet rs;
    loadOrDie(rs, state);
    // The filter is set again on each iteration, so applying it is timed together with the walk.
    rs.setFiltered(true);
    qint64 sum = 0;
    for (auto _ : state) {
        if (const Status status = rs.setFilter(FilterText); !status) {
            state.SkipWithError(qPrintable(status.error()));
            break;
        }
        for (rs.first(); !rs.eof(); rs.next())
            sum += rs.asInteger(u"ItemValue");
    }
    benchmark::DoNotOptimize(sum);
    // The count is taken after filtering, so it reports the rows that passed.
    state.counters["rows"] = rs.recordCount();
}
BENCHMARK(BM_FilterAndWalk)->Unit(benchmark::kMicrosecond);

QSqlDatabase sqliteWithRows(benchmark::State& state)
{
    const QString name = QStringLiteral("bench");
    // The named connection is reused when the benchmark runs again, so the table is created and
    // filled once.
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open()) {
        state.SkipWithError(qPrintable(db.lastError().text()));
        return db;
    }
    QSqlQuery q(db);
    q.exec(
        QStringLiteral("CREATE TABLE DPDetail (ID INTEGER, SchoolCode TEXT, GradeCode TEXT, ClassCode TEXT, "
                       "InYear INTEGER, ItemName TEXT, ItemType TEXT, ItemValue INTEGER, DPObjectType TEXT, "
                       "DPObjectCode TEXT, TeacherCode TEXT, CreateDate TEXT)"));
    // A single transaction wraps the 100 000 inserts.
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO DPDetail VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (const Row& row : packet().rows) {
        for (int f = 0; f < row.size(); ++f) {
            const QVariant& v = row.at(f);
            // Date-times are bound as text in the CreateDate column's format. Other values are
            // bound as they are.
            q.bindValue(f, v.typeId() == QMetaType::QDateTime
                               ? QVariant(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                               : v);
        }
        if (!q.exec()) {
            state.SkipWithError(qPrintable(q.lastError().text()));
            break;
        }
    }
    db.commit();
    return db;
}

void BM_SqliteFilterAndWalk(benchmark::State& state)
{
    QSqlDatabase db = sqliteWithRows(state);
    qint64 sum = 0;
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The same FilterText serves as the WHERE clause. Column 7 is ItemValue, in the CREATE
        // TABLE order.
        if (!q.exec(QStringLiteral("SELECT * FROM DPDetail WHERE ") + FilterText)) {
            state.SkipWithError(qPrintable(q.lastError().text()));
            break;
        }
        // The counter reset means the count reflects the last run only.
        rows = 0;
        while (q.next()) {
            sum += q.value(7).toLongLong();
            ++rows;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SqliteFilterAndWalk)->Unit(benchmark::kMicrosecond);

// 1 000 edits spread over the rows, then the delta that would go to the server.
void BM_EditAndDelta1000(benchmark::State& state)
{
    RecordSet rs;
    loadOrDie(rs, state);
    // The loop steps RowCount / 1000 = 100 rows after each edit, touching rows 0, 100, … 99 900.
    // cancelUpdates, run untimed, drops the edits so every iteration starts from the loaded rows.
    for (auto _ : state) {
        rs.first();
        for (int i = 0; i < 1000; ++i) {
            (void)rs.edit();
            (void)rs.setValue(u"ItemValue", 100 + i);
            (void)rs.post();
            rs.moveBy(RowCount / 1000);
        }
        const Delta delta = rs.delta();
        benchmark::DoNotOptimize(delta.modifications.size());
        state.PauseTiming();
        rs.cancelUpdates();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditAndDelta1000)->Unit(benchmark::kMicrosecond);

// The 1 000 edits are made once, before the loop, so only building the delta is timed.
void BM_Delta1000(benchmark::State& state)
{
    RecordSet rs;
    loadOrDie(rs, state);
    rs.first();
    for (int i = 0; i < 1000; ++i) {
        (void)rs.edit();
        (void)rs.setValue(u"ItemValue", 100 + i);
        (void)rs.post();
        rs.moveBy(RowCount / 1000);
    }
    for (auto _ : state) {
        const Delta delta = rs.delta();
        benchmark::DoNotOptimize(delta.modifications.size());
    }
    state.counters["changes"] = rs.changeCount();
}
BENCHMARK(BM_Delta1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the SQL driver plug-in needs it
    benchmark::Initialize(&argc, argv);
    // An unrecognised option ends the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    packet(); // generate the rows outside every measurement
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
