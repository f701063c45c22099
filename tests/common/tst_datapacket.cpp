/*
 * Tests the packetcodec functions, which turn DataPacket, Delta and single QVariant values into
 * CBOR and back. Most checks run twice: once on the QCborValue the encoder returns, and once on
 * the same value after it is written to bytes and parsed again, as a peer would receive it.
 * Helpers in the anonymous namespace build raw CBOR by hand, so the decoders can be fed malformed
 * input that the encoder never writes. The decode error tests check each message with contains(),
 * so a message can carry extra context and still pass. Each X_data slot fills a table that Qt Test
 * runs X on, one row at a time.
 */
#include "datapacket.h"

#include <QCborArray>
#include <QCborMap>
#include <QDateTime>
#include <QPoint>
#include <QtTest>

// Registers Limits as a metatype so it can be a QTest column and be fetched with QFETCH in the
// decode error tests.
Q_DECLARE_METATYPE(packetcodec::Limits)

namespace {

// What the other side of a connection sees: the item after serialising and parsing, where Qt
// has turned tag-0 texts into date-times.
QCborValue overTheWire(const QCborValue& v)
{
    // Decoders are given both the in-memory value and this parsed copy, because the two hold tags
    // differently and a decoder has to accept both forms.
    return QCborValue::fromCbor(v.toCbor());
}

// Builds the date-time with QDateTime's default time spec, local time, which is the spec the
// decoder is expected to return.
QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Defines six fields, one for each FieldType, in the same order as the cells of allTypeRow and the
// expected metatypes in packetRoundTrip. Only the text field has a nonzero size.
QList<FieldDef> allTypeFields()
{
    return {{QStringLiteral("Name"), FieldType::String, 20}, {QStringLiteral("Count"), FieldType::Integer, 0},
            {QStringLiteral("Ratio"), FieldType::Float, 0},  {QStringLiteral("Done"), FieldType::Boolean, 0},
            {QStringLiteral("At"), FieldType::DateTime, 0},  {QStringLiteral("Photo"), FieldType::Blob, 0}};
}

// Fills one cell per field of allTypeFields. For example, i = 2 gives "row 2", 2000, 0.5, true,
// 2019-09-03 08:30:02 and two bytes of value 0xA2. The ratios are quarters, which binary floating
// point stores exactly, so an equality check after a round trip is sound.
Row allTypeRow(int i)
{
    return {QStringLiteral("row %1").arg(i),
            qint64(i) * 1000,
            i / 4.0,
            i % 2 == 0,
            local(2019, 9, 1 + i, 8, 30, i),
            QByteArray(i, char(0xA0 + i))};
}

// A packet map with raw parts, for inputs that toCbor() never produces.
QCborValue packetOf(const QCborArray& fields, const QCborValue& rows)
{
    // The packet tag wraps a map with only the fields and rows keys, which is the shape
    // packetFromCbor checks before it looks at the contents.
    return QCborValue(QCborTag(packetcodec::PacketTag),
                      QCborMap{{QStringLiteral("fields"), fields}, {QStringLiteral("rows"), rows}});
}

// Brace-initialising a QCborArray from one QCborArray copies it instead of nesting it.
QCborArray list(std::initializer_list<QCborValue> items)
{
    // Appends each item one at a time, so a single QCborArray argument becomes one element instead
    // of being copied.
    QCborArray out;
    for (const QCborValue& v : items)
        out.append(v);
    return out;
}

// Builds the [name, type, size] triple with a raw integer type code, so tests can write codes the
// FieldType enum does not name, as well as negative sizes.
QCborArray field(const QString& name, qint64 type, qint64 size = 0)
{
    return QCborArray{name, type, size};
}

QCborValue dateTimeText(const QString& text)
{
    // Puts the DateTimeString tag over plain text. This is the form Qt's parser turns into a
    // date-time, and untagged text in a date-time field is refused.
    return QCborValue(QCborKnownTags::DateTimeString, text);
}

} // namespace

// Groups the codec tests as private slots. Qt Test calls each slot once for every row added by its
// matching _data slot.
class TestDataPacket : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void packetRoundTrip_data();
    void packetRoundTrip();
    void deltaRoundTrip_data();
    void deltaRoundTrip();
    void dateTimesAreWrittenAsQtWritesThem_data();
    void dateTimesAreWrittenAsQtWritesThem();
    void dateTimeTextsReadAsLocalTime_data();
    void dateTimeTextsReadAsLocalTime();
    void fieldIndexIgnoresCase_data();
    void fieldIndexIgnoresCase();
    void packetDecodeErrors_data();
    void packetDecodeErrors();
    void deltaDecodeErrors_data();
    void deltaDecodeErrors();
    void cellsConvertToFieldTypeOrFailVisibly_data();
    void cellsConvertToFieldTypeOrFailVisibly();
    void valueRoundTrip_data();
    void valueRoundTrip();
    void unsupportedValuesAreRefused_data();
    void unsupportedValuesAreRefused();
    void unsupportedCborValuesAreRefused_data();
    void unsupportedCborValuesAreRefused();
};

