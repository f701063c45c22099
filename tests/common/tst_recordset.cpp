/*
 * Tests RecordSet, an in-memory table filled from a DataPacket. The cases cover cursor moves,
 * typed reads and checked writes, locate with and without an index, filters and orders, the
 * edit/post/cancel cycle, the change log and its Delta, calculated fields, copying and failed
 * loads. Each slot loads a packet through the load helper, then walks the visible rows with first,
 * eof and next, as column and codes do. Filter, index and calculated-field definitions are kept as
 * properties across loads, while rows and the change log come from each load. The helpers report
 * through QVERIFY2, which returns only from the helper, so the calling slot goes on after a
 * recorded failure.
 */
#include "recordset.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// A null QVariant, for fields that have no value.
const QVariant null;

// Students of one class. Names include an empty one and a repeated one; class numbers include 9
// and 10 so that text order and numeric order differ.
DataPacket studentPacket()
{
    DataPacket p;
    p.fields = {{QStringLiteral("sCode"), FieldType::String, 10},
                {QStringLiteral("sName"), FieldType::String, 20},
                {QStringLiteral("GradeCode"), FieldType::String, 4},
                {QStringLiteral("InYear"), FieldType::Integer},
                {QStringLiteral("iClassNo"), FieldType::Integer}};
    // Builds a row in field order; a null name becomes a null QVariant rather than an empty
    // string, so S6 really has a null sName.
    const auto row = [](const char* code, const QString& name, const char* grade, const QVariant& year,
                        int no) {
        return Row{QString::fromLatin1(code), name.isNull() ? QVariant() : QVariant(name),
                   QString::fromLatin1(grade), year, qint64(no)};
    };
    // S6 has a null name, a null year and grade 0801, so it sorts first in ascending orders and is
    // the only row that matches null.
    p.rows = {
        row("S1", QStringLiteral("张三"), "0701", qint64(2024), 3),
        row("S2", QStringLiteral("李四"), "0701", qint64(2023), 1),
        row("S3", QStringLiteral("王五"), "0702", qint64(2024), 2),
        row("S4", QStringLiteral("张三"), "0702", qint64(2023), 9),
        row("S5", QStringLiteral("阿明"), "0701", qint64(2024), 4),
        row("S6", QString(), "0801", null, 10),
    };
    return p;
}

DataPacket itemPacket() // ID, Name: 1 A, 2 B, 3 C
{
    DataPacket p;
    p.fields = {{QStringLiteral("ID"), FieldType::Integer}, {QStringLiteral("Name"), FieldType::String}};
    p.rows = {
        {qint64(1), QStringLiteral("A")}, {qint64(2), QStringLiteral("B")}, {qint64(3), QStringLiteral("C")}};
    return p;
}

// Loads the packet and records a failure with the status text.
void load(RecordSet& rs, const DataPacket& packet)
{
    const Status status = rs.loadFromPacket(packet);
    QVERIFY2(status.ok(), qPrintable(status.error()));
}

// The values of one field over the visible rows, in order.
QStringList column(RecordSet& rs, const QString& field)
{
    QStringList values;
    // Leaves the cursor at eof, so callers that go on navigating reposition first.
    for (rs.first(); !rs.eof(); rs.next())
        values.append(rs.asString(field));
    return values;
}

QStringList codes(RecordSet& rs)
{
    return column(rs, QStringLiteral("sCode"));
}

void setValue(RecordSet& rs, const QString& field, const QVariant& value)
{
    const Status status = rs.setValue(field, value);
    QVERIFY2(status.ok(), qPrintable(status.error()));
}

void check(const Status& status)
{
    QVERIFY2(status.ok(), qPrintable(status.error()));
}

} // namespace

