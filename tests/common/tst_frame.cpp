/*
 * Checks the framed wire format: frame::encode turns a CBOR item into a 4-byte big-endian length
 * prefix followed by a zlib-compressed body, frame::decodeBody and payloadOfBody undo it under
 * FrameLimits, and FrameReader cuts frames out of a byte stream fed in arbitrary chunks. Round
 * trips and chunked feeding check the happy path; a table of malformed bodies checks that each
 * limit (frame size, inflated payload size, nesting depth) and each kind of corruption gives a set
 * error text. The reader is checked to fail on exactly the inputs decodeBody refuses, and then to
 * stay failed and drop later input. The last cases check that a decoded-cost limit refuses
 * oversized requests quickly, and that row limits apply across a whole remoteprotocol request.
 */
#include "datapacket.h"
#include "frame.h"
#include "packetrequest.h"
#include "remoteprotocol.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

// FrameLimits is a column type in malformedBodies_data, which needs a registered metatype.
Q_DECLARE_METATYPE(FrameLimits)

namespace {

// A zlib stream (with header) of raw bytes; qCompress puts a 4-byte size in front of one.
QByteArray zlibOf(const QByteArray& payload, int level = -1)
{
    // qCompress output starts with a 4-byte size before the zlib stream; dropping it gives a frame
    // body. Level -1 is zlib's default.
    return qCompress(payload, level).mid(4);
}

QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, char(0x81)) + char(0xf6); // [[[...null...]]]
}

// Adds the same prefix frame::encode writes (body size, big-endian, as roundTrip checks), so a
// hand-made body can be fed to FrameReader.
QByteArray withPrefix(const QByteArray& body)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), out.data());
    return out + body;
}

// Codes are zero-padded to six digits, e.g. row 42 gives "S000042", and Score cycles through 0 to
// 6, so large packets compress well.
QCborValue bigPacket(int rows)
{
    DataPacket packet{{{QStringLiteral("StudentCode"), FieldType::String, 20},
                       {QStringLiteral("Score"), FieldType::Integer, 0}},
                      {}};
    for (int i = 0; i < rows; ++i)
        packet.rows.append({QStringLiteral("S%1").arg(i, 6, 10, QLatin1Char('0')), qint64(i % 7)});
    return packetcodec::toCbor(packet);
}

// The other FrameLimits fields keep their defaults, such as the decoded-cost limit that only
// decodedCostIsBoundedBeforeBuilding sets.
FrameLimits limitsWith(qint64 frameBytes, qint64 payloadBytes, int nesting)
{
    FrameLimits l;
    l.maxFrameBytes = frameBytes;
    l.maxPayloadBytes = payloadBytes;
    l.maxNesting = nesting;
    return l;
}

// Four items of different kinds: a reply map with Chinese text, an empty array, a 50-row packet
// and a null.
QList<QCborValue> sampleItems()
{
    return {QCborValue(QCborMap{{QStringLiteral("ok"), true},
                                {QStringLiteral("error"), QStringLiteral("表不存在")}}),
            QCborValue(QCborArray{}), bigPacket(50), QCborValue(nullptr)};
}

} // namespace

class TestFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void readsEveryCompressionLevel_data();
    void readsEveryCompressionLevel();
    void payloadLimitIsInclusive();
    void encodeRefusesWhatThePeerWouldRefuse();
    void malformedBodies_data();
    void malformedBodies();
    void readerSplitsAStream_data();
    void readerSplitsAStream();
    void readerRefusesOversizedFrameFromItsPrefix();
    void readerStaysFailed();
    void decodedCostIsBoundedBeforeBuilding_data();
    void decodedCostIsBoundedBeforeBuilding();
    void rowLimitsHoldForAWholeRequest();
};

void TestFrame::roundTrip_data()
{
    QTest::addColumn<QCborValue>("item");
    QTest::newRow("reply map") << sampleItems().at(0);
    QTest::newRow("empty array") << QCborValue(QCborArray{});
    QTest::newRow("chinese text") << QCborValue(QStringLiteral("读取数据发生错误：连接已断开"));
    QTest::newRow("20000-row packet") << bigPacket(20000);
    // 64 nested arrays must pass with default limits while 65 fail (see malformedBodies_data), so
    // the default nesting limit is 64 and inclusive.
    QTest::newRow("nesting at the limit") << QCborValue::fromCbor(nestedArrays(64));
}