void TestDataPacket::packetRoundTrip_data()
{
    // Each row holds one whole packet. It must match exactly after decoding, including the types
    // of its cells.
    QTest::addColumn<DataPacket>("packet");

    // Five rows, i = 0 to 4, give dates from the 1st to the 5th and ratios from 0 to 1 in steps of
    // 0.25.
    DataPacket all{allTypeFields(), {}};
    for (int i = 0; i < 5; ++i)
        all.rows.append(allTypeRow(i));
    QTest::newRow("all field types") << all;

    // Row(6) gives six cells that are not valid QVariants. The round trip has to keep them as
    // nulls in fields of every type, next to a row of real values.
    DataPacket nulls{allTypeFields(), {Row(6), allTypeRow(1)}};
    QTest::newRow("null in every type") << nulls;

    // Empty text and empty bytes are values, not nulls.
    DataPacket empties{allTypeFields(),
                       {{QString(""), qint64(0), 0.0, false, local(2000, 1, 1, 0, 0, 0), QByteArray("")}}};
    // An empty string, zero, false and an empty byte array must each come back as a valid value,
    // not as a null cell.
    QTest::newRow("empty values are not null") << empties;

    // With no fields and no rows, the encoder and the decoder still have to agree.
    QTest::newRow("empty packet") << DataPacket{};
    QTest::newRow("fields without rows") << DataPacket{allTypeFields(), {}};

    // The second name contains a character outside the Basic Multilingual Plane, which QString
    // stores as a UTF-16 surrogate pair, so text handling has to go beyond single code units.
    DataPacket chinese{{{QStringLiteral("姓名"), FieldType::String, 20},
                        {QStringLiteral("ItemName"), FieldType::String, 40}},
                       {{QStringLiteral("张三"), QStringLiteral("积极发言")},
                        {QStringLiteral("李四 𠀋"), QStringLiteral("表扬")}}};
    QTest::newRow("chinese texts") << chinese;

    // Tests the limits of each type: both ends of qint64, a large negative double, and date-times
    // from the first day of year 1 to the last millisecond of year 9999.
    DataPacket extremes{{{QStringLiteral("I"), FieldType::Integer, 0},
                         {QStringLiteral("F"), FieldType::Float, 0},
                         {QStringLiteral("T"), FieldType::DateTime, 0}},
                        {{std::numeric_limits<qint64>::max(), -1.5e300, local(1, 1, 1, 0, 0, 0)},
                         {std::numeric_limits<qint64>::min(), 0.1, local(9999, 12, 31, 23, 59, 59, 999)}}};
    QTest::newRow("extremes and milliseconds") << extremes;
}

void TestDataPacket::packetRoundTrip()
{
    QFETCH(DataPacket, packet);
    const QCborValue encoded = packetcodec::toCbor(packet);
    // The encoded value and its parsed copy must decode to the same packet.
    for (const QCborValue& input : {encoded, overTheWire(encoded)}) {
        auto decoded = packetcodec::packetFromCbor(input);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error()));
        QCOMPARE(decoded.value(), packet);
        // Types survive too, so that readers see the field's own kind of value.
        for (const Row& row : decoded->rows) {
            for (qsizetype i = 0; i < row.size(); ++i) {
                // Null cells are skipped because an invalid QVariant has no metatype to compare.
                if (!row.at(i).isValid())
                    continue;
                // The metatypes are in field type order, so code 1 (text) maps to index 0 and code
                // 6 (blob) to index 5.
                const QMetaType expected[] = {
                    QMetaType::fromType<QString>(),   QMetaType::fromType<qint64>(),
                    QMetaType::fromType<double>(),    QMetaType::fromType<bool>(),
                    QMetaType::fromType<QDateTime>(), QMetaType::fromType<QByteArray>()};
                // Relies on the FieldType values being 1 to 6 in the order of the array above. For
                // example, the DateTime field, code 5, expects QDateTime at index 4.
                QCOMPARE(row.at(i).metaType(), expected[int(packet.fields.at(i).type) - 1]);
            }
        }
    }
}

void TestDataPacket::deltaRoundTrip_data()
{
    QTest::addColumn<Delta>("delta");

    // Fills every list of a Delta, including a null insert and a modification whose old row is all
    // nulls.
    Delta all;
    all.fields = allTypeFields();
    all.inserts = {allTypeRow(1), Row(6)};
    // Each modification pairs an old row with its new row.
    all.modifications = {{allTypeRow(2), allTypeRow(3)}, {Row(6), allTypeRow(4)}};
    all.deletions = {allTypeRow(5)};
    QTest::newRow("inserts, modifications, deletions") << all;

    // A delta with no fields and empty lists must still round-trip.
    QTest::newRow("empty delta") << Delta{};

    Delta chinese;
    chinese.fields = {{QStringLiteral("GroupName"), FieldType::String, 50}};
    // Renames one text field from one Chinese name to another, as a single old and new pair.
    chinese.modifications = {{{QStringLiteral("第一组")}, {QStringLiteral("飞虎队")}}};
    QTest::newRow("chinese rename") << chinese;
}

