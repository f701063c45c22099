/*
 * Checks the one-pass reply reader and writer against remoteprotocol's general CBOR decoder and
 * encoder with Qt Test data-driven rows. Each decoding row carries a payload, the limits to apply
 * and whether usualReplyFromPayload should read it. The test then requires replyFromPayload to
 * describe the same reply or error as replyFromCbor, whether it is given the payload itself or a
 * fresh copy. Each encoding row carries a RemoteReply whose replyPayload bytes must equal
 * toCbor's. The helpers build packets, edit payload bytes and render replies into type-aware
 * strings, so a comparison catches a change of kind as well as a change of value.
 */
#include "datapacket.h"
#include "frame.h"
#include "remoteprotocol.h"
#include "replyreader.h"
#include "replywriter.h"

#include <QCborArray>
#include <QCborMap>
#include <QDateTime>
#include <QtTest>

// Registering these types lets QTest::addColumn and QFETCH carry them as column values.
Q_DECLARE_METATYPE(packetcodec::Limits)
Q_DECLARE_METATYPE(RemoteReply)

// The one-pass reader and writer of replies against the general decoder and encoder: the reader
// either reads exactly what the general decoder reads or leaves the payload to it; the writer
// writes the very bytes of the general encoder.
class TestReplyCodec : public QObject
{
    Q_OBJECT
private slots:
    void agreesWithTheGeneralDecoder_data();
    void agreesWithTheGeneralDecoder();
    void writesTheGeneralEncodersBytes_data();
    void writesTheGeneralEncodersBytes();
};