void TestFrame::roundTrip()
{
    QFETCH(QCborValue, item);
    auto bytes = frame::encode(item);
    QVERIFY2(bytes.ok(), qPrintable(bytes.error()));
    // The prefix holds the body length only, not counting its own four bytes.
    QCOMPARE(qFromBigEndian<quint32>(bytes->constData()), quint32(bytes->size() - frame::HeaderBytes));
    // A 20000-row packet would far exceed 64 extra bytes if it were only wrapped, so this proves
    // the body is compressed.
    QVERIFY(bytes->size() < item.toCbor().size() + 64); // compressed, not merely wrapped

    // decodeBody takes the body without the prefix.
    auto body = frame::decodeBody(bytes->mid(frame::HeaderBytes));
    QVERIFY2(body.ok(), qPrintable(body.error()));
    QCOMPARE(body.value(), item);

    FrameReader reader;
    reader.feed(*bytes);
    QCborValue read;
    QCOMPARE(reader.next(&read), FrameReader::State::Frame);
    QCOMPARE(read, item);
    QCOMPARE(reader.next(&read), FrameReader::State::NeedMore);
    // After one whole frame is read, nothing remains in the reader's buffer.
    QCOMPARE(reader.bufferedBytes(), 0);
}

// A writer may store chunks that do not compress and squeeze others hard: the frame's body can be
// a little larger than its payload or a small fraction of it.
void TestFrame::readsEveryCompressionLevel_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("level");
    // A fixed seed keeps the bytes the same on each run; random bytes barely compress, so the body
    // ends up larger than the payload.
    QByteArray noise(300000, Qt::Uninitialized);
    QRandomGenerator rng(11);
    for (char& c : noise)
        c = char(rng.bounded(256));
    const QByteArray noiseItem = QCborValue(noise).toCbor();
    QByteArray text;
    // Repeating numbers and separators until the text reaches 200000 bytes, which compresses well
    // at the higher levels.
    for (int i = 0; text.size() < 200000; ++i)
        text += "score " + QByteArray::number(i % 977) + (i % 5 ? " " : "\r\n");
    const QByteArray textItem = QCborValue(text).toCbor();
    const QByteArray zerosItem = QCborValue(QByteArray(1 << 20, '\0')).toCbor();
    QTest::newRow("random bytes, stored") << noiseItem << 0;
    QTest::newRow("random bytes, fastest level") << noiseItem << 1;
    QTest::newRow("text, stored") << textItem << 0;
    QTest::newRow("text, fastest level") << textItem << 1;
    QTest::newRow("text, best level") << textItem << 9;
    QTest::newRow("zeros, a thousandth of the payload") << zerosItem << 9;
}

void TestFrame::readsEveryCompressionLevel()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, level);
    // The body is made directly with the chosen level, so the reader sees bodies frame::encode
    // itself might never write.
    const QByteArray body = zlibOf(payload, level);
    qint64 inflated = 0;
    // The third argument receives the count of inflated bytes; {} gives default limits.
    auto decoded = frame::payloadOfBody(body, {}, &inflated);
    QVERIFY2(decoded.ok(), qPrintable(decoded.error()));
    QCOMPARE(*decoded, payload);
    QCOMPARE(inflated, payload.size());

    // Exactly the payload's size is allowed; a byte less is not, however the body was made.
    FrameLimits limits;
    limits.maxPayloadBytes = payload.size();
    QVERIFY(frame::payloadOfBody(body, limits).ok());
    limits.maxPayloadBytes = payload.size() - 1;
    auto refused = frame::payloadOfBody(body, limits);
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().contains(QStringLiteral("inflated payload exceeds the limit")),
             qPrintable(refused.error()));

    // A changed byte inside the compressed data never gives other bytes: it is refused, or (in a
    // run of zeros, where another distance copies the same zeros) gives the same payload.
    for (const qsizetype at : {body.size() / 3, body.size() / 2, body.size() - 8}) {
        QByteArray changed = body;
        // XOR with 0x20 flips one bit, leaving the length the same.
        changed[at] = char(changed.at(at) ^ 0x20);
        auto read = frame::payloadOfBody(changed, {});
        QVERIFY(!read.ok() || *read == payload);
    }
}