void TestDataPacket::deltaRoundTrip()
{
    QFETCH(Delta, delta);
    const QCborValue encoded = packetcodec::toCbor(delta);
    for (const QCborValue& input : {encoded, overTheWire(encoded)}) {
        auto decoded = packetcodec::deltaFromCbor(input);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error()));
        QCOMPARE(decoded.value(), delta);
        // Checks changeCount against the original separately, because equal deltas are not enough
        // if the count is read from something the comparison does not cover.
        QCOMPARE(decoded->changeCount(), delta.changeCount());
    }
}

void TestDataPacket::dateTimesAreWrittenAsQtWritesThem_data()
{
    QTest::addColumn<QDateTime>("value");
    // Each row is converted to local time before its bytes are compared, so the time spec of the
    // input must not change the encoding beyond that.
    QTest::newRow("usual") << local(2025, 9, 8, 10, 11, 12);
    QTest::newRow("milliseconds") << local(2025, 9, 8, 10, 11, 12, 5);
    QTest::newRow("first day") << local(1, 1, 1, 0, 0, 0);
    // A year below 1000 must still be written with four digits, just as Qt writes it.
    QTest::newRow("three-digit year") << local(999, 12, 31, 23, 59, 59, 999);
    QTest::newRow("last moment") << local(9999, 12, 31, 23, 59, 59, 999);
    // A UTC value is expected to go out as Qt's bytes for the same moment in local time.
    QTest::newRow("UTC") << QDateTime(QDate(2025, 9, 8), QTime(10, 11, 12), Qt::UTC);
}

// The bytes on the wire are those of Qt's own CBOR writer for the local time, in a packet's cells
// and as a plain value.
void TestDataPacket::dateTimesAreWrittenAsQtWritesThem()
{
    QFETCH(QDateTime, value);
    // Qt's own writer turns a QDateTime into tagged text, which gives the exact bytes the codec's
    // output must match.
    const QByteArray qtBytes = QCborValue(value.toLocalTime()).toCbor();
    // Checks the single-value path first.
    QCOMPARE(packetcodec::valueToCbor(value).toCbor(), qtBytes);
    const DataPacket packet{{{QStringLiteral("T"), FieldType::DateTime, 0}}, {{value}}};
    // Goes through the packet tag, the map, the rows array and the first row to reach the first
    // cell.
    const QCborValue cell = packetcodec::toCbor(packet)
                                .taggedValue()
                                .toMap()
                                .value(QStringLiteral("rows"))
                                .toArray()
                                .at(0)
                                .toArray()
                                .at(0);
    // Checks that the packet path writes the same bytes as the single-value path.
    QCOMPARE(cell.toCbor(), qtBytes);
}

void TestDataPacket::dateTimeTextsReadAsLocalTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    // 2024 is a leap year, so 29 February is a valid date. The fraction .999 must come back as 999
    // ms.
    QTest::newRow("milliseconds") << QStringLiteral("2024-02-29T23:59:59.999")
                                  << local(2024, 2, 29, 23, 59, 59, 999);
    QTest::newRow("first day") << QStringLiteral("0001-01-01T00:00:00.000") << local(1, 1, 1, 0, 0, 0);
    QTest::newRow("last moment") << QStringLiteral("9999-12-31T23:59:59.999")
                                 << local(9999, 12, 31, 23, 59, 59, 999);
    // Seconds without a fraction must also be accepted.
    QTest::newRow("without milliseconds")
        << QStringLiteral("2019-09-01T08:30:05") << local(2019, 9, 1, 8, 30, 5);
    // One fraction digit counts as tenths, so ".5" reads as 500 ms.
    QTest::newRow("tenths") << QStringLiteral("2019-09-01T08:30:05.5") << local(2019, 9, 1, 8, 30, 5, 500);
    // An hour of 24:00 is read as midnight at the start of the next day, 2 September.
    QTest::newRow("end of day") << QStringLiteral("2019-09-01T24:00:00.000") << local(2019, 9, 2, 0, 0, 0);
    // A "Z" suffix marks UTC, so the expected value is the same moment in the local zone of the
    // test machine.
    QTest::newRow("UTC") << QStringLiteral("2019-09-01T08:30:05.000Z")
                         << QDateTime(QDate(2019, 9, 1), QTime(8, 30, 5), Qt::UTC).toLocalTime();
    // A +08:00 offset is eight hours, 28800 s, ahead of UTC. It too is expected back as the same
    // moment in local time.
    QTest::newRow("with offset")
        << QStringLiteral("2019-09-01T08:30:05.000+08:00")
        << QDateTime(QDate(2019, 9, 1), QTime(8, 30, 5), Qt::OffsetFromUTC, 8 * 3600).toLocalTime();
}

// Date-time texts from a peer, read through the usual form's own reader or Qt's general one:
// each gives the same local time.
void TestDataPacket::dateTimeTextsReadAsLocalTime()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    // Builds one date-time field (type code 5) by hand, with one row whose cell is the tagged
    // text, so the decoder reads the text as a peer would write it.
    const QCborValue packet =
        packetOf(list({field(QStringLiteral("T"), 5)}), QCborArray{QCborArray{dateTimeText(text)}});
    for (const QCborValue& input : {packet, overTheWire(packet)}) {
        auto decoded = packetcodec::packetFromCbor(input);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error()));
        // The cell's QVariant is read directly as a date-time, with no conversion by the test.
        const QDateTime read = decoded->rows.at(0).at(0).toDateTime();
        QCOMPARE(read, expected);
        // QDateTime equality compares moments only, so the time spec is checked on its own to make
        // sure the decoder returns local time.
        QCOMPARE(read.timeSpec(), Qt::LocalTime);
    }
}

