/*
 * Checks the GBK helpers: encode and decode against fixed byte sequences, byteLength for padding
 * widths, and compare for ordering by GBK bytes. Characters outside GBK encode as one "?" each and
 * count as one byte, and each bad input byte decodes to one replacement character while decoding
 * goes on. A last test runs encode and decode on four threads at once and checks each result
 * against one made beforehand on the test thread.
 */
#include "gbk.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

class TestGbk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void byteLength_data();
    void byteLength();
    void compare_data();
    void compare();
    void threadsDoNotShareState();
};

void TestGbk::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ASCII") << QStringLiteral("Ab1 ,\"") << QByteArray("Ab1 ,\"");
    QTest::newRow("Chinese name") << QStringLiteral("张三") << QByteArray::fromHex("d5c5c8fd");
    QTest::newRow("mixed") << QStringLiteral("a王b") << QByteArray::fromHex("61cdf562");
    QTest::newRow("full-width punctuation") << QStringLiteral("，　") << QByteArray::fromHex("a3aca1a1");
    QTest::newRow("trail byte is a backslash") << QStringLiteral("乗") << QByteArray::fromHex("815c");
    QTest::newRow("euro sign, one byte") << QStringLiteral("€") << QByteArray::fromHex("80");
    // Outside GBK: one "?" per character, also for a surrogate pair and a lone surrogate.
    QTest::newRow("emoji") << QStringLiteral("a😀b") << QByteArray("a?b");
    // A lone surrogate becomes one "?", followed by the same two bytes 张 gets in the "Chinese
    // name" row.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("张")
                                    << QByteArray::fromHex("3fd5c5");
    QTest::newRow("Korean") << QStringLiteral("한张") << QByteArray::fromHex("3fd5c5");
}

void TestGbk::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(gbk::encode(text), bytes);
}

void TestGbk::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QString bad(QChar::ReplacementCharacter);
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ASCII") << QByteArray("a,b") << QStringLiteral("a,b");
    QTest::newRow("Chinese") << QByteArray::fromHex("61d5c5c8fd62") << QStringLiteral("a张三b");
    // The backslash byte inside the pair belongs to the character; only the third byte is read as
    // a backslash.
    QTest::newRow("trail byte is a backslash") << QByteArray::fromHex("815c5c") << QStringLiteral("乗\\");
    // Broken input: each bad byte reads as one replacement character and decoding goes on.
    QTest::newRow("lead byte cut off at the end")
        << QByteArray::fromHex("d5c5d5") << QStringLiteral("张") + bad;
    // The lead byte with no valid partner gives one replacement character, and the digit after it
    // is still read as "0".
    QTest::newRow("lead byte before an ASCII digit")
        << QByteArray::fromHex("813062") << bad + QStringLiteral("0b");
    QTest::newRow("byte 0xFF") << QByteArray::fromHex("ff61ffd5c5")
                               << bad + QStringLiteral("a") + bad + QStringLiteral("张");
}

void TestGbk::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(gbk::decode(bytes), text);
}

void TestGbk::byteLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");

    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("ASCII") << QStringLiteral("Total 12") << 8;
    // Four Chinese characters at two bytes each give 8.
    QTest::newRow("Chinese counts 2") << QStringLiteral("认真听讲") << 8;
    // "+" and "3" count one each and 分 counts two, giving 4.
    QTest::newRow("mixed") << QStringLiteral("+3分") << 4;
    QTest::newRow("ideographic space") << QStringLiteral("　") << 2;
    // The emoji is a surrogate pair yet counts as 1, like the Korean character, matching the
    // single "?" each encodes to.
    QTest::newRow("outside GBK counts 1") << QStringLiteral("😀한") << 2;
}

void TestGbk::byteLength()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QCOMPARE(gbk::byteLength(text), length);
}

void TestGbk::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");

    QTest::newRow("equal") << QStringLiteral("张三") << QStringLiteral("张三") << 0;
    QTest::newRow("ASCII") << QStringLiteral("abc") << QStringLiteral("abd") << -1;
    // Comparison is on bytes, so upper case letters come before lower case.
    QTest::newRow("upper case first") << QStringLiteral("Z") << QStringLiteral("a") << -1;
    QTest::newRow("prefix first") << QStringLiteral("ab") << QStringLiteral("abc") << -1;
    // Unicode puts 张 (U+5F20) before 李 (U+674E); GBK orders them by reading, li before zhang.
    QTest::newRow("GBK order, not Unicode order") << QStringLiteral("张") << QStringLiteral("李") << 1;
    QTest::newRow("Chinese prefix first") << QStringLiteral("王") << QStringLiteral("王五") << -1;
    QTest::newRow("ASCII before Chinese") << QStringLiteral("z") << QStringLiteral("王") << -1;
    // The first byte of 王 is above 0x7F; it only sorts after "a" if bytes compare unsigned.
    QTest::newRow("bytes compare unsigned") << QStringLiteral("王") << QStringLiteral("a") << 1;
}

void TestGbk::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    QCOMPARE(gbk::compare(a, b), sign);
    // Swapping the arguments must flip the sign, which also checks that results are exactly -1, 0
    // or 1.
    QCOMPARE(gbk::compare(b, a), -sign);
}

void TestGbk::threadsDoNotShareState()
{
    // Any thread may pad or sort names; a converter shared between threads would mix up the
    // characters of different texts.
    const QStringList texts{QStringLiteral("张三丰"), QStringLiteral("李四a😀"), QStringLiteral("欧阳王五"),
                            QStringLiteral("乗亅丂")};
    QList<QByteArray> expected;
    for (const QString& t : texts)
        expected.append(gbk::encode(t));

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread starts at a different text, so at any moment threads tend to encode
        // different texts.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                const int k = (i + t) % texts.size();
                const QByteArray bytes = gbk::encode(texts[k]);
                // Failures are counted in an atomic and checked on the test thread after join,
                // instead of calling test macros inside the workers.
                if (bytes != expected[k] || gbk::decode(bytes) != gbk::decode(expected[k]))
                    ++failures;
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    QCOMPARE(failures.load(), 0);
}

QTEST_GUILESS_MAIN(TestGbk)
#include "tst_gbk.moc"