void TestFrame::payloadLimitIsInclusive()
{
    const QByteArray text(1000, 'a');
    // The payload is the CBOR of a 1000-character string, so the exact byte count comes from
    // toCbor rather than by hand.
    const QByteArray payload = QCborValue(QString::fromLatin1(text)).toCbor();
    FrameLimits limits;
    limits.maxPayloadBytes = payload.size();
    QVERIFY(frame::decodeBody(zlibOf(payload), limits).ok());
    limits.maxPayloadBytes = payload.size() - 1;
    auto refused = frame::decodeBody(zlibOf(payload), limits);
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().contains(QStringLiteral("inflated payload exceeds the limit")),
             qPrintable(refused.error()));
}

void TestFrame::encodeRefusesWhatThePeerWouldRefuse()
{
    // CBOR puts a 3-byte header before a 5000-byte text, so the payload is 5003 bytes against a
    // payload limit of 1000.
    const QCborValue item(QString(5000, QLatin1Char('x')));
    auto tooLong = frame::encode(item, limitsWith(1 << 20, 1000, 64));
    QVERIFY(!tooLong.ok());
    QVERIFY2(
        tooLong.error().contains(QStringLiteral("payload of 5003 bytes exceeds the limit of 1000 bytes")),
        qPrintable(tooLong.error()));

    // 4000 random bytes cannot compress under 1000 bytes, so the frame limit of 1000 fails while
    // the 1 MiB payload limit does not.
    QByteArray noise(4000, Qt::Uninitialized);
    QRandomGenerator rng(7);
    for (char& c : noise)
        c = char(rng.bounded(256));
    auto tooBig = frame::encode(QCborValue(noise), limitsWith(1000, 1 << 20, 64));
    QVERIFY(!tooBig.ok());
    QVERIFY2(tooBig.error().contains(QStringLiteral("exceeds the limit of 1000 bytes")),
             qPrintable(tooBig.error()));
}

void TestFrame::malformedBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<FrameLimits>("limits");
    QTest::addColumn<QString>("error");

    const FrameLimits defaults;
    const QByteArray good = zlibOf(QCborValue(QStringLiteral("hello, world")).toCbor());

    QTest::newRow("empty frame") << QByteArray() << defaults << "empty frame";
    // A frame limit one byte under the body's size must refuse it.
    QTest::newRow("body over the frame limit")
        << good << limitsWith(good.size() - 1, 1 << 20, 64) << "exceeds the limit of";
    // 64 MiB of zeros compress to about 64 KiB: must stop at the limit, not inflate it all.
    QTest::newRow("payload bomb") << zlibOf(QByteArray(64 << 20, '\0')) << limitsWith(1 << 20, 1 << 20, 64)
                                  << "inflated payload exceeds the limit of 1048576 bytes";
    // Cutting six bytes removes the 4-byte zlib checksum and part of the compressed data before
    // it.
    QTest::newRow("truncated stream") << good.chopped(6) << defaults << "truncated compressed stream";
    // Only the 2-byte zlib header is left.
    QTest::newRow("zlib header only") << good.left(2) << defaults << "truncated compressed stream";
    QTest::newRow("not zlib") << QByteArray("plain text, no zlib") << defaults << "corrupt compressed stream";
    QByteArray badCheck = good;
    // The last byte belongs to the zlib checksum, so the data inflates fully and then fails the
    // check.
    badCheck[badCheck.size() - 1] = char(badCheck.at(badCheck.size() - 1) ^ 0x55);
    QTest::newRow("bad checksum") << badCheck << defaults
                                  << "corrupt compressed stream (incorrect data check)";
    // Bytes after a complete zlib stream are refused and counted in the message.
    QTest::newRow("bytes after the zlib stream")
        << good + "xy" << defaults << "2 trailing bytes after the compressed stream";
    QTest::newRow("empty payload") << QByteArray::fromHex("789c030000000001") << defaults << "empty payload";
    QTest::newRow("break code") << zlibOf(QByteArray("\xff", 1)) << defaults << "invalid CBOR at byte 0";
    QTest::newRow("truncated array") << zlibOf(QByteArray::fromHex("830102")) << defaults << "invalid CBOR";
    QTest::newRow("array claims 2^63 items")
        << zlibOf(QByteArray::fromHex("9b7fffffffffffffff01")) << defaults << "invalid CBOR";
    QTest::newRow("text claims 4 GiB")
        << zlibOf(QByteArray::fromHex("7b00000000ffffffff41")) << defaults << "invalid CBOR";
    QTest::newRow("invalid UTF-8") << zlibOf(QByteArray::fromHex("62c328")) << defaults << "invalid CBOR";
    QTest::newRow("second item") << zlibOf(QByteArray::fromHex("0102")) << defaults
                                 << "1 trailing bytes after the CBOR item";
    QTest::newRow("unsigned beyond qint64")
        << zlibOf(QByteArray::fromHex("1b8000000000000000")) << defaults << "CBOR integer out of range";
    // -2^64 would read as 0 in QCborValue.
    QTest::newRow("negative beyond qint64")
        << zlibOf(QByteArray::fromHex("3bffffffffffffffff")) << defaults << "CBOR integer out of range";
    QTest::newRow("arrays one level too deep")
        << zlibOf(nestedArrays(65)) << defaults << "CBOR nesting deeper than 64 levels";
    QByteArray maps;
    for (int i = 0; i < 10; ++i)
        maps += QByteArray::fromHex("a100");
    QTest::newRow("maps too deep") << zlibOf(maps + char(0xf6)) << limitsWith(1 << 20, 1 << 20, 9)
                                   << "CBOR nesting deeper than 9 levels";
    QTest::newRow("tags too deep") << zlibOf(QByteArray::fromHex("c6c6c6c6c6f6"))
                                   << limitsWith(1 << 20, 1 << 20, 4) << "CBOR nesting deeper than 4 levels";
    QTest::newRow("tags and arrays add up")
        << zlibOf(QByteArray::fromHex("c681c681c6f6")) << limitsWith(1 << 20, 1 << 20, 4)
        << "CBOR nesting deeper than 4 levels";
    // A million levels must give the same message as 65, so the depth check stops at the limit
    // without walking the rest.
    QTest::newRow("a million open arrays")
        << zlibOf(nestedArrays(1'000'000)) << defaults << "CBOR nesting deeper than 64 levels";
}