void TestDataPacket::fieldIndexIgnoresCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    // Exact, lower-case and upper-case spellings must all find the same field.
    QTest::newRow("exact") << QStringLiteral("ItemValue") << 1;
    QTest::newRow("lower") << QStringLiteral("itemvalue") << 1;
    QTest::newRow("upper") << QStringLiteral("ITEMNAME") << 0;
    QTest::newRow("chinese") << QStringLiteral("姓名") << 2;
    // A prefix of a field name is not a match.
    QTest::newRow("absent") << QStringLiteral("ItemVal") << -1;
    // An empty name matches no field and gives -1.
    QTest::newRow("empty") << QString() << -1;
}

void TestDataPacket::fieldIndexIgnoresCase()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    const QList<FieldDef> fields{{QStringLiteral("ItemName"), FieldType::String, 40},
                                 {QStringLiteral("ItemValue"), FieldType::Integer, 0},
                                 {QStringLiteral("姓名"), FieldType::String, 20}};
    const DataPacket packet{fields, {}};
    // DataPacket and Delta must use the same rule for finding a field, since both are checked
    // against the same table.
    QCOMPARE(packet.fieldIndex(name), index);
    Delta delta;
    delta.fields = fields;
    QCOMPARE(delta.fieldIndex(name), index);
}