class TestRecordSet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void navigation()
    {
        RecordSet rs;
        load(rs, itemPacket());
        QCOMPARE(rs.recordCount(), 3);
        // Right after a load the cursor is on row 1, and bof is already true there.
        QVERIFY(rs.bof() && !rs.eof());
        QCOMPARE(rs.recNo(), 1);
        QCOMPARE(rs.asString(u"Name"), QStringLiteral("A"));
        rs.next();
        rs.next();
        QCOMPARE(rs.asString(u"Name"), QStringLiteral("C"));
        QVERIFY(!rs.bof() && !rs.eof());
        rs.next(); // past the end: stays on the last row
        // eof is set while recNo stays on the last row, 3.
        QVERIFY(rs.eof());
        QCOMPARE(rs.recNo(), 3);
        // prior from the eof state steps back one row, to B.
        rs.prior();
        QVERIFY(!rs.eof());
        QCOMPARE(rs.asString(u"Name"), QStringLiteral("B"));
        // moveBy returns the number of rows it actually moved: from B, row 2 of 3, only 1 of the 5
        // steps is possible.
        QCOMPARE(rs.moveBy(5), 1);
        QVERIFY(rs.eof());
        // From row 3, -10 can move only 2 rows back, and bof is set.
        QCOMPARE(rs.moveBy(-10), -2);
        QVERIFY(rs.bof());
        QCOMPARE(rs.asString(u"Name"), QStringLiteral("A"));
        // last sets eof at once, while next on the last row left it clear until a further step.
        rs.last();
        QVERIFY(rs.eof());
        QCOMPARE(rs.recNo(), 3);

        DataPacket empty = itemPacket();
        empty.rows.clear();
        // An empty load keeps the record set active, with bof and eof both set, recNo 0, and
        // moveBy moving nothing.
        load(rs, empty);
        QVERIFY(rs.isActive() && rs.isEmpty());
        QVERIFY(rs.bof() && rs.eof());
        QCOMPARE(rs.recNo(), 0);
        QCOMPARE(rs.moveBy(1), 0);
        QVERIFY(!rs.value(u"Name").isValid());

        // After close nothing is active: navigation does nothing, and reads give an invalid value
        // and 0.
        rs.close();
        QVERIFY(!rs.isActive());
        QCOMPARE(rs.recordCount(), 0);
        rs.next();
        QVERIFY(!rs.value(u"ID").isValid());
        QCOMPARE(rs.asInteger(u"ID"), 0);
    }

    void typedReads_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<bool>("isNull");
        QTest::newRow("integer") << "ID"
                                 << "7" << qint64(7) << false;
        // Field names ignore case, and text that is not a number reads as integer 0.
        QTest::newRow("name ignores case") << "nAME"
                                           << "张三" << qint64(0) << false;
        // A null integer prints as empty text and reads as 0, but isNull tells it apart.
        QTest::newRow("null integer reads 0") << "Score"
                                              << "" << qint64(0) << true;
        // Numeric text gives its number: 0701 reads as 701, without the leading zero.
        QTest::newRow("numeric text") << "Code"
                                      << "0701" << qint64(701) << false;
        // Text in the packet becomes a date-time, which asString prints with a space between date
        // and time.
        QTest::newRow("date-time") << "CreateDate"
                                   << "2024-09-01 08:30:05" << qint64(0) << false;
        // A QDate in the packet prints without a time part.
        QTest::newRow("date only") << "Day"
                                   << "2024-09-02" << qint64(0) << false;
        // A boolean prints as True and reads as integer 1.
        QTest::newRow("boolean") << "Flag"
                                 << "True" << qint64(1) << false;
        // An unknown field reads as empty, 0 and null rather than failing.
        QTest::newRow("unknown field") << "Missing"
                                       << "" << qint64(0) << true;
    }

    void typedReads()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(qint64, integer);
        QFETCH(bool, isNull);
        DataPacket p;
        p.fields = {
            {QStringLiteral("ID"), FieldType::Integer},          {QStringLiteral("Name"), FieldType::String},
            {QStringLiteral("Score"), FieldType::Integer},       {QStringLiteral("Code"), FieldType::String},
            {QStringLiteral("CreateDate"), FieldType::DateTime}, {QStringLiteral("Day"), FieldType::DateTime},
            {QStringLiteral("Flag"), FieldType::Boolean}};
        // Values as a packet may carry them: not all in the stored type yet.
        p.rows = {{7, QStringLiteral("张三"), null, QStringLiteral("0701"),
                   QStringLiteral("2024-09-01 08:30:05"), QDate(2024, 9, 2), true}};
        RecordSet rs;
        load(rs, p);
        QCOMPARE(rs.asString(field), text);
        QCOMPARE(rs.asInteger(field), integer);
        QCOMPARE(rs.isNull(field), isNull);
        // The int 7 given in the packet is stored as qint64.
        QCOMPARE(rs.value(u"ID").typeId(), QMetaType::LongLong);
        // The CreateDate text was converted on load and reads back as a QDateTime.
        QCOMPARE(rs.asDateTime(u"CreateDate"), QDateTime(QDate(2024, 9, 1), QTime(8, 30, 5)));
    }

    void setValueChecks_data()
    {
        QTest::addColumn<int>("state"); // 0 closed, 1 browse, 2 edit
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::addColumn<QVariant>("stored");
        // Each row gives the state, the field, the value, a part of the expected error, and the
        // value read back afterwards.
        QTest::newRow("closed") << 0 << "Name" << QVariant("x") << "not open" << QVariant();
        QTest::newRow("browse state")
            << 1 << "Name" << QVariant("x") << "not in edit or insert state" << QVariant("A");
        QTest::newRow("unknown field") << 2 << "Nope" << QVariant("x") << "no such field" << QVariant();
        // A rejected value leaves the stored 1 in place.
        QTest::newRow("word into integer")
            << 2 << "ID" << QVariant("abc") << "not a valid integer" << QVariant(qint64(1));
        QTest::newRow("fraction into integer")
            << 2 << "ID" << QVariant(1.5) << "not a valid integer" << QVariant(qint64(1));
        // The text 12 is converted to qint64 12, and the lower-case field name still matches.
        QTest::newRow("numeric text into integer")
            << 2 << "id" << QVariant("12") << "" << QVariant(qint64(12));
        // Empty text in an integer field stores null, not 0.
        QTest::newRow("empty text into integer is null") << 2 << "ID" << QVariant("") << "" << QVariant();
        QTest::newRow("null") << 2 << "Name" << QVariant() << "" << QVariant();
    }

    void setValueChecks()
    {
        QFETCH(int, state);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        QFETCH(QVariant, stored);
        RecordSet rs;
        load(rs, itemPacket());
        // Closing after the load leaves a record set that refuses every write.
        if (state == 0)
            rs.close();
        if (state == 2)
            check(rs.edit());
        const Status status = rs.setValue(field, value);
        QCOMPARE(status.ok(), error.isEmpty());
        // contains("") is true, so the accepted rows pass this check as well.
        QVERIFY2(status.error().contains(error), qPrintable(status.error()));
        QCOMPARE(rs.value(field), stored);
        // The type must match too, so 12 has to come back as qint64 and null as an invalid
        // QVariant.
        QCOMPARE(rs.value(field).typeId(), stored.typeId());
    }

    void locate_data()
    {
        QTest::addColumn<QString>("order");  // index field names
        QTest::addColumn<QString>("filter"); // switched on when not empty
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("found"); // sCode of the row found; empty: not found
        const QString none;
        QTest::newRow("one field") << none << none << "sCode" << QVariantList{"S3"} << "S3";
        QTest::newRow("field name ignores case") << none << none << "SCODE" << QVariantList{"S3"} << "S3";
        // Two rows share this name; without an index the first in load order is found.
        QTest::newRow("first match in load order") << none << none << "sName" << QVariantList{"张三"} << "S1";
        // Field names separated by ';' are paired with the values in the same sequence.
        QTest::newRow("two fields") << none << none << "GradeCode;InYear" << QVariantList{"0702", 2023}
                                    << "S4";
        QTest::newRow("not found") << none << none << "sCode" << QVariantList{"S9"} << "";
        // The text is converted to the field's type before comparing.
        QTest::newRow("text given for integer") << none << none << "InYear" << QVariantList{"2023"} << "S2";
        // Text that is not a number matches nothing rather than raising an error.
        QTest::newRow("value the field cannot hold") << none << none << "InYear" << QVariantList{"abc"} << "";
        // Fewer values than fields makes the locate fail.
        QTest::newRow("fewer values than fields")
            << none << none << "GradeCode;InYear" << QVariantList{"0701"} << "";
        QTest::newRow("unknown field") << none << none << "Nope" << QVariantList{"x"} << "";
        // A null value finds the row whose field is null.
        QTest::newRow("null") << none << none << "InYear" << QVariantList{null} << "S6";
        // Empty text is taken as equal to a null text field.
        QTest::newRow("empty text finds null text") << none << none << "sName" << QVariantList{""} << "S6";
        // With the filter only 0702 rows are visible, so the second row with this name, S4, is
        // found.
        QTest::newRow("filter hides a match") << none << "GradeCode='0702'"
                                              << "sName" << QVariantList{"张三"} << "S4";
        // S1 exists but is hidden by the filter.
        QTest::newRow("filter hides every match") << none << "GradeCode='0801'"
                                                  << "sCode" << QVariantList{"S1"} << "";
        // Sorted: binary search on the leading order fields.
        QTest::newRow("sorted: first in order")
            << "GradeCode;iClassNo" << none << "GradeCode" << QVariantList{"0701"} << "S2";
        // Fields given in another sequence still form a prefix of the index. Of the 0701/2024 rows
        // S1 and S5, S1 comes first, since ties keep load order. With GradeCode;iClassNo, S2 has
        // the lowest class in 0701.
        QTest::newRow("sorted: prefix given in other sequence")
            << "GradeCode;InYear" << none << "InYear;GradeCode" << QVariantList{2024, "0701"} << "S1";
        QTest::newRow("sorted: chinese") << "sName" << none << "sName" << QVariantList{"阿明"} << "S5";
        QTest::newRow("sorted: integer as text")
            << "InYear" << none << "InYear" << QVariantList{"2023"} << "S2";
        QTest::newRow("sorted: null") << "InYear" << none << "InYear" << QVariantList{null} << "S6";
        QTest::newRow("sorted: empty text finds null")
            << "sName" << none << "sName" << QVariantList{""} << "S6";
        // Class 5 falls between 4 and 9, so the search lands in a gap and fails.
        QTest::newRow("sorted: between keys") << "iClassNo" << none << "iClassNo" << QVariantList{5} << "";
        // 11 lies past the highest class, 10.
        QTest::newRow("sorted: after last key") << "iClassNo" << none << "iClassNo" << QVariantList{11} << "";
        // 0 lies before the lowest class, 1.
        QTest::newRow("sorted: before first key")
            << "iClassNo" << none << "iClassNo" << QVariantList{0} << "";
        QTest::newRow("sorted and filtered") << "sName"
                                             << "GradeCode='0702'"
                                             << "sName" << QVariantList{"张三"} << "S4";
    }

    void locate()
    {
        QFETCH(QString, order);
        QFETCH(QString, filter);
        QFETCH(QString, fields);
        QFETCH(QVariantList, values);
        QFETCH(QString, found);
        RecordSet rs;
        load(rs, studentPacket());
        check(rs.setIndexFieldNames(order));
        if (!filter.isEmpty()) {
            check(rs.setFilter(filter));
            rs.setFiltered(true);
        }
        for (int round = 0; round < 3; ++round) { // repeated locates search a prepared array
            // Starting from the last row means a successful locate has to move the cursor.
            rs.last();
            const int before = rs.recNo();
            QCOMPARE(rs.locate(fields, values), !found.isEmpty());
            if (found.isEmpty()) {
                QCOMPARE(rs.recNo(), before); // a failed locate leaves the cursor alone
                continue;
            }
            QCOMPARE(rs.asString(u"sCode"), found);
            // locate clears the bof and eof flags, even when the row found is the first or the
            // last.
            QVERIFY(!rs.eof() && !rs.bof());
        }
    }

    // The binary search must find the first row in order, in both directions, with duplicates,
    // exactly where a plain scan finds it.
    void locateAgreesWithScan_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::newRow("ascending") << false;
        QTest::newRow("descending") << true;
    }

    void locateAgreesWithScan()
    {
        QFETCH(bool, descending);
        DataPacket p;
        p.fields = {{QStringLiteral("Key"), FieldType::Integer}, {QStringLiteral("Code"), FieldType::String}};
        // A fixed seed gives the same rows on every run.
        QRandomGenerator random(42);
        // 3000 rows over 400 keys and 50 codes give many duplicate keys and duplicate key/code
        // pairs.
        for (int i = 0; i < 3000; ++i)
            p.rows.append(Row{qint64(random.bounded(400)), QStringLiteral("C%1").arg(random.bounded(50))});
        RecordSet rs;
        load(rs, p);
        // Sorts on Key then Code, so locate on Key or on Key;Code searches a prefix of the order.
        SortRecordSet(rs, QStringLiteral("Key;Code"), descending);
        // Where the first row with this key stands among the visible rows (0: none), by walking.
        const auto scan = [&](qint64 key, const QString& code) {
            // Counts visible rows up to the first match; this is the reference locate is checked
            // against.
            int recNo = 0;
            for (rs.first(); !rs.eof(); rs.next()) {
                ++recNo;
                if (rs.asInteger(u"Key") == key && (code.isEmpty() || rs.asString(u"Code") == code))
                    return recNo;
            }
            return 0;
        };
        const auto agreeOn = [&](qint64 key, const QString& code) {
            const int expected = scan(key, code);
            // An empty code means only Key is searched.
            const bool found = code.isEmpty() ? rs.locate(QStringLiteral("Key"), {key})
                                              : rs.locate(QStringLiteral("Key;Code"), {key, code});
            QCOMPARE(found, expected > 0);
            if (found)
                QCOMPARE(rs.recNo(), expected);
        };
        const auto agree = [&] {
            // -1 lies below the generated 0..399 range and is never found; 400 lies above it.
            for (qint64 key = -1; key <= 400; ++key) {
                agreeOn(key, QString());
                agreeOn(key, QStringLiteral("C7"));
                agreeOn(key, QStringLiteral("C49"));
            }
        };
        agree();
        // Rows that move, leave and arrive between searches.
        for (int i = 0; i < 200; ++i) {
            rs.first();
            // bounded(n) gives 0..n-1, so the cursor lands on any row. The count never reaches
            // zero: 67 of the 200 rounds delete, out of 3000 rows.
            rs.moveBy(int(random.bounded(rs.recordCount())));
            if (i % 3 == 0) {
                check(rs.deleteRecord());
            } else {
                // Rounds rotate through delete, edit and append, and each post moves the row to
                // its place in the order.
                check(i % 3 == 1 ? rs.edit() : rs.append());
                setValue(rs, QStringLiteral("Key"), qint64(random.bounded(400)));
                setValue(rs, QStringLiteral("Code"), QStringLiteral("C%1").arg(random.bounded(50)));
                check(rs.post());
            }
            for (int n = 0; n < 3; ++n) // the later ones search the array built after this change
                agreeOn(qint64(random.bounded(400)), QString());
        }
        agree();
        check(rs.setFilter(QStringLiteral("Code='C7' or Code='C49' or Code='C1'")));
        rs.setFiltered(true);
        // Few rows pass the filter, so scan and locate must also agree when matches are hidden.
        agree();
    }

    // Different texts can share one GBK form ("?" stands for every character GBK lacks); the
    // sorted search must still compare the texts themselves.
    void locateSortedComparesTexts()
    {
        DataPacket p;
        p.fields = {{QStringLiteral("Name"), FieldType::String}};
        p.rows = {{QStringLiteral("\U0001F600")}, {QStringLiteral("?")}, {QStringLiteral("\U0001F601")}};
        RecordSet rs;
        load(rs, p);
        check(rs.setIndexFieldNames(QStringLiteral("Name")));
        // The second round searches whatever the first round prepared.
        for (int round = 0; round < 2; ++round) {
            for (const Row& row : p.rows) {
                // Each row serves as the value list of its own locate, and the value found must be
                // that exact text.
                QVERIFY(rs.locate(QStringLiteral("Name"), row));
                QCOMPARE(rs.value(u"Name"), row.at(0));
            }
        }
    }

    void filter()
    {
        RecordSet rs;
        load(rs, studentPacket());
        check(rs.setFilter(QStringLiteral("GradeCode='0701' and InYear=2024")));
        QCOMPARE(rs.recordCount(), 6); // set but not switched on
        rs.setFiltered(true);
        QCOMPARE(codes(rs), (QStringList{"S1", "S5"}));

        // A bad expression or an unknown field is an error; the previous filter stays in force.
        for (const QString& bad : {QStringLiteral("GradeCode='0701"), QStringLiteral("Grade='0701'")}) {
            // An unterminated quote, then an unknown field name.
            const Status status = rs.setFilter(bad);
            QVERIFY(!status.ok());
            QVERIFY(!status.error().isEmpty());
            QCOMPARE(rs.filter(), QStringLiteral("GradeCode='0701' and InYear=2024"));
            QCOMPARE(codes(rs), (QStringList{"S1", "S5"}));
        }

        // The filter is a property: it stays over a new load and applies to the new rows.
        DataPacket more = studentPacket();
        more.rows.append(
            Row{QStringLiteral("S7"), QStringLiteral("新"), QStringLiteral("0701"), qint64(2024), 5});
        // S7 matches the kept filter and appears after the new load.
        load(rs, more);
        QCOMPARE(codes(rs), (QStringList{"S1", "S5", "S7"}));
        rs.setFiltered(false);
        // With the filter off, all 7 loaded rows are visible.
        QCOMPARE(rs.recordCount(), 7);

        // On a closed record set the fields are checked when rows arrive.
        RecordSet closed;
        check(closed.setFilter(QStringLiteral("Grade='0701'")));
        closed.setFiltered(true);
        const Status status = closed.loadFromPacket(studentPacket());
        QVERIFY(!status.ok());
        QVERIFY2(status.error().contains(QStringLiteral("Grade")), qPrintable(status.error()));
        // The failed load leaves the record set closed.
        QVERIFY(!closed.isActive());
    }

    void order_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("expected");
        // GBK order: 阿 B0A2 < 李 C0EE < 王 CDF5 < 张 D5C5 (Unicode order would be the reverse);
        // the empty name first, ties in load order.
        QTest::newRow("chinese names") << "sName" << false << QStringList{"S6", "S5", "S2", "S3", "S1", "S4"};
        QTest::newRow("chinese names descending")
            << "sName" << true << QStringList{"S1", "S4", "S3", "S2", "S5", "S6"};
        // Class 10 sorts after 9 because integers compare numerically.
        QTest::newRow("integers numerically")
            << "iClassNo" << false << QStringList{"S2", "S3", "S1", "S5", "S4", "S6"};
        // Null first; then 2023 by class: S2 (1), S4 (9); then 2024: S3 (2), S1 (3), S5 (4).
        QTest::newRow("two fields, null first")
            << "InYear;iClassNo" << false << QStringList{"S6", "S2", "S4", "S3", "S1", "S5"};
        // Descending: 0801 first, then 0702 by class 9, 2, then 0701 by class 4, 3, 1.
        QTest::newRow("two fields descending")
            << "GradeCode;iClassNo" << true << QStringList{"S6", "S4", "S3", "S5", "S1", "S2"};
        // An empty field list sets no order.
        QTest::newRow("no order: load order")
            << "" << false << QStringList{"S1", "S2", "S3", "S4", "S5", "S6"};
    }

    void order()
    {
        QFETCH(QString, fields);
        QFETCH(bool, descending);
        QFETCH(QStringList, expected);
        RecordSet rs;
        load(rs, studentPacket());
        // Descending order is set through addIndex, so these rows go through a named index.
        if (descending) {
            check(rs.addIndex(QStringLiteral("byFields"), fields, true));
            check(rs.setIndexName(QStringLiteral("byFields")));
        } else {
            check(rs.setIndexFieldNames(fields));
        }
        QCOMPARE(codes(rs), expected);
        // The order is a property too: a new load is sorted the same way.
        load(rs, studentPacket());
        QCOMPARE(codes(rs), expected);
    }

    void gbkOrder()
    {
        DataPacket p;
        p.fields = {{QStringLiteral("Name"), FieldType::String}};
        for (const char* name : {"张三", "abc", "李四", "Zoe", "阿明", "王五"})
            p.rows.append(Row{QString::fromUtf8(name)});
        RecordSet rs;
        load(rs, p);
        check(rs.setIndexFieldNames(QStringLiteral("Name")));
        // ASCII before Chinese, upper case before lower case, Chinese by GBK code.
        QCOMPARE(column(rs, QStringLiteral("Name")),
                 (QStringList{"Zoe", "abc", "阿明", "李四", "王五", "张三"}));
    }

    void orderErrorsKeepOrder()
    {
        RecordSet rs;
        load(rs, studentPacket());
        check(rs.setIndexFieldNames(QStringLiteral("iClassNo")));
        const QStringList byClassNo = codes(rs);
        // Each failed call below leaves the current order and indexFieldNames untouched.
        QVERIFY(!rs.setIndexFieldNames(QStringLiteral("iClassNo;Nope")).ok());
        QVERIFY(!rs.setIndexName(QStringLiteral("nope")).ok());
        QVERIFY(!rs.addIndex(QStringLiteral("bad"), QStringLiteral("Nope")).ok());
        check(rs.addIndex(QStringLiteral("byName"), QStringLiteral("sName")));
        QVERIFY(!rs.addIndex(QStringLiteral("BYNAME"), QStringLiteral("sCode")).ok()); // names ignore case
        QCOMPARE(rs.indexFieldNames(), QStringLiteral("iClassNo"));
        QCOMPARE(codes(rs), byClassNo);

        rs.deleteIndex(QStringLiteral("absent")); // no error
        // Selecting a named index clears indexFieldNames.
        check(rs.setIndexName(QStringLiteral("byName")));
        QCOMPARE(rs.indexFieldNames(), QString());
        // clearIndexes drops the definitions and the active name, so rows return to load order and
        // byName can no longer be selected.
        rs.clearIndexes();
        QCOMPARE(rs.indexName(), QString());
        QVERIFY(!rs.setIndexName(QStringLiteral("byName")).ok());
        QCOMPARE(codes(rs), (QStringList{"S1", "S2", "S3", "S4", "S5", "S6"}));
    }

    // Posted rows take their place in order and filter; the cursor follows the row.
    void postPlacesRow()
    {
        RecordSet rs;
        load(rs, studentPacket());
        check(rs.setIndexFieldNames(QStringLiteral("iClassNo")));
        QVERIFY(rs.locate(QStringLiteral("sCode"), {"S2"}));
        check(rs.edit());
        // Class 8 puts S2 between S5 (4) and S4 (9), fourth in order.
        setValue(rs, QStringLiteral("iClassNo"), 8);
        check(rs.post());
        QCOMPARE(rs.asString(u"sCode"), QStringLiteral("S2"));
        QCOMPARE(rs.recNo(), 4);
        QCOMPARE(codes(rs), (QStringList{"S3", "S1", "S5", "S2", "S4", "S6"}));

        check(rs.append());
        QCOMPARE(rs.state(), RecordSet::State::Insert);
        setValue(rs, QStringLiteral("sCode"), "S7");
        // Class 0 sorts before every loaded row.
        setValue(rs, QStringLiteral("iClassNo"), 0);
        check(rs.post());
        QCOMPARE(rs.asString(u"sCode"), QStringLiteral("S7"));
        QCOMPARE(rs.recNo(), 1);

        check(rs.setFilter(QStringLiteral("GradeCode='0701'")));
        rs.setFiltered(true);
        QCOMPARE(codes(rs), (QStringList{"S1", "S5", "S2"}));
        QVERIFY(rs.locate(QStringLiteral("sCode"), {"S1"}));
        check(rs.edit());
        setValue(rs, QStringLiteral("GradeCode"), "0801");
        check(rs.post()); // S1 leaves the filter; the next row takes its place
        // Only S2 and S5 remain visible.
        QCOMPARE(rs.recordCount(), 2);
        QCOMPARE(rs.asString(u"sCode"), QStringLiteral("S5"));

        check(rs.append()); // a new row outside the filter is stored but not visible
        setValue(rs, QStringLiteral("sCode"), "S8");
        check(rs.post());
        QCOMPARE(rs.recordCount(), 2);
        // toPacket includes hidden rows: 6 loaded plus S7 and S8.
        QCOMPARE(rs.toPacket().rows.size(), 8);
    }

    // Leaving a row posts its changes; an untouched new row is dropped.
    void navigationPostsPendingEdit()
    {
        RecordSet rs;
        load(rs, itemPacket());
        check(rs.edit());
        setValue(rs, QStringLiteral("Name"), "A2");
        // next posts the pending edit first, which logs one change.
        rs.next();
        QCOMPARE(rs.state(), RecordSet::State::Browse);
        QCOMPARE(rs.changeCount(), 1);
        rs.first();
        QCOMPARE(rs.asString(u"Name"), QStringLiteral("A2"));

        check(rs.append());
        // The blank appended row is dropped when the cursor leaves it, so the count stays 3.
        rs.last();
        QCOMPARE(rs.recordCount(), 3);

        check(rs.edit());
        setValue(rs, QStringLiteral("Name"), "C2");
        // Setting the filter posts the pending edit too; C2 is then the only visible row, and the
        // change log holds two changes.
        check(rs.setFilter(QStringLiteral("Name='C2'")));
        rs.setFiltered(true);
        QCOMPARE(rs.recordCount(), 1);
        QCOMPARE(rs.changeCount(), 2);

        check(rs.edit());
        setValue(rs, QStringLiteral("Name"), "zzz");
        // cancel restores the posted value C2.
        rs.cancel();
        QCOMPARE(rs.asString(u"Name"), QStringLiteral("C2"));
        // With no pending edit, post reports an error.
        QVERIFY(!rs.post().ok()); // nothing to post
    }

    // The idiom that removes every matching row while walking.
    void deleteWhileWalking_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("remaining");
        QTest::newRow("first and last") << QStringList{"x", "a", "b", "x"} << QStringList{"a", "b"};
        QTest::newRow("consecutive") << QStringList{"a", "x", "x", "b"} << QStringList{"a", "b"};
        QTest::newRow("all") << QStringList{"x", "x"} << QStringList{};
    }

    void deleteWhileWalking()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, remaining);
        DataPacket p;
        p.fields = {{QStringLiteral("Name"), FieldType::String}};
        for (const QString& name : names)
            p.rows.append(Row{name});
        RecordSet rs;
        load(rs, p);
        int visits = 0;
        rs.first();
        // deleteRecord leaves the cursor on the row that followed, so next is called only after a
        // row is kept.
        while (!rs.eof()) {
            // Each pass either deletes or advances, so more passes than rows would mean a loop
            // that stalls.
            QVERIFY(++visits <= names.size());
            if (rs.asString(u"Name") == QLatin1String("x"))
                check(rs.deleteRecord());
            else
                rs.next();
        }
        // Deleting the last row must end the walk by setting eof.
        QCOMPARE(column(rs, QStringLiteral("Name")), remaining);
        QVERIFY(!rs.isEmpty() || !rs.deleteRecord().ok()); // deleting with no row is an error, not a crash
    }

    void changeLog_data()
    {
        QTest::addColumn<QString>("steps"); // ";"-separated: "edit ID Name", "delete ID", "append ID Name"
        QTest::addColumn<Delta>("expected");
        QTest::addColumn<QStringList>("after"); // Name of every row after the steps
        const QList<FieldDef> fields = itemPacket().fields;
        // Builds the expected Delta over the item fields.
        const auto delta = [&](QList<Row> inserts, QList<Delta::Modification> mods, QList<Row> deletions) {
            Delta d;
            d.fields = fields;
            d.inserts = inserts;
            d.modifications = mods;
            d.deletions = deletions;
            return d;
        };
        const auto r = [](int id, const char* name) { return Row{qint64(id), QString::fromLatin1(name)}; };
        // A modification holds the loaded row, then the new one.
        QTest::newRow("modify") << "edit 2 B2" << delta({}, {{r(2, "B"), r(2, "B2")}}, {})
                                << QStringList{"A", "B2", "C"};
        QTest::newRow("modify twice: original and final values")
            << "edit 2 B2;edit 2 B3" << delta({}, {{r(2, "B"), r(2, "B3")}}, {})
            << QStringList{"A", "B3", "C"};
        // Editing back to the loaded value cancels out, leaving no change.
        QTest::newRow("modify back: no change")
            << "edit 2 X;edit 2 B" << delta({}, {}, {}) << QStringList{"A", "B", "C"};
        QTest::newRow("insert") << "append 4 D" << delta({r(4, "D")}, {}, {})
                                << QStringList{"A", "B", "C", "D"};
        // Later edits of an inserted row fold into the insert.
        QTest::newRow("insert then modify: one insert")
            << "append 4 D;edit 4 D2" << delta({r(4, "D2")}, {}, {}) << QStringList{"A", "B", "C", "D2"};
        QTest::newRow("insert then delete: nothing")
            << "append 4 D;delete 4" << delta({}, {}, {}) << QStringList{"A", "B", "C"};
        // A deletion records the values as loaded, not the edited ones.
        QTest::newRow("modify then delete: original values")
            << "edit 2 B2;delete 2" << delta({}, {}, {r(2, "B")}) << QStringList{"A", "C"};
        QTest::newRow("mixed") << "delete 1;edit 3 C2;append 4 D"
                               << delta({r(4, "D")}, {{r(3, "C"), r(3, "C2")}}, {r(1, "A")})
                               << QStringList{"B", "C2", "D"};
    }

    void changeLog()
    {
        QFETCH(QString, steps);
        QFETCH(Delta, expected);
        QFETCH(QStringList, after);
        RecordSet rs;
        load(rs, itemPacket());
        // With a Name index, edited rows change place, and cancelUpdates must put them back in
        // sorted order.
        check(rs.setIndexFieldNames(QStringLiteral("Name")));
        const auto run = [&] {
            for (const QString& step : steps.split(u';')) {
                const QStringList w = step.split(u' ');
                if (w[0] == QLatin1String("append")) {
                    check(rs.append());
                    // The ID goes in as text and is converted to an integer.
                    setValue(rs, QStringLiteral("ID"), w[1]);
                } else {
                    QVERIFY(rs.locate(QStringLiteral("ID"), {w[1]}));
                    // A delete has no third word, so nothing is posted after it.
                    check(w[0] == QLatin1String("delete") ? rs.deleteRecord() : rs.edit());
                }
                if (w.size() > 2) {
                    setValue(rs, QStringLiteral("Name"), w[2]);
                    check(rs.post());
                }
            }
        };

        run();
        QCOMPARE(rs.delta(), expected);
        QCOMPARE(rs.changeCount(), expected.changeCount());
        QCOMPARE(column(rs, QStringLiteral("Name")), after);

        rs.cancelUpdates(); // back to the load, rows in their sorted places
        QCOMPARE(rs.changeCount(), 0);
        QCOMPARE(column(rs, QStringLiteral("Name")), (QStringList{"A", "B", "C"}));
        // The packet equals the original, so cancelUpdates restores both values and types.
        QCOMPARE(rs.toPacket(), itemPacket());

        run();
        rs.mergeChangeLog(); // accepted: no pending changes, rows stay as they are
        QCOMPARE(rs.changeCount(), 0);
        QVERIFY(rs.delta().isEmpty());
        QCOMPARE(column(rs, QStringLiteral("Name")), after);
        // After a merge cancelUpdates has nothing to undo.
        rs.cancelUpdates();
        QCOMPARE(column(rs, QStringLiteral("Name")), after);

        // After a merge, a change is logged against the merged values.
        rs.first();
        check(rs.edit());
        setValue(rs, QStringLiteral("Name"), "Q");
        check(rs.post());
        QCOMPARE(rs.delta().modifications.size(), 1);
        // The logged old Name is the merged value of the first row, not the loaded one.
        QCOMPARE(rs.delta().modifications.first().oldValues.at(1).toString(), after.first());
    }

    // A group's TotalScore is calculated from its scores on every row change.
    void calculatedField()
    {
        DataPacket p;
        p.fields = {{QStringLiteral("ID"), FieldType::String},
                    {QStringLiteral("BYScore"), FieldType::Integer},
                    {QStringLiteral("PPScore"), FieldType::Integer},
                    {QStringLiteral("TotalScore"), FieldType::Integer}}; // a stale stored copy
        p.rows = {{QStringLiteral("g1"), 7, -3, 99}, {QStringLiteral("g2"), null, null, 99}};
        RecordSet rs;
        // Declared before the load; the calculated field takes the place of the packet's
        // TotalScore, so there are still 4 fields.
        check(rs.addCalculatedField({QStringLiteral("TotalScore"), FieldType::Integer}));
        int calls = 0;
        rs.setCalcFieldsHandler([&calls](RecordSet& set) {
            ++calls;
            // The handler may set only calculated fields; it runs for each row the cursor reaches.
            check(set.setValue(u"TotalScore", set.asInteger(u"BYScore") + set.asInteger(u"PPScore")));
            QVERIFY(!set.setValue(u"BYScore", 1).ok()); // only calculated fields here
        });
        load(rs, p);
        QCOMPARE(rs.fields().size(), 4);
        // 7 + -3 = 4, replacing the stale 99.
        QCOMPARE(rs.asInteger(u"TotalScore"), 4);
        rs.next();
        // Null scores read as 0, so the total is 0.
        QCOMPARE(rs.asInteger(u"TotalScore"), 0);
        QVERIFY(calls >= 2);

        rs.first();
        check(rs.edit());
        setValue(rs, QStringLiteral("BYScore"), 10);
        check(rs.post());
        // The post recalculates: 10 + -3 = 7.
        QCOMPARE(rs.asInteger(u"TotalScore"), 7);
        QVERIFY(!rs.setValue(u"TotalScore", 1).ok()); // outside the calculation

        // Never sent, never packed.
        QCOMPARE(rs.delta().fields.size(), 3);
        QCOMPARE(rs.delta().modifications.first().newValues,
                 (Row{QStringLiteral("g1"), qint64(10), qint64(-3)}));
        QCOMPARE(rs.toPacket().fields.size(), 3);

        // The definition survives close and load.
        rs.close();
        load(rs, p);
        QCOMPARE(rs.asInteger(u"TotalScore"), 4);
    }

    void copyFrom()
    {
        RecordSet source;
        load(source, studentPacket());
        check(source.setIndexFieldNames(QStringLiteral("iClassNo")));
        QVERIFY(source.locate(QStringLiteral("sCode"), {"S1"}));
        check(source.edit());
        setValue(source, QStringLiteral("sName"), "改名");
        check(source.post());

        RecordSet copy;
        DataPacket other = studentPacket();
        other.rows.removeLast();
        // The copy starts with 5 rows, its own named index and its own filter.
        load(copy, other);
        check(copy.addIndex(QStringLiteral("byName"), QStringLiteral("sName")));
        check(copy.setIndexName(QStringLiteral("byName")));
        check(copy.setFilter(QStringLiteral("GradeCode='0701'")));
        copy.setFiltered(true);

        // copyFrom takes the source rows with their current values, drops the copy's index
        // definitions and change log, and keeps its filter.
        check(copy.copyFrom(source));
        QCOMPARE(copy.indexName(), QString());
        QCOMPARE(copy.indexFieldNames(), QString());
        QVERIFY(!copy.setIndexName(QStringLiteral("byName")).ok()); // definitions gone
        QCOMPARE(copy.changeCount(), 0);
        QCOMPARE(codes(copy), (QStringList{"S1", "S2", "S5"})); // load order, own filter applied
        QVERIFY(copy.locate(QStringLiteral("sCode"), {"S1"}));
        QCOMPARE(copy.asString(u"sName"), QStringLiteral("改名"));
        // The source keeps its own logged change and its order.
        QCOMPARE(source.changeCount(), 1);
        QCOMPARE(source.indexFieldNames(), QStringLiteral("iClassNo"));

        RecordSet closed;
        // A closed source is refused.
        QVERIFY(!copy.copyFrom(closed).ok());

        // A kept filter that names a field the copied rows lack is an error; the copy keeps its rows.
        RecordSet items;
        load(items, itemPacket());
        const Status status = copy.copyFrom(items);
        QVERIFY(!status.ok());
        QVERIFY2(status.error().contains(QStringLiteral("GradeCode")), qPrintable(status.error()));
        QCOMPARE(codes(copy), (QStringList{"S1", "S2", "S5"}));
    }

    void sortRecordSet()
    {
        RecordSet rs;
        load(rs, studentPacket());
        check(rs.setIndexFieldNames(QStringLiteral("sCode")));
        rs.last();
        // SortRecordSet adds and selects an index named index1, clears indexFieldNames, and moves
        // the cursor to row 1.
        SortRecordSet(rs, QStringLiteral("iClassNo"), false);
        QCOMPARE(rs.indexName(), QStringLiteral("index1"));
        QCOMPARE(rs.indexFieldNames(), QString());
        QCOMPARE(rs.recNo(), 1);
        QCOMPARE(codes(rs), (QStringList{"S2", "S3", "S1", "S5", "S4", "S6"}));

        // Calling it again replaces index1 and sorts descending.
        SortRecordSet(rs, QStringLiteral("GradeCode;iClassNo"), true); // replaces index1
        QCOMPARE(codes(rs), (QStringList{"S6", "S4", "S3", "S5", "S1", "S2"}));

        rs.last();
        SortRecordSet(rs, QStringLiteral("Nope"), false); // error ignored: index1 is gone, no order
        QCOMPARE(rs.indexName(), QString());
        QCOMPARE(rs.recNo(), 1);
        QCOMPARE(codes(rs), (QStringList{"S1", "S2", "S3", "S4", "S5", "S6"}));

        RecordSet closed; // on a closed record set the index waits for the rows
        SortRecordSet(closed, QStringLiteral("iClassNo"), true);
        load(closed, studentPacket());
        QCOMPARE(codes(closed).first(), QStringLiteral("S6"));
    }

    void loadErrorsKeepContent_data()
    {
        QTest::addColumn<DataPacket>("packet");
        QTest::addColumn<QString>("error");
        DataPacket shortRow = itemPacket();
        shortRow.rows.append(Row{qint64(4)});
        DataPacket twice = itemPacket();
        // The second field differs from Name only by case, which counts as the same name.
        twice.fields.append({QStringLiteral("name"), FieldType::String});
        for (Row& row : twice.rows)
            row.append(QString());
        DataPacket badValue = itemPacket();
        // The ID of row 2 becomes text that is not an integer.
        badValue.rows[1][0] = QStringLiteral("two");
        QTest::newRow("row too short") << shortRow << "Row 4 of the data packet has 1 values for 2 fields";
        QTest::newRow("field twice") << twice << "the field \"name\" twice";
        QTest::newRow("value of another type") << badValue << "Row 2, field \"ID\"";
    }

    void loadErrorsKeepContent()
    {
        QFETCH(DataPacket, packet);
        QFETCH(QString, error);
        RecordSet rs;
        load(rs, studentPacket());
        // Moving to S2 first shows whether the failed load reset the cursor.
        rs.next();
        const Status status = rs.loadFromPacket(packet);
        QVERIFY(!status.ok());
        QVERIFY2(status.error().contains(error), qPrintable(status.error()));
        // The previous 6 rows and the cursor position survive the failed load.
        QCOMPARE(rs.recordCount(), 6);
        QCOMPARE(rs.asString(u"sCode"), QStringLiteral("S2"));
    }
};

QTEST_GUILESS_MAIN(TestRecordSet)
#include "tst_recordset.moc"