void TestFrame::malformedBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(FrameLimits, limits);
    QFETCH(QString, error);
    auto decoded = frame::decodeBody(body, limits);
    QVERIFY(!decoded.ok());
    QVERIFY2(decoded.error().contains(error), qPrintable(decoded.error()));

    // The stream reader reports the same, and refuses to go on.
    FrameReader reader(limits);
    // The body gets its prefix so the reader sees it as one whole frame.
    reader.feed(withPrefix(body));
    QCborValue item;
    QCOMPARE(reader.next(&item), FrameReader::State::Failed);
    QVERIFY2(reader.error().contains(error), qPrintable(reader.error()));
}

void TestFrame::readerSplitsAStream_data()
{
    QTest::addColumn<int>("chunk");
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("3 bytes") << 3;
    QTest::newRow("7 bytes") << 7;
    QTest::newRow("1000 bytes") << 1000;
    // With the int maximum as chunk size, mid returns the rest, so the whole stream is fed in one
    // call.
    QTest::newRow("everything at once") << std::numeric_limits<int>::max();
}

void TestFrame::readerSplitsAStream()
{
    QFETCH(int, chunk);
    const QList<QCborValue> items = sampleItems();
    QByteArray stream;
    for (const QCborValue& item : items)
        stream += frame::encode(item).value();

    FrameReader reader;
    QList<QCborValue> read;
    // After each chunk, every complete frame is taken; a frame split over chunks waits until the
    // rest arrives, and no chunk size may make the reader fail.
    for (qsizetype pos = 0; pos < stream.size(); pos += chunk) {
        reader.feed(stream.mid(pos, chunk));
        QCborValue item;
        FrameReader::State state;
        while ((state = reader.next(&item)) == FrameReader::State::Frame)
            read.append(item);
        QCOMPARE(state, FrameReader::State::NeedMore);
    }
    QCOMPARE(read, items);
    QCOMPARE(reader.bufferedBytes(), 0);
}

void TestFrame::readerRefusesOversizedFrameFromItsPrefix()
{
    FrameReader reader(limitsWith(1000, 1 << 20, 64));
    QByteArray prefix(4, Qt::Uninitialized);
    qToBigEndian(quint32(1001), prefix.data());
    // Three bytes are not enough to read the length, so the reader can only ask for more.
    reader.feed(prefix.left(3));
    QCborValue item;
    QCOMPARE(reader.next(&item), FrameReader::State::NeedMore);
    reader.feed(prefix.mid(3));
    // Refused before a single body byte arrives, and nothing more is buffered.
    QCOMPARE(reader.next(&item), FrameReader::State::Failed);
    QCOMPARE(reader.error(), QStringLiteral("frame of 1001 bytes exceeds the limit of 1000 bytes"));
    // After failing, the reader discards new input instead of buffering it.
    reader.feed(QByteArray(5000, 'x'));
    QCOMPARE(reader.bufferedBytes(), 0);
}