void TestDataPacket::packetDecodeErrors_data()
{
    QTest::addColumn<QCborValue>("input");
    QTest::addColumn<packetcodec::Limits>("limits");
    QTest::addColumn<QString>("error");

    // Default limits are used where a row tests the structure of the input rather than a limit.
    const packetcodec::Limits defaults;
    const QCborArray twoFields{field(QStringLiteral("ItemName"), 1, 40),
                               field(QStringLiteral("ItemValue"), 2)};
    // Wraps row arrays in a rows array. A single QCborArray argument would be copied, not nested.
    const auto rows = [](std::initializer_list<QCborValue> r) { return QCborValue(QCborArray(r)); };

    // Every error must name what was expected and what was found, including the kind of CBOR item.
    QTest::newRow("not tagged") << QCborValue(QCborMap{}) << defaults
                                << "data packet expected (CBOR tag 55801), found map";
    // A delta's tag given to the packet decoder is refused by its tag number.
    QTest::newRow("delta tag") << QCborValue(QCborTag(packetcodec::DeltaTag), QCborMap{}) << defaults
                               << "found tag 55802";
    QTest::newRow("tag over array") << QCborValue(QCborTag(packetcodec::PacketTag), QCborArray{}) << defaults
                                    << "data packet: map expected, found array";
    // A map without a rows key is refused even when its fields list is present.
    QTest::newRow("missing rows") << QCborValue(QCborTag(packetcodec::PacketTag),
                                                QCborMap{{QStringLiteral("fields"), QCborArray{}}})
                                  << defaults << "data packet: missing rows";
    // Built by parsing raw bytes. The expected error names a duplicate rows key.
    QTest::newRow("duplicate key") << QCborValue::fromCbor(QByteArray::fromHex(
                                          "d9d9f9a3666669656c64738064726f77738064726f777380"))
                                   << defaults << "data packet: duplicate key rows";
    QTest::newRow("fields not array") << QCborValue(QCborTag(packetcodec::PacketTag),
                                                    QCborMap{{QStringLiteral("fields"), QStringLiteral("x")},
                                                             {QStringLiteral("rows"), QCborArray{}}})
                                      << defaults << "fields: array expected, found text";
    // A field given with only two elements is not accepted as a [name, type, size] triple.
    QTest::newRow("field not a triple") << packetOf(list({QCborArray{QStringLiteral("A"), 1}}), QCborArray{})
                                        << defaults << "field 1: [name, type, size] expected";
    // Field numbers in messages count from 1.
    QTest::newRow("empty field name") << packetOf(list({field(QString(), 1)}), QCborArray{}) << defaults
                                      << "field 1: name must be non-empty text";
    // Once a field has a name, the message names it, as with B here.
    QTest::newRow("unknown type code")
        << packetOf(list({field(QStringLiteral("A"), 1), field(QStringLiteral("B"), 9)}), QCborArray{})
        << defaults << "field 2 (B): unknown type code 9";
    // The type code must be a CBOR integer. Text that holds digits is not read as one.
    QTest::newRow("type code as text")
        << packetOf(list({QCborArray{QStringLiteral("A"), QStringLiteral("1"), 0}}), QCborArray{}) << defaults
        << "field 1 (A) type code: integer expected, found text";
    // A size of -1 is refused with the message shown.
    QTest::newRow("negative size") << packetOf(list({field(QStringLiteral("A"), 1, -1)}), QCborArray{})
                                   << defaults << "field 1 (A): size must be an integer";
    // Names differing only in case count as duplicates, in line with the case-insensitive
    // fieldIndex lookup.
    QTest::newRow("duplicate field, other case")
        << packetOf(list({field(QStringLiteral("ClassCode"), 1), field(QStringLiteral("CLASSCODE"), 1)}),
                    QCborArray{})
        << defaults << "field 2 (CLASSCODE): duplicate field name";
    QTest::newRow("rows not array") << packetOf(twoFields, QCborMap{}) << defaults
                                    << "rows: array expected, found map";
    QTest::newRow("row not array") << packetOf(twoFields, rows({QStringLiteral("x")})) << defaults
                                   << "row 1: array of values expected, found text";
    // The second row has one cell where the two fields need two. Rows are counted from 1 in the
    // message.
    QTest::newRow("too few cells") << packetOf(twoFields, rows({QCborArray{QStringLiteral("a"), 1},
                                                                QCborArray{QStringLiteral("b")}}))
                                   << defaults << "row 2: 1 values, 2 expected";
    QTest::newRow("too many cells") << packetOf(twoFields, rows({QCborArray{QStringLiteral("a"), 1, 2}}))
                                    << defaults << "row 1: 3 values, 2 expected";
    QTest::newRow("text in integer field")
        << packetOf(twoFields, rows({QCborArray{QStringLiteral("a"), 1},
                                     QCborArray{QStringLiteral("b"), QStringLiteral("2")}}))
        << defaults << "row 2, field ItemValue: integer expected, found text";
    // The float 1.5 is not rounded or cut to fit an integer field.
    QTest::newRow("fraction in integer field")
        << packetOf(twoFields, rows({QCborArray{QStringLiteral("a"), 1.5}})) << defaults
        << "row 1, field ItemValue: integer expected, found float";
    // The integer 7 is not turned into text for a text field.
    QTest::newRow("integer in text field") << packetOf(twoFields, rows({QCborArray{7, 1}})) << defaults
                                           << "row 1, field ItemName: text expected, found integer";
    // An integer is not accepted as a boolean, not even 1.
    QTest::newRow("integer in boolean field")
        << packetOf(list({field(QStringLiteral("B"), 4)}), rows({QCborArray{1}})) << defaults
        << "row 1, field B: boolean expected, found integer";
    QTest::newRow("text in blob field")
        << packetOf(list({field(QStringLiteral("P"), 6)}), rows({QCborArray{QStringLiteral("x")}}))
        << defaults << "row 1, field P: bytes expected, found text";
    QTest::newRow("bytes in float field")
        << packetOf(list({field(QStringLiteral("F"), 3)}), rows({QCborArray{QByteArray("1")}})) << defaults
        << "row 1, field F: float expected, found bytes";
    // Date-time text without its tag is not read as a date-time.
    QTest::newRow("untagged date-time") << packetOf(list({field(QStringLiteral("T"), 5)}),
                                                    rows({QCborArray{QStringLiteral("2019-01-02T03:04:05")}}))
                                        << defaults << "row 1, field T: date-time expected, found text";
    // 30 February does not exist, so the tagged text fails even though its form is correct.
    QTest::newRow("impossible date") << packetOf(list({field(QStringLiteral("T"), 5)}),
                                                 rows({QCborArray{
                                                     dateTimeText(QStringLiteral("2019-02-30T03:04:05"))}}))
                                     << defaults << "row 1, field T: invalid date-time";
    // A tag 0 over an integer is neither valid date-time text nor a plain integer cell.
    QTest::newRow("date-time tag over integer")
        << packetOf(list({field(QStringLiteral("T"), 5)}), rows({QCborArray{QCborValue(QCborTag(0), 5)}}))
        << defaults << "row 1, field T: date-time text expected, found integer";
    // A whole packet inside a cell is reported by its tag number, not decoded.
    QTest::newRow("nested packet as cell")
        << packetOf(list({field(QStringLiteral("A"), 1)}),
                    rows({QCborArray{packetOf(QCborArray{}, QCborArray{})}}))
        << defaults << "row 1, field A: text expected, found tag 55801";

    // Small limits let each budget be passed with a few items.
    packetcodec::Limits small;
    small.maxFields = 2;
    small.maxRows = 3;
    small.maxCells = 5;
    small.maxTextLength = 4;
    small.maxBlobBytes = 2;
    const QCborArray oneText{field(QStringLiteral("T"), 1)};
    // Three fields are one over maxFields = 2.
    QTest::newRow("too many fields") << packetOf(list({field(QStringLiteral("A"), 1),
                                                       field(QStringLiteral("B"), 1),
                                                       field(QStringLiteral("C"), 1)}),
                                                 QCborArray{})
                                     << small << "more than 2 fields";
    // Four rows of one cell are one over maxRows = 3, while four cells stay within maxCells = 5.
    QTest::newRow("too many rows") << packetOf(oneText, rows({QCborArray{1}, QCborArray{1}, QCborArray{1},
                                                              QCborArray{1}}))
                                   << small << "more than 3 rows";
    // Three rows of two fields give 6 cells, one over maxCells = 5, while the 3 rows just meet
    // maxRows.
    QTest::newRow("too many cells") << packetOf(twoFields, rows({QCborArray{QStringLiteral("a"), 1},
                                                                 QCborArray{QStringLiteral("b"), 2},
                                                                 QCborArray{QStringLiteral("c"), 3}}))
                                    << small << "more than 5 cells";
    // "12345" has 5 characters, one over maxTextLength = 4.
    QTest::newRow("text too long") << packetOf(oneText, rows({QCborArray{QStringLiteral("12345")}})) << small
                                   << "row 1, field T: text longer than 4 characters";
    // "abc" is 3 bytes, one over maxBlobBytes = 2.
    QTest::newRow("blob too big") << packetOf(list({field(QStringLiteral("P"), 6)}),
                                              rows({QCborArray{QByteArray("abc")}}))
                                  << small << "row 1, field P: blob larger than 2 bytes";
}

