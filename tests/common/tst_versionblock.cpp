/*
 * Tests VersionBlock on blocks built as a marker followed by NUL-terminated key=value entries and
 * one empty entry that ends the list. Each case writes bytes to a numbered file in one temporary
 * directory through writeFile, then calls read or value on that file. The cases cover placement
 * around the reader's chunk boundary, malformed lists, stray markers before the real block, and
 * the fallback text that value returns. The last two cases read real binaries: the built server
 * and this test program itself.
 */
#include "versionblock.h"

#include <QtTest>

namespace {

// Put together at run time, like the reader does, so that this test program holds no marker.
QByteArray marker()
{
    return QByteArray("\x01QUORIX-") + QByteArray("VERSION-BLOCK\x01");
}

QByteArray block(const QList<QByteArray>& entries)
{
    // For kEntries this gives the marker, three entries each ending in a NUL, and one more NUL for
    // the empty entry that closes the list.
    QByteArray bytes = marker();
    for (const QByteArray& entry : entries)
        bytes += entry + '\0';
    return bytes + '\0';
}

// Three entries, one of them with non-ASCII text, which must come back as the same QString.
const QList<QByteArray> kEntries{"ProductName=QuorixDP", "FileVersion=1.2.3.4", "CompanyName=Quorix 教育"};

} // namespace

class TestVersionBlock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void findsBlockAnywhere_data();
    void findsBlockAnywhere();
    void malformedBlocks_data();
    void malformedBlocks();
    void valueNotAvailable();
    void readsTheBuiltServer();
    void readerDoesNotFindItself();

private:
    QString writeFile(const QByteArray& bytes);
    // Every test file lives here and is removed along with the directory.
    QTemporaryDir m_dir;
    // The counter gives each written file its own name: 1.bin, 2.bin and so on.
    int m_files = 0;
};

QString TestVersionBlock::writeFile(const QByteArray& bytes)
{
    const QString path = m_dir.filePath(QString::number(++m_files) + QStringLiteral(".bin"));
    QFile file(path);
    // A short write would make the later failures misleading, so the test aborts instead.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestVersionBlock::findsBlockAnywhere_data()
{
    QTest::addColumn<qsizetype>("offset");

    // The reader scans in chunks of 1 MiB: a marker must be found across a chunk boundary too.
    const qsizetype mib = 1 << 20;
    QTest::newRow("start of file") << qsizetype(0);
    QTest::newRow("small file") << qsizetype(100);
    // The marker is 22 bytes long, so at 7 bytes before the boundary its last 7 bytes fall in the
    // second chunk.
    QTest::newRow("marker cut by the boundary") << mib - 7;
    // At 30 bytes before, the marker ends 8 bytes before the boundary, and the 20-byte first entry
    // straddles it.
    QTest::newRow("entries cut by the boundary") << mib - 30;
    QTest::newRow("after the boundary") << mib + 3;
}

void TestVersionBlock::findsBlockAnywhere()
{
    QFETCH(qsizetype, offset);
    QByteArray bytes(offset, '\x01'); // marker bytes all around
    // The 5000 zero bytes after the block are data past its end.
    bytes += block(kEntries) + QByteArray(5000, '\0');
    const Result<VersionBlock::Entries> entries = VersionBlock::read(writeFile(bytes));
    QVERIFY2(entries.ok(), qPrintable(entries.error()));
    QCOMPARE(entries->size(), 3);
    QCOMPARE(entries->value(QStringLiteral("FileVersion")), QStringLiteral("1.2.3.4"));
    QCOMPARE(entries->value(QStringLiteral("CompanyName")), QStringLiteral("Quorix 教育"));
}

void TestVersionBlock::malformedBlocks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("found");

    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("no marker") << QByteArray("ProductName=x\0\0", 15) << false;
    // A marker with nothing after it has no entries to read.
    QTest::newRow("marker at the end") << QByteArray("junk") + marker() << false;
    QTest::newRow("no entries") << block({}) << false;
    QTest::newRow("entry without =") << block({"ProductName"}) << false;
    QTest::newRow("entry with empty key") << block({"=x"}) << false;
    QTest::newRow("key is no name") << block({"Product Name=x"}) << false;
    QTest::newRow("control character in value") << block({"ProductName=a\x01"}) << false;
    // Chopping 12 bytes removes the closing NUL and the tail of the last entry, so the list never
    // ends.
    QTest::newRow("cut off") << block(kEntries).chopped(12) << false;
    // A stray marker in other data does not hide the real block behind it.
    QTest::newRow("stray marker first")
        << marker() + QByteArray("free text\0\x7f", 11) + block(kEntries) << true;
    QTest::newRow("stray marker right before") << marker() + "text" + block(kEntries) << true;
    // A list that lacks its closing empty entry and runs into another marker gives way to the
    // complete block after it.
    QTest::newRow("unterminated list cut by a second marker")
        << marker() + QByteArray("A=1\0", 4) + block(kEntries) << true;
}

