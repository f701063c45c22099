// Filter texts: parsing must take any text without crashing, report every failure with a message,
// and a filter that is accepted must behave the same through the record set as on its own.
#include "filterexpression.h"
#include "recordset.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Built once per process. The rows mix nulls, empty strings, a negative ID, a name with an
// apostrophe and one in Chinese, and two dates a day apart, so filters reach null handling,
// quoting and every field type.
const DataPacket& fixture()
{
    static const DataPacket packet = [] {
        DataPacket p;
        p.fields = {{QStringLiteral("ID"), FieldType::Integer},
                    {QStringLiteral("Name"), FieldType::String},
                    {QStringLiteral("GradeCode"), FieldType::String},
                    {QStringLiteral("InYear"), FieldType::Integer},
                    {QStringLiteral("Score"), FieldType::Float},
                    {QStringLiteral("Flag"), FieldType::Boolean},
                    {QStringLiteral("CreateDate"), FieldType::DateTime}};
        const QDateTime day(QDate(2024, 9, 1), QTime(8, 0));
        p.rows = {
            {qint64(1), QStringLiteral("O'Brien"), QStringLiteral("0701"), qint64(2024), 1.5, true, day},
            {qint64(2), QStringLiteral("张三"), QStringLiteral("0701"), qint64(2023), QVariant(), false,
             QVariant()},
            {qint64(-3), QVariant(), QStringLiteral("0702"), QVariant(), 0.0, QVariant(), day.addDays(1)},
            {qint64(4), QString(), QString(), qint64(2024), -2.0, true, QVariant()},
        };
        return p;
    }();
    return packet;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const Result<FilterExpression> parsed = FilterExpression::parse(text);
    if (!parsed) {
        if (parsed.error().isEmpty())
            std::abort();
        return 0;
    }
    const Result<FilterPredicate> predicate = parsed->bind(fixture().fields);
    if (!predicate) {
        if (predicate.error().isEmpty())
            std::abort();
        return 0;
    }
    // The bound predicate counts the matching rows directly, as the reference for the record set.
    int expected = 0;
    for (const Row& row : fixture().rows)
        expected += predicate->matches(row) ? 1 : 0;

    RecordSet rs;
    // The same text already parsed and bound against the same fields, so a refusal here means the
    // two paths disagree.
    if (!rs.loadFromPacket(fixture()).ok() || !rs.setFilter(text).ok())
        std::abort();
    rs.setFiltered(true);
    int walked = 0;
    for (rs.first(); !rs.eof(); rs.next())
        ++walked;
    // The walk through first/next/eof and recordCount() must both equal the direct count; a filter
    // matching rows 1 and 4 gives expected 2.
    if (walked != expected || rs.recordCount() != expected)
        std::abort();
    return 0;
}