void TestDataPacket::packetDecodeErrors()
{
    QFETCH(QCborValue, input);
    QFETCH(packetcodec::Limits, limits);
    QFETCH(QString, error);
    // The same answer before and after the wire, where the CBOR parser has already interpreted tags.
    for (const QCborValue& v : {input, overTheWire(input)}) {
        auto decoded = packetcodec::packetFromCbor(v, limits);
        QVERIFY(!decoded.ok());
        // contains() lets the full message add context around the expected text. The full message
        // is printed when the check fails.
        QVERIFY2(decoded.error().contains(error), qPrintable(decoded.error()));
    }
}

void TestDataPacket::deltaDecodeErrors_data()
{
    QTest::addColumn<QCborValue>("input");
    QTest::addColumn<packetcodec::Limits>("limits");
    QTest::addColumn<QString>("error");

    // Two fields, text and integer, are shared by every row. goodRow fits them.
    const QCborArray fields{field(QStringLiteral("StudentCode"), 1, 20), field(QStringLiteral("BYScore"), 2)};
    const QCborArray goodRow{QStringLiteral("s1"), 3};
    // Builds a tagged delta map with all four lists present, so each row can break just one list.
    const auto delta = [&](const QCborValue& inserts, const QCborValue& mods, const QCborValue& deletions) {
        return QCborValue(QCborTag(packetcodec::DeltaTag),
                          QCborMap{{QStringLiteral("fields"), fields},
                                   {QStringLiteral("inserts"), inserts},
                                   {QStringLiteral("modifications"), mods},
                                   {QStringLiteral("deletions"), deletions}});
    };
    const packetcodec::Limits defaults;

    // A packet's tag given to the delta decoder is refused.
    QTest::newRow("packet given") << packetOf(fields, QCborArray{}) << defaults
                                  << "delta expected (CBOR tag 55802), found tag 55801";
    // All four keys are required, so leaving out deletions alone is an error.
    QTest::newRow("missing deletions")
        << QCborValue(QCborTag(packetcodec::DeltaTag),
                      QCborMap{{QStringLiteral("fields"), fields},
                               {QStringLiteral("inserts"), QCborArray{}},
                               {QStringLiteral("modifications"), QCborArray{}}})
        << defaults << "delta: missing deletions";
    // The only modification holds one row instead of an old row and a new row.
    QTest::newRow("modification not a pair")
        << delta(QCborArray{}, list({list({goodRow})}), QCborArray{}) << defaults
        << "modification 1: [old values, new values] expected";
    // The first modification is valid. The second one's new row has 2.5 in the integer field, and
    // the message names both the modification and its side.
    QTest::newRow("bad new value") << delta(QCborArray{},
                                            list({list({goodRow, goodRow}),
                                                  list({goodRow, QCborArray{QStringLiteral("s1"), 2.5}})}),
                                            QCborArray{})
                                   << defaults
                                   << "modification 2 (new), field BYScore: integer expected, found float";
    // The second insert lacks its integer cell.
    QTest::newRow("bad insert") << delta(list({goodRow, QCborArray{QStringLiteral("s2")}}), QCborArray{},
                                         QCborArray{})
                                << defaults << "insert 2: 1 values, 2 expected";
    // A boolean in the integer field of a deletion is refused like any other cell.
    QTest::newRow("bad deletion") << delta(QCborArray{}, QCborArray{},
                                           list({QCborArray{QStringLiteral("s1"), true}}))
                                  << defaults << "deletion 1, field BYScore: integer expected, found boolean";

    // Rows of all three lists count against one budget.
    packetcodec::Limits threeRows;
    // One insert, a modification with its old and new rows, and one deletion come to four rows,
    // one over this limit.
    threeRows.maxRows = 3;
    QTest::newRow("rows summed over the lists")
        << delta(list({goodRow}), list({list({goodRow, goodRow})}), list({goodRow})) << threeRows
        << "more than 3 rows";
}

void TestDataPacket::deltaDecodeErrors()
{
    QFETCH(QCborValue, input);
    QFETCH(packetcodec::Limits, limits);
    QFETCH(QString, error);
    // As with packets, the message must be the same before and after the wire.
    for (const QCborValue& v : {input, overTheWire(input)}) {
        auto decoded = packetcodec::deltaFromCbor(v, limits);
        QVERIFY(!decoded.ok());
        QVERIFY2(decoded.error().contains(error), qPrintable(decoded.error()));
    }
}