namespace {

QDateTime local(int d, int h, int mi, int s, int ms)
{
    // No time spec is given, so the result is in local time; the year and month are fixed and only
    // the day and time vary between rows.
    return QDateTime(QDate(2025, 9, d), QTime(h, mi, s, ms));
}

QList<FieldDef> allTypeFields()
{
    // Gives one field of each FieldType, in the cell order every row of mixedPacket follows; only
    // the string field has a nonzero size, 40.
    return {{QStringLiteral("ItemName"), FieldType::String, 40},
            {QStringLiteral("ItemValue"), FieldType::Integer, 0},
            {QStringLiteral("Ratio"), FieldType::Float, 0},
            {QStringLiteral("Done"), FieldType::Boolean, 0},
            {QStringLiteral("CreateDate"), FieldType::DateTime, 0},
            {QStringLiteral("Photo"), FieldType::Blob, 0}};
}

// Student, group and whole-class records with every kind of cell, nulls and extremes among them.
DataPacket mixedPacket()
{
    DataPacket p;
    p.fields = allTypeFields();
    // Five rows: a typical one, negatives with an empty byte array, an all-null row, the qint64
    // minimum with a 300-byte blob, and the qint64 maximum with a 1000-character text and a single
    // zero byte. The five rows and the 1000-character text are what the fewRows and shortTexts
    // limits later exceed.
    p.rows = {
        {QStringLiteral("积极发言"), qint64(2), 0.5, true, local(7, 8, 30, 0, 0), QByteArray("\x01\x02", 2)},
        {QStringLiteral("上课讲话"), qint64(-2), -1.25, false, local(8, 23, 59, 59, 999), QByteArray()},
        {QString(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {QStringLiteral("it's \"quoted\""), std::numeric_limits<qint64>::min(), 1e300, true,
         local(13, 0, 0, 0, 1), QByteArray(300, 'x')},
        {QString(1000, QChar(0x4E2D)), std::numeric_limits<qint64>::max(), 0.0, false, local(9, 12, 0, 0, 0),
         QByteArray(1, '\0')},
    };
    return p;
}

QByteArray payloadOf(const RemoteReply& reply)
{
    // Encodes through the general encoder, so every payload built this way is exactly what the
    // reference path writes.
    return remoteprotocol::toCbor(reply).toCbor();
}

RemoteReply okReply(const QVariant& result, const QVariantList& args)
{
    RemoteReply r;
    r.ok = true;
    r.result = result;
    r.args = args;
    return r;
}

// The bytes of a tag 0 over a short text.
QByteArray tagged(const QByteArray& text)
{
    // 0xC0 is CBOR tag 0; a text string's head is 0x60 plus its length when that is below 24,
    // otherwise 0x78 and a one-byte length. The 23-byte millisecond form used below gets 0x77, and
    // the 24-byte form ending in Z gets 0x78 0x18.
    QByteArray out("\xC0", 1);
    if (text.size() < 24)
        out += char(0x60 + text.size());
    else
        out += QByteArray("\x78", 1) + char(text.size());
    return out + text;
}

// A reply whose packet or argument date-time is written in another ISO form.
QByteArray withDateText(const QByteArray& payload, const QByteArray& usual, const QByteArray& other)
{
    QByteArray out = payload;
    // Every occurrence of the tagged usual text is replaced; the arguments' 08:00 date-time has
    // different text, so only the packet cell at 08:30 changes. If the encoder wrote that cell in
    // another way, nothing would be replaced and the payload would pass unchanged.
    out.replace(tagged(usual), tagged(other));
    return out;
}

// Cells compared with their types: a qint64 that came back as a double is a fault too.
QString describe(const QVariant& v)
{
    // The ISO text alone would hide a change of time spec, so the spec is printed as a number too.
    if (v.metaType() == QMetaType::fromType<QDateTime>()) {
        const QDateTime dt = v.toDateTime();
        return QStringLiteral("datetime %1 zone kind %2")
            .arg(dt.toString(Qt::ISODateWithMs))
            .arg(int(dt.timeSpec()));
    }
    // Expands a packet field by field and then cell by cell, calling describe again for each cell.
    if (v.metaType() == QMetaType::fromType<DataPacket>()) {
        const DataPacket p = v.value<DataPacket>();
        QStringList parts;
        for (const FieldDef& f : p.fields)
            parts << QStringLiteral("%1/%2/%3").arg(f.name).arg(int(f.type)).arg(f.size);
        for (const Row& row : p.rows) {
            for (const QVariant& cell : row)
                parts << describe(cell);
        }
        return QStringLiteral("packet[") + parts.join(u'|') + u']';
    }
    if (!v.isValid())
        return QStringLiteral("null");
    // The type name goes before the value, and byte arrays add their hex, because toString alone
    // would not show nonprintable bytes.
    return QString::fromLatin1(v.metaType().name()) + u' ' + v.toString() +
           (v.metaType() == QMetaType::fromType<QByteArray>() ? QString::fromLatin1(v.toByteArray().toHex())
                                                              : QString());
}

QString describe(const Result<RemoteReply>& r)
{
    // A failed decode collapses to its message, so the decoders agree on an error only when their
    // messages match word for word.
    if (!r)
        return QStringLiteral("error: ") + r.error();
    QStringList parts{QStringLiteral("ok %1 error '%2'").arg(r->ok).arg(r->error), describe(r->result)};
    for (const QVariant& a : r->args)
        parts << describe(a);
    return parts.join(QStringLiteral(" ; "));
}

} // namespace

void TestReplyCodec::agreesWithTheGeneralDecoder_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<packetcodec::Limits>("limits");
    QTest::addColumn<bool>("readInOnePass");

    // Default limits are enough for every row marked true; the later rows lower one limit at a
    // time below what the usual payload holds.
    const packetcodec::Limits defaults;
    const QVariant packet = QVariant::fromValue(mixedPacket());
    const QVariantList args{QStringLiteral("S0001"), qint64(2024),        QVariant(), 2.5, true,
                            QByteArray("ab"),        local(7, 8, 0, 0, 0)};
    // The usual payload is the base for the date-text rows and the limit rows below.
    const QByteArray usual = payloadOf(okReply(packet, args));
    QTest::newRow("records of every kind") << usual << defaults << true;
    DataPacket empty;
    empty.fields = allTypeFields();
    QTest::newRow("no rows") << payloadOf(okReply(QVariant::fromValue(empty), {})) << defaults << true;
    QTest::newRow("no result, values back") << payloadOf(okReply(QVariant(), args)) << defaults << true;
    DataPacket floats;
    floats.fields = {{QStringLiteral("Ratio"), FieldType::Float, 0}};
    // Written by hand as CBOR so that the rows hold the integers 7 and -1 under a float-typed
    // field. Fields are arrays of name, type and size, in FieldDef's order. Later hand-made maps
    // copy this one and replace only result.
    QCborMap intoFloat{
        {QStringLiteral("ok"), true},
        {QStringLiteral("result"),
         QCborValue(
             QCborTag(packetcodec::PacketTag),
             QCborMap{{QStringLiteral("fields"), QCborArray{QCborArray{QStringLiteral("Ratio"), 3, 0}}},
                      {QStringLiteral("rows"), QCborArray{QCborArray{7}, QCborArray{-1}}}})},
        {QStringLiteral("args"), QCborArray{}}};
    QTest::newRow("integers in a float field") << QCborValue(intoFloat).toCbor() << defaults << true;

    // Left to the general decoder, which reads them or says what is wrong.
    const QByteArray at = "2025-09-07T08:30:00.000";
    QTest::newRow("date-time without milliseconds")
        << withDateText(usual, at, "2025-09-07T08:30:00") << defaults << false;
    QTest::newRow("date-time in UTC")
        << withDateText(usual, at, "2025-09-07T08:30:00.000Z") << defaults << false;
    QTest::newRow("date-time not a date")
        << withDateText(usual, at, "2025-13-07T08:30:00.000") << defaults << false;
    RemoteReply failed;
    failed.error = QStringLiteral("没有权限");
    QTest::newRow("failed call") << payloadOf(failed) << defaults << false;
    packetcodec::Limits fewRows;
    fewRows.maxRows = 4;
    // mixedPacket has five rows, one more than the limit of 4.
    QTest::newRow("more rows than allowed") << usual << fewRows << false;
    packetcodec::Limits shortTexts;
    shortTexts.maxTextLength = 999;
    // The 1000-character text is one past the limit of 999.
    QTest::newRow("text longer than allowed") << usual << shortTexts << false;
    DataPacket wrongKind;
    wrongKind.fields = {{QStringLiteral("ItemValue"), FieldType::Integer, 0}};
    QCborMap textInInteger = intoFloat;
    textInInteger[QStringLiteral("result")] = QCborValue(
        QCborTag(packetcodec::PacketTag),
        QCborMap{{QStringLiteral("fields"), QCborArray{QCborArray{QStringLiteral("ItemValue"), 2, 0}}},
                 {QStringLiteral("rows"), QCborArray{QCborArray{QStringLiteral("2")}}}});
    // The only row holds the text "2" under an integer-typed field.
    QTest::newRow("text in an integer field") << QCborValue(textInInteger).toCbor() << defaults << false;
    QCborMap twiceNamed = intoFloat;
    twiceNamed[QStringLiteral("result")] =
        QCborValue(QCborTag(packetcodec::PacketTag),
                   QCborMap{{QStringLiteral("fields"), QCborArray{QCborArray{QStringLiteral("ID"), 2, 0},
                                                                  QCborArray{QStringLiteral("id"), 2, 0}}},
                            {QStringLiteral("rows"), QCborArray{}}});
    // ID and id differ only in case.
    QTest::newRow("field named twice") << QCborValue(twiceNamed).toCbor() << defaults << false;
    QCborMap rowsFirst{{QStringLiteral("ok"), true},
                       {QStringLiteral("result"),
                        QCborValue(QCborTag(packetcodec::PacketTag),
                                   QCborMap{{QStringLiteral("rows"), QCborArray{QCborArray{1}}},
                                            {QStringLiteral("fields"),
                                             QCborArray{QCborArray{QStringLiteral("ID"), 2, 0}}}})},
                       {QStringLiteral("args"), QCborArray{}}};
    // The content is that of a valid packet, but the rows key comes before fields in the map.
    QTest::newRow("rows before fields") << QCborValue(rowsFirst).toCbor() << defaults << false;
    Delta delta;
    delta.fields = {{QStringLiteral("ID"), FieldType::Integer, 0}};
    delta.deletions = {{qint64(4)}};
    QTest::newRow("a delta") << payloadOf(okReply(QVariant::fromValue(delta), {})) << defaults << false;
    QCborMap noArgs{{QStringLiteral("ok"), true}, {QStringLiteral("result"), 1}};
    // The reply map has no args key at all.
    QTest::newRow("no arguments") << QCborValue(noArgs).toCbor() << defaults << false;

    // A file's chunk: large bytes as the result, left in the payload when it is handed over.
    QByteArray chunk(300000, Qt::Uninitialized);
    // Fills the chunk with a varying byte pattern so that moved or lost bytes change the hex in
    // describe.
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 7 + i / 251);
    const QVariantList chunkArgs{QStringLiteral("files\\a.bin"), qint64(0), qint64(524288), qint64(300000)};
    QTest::newRow("a chunk of bytes") << payloadOf(okReply(chunk, chunkArgs)) << defaults << true;
    QTest::newRow("a chunk of bytes, and bytes back")
        << payloadOf(okReply(chunk, {chunk.left(70000), qint64(1)})) << defaults << true;
    packetcodec::Limits smallBlobs;
    smallBlobs.maxBlobBytes = 200000;
    QTest::newRow("a chunk of bytes over the blob limit")
        << payloadOf(okReply(chunk, chunkArgs)) << smallBlobs << false;
}