void TestFrame::readerStaysFailed()
{
    const QByteArray good = frame::encode(QCborValue(1)).value();
    FrameReader reader;
    // The middle frame has a valid prefix but a body that is not zlib, so the third good frame
    // follows a bad one.
    reader.feed(good + withPrefix("garbage") + good);
    QCborValue item;
    QCOMPARE(reader.next(&item), FrameReader::State::Frame);
    QCOMPARE(item, QCborValue(1));
    QCOMPARE(reader.next(&item), FrameReader::State::Failed);
    const QString error = reader.error();
    QVERIFY2(error.startsWith(QStringLiteral("corrupt compressed stream")), qPrintable(error));
    // A good frame after the bad one is not taken: the stream is out of step for good.
    reader.feed(good);
    QCOMPARE(reader.next(&item), FrameReader::State::Failed);
    QCOMPARE(reader.error(), error);
    QCOMPARE(reader.bufferedBytes(), 0);
}

void TestFrame::decodedCostIsBoundedBeforeBuilding_data()
{
    QTest::addColumn<int>("args");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cells");
    QTest::addColumn<bool>("accepted");
    // Under the 64 MiB a server allows a request, a class's worth of records passes.
    QTest::newRow("a class's records") << 1 << 5000 << 13 << true;
    QTest::newRow("1 000 000 rows x 3 cells") << 1 << 1000000 << 3 << false;
    QTest::newRow("120 000 rows x 20 cells") << 1 << 120000 << 20 << false;
    QTest::newRow("the same packet in 200 arguments") << 200 << 5000 << 3 << false;
}

void TestFrame::decodedCostIsBoundedBeforeBuilding()
{
    QFETCH(int, args);
    QFETCH(int, rows);
    QFETCH(int, cells);
    QFETCH(bool, accepted);
    // packetRequestPayload builds the CBOR payload of a request with the given number of packet
    // arguments, rows and cells.
    const QByteArray payload = packetRequestPayload(args, rows, cells);
    const QByteArray body = zlibOf(payload);
    FrameLimits limits;
    // 64 << 20 is 67108864, the number the refusal message must name.
    limits.maxDecodedBytes = 64 << 20;
    QElapsedTimer t;
    t.start();
    const auto item = frame::decodeBody(body, limits);
    QCOMPARE(item.ok(), accepted);
    if (!accepted) {
        QVERIFY2(item.error().contains(QStringLiteral("limit of 67108864 decoded bytes")),
                 qPrintable(item.error()));
        // Refused from a walk over the payload, not after building millions of values.
#ifdef __SANITIZE_ADDRESS__
        const int slower = 5; // an instrumented debug build
#else
        const int slower = 1;
#endif
        // Refusal must come within 2 seconds, or 10 under AddressSanitizer.
        QVERIFY2(t.elapsed() < 2000 * slower, qPrintable(QString::number(t.elapsed())));
    } else {
        QVERIFY(remoteprotocol::requestFromCbor(*item).ok());
    }
}

void TestFrame::rowLimitsHoldForAWholeRequest()
{
    // Each packet is within the row limit; together they are not.
    packetcodec::Limits limits;
    limits.maxRows = 10;
    // Each request carries two packets of two cells each; parsePayload's result is dereferenced
    // without checking it.
    const auto twoOf = [](int rows) { return *frame::parsePayload(packetRequestPayload(2, rows, 2)); };
    // Two packets of 5 rows make 10, just at the limit; two of 6 make 12 and must be refused,
    // though each packet alone is within it.
    QVERIFY(remoteprotocol::requestFromCbor(twoOf(5), limits).ok());
    const auto refused = remoteprotocol::requestFromCbor(twoOf(6), limits);
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().contains(QStringLiteral("limits of 10 rows")), qPrintable(refused.error()));
}

QTEST_GUILESS_MAIN(TestFrame)
#include "tst_frame.moc"