void TestDataPacket::cellsConvertToFieldTypeOrFailVisibly_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("cell");
    QTest::addColumn<QVariant>("decoded"); // invalid when decoding must fail
    QTest::addColumn<QString>("error");

    // Each row puts a cell of one C++ type into a field of another type and runs the packet
    // encoder and then the decoder.
    const int integer = int(FieldType::Integer);
    QTest::newRow("int into integer") << integer << QVariant(7) << QVariant(qint64(7)) << QString();
    // Text holding digits, with spaces around them, is read as the integer 12.
    QTest::newRow("digits into integer")
        << integer << QVariant(QStringLiteral(" 12 ")) << QVariant(qint64(12)) << QString();
    // A double with no fraction part becomes a qint64.
    QTest::newRow("whole double into integer")
        << integer << QVariant(3.0) << QVariant(qint64(3)) << QString();
    QTest::newRow("fraction into integer is not rounded")
        << integer << QVariant(1.5) << QVariant() << "integer expected, found float";
    QTest::newRow("word into integer")
        << integer << QVariant(QStringLiteral("abc")) << QVariant() << "integer expected, found text";
    // The largest quint64 is above qint64's range, so it cannot be stored.
    QTest::newRow("huge unsigned into integer")
        << integer << QVariant(std::numeric_limits<quint64>::max()) << QVariant() << "integer expected";
    QTest::newRow("int into float") << int(FieldType::Float) << QVariant(2) << QVariant(2.0) << QString();
    // The integer 1 becomes true, while 2 is refused in the next row.
    QTest::newRow("one into boolean")
        << int(FieldType::Boolean) << QVariant(1) << QVariant(true) << QString();
    QTest::newRow("two into boolean")
        << int(FieldType::Boolean) << QVariant(2) << QVariant() << "boolean expected, found integer";
    // A QDate becomes local midnight at the start of that day.
    QTest::newRow("date into date-time") << int(FieldType::DateTime) << QVariant(QDate(2020, 2, 29))
                                         << QVariant(local(2020, 2, 29, 0, 0, 0)) << QString();
    // A UTC date-time comes back as the same moment in local time.
    QTest::newRow("UTC date-time becomes local")
        << int(FieldType::DateTime) << QVariant(local(2020, 5, 6, 7, 8, 9).toUTC())
        << QVariant(local(2020, 5, 6, 7, 8, 9)) << QString();
    QTest::newRow("text into blob") << int(FieldType::Blob) << QVariant(QStringLiteral("x")) << QVariant()
                                    << "bytes expected, found text";
    // A number in a text field is converted to its decimal text.
    QTest::newRow("number into text")
        << int(FieldType::String) << QVariant(42) << QVariant(QStringLiteral("42")) << QString();
    // The encoder has no form for a QPoint, so the cell arrives as undefined and the decoder names
    // that.
    QTest::newRow("point into text") << int(FieldType::String) << QVariant(QPoint(1, 2)) << QVariant()
                                     << "text expected, found undefined";
}

void TestDataPacket::cellsConvertToFieldTypeOrFailVisibly()
{
    QFETCH(int, type);
    QFETCH(QVariant, cell);
    QFETCH(QVariant, decoded);
    QFETCH(QString, error);
    // The packet is built from QVariants, so conversion happens in the encoder, and the decoder
    // then checks the result against the field type.
    const DataPacket packet{{{QStringLiteral("C"), FieldType(type), 0}}, {{cell}}};
    // Decodes the parsed bytes, which is what a peer sees.
    auto result = packetcodec::packetFromCbor(overTheWire(packetcodec::toCbor(packet)));
    if (decoded.isValid()) {
        QVERIFY2(result.ok(), qPrintable(result.error()));
        QCOMPARE(result->rows.at(0).at(0), decoded);
        // QVariant equality treats numbers of different types as equal, so the exact metatype is
        // compared too.
        QCOMPARE(result->rows.at(0).at(0).metaType(), decoded.metaType());
    } else {
        QVERIFY(!result.ok());
        // Concatenates the fixed prefix for row 1 and field C with the error text of this table
        // row.
        QVERIFY2(result.error().contains(QStringLiteral("row 1, field C: ") % error),
                 qPrintable(result.error()));
    }
}

void TestDataPacket::valueRoundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");

    // Whole packets and deltas are also valid single values, nested inside a QVariant.
    DataPacket packet{allTypeFields(), {allTypeRow(1), Row(6)}};
    Delta delta;
    delta.fields = allTypeFields();
    delta.inserts = {allTypeRow(2)};
    delta.deletions = {allTypeRow(3)};

    // A null QVariant must come back as null.
    QTest::newRow("null") << QVariant() << QVariant();
    QTest::newRow("text") << QVariant(QStringLiteral("2019")) << QVariant(QStringLiteral("2019"));
    QTest::newRow("empty text") << QVariant(QString("")) << QVariant(QString(""));
    QTest::newRow("chinese text") << QVariant(QStringLiteral("保存点评类型"))
                                  << QVariant(QStringLiteral("保存点评类型"));
    // Every integer is read back as qint64, whatever its width when sent.
    QTest::newRow("int becomes qint64") << QVariant(42) << QVariant(qint64(42));
    QTest::newRow("qint64 min") << QVariant(std::numeric_limits<qint64>::min())
                                << QVariant(std::numeric_limits<qint64>::min());
    QTest::newRow("double") << QVariant(-0.25) << QVariant(-0.25);
    QTest::newRow("bool") << QVariant(true) << QVariant(true);
    // Includes a zero byte, so the bytes must not be treated as a C string.
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\xff", 2)) << QVariant(QByteArray("\x00\xff", 2));
    QTest::newRow("date-time") << QVariant(local(2021, 3, 4, 5, 6, 7, 8))
                               << QVariant(local(2021, 3, 4, 5, 6, 7, 8));
    QTest::newRow("packet") << QVariant::fromValue(packet) << QVariant::fromValue(packet);
    QTest::newRow("delta") << QVariant::fromValue(delta) << QVariant::fromValue(delta);
}