void TestReplyCodec::agreesWithTheGeneralDecoder()
{
    QFETCH(QByteArray, payload);
    QFETCH(packetcodec::Limits, limits);
    QFETCH(bool, readInOnePass);

    // Every payload, the hand-made ones included, must first pass the frame check.
    QVERIFY(frame::checkPayload(payload));
    // This line checks only whether the one-pass reader produces a reply; the next lines compare
    // what replyFromPayload returns with the general decoder's reply or error.
    QCOMPARE(remoteprotocol::usualReplyFromPayload(payload, limits).has_value(), readInOnePass);
    const QCborValue item = QCborValue::fromCbor(payload);
    const QString general = describe(remoteprotocol::replyFromCbor(item, limits));
    QCOMPARE(describe(remoteprotocol::replyFromPayload(payload, limits)), general);
    // Handed over, the payload may lend its memory to the result: the same reply.
    QCOMPARE(describe(remoteprotocol::replyFromPayload(QByteArray(payload), limits)), general);
}

void TestReplyCodec::writesTheGeneralEncodersBytes_data()
{
    QTest::addColumn<RemoteReply>("reply");

    QTest::newRow("records of every kind")
        << okReply(QVariant::fromValue(mixedPacket()), {QStringLiteral("S0001"), 7});
    // Cells that the encoder converts or leaves in their own kind.
    DataPacket converted;
    converted.fields = allTypeFields();
    const QDateTime utc(QDate(2025, 9, 7), QTime(23, 30), Qt::UTC);
    // Each row puts values of another kind in the fields: ints, a QDate, numeric and boolean text,
    // a UTC and an invalid date-time, a year below 1000, and a last row with a seventh cell beyond
    // the six fields. Whatever the encoder makes of them, the writer must write byte for byte.
    converted.rows = {
        {QString(), int(5), int(3), int(1), QDate(2025, 9, 7), QByteArray()},
        {QStringLiteral(""), QStringLiteral(" 12 "), QStringLiteral("2.5"), QStringLiteral("true"), utc,
         QVariant()},
        {qint64(12), 3.0, qint64(2), false, QDateTime(QDate(999, 1, 2), QTime(3, 4, 5)), QByteArray("x")},
        {true, 2.5, QVariant(), QVariant(), QDateTime(), QStringLiteral("not bytes")},
        {QStringLiteral("too"), qint64(1), 1.0, true, QStringLiteral("2025-09-07T08:00:00"), QByteArray(),
         42},
    };
    QTest::newRow("converted cells") << okReply(QVariant::fromValue(converted), {});
    DataPacket empty;
    empty.fields = allTypeFields();
    // Packets nested among the args check that the writer also encodes packets outside the result.
    QTest::newRow("no rows, packets among the values")
        << okReply(QVariant::fromValue(empty),
                   {QVariant::fromValue(mixedPacket()), QVariant(), 1.5, local(7, 8, 0, 0, 0)});
    Delta delta;
    delta.fields = {{QStringLiteral("ID"), FieldType::Integer, 0}};
    delta.deletions = {{qint64(4)}};
    QTest::newRow("a delta") << okReply(QVariant::fromValue(delta), {});
    RemoteReply failed;
    failed.error = QStringLiteral("没有权限");
    QTest::newRow("failed call") << failed;
}

void TestReplyCodec::writesTheGeneralEncodersBytes()
{
    QFETCH(RemoteReply, reply);
    const QByteArray expected = remoteprotocol::toCbor(reply).toCbor();
    // The bytes are compared as hex so that a failure prints both sequences readably.
    QCOMPARE(remoteprotocol::replyPayload(reply).toHex(), expected.toHex());
}

QTEST_GUILESS_MAIN(TestReplyCodec)
#include "tst_replycodec.moc"