void TestVersionBlock::malformedBlocks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, found);
    const Result<VersionBlock::Entries> entries = VersionBlock::read(writeFile(bytes));
    // A missed block must come with a nonempty message; a found one must be the real block,
    // checked by its ProductName.
    QCOMPARE(entries.ok(), found);
    if (found)
        QCOMPARE(entries->value(QStringLiteral("ProductName")), QStringLiteral("QuorixDP"));
    else
        QVERIFY(!entries.error().isEmpty());
}

void TestVersionBlock::valueNotAvailable()
{
    // value never fails: a missing key, a file without a block, a missing file and a directory all
    // give this text.
    const QString na = QStringLiteral("Value Not Available");
    const QString withBlock = writeFile(block(kEntries));
    QCOMPARE(VersionBlock::value(withBlock, QStringLiteral("ProductName")), QStringLiteral("QuorixDP"));
    QCOMPARE(VersionBlock::value(withBlock, QStringLiteral("ProductVersion")), na);
    QCOMPARE(VersionBlock::value(writeFile("no block here"), QStringLiteral("ProductName")), na);
    QCOMPARE(
        VersionBlock::value(m_dir.filePath(QStringLiteral("missing.dll")), QStringLiteral("ProductName")),
        na);
    QCOMPARE(VersionBlock::value(m_dir.path(), QStringLiteral("ProductName")), na);

    // Unlike value, read reports the failure, and its message names the file.
    const Result<VersionBlock::Entries> missing =
        VersionBlock::read(m_dir.filePath(QStringLiteral("missing.dll")));
    QVERIFY(!missing.ok());
    QVERIFY2(missing.error().contains(QStringLiteral("missing.dll")), qPrintable(missing.error()));
}

void TestVersionBlock::readsTheBuiltServer()
{
    // The server links the reader as well: the block found must be its embedded one.
    const Result<VersionBlock::Entries> entries = VersionBlock::read(QStringLiteral(QUORIX_SERVER_BIN_PATH));
    QVERIFY2(entries.ok(), qPrintable(entries.error()));
    QCOMPARE(entries->value(QStringLiteral("ProductName")), QStringLiteral("quorix-server"));
    QCOMPARE(entries->value(QStringLiteral("FileVersion")), QStringLiteral(QUORIX_FILE_VERSION));
    QCOMPARE(entries->value(QStringLiteral("ProductVersion")), QStringLiteral(QUORIX_FILE_VERSION));
    QVERIFY(!entries->value(QStringLiteral("CompanyName")).isEmpty());
}

void TestVersionBlock::readerDoesNotFindItself()
{
    // This program links the reader but embeds no block: the marker must not be in its file at
    // all, or every program would carry a stray one beside its real block.
    QFile self(QStringLiteral("/proc/self/exe"));
    QVERIFY(self.open(QIODevice::ReadOnly));
    QVERIFY(!self.readAll().contains(marker()));

    // With no block in the file, ofRunningProgram must fail with a message that says so.
    const Result<VersionBlock::Entries> own = VersionBlock::ofRunningProgram();
    QVERIFY(!own.ok());
    QVERIFY2(own.error().contains(QStringLiteral("no version block")), qPrintable(own.error()));
}

QTEST_GUILESS_MAIN(TestVersionBlock)
#include "tst_versionblock.moc"