void TestDataPacket::valueRoundTrip()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    // Every value in the table must be accepted before it is sent.
    QVERIFY(packetcodec::checkValue(value).ok());
    auto decoded = packetcodec::valueFromCbor(overTheWire(packetcodec::valueToCbor(value)));
    QVERIFY2(decoded.ok(), qPrintable(decoded.error()));
    // The metatype is checked before the value, for the same reason as in the cell tests: equal
    // numbers can differ in type.
    QCOMPARE(decoded->metaType(), expected.metaType());
    QCOMPARE(decoded.value(), expected);
}

void TestDataPacket::unsupportedValuesAreRefused_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("error");
    // Each message names the Qt type that has no CBOR form here.
    QTest::newRow("point") << QVariant(QPoint(1, 2)) << "values of type QPoint cannot be sent";
    // A plain QDate is refused as a value, even though a DateTime cell accepts one.
    QTest::newRow("date") << QVariant(QDate(2020, 1, 1)) << "values of type QDate cannot be sent";
    QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("a")}) << "type QStringList";
    QTest::newRow("map") << QVariant(QVariantMap{}) << "type QVariantMap";
    QTest::newRow("unsigned beyond qint64")
        << QVariant(std::numeric_limits<quint64>::max()) << "integer 18446744073709551615 is out of range";
    // Year 10000 is beyond the last date-time used in these tests, 9999-12-31.
    QTest::newRow("year 10000") << QVariant(local(10000, 1, 1, 0, 0, 0)) << "out-of-range date-time";
}

void TestDataPacket::unsupportedValuesAreRefused()
{
    QFETCH(QVariant, value);
    QFETCH(QString, error);
    // checkValue must give the same refusal that the caller would see before sending.
    const Status check = packetcodec::checkValue(value);
    QVERIFY(!check.ok());
    QVERIFY2(check.error().contains(error), qPrintable(check.error()));
    // Sent anyway, it arrives as something the other side refuses, never as a plausible value.
    const QCborValue encoded = packetcodec::valueToCbor(value);
    // The encoder writes undefined for values it refuses, and the decoder then rejects undefined
    // in turn.
    QVERIFY(encoded.isUndefined());
    QVERIFY(!packetcodec::valueFromCbor(overTheWire(encoded)).ok());
}

void TestDataPacket::unsupportedCborValuesAreRefused_data()
{
    QTest::addColumn<QCborValue>("input");
    QTest::addColumn<QString>("error");
    // Each kind of CBOR item with no matching value type is named in the message.
    QTest::newRow("undefined") << QCborValue(QCborValue::Undefined) << "unsupported value: undefined";
    QTest::newRow("array") << QCborValue(QCborArray{1}) << "unsupported value: array";
    QTest::newRow("map") << QCborValue(QCborMap{}) << "unsupported value: map";
    // Tags other than those the codec handles are named by their number.
    QTest::newRow("unknown tag") << QCborValue(QCborTag(99), 1) << "unsupported value: tag 99";
    QTest::newRow("simple value") << QCborValue(QCborSimpleType(99)) << "unsupported value: simple value 99";
    // Qt writes a QUrl as a tagged item, which is refused as a URL.
    QTest::newRow("URL") << QCborValue(QUrl(QStringLiteral("http://x"))) << "unsupported value: URL";
    // Text under the date-time tag that is not a date is refused. Its message starts with
    // "value:".
    QTest::newRow("zoneless nonsense date")
        << dateTimeText(QStringLiteral("yesterday")) << "value: invalid date-time";
    // A nested packet with a bad field gives the packet decoder's own error when it comes through
    // valueFromCbor.
    QTest::newRow("broken packet") << packetOf(list({field(QStringLiteral("A"), 7)}), QCborArray{})
                                   << "field 1 (A): unknown type code 7";
}

void TestDataPacket::unsupportedCborValuesAreRefused()
{
    QFETCH(QCborValue, input);
    QFETCH(QString, error);
    // Every input must fail with the same message both as built and after the wire.
    for (const QCborValue& v : {input, overTheWire(input)}) {
        auto decoded = packetcodec::valueFromCbor(v);
        QVERIFY(!decoded.ok());
        QVERIFY2(decoded.error().contains(error), qPrintable(decoded.error()));
    }
}

// Creates a main function that runs these slots without a GUI application. The moc include
// supplies the meta-object code for a class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDataPacket)
#include "tst_datapacket.moc"
