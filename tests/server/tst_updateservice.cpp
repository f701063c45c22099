// The update service of quorix-server on its own port: releases published and signed by the
// command line, the version and file lists, file chunks, and paths that must not be served.
#include "datapacket.h"
#include "remoteconnection.h"
#include "serverfixture.h"
#include "update/releasestore.h"
#include "update/updateserver.h"
#include "update/updateservice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Remote object that every call and every chunk request in this test addresses; the server
// resolves methods such as GetAppNewVersion and FileToVariantEx on it.
const QString object = QStringLiteral("DuRavUveri.RuDuDuzUdeda");

// Creates the parent folders first, so nested paths such as data/a.ini can be written. A failed
// open makes QVERIFY return from this helper only, with the failure still recorded for the running
// test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Deterministic bytes, so expected chunks can be recomputed. Without the i >> 9 term the bytes
// would repeat every 256. With it, i = 512 and seed 1 give (67072 + 7 + 1) & 0xff = 8, where i = 0
// gives 7, so chunks taken at different offsets differ.
QByteArray pattern(qint64 size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char((i * 131 + seed * 7 + (i >> 9)) & 0xff);
    return b;
}

} // namespace

// One fixture server serves every test function: initTestCase publishes three LMVDP releases and
// starts it with an update port, and cleanupTestCase stops it. The planted-link row later replaces
// 1.9's big.bin with a link and does not restore it.
class TestUpdateService : public QObject
{
    Q_OBJECT
public:
    explicit TestUpdateService(ServerFixture::Backend backend)
        : m_server(backend)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase() { m_server.stop(); }
    void versionsAreListedInVersionOrder_data();
    void versionsAreListedInVersionOrder();
    void fileListOfTheNewestRelease();
    void chunks_data();
    void chunks();
    void pathsOutsideTheListAreRefused_data();
    void pathsOutsideTheListAreRefused();
    void preparedFramesAreTheLiveOnes_data();
    void preparedFramesAreTheLiveOnes();
    void stalePreparedFramesAreNotServed_data();
    void stalePreparedFramesAreNotServed();
    void publishRefusesBrokenReleases_data();
    void publishRefusesBrokenReleases();

private:
    // Opens a new connection to the update port, not the fixture's main port, for each call. Args
    // is taken by reference, so values the server writes back into by-reference arguments are
    // visible to the test afterwards.
    Result<QVariant> call(const QString& method, QList<RemoteArg>& args)
    {
        RemoteConnection c(QStringLiteral("127.0.0.1"), m_updatePort, object);
        return c.call(method, args);
    }
    // Runs the server's command line with "publish" in front of the given arguments and returns
    // its exit code, where 0 means published.
    int publish(const QStringList& args, QString* err = nullptr)
    {
        return m_server.run(QStringList{QStringLiteral("publish")} + args, nullptr, err);
    }

    // Root of the release store; the stale-frame test builds <app>/<version>/files and /chunks
    // paths under it.
    QString storeRoot() const { return m_server.dataDir() + QStringLiteral("/releases"); }
    // Builds the same request a FileToVariantEx call sends, so UpdateService can be called
    // in-process. It has four arguments, all by reference: remote path, position, chunk size, and
    // a file-size slot starting at 0.
    static RemoteRequest chunkRequest(const QString& file, qint64 position, qint64 chunkSize)
    {
        RemoteRequest r;
        r.object = object;
        r.method = QStringLiteral("FileToVariantEx");
        r.args = QVariantList{file, position, chunkSize, qint64(0)};
        r.byRef = QList<bool>(4, true);
        return r;
    }

    ServerFixture m_server;
    // Source folders of the published releases; they must outlive initTestCase only as long as
    // publish reads them, and stay until the test object goes.
    QTemporaryDir m_src;
    // Stays 0 until initTestCase picks a free port, so call() is only usable after that.
    quint16 m_updatePort = 0;
    // The 1,000,000-byte content shared by every release's big.bin, kept to check chunk bytes
    // against.
    QByteArray m_big;
};

void TestUpdateService::initTestCase()
{
    QString out, err;
    // The first keygen must succeed and leave the public key in the data folder; publishing signs
    // with the key it made.
    QCOMPARE(m_server.run({QStringLiteral("keygen")}, &out, &err), 0);
    QVERIFY2(QFile::exists(m_server.dataDir() + QStringLiteral("/update-signing.key.pub")),
             qPrintable(out + err));
    // A second keygen must not replace the key that installations trust.
    QVERIFY(m_server.run({QStringLiteral("keygen")}) != 0);

    // Published out of order: 1.10 before 1.9, and 1.2 last.
    m_big = pattern(1000000, 1);
    // Publishing order is 1.10, 1.9, 1.2, so any listing sorted by publish order or by text would
    // fail the order checks.
    for (const QString& v : {QStringLiteral("1.10"), QStringLiteral("1.9"), QStringLiteral("1.2")}) {
        const QString dir = m_src.filePath(v);
        // The appended version text makes the program file differ per release, even where v.size()
        // gives the same seed (3 for both 1.9 and 1.2).
        writeFile(dir + QStringLiteral("/QuorixClient.exe"), pattern(3000, v.size()) + v.toUtf8());
        // For 1.10 this is "[x]\r\nv=1.10", 11 bytes; for 1.2 it is 10 bytes, which the chunk rows
        // rely on.
        writeFile(dir + QStringLiteral("/data/a.ini"), "[x]\r\nv=" + v.toUtf8());
        writeFile(dir + QStringLiteral("/big.bin"), m_big);
        writeFile(dir + QStringLiteral("/empty.txt"), QByteArray());
        // Name and memo are non-ASCII to check they survive the store and the wire; the memo ends
        // in the version, so the last row offered can be identified.
        QCOMPARE(publish({QStringLiteral("--app"), QStringLiteral("LMVDP"), QStringLiteral("--version"), v,
                          QStringLiteral("--name"), QStringLiteral("春季版"), QStringLiteral("--memo"),
                          QStringLiteral("新功能 ") + v, dir},
                         &err),
                 0);
    }
    // The listing is tab-separated. Three "LMVDP\t" hits show one row per release, and the
    // positions of 1.2, 1.9 and 1.10 show numeric order, not publish or text order.
    QCOMPARE(m_server.run({QStringLiteral("releases")}, &out), 0);
    QCOMPARE(out.count(QStringLiteral("LMVDP\t")), 3);
    QVERIFY(out.indexOf(QStringLiteral("\t1.2\t")) < out.indexOf(QStringLiteral("\t1.9\t")));
    QVERIFY(out.indexOf(QStringLiteral("\t1.9\t")) < out.indexOf(QStringLiteral("\t1.10\t")));
    // With the key present every release must be signed.
    QVERIFY(!out.contains(QStringLiteral("UNSIGNED")));

    // The port is chosen only after publishing, and the server is started with it, so the update
    // service listens where call() connects.
    m_updatePort = ServerFixture::freePort();
    QString error;
    QVERIFY2(m_server.start(&error, {QStringLiteral("--update-port"), QString::number(m_updatePort)}),
             qPrintable(error));
}

// Each row gives the installed version, the application code, and the VerMin values expected in
// order. For example, 1.9.0 counts as equal to 1.9, so only 1.10 is offered, although "1.10" sorts
// before "1.9" as text. A string that is no version gets every release, and the code matches
// regardless of case.
void TestUpdateService::versionsAreListedInVersionOrder_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("app");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("below all") << "1.1"
                               << "LMVDP" << QStringList{"1.2", "1.9", "1.10"};
    QTest::newRow("numbers, not text") << "1.9.0"
                                       << "LMVDP" << QStringList{"1.10"};
    QTest::newRow("newest installed") << "1.10"
                                      << "LMVDP" << QStringList{};
    QTest::newRow("newer installed") << "2.0"
                                     << "LMVDP" << QStringList{};
    QTest::newRow("no version block") << "Value Not Available"
                                      << "LMVDP" << QStringList{"1.2", "1.9", "1.10"};
    QTest::newRow("code in another case") << "1.2"
                                          << "lmvdp" << QStringList{"1.9", "1.10"};
    QTest::newRow("unknown application") << "1.0"
                                         << "OTHER" << QStringList{};
}

void TestUpdateService::versionsAreListedInVersionOrder()
{
    QFETCH(QString, installed);
    QFETCH(QString, app);
    QFETCH(QStringList, offered);
    QList<RemoteArg> args{installed, RemoteArg::ref(app)};
    const auto r = call(QStringLiteral("GetAppNewVersion"), args);
    QVERIFY2(r, qPrintable(r.error()));
    const DataPacket p = packetOf(*r);
    QStringList got;
    for (int i = 0; i < p.rows.size(); ++i)
        got << cell(p, i, QStringLiteral("VerMin")).toString();
    QCOMPARE(got, offered);
    QCOMPARE(args.at(1).value.toString(), app);
    // With at least one row, name and major version come from the published data, and the last row
    // must be 1.10, the newest.
    if (!offered.isEmpty()) {
        QCOMPARE(cell(p, 0, QStringLiteral("VerName")).toString(), QStringLiteral("春季版"));
        QCOMPARE(cell(p, 0, QStringLiteral("VerMain")).toString(), QStringLiteral("1"));
        QCOMPARE(cell(p, int(p.rows.size()) - 1, QStringLiteral("VerMemo")).toString(),
                 QStringLiteral("新功能 1.10"));
    }
}

// A client on 1.2 is given only the newest release's files: four rows, all VerMin 1.10, none from
// 1.9.
void TestUpdateService::fileListOfTheNewestRelease()
{
    QList<RemoteArg> args{QStringLiteral("1.2"), RemoteArg::ref(QStringLiteral("LMVDP"))};
    const auto r = call(QStringLiteral("GetAppDownFiles"), args);
    QVERIFY2(r, qPrintable(r.error()));
    const QList<QVariantMap> rows = rowsOf(packetOf(*r));
    QCOMPARE(rows.size(), 4);
    QVariantMap ini;
    for (const QVariantMap& row : rows) {
        QCOMPARE(row.value(QStringLiteral("VerMin")).toString(), QStringLiteral("1.10"));
        // sFileName holds the name without its extension; the extension and the folder relative to
        // the release root come in separate columns.
        if (row.value(QStringLiteral("sFileName")).toString() == u"a")
            ini = row;
    }
    QCOMPARE(ini.value(QStringLiteral("sFileExt")).toString(), QStringLiteral("ini"));
    QCOMPARE(ini.value(QStringLiteral("sPathDest")).toString(), QStringLiteral("data"));
    // 11 is the length of "[x]\r\nv=1.10": 3 + 2 + 2 + 4.
    QCOMPARE(ini.value(QStringLiteral("FileSize")).toLongLong(), 11);
    QCOMPARE(
        ini.value(QStringLiteral("SHA256")).toString(),
        QString::fromLatin1(QCryptographicHash::hash("[x]\r\nv=1.10", QCryptographicHash::Sha256).toHex()));

    // Here the application comes first and by reference, then the version, the reverse of the
    // other calls.
    QList<RemoteArg> margs{RemoteArg::ref(QStringLiteral("LMVDP")), QStringLiteral("1.10")};
    const auto m = call(QStringLiteral("GetReleaseManifest"), margs);
    QVERIFY2(m, qPrintable(m.error()));
    const DataPacket mp = packetOf(*m);
    QVERIFY(cell(mp, 0, QStringLiteral("Manifest")).toByteArray().contains("\"verMin\": \"1.10\""));
    // The signature over the manifest must be exactly 64 bytes.
    QCOMPARE(cell(mp, 0, QStringLiteral("Signature")).toByteArray().size(), 64);
}

// Remote paths have the form files\<app>\<version>\<name>, with a file's folder put right after
// "files". expectSize -1 means a null result. For example, the second chunk is 1000000 - 524288 =
// 475712 bytes, and position 1048576 lies past the 1,000,000-byte file, so it yields null.
void TestUpdateService::chunks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("chunkSize");
    QTest::addColumn<qint64>("expectSize"); // -1: Null
    QTest::addColumn<qint64>("fileSize");
    const QString big = QStringLiteral("files\\LMVDP\\1.10\\big.bin");
    QTest::newRow("first of two") << big << qint64(0) << qint64(524288) << qint64(524288) << qint64(1000000);
    QTest::newRow("the rest") << big << qint64(524288) << qint64(524288) << qint64(1000000 - 524288)
                              << qint64(1000000);
    QTest::newRow("past the end") << big << qint64(1048576) << qint64(524288) << qint64(-1)
                                  << qint64(1000000);
    QTest::newRow("empty file") << QStringLiteral("files\\LMVDP\\1.9\\empty.txt") << qint64(0)
                                << qint64(524288) << qint64(0) << qint64(0);
    QTest::newRow("in a folder") << QStringLiteral("files\\data\\LMVDP\\1.2\\a.ini") << qint64(0)
                                 << qint64(524288) << qint64(10) << qint64(10);
    QTest::newRow("name in another case") << QStringLiteral("FILES\\lmvdp\\1.10\\BIG.BIN") << qint64(999999)
                                          << qint64(524288) << qint64(1) << qint64(1000000);
}

void TestUpdateService::chunks()
{
    QFETCH(QString, file);
    QFETCH(qint64, position);
    QFETCH(qint64, chunkSize);
    QFETCH(qint64, expectSize);
    QFETCH(qint64, fileSize);
    QList<RemoteArg> args{RemoteArg::ref(file), RemoteArg::ref(position), RemoteArg::ref(chunkSize),
                          RemoteArg::ref(qint64(0))};
    const auto r = call(QStringLiteral("FileToVariantEx"), args);
    QVERIFY2(r, qPrintable(r.error()));
    // The file size is written back into the fourth argument even when the position is past the
    // end, and the chunk size argument comes back as sent.
    QCOMPARE(args.at(3).value.toLongLong(), fileSize);
    QCOMPARE(args.at(2).value.toLongLong(), chunkSize);
    if (expectSize < 0) {
        QVERIFY(r->isNull());
        return;
    }
    QVERIFY(!r->isNull());
    const QByteArray bytes = r->toByteArray();
    QCOMPARE(bytes.size(), expectSize);
    // Only big.bin has known content to compare, including under its upper-case spelling.
    if (file.endsWith(QStringLiteral("big.bin"), Qt::CaseInsensitive))
        QCOMPARE(bytes, m_big.mid(position, expectSize));
}

// Every row must be refused with an error. They cover paths escaping the store, absolute and drive
// paths, a forward slash, an embedded NUL, store files that are not listed, unpublished names, a
// valid path whose stored file is a link, a negative position and a zero chunk size.
void TestUpdateService::pathsOutsideTheListAreRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("chunkSize");
    QTest::newRow("parent folders") << QStringLiteral("files\\LMVDP\\1.10\\..\\..\\..\\quorix.db")
                                    << qint64(0) << qint64(100);
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << qint64(0) << qint64(100);
    QTest::newRow("drive") << QStringLiteral("C:\\Windows\\win.ini") << qint64(0) << qint64(100);
    QTest::newRow("slash inside") << QStringLiteral("files\\LMVDP\\1.10/../1.9\\big.bin") << qint64(0)
                                  << qint64(100);
    QTest::newRow("NUL") << QStringLiteral("files\\LMVDP\\1.10\\big.bin") + QChar(0) + QStringLiteral(".x")
                         << qint64(0) << qint64(100);
    QTest::newRow("the list itself") << QStringLiteral("LMVDP\\1.10\\release.json") << qint64(0)
                                     << qint64(100);
    QTest::newRow("not published") << QStringLiteral("files\\LMVDP\\1.10\\nothere.dll") << qint64(0)
                                   << qint64(100);
    QTest::newRow("database") << QStringLiteral("quorix.db") << qint64(0) << qint64(100);
    QTest::newRow("planted link") << QStringLiteral("files\\LMVDP\\1.9\\big.bin") << qint64(0) << qint64(100);
    QTest::newRow("negative position")
        << QStringLiteral("files\\LMVDP\\1.10\\big.bin") << qint64(-1) << qint64(100);
    QTest::newRow("no chunk size") << QStringLiteral("files\\LMVDP\\1.10\\big.bin") << qint64(0) << qint64(0);
}

void TestUpdateService::pathsOutsideTheListAreRefused()
{
    QFETCH(QString, file);
    QFETCH(qint64, position);
    QFETCH(qint64, chunkSize);
    const QString store = m_server.dataDir() + QStringLiteral("/releases/LMVDP/1.9/files/big.bin");
    // The "planted link" row alone swaps 1.9's stored big.bin for a symlink to the database, so
    // the request path itself is one the list contains.
    if (QString::fromLatin1(QTest::currentDataTag()) == u"planted link") {
        // Someone with access to the store replaces a file by a link to the database.
        QVERIFY(QFile::remove(store));
        QVERIFY(QFile::link(m_server.dataDir() + QStringLiteral("/quorix.db"), store));
    }
    QList<RemoteArg> args{RemoteArg::ref(file), RemoteArg::ref(position), RemoteArg::ref(chunkSize),
                          RemoteArg::ref(qint64(0))};
    const auto r = call(QStringLiteral("FileToVariantEx"), args);
    // A refusal is a failed result with text, unlike a position past the end, which succeeds with
    // a null value.
    QVERIFY(!r);
    QVERIFY2(!r.error().isEmpty(), "an error text");
}

// Frames are prepared only for the exact canonical request: the stored name's case, chunk size
// 524288, and positions at multiples of it inside the file. Any other request gets an empty
// preparedFrame and is answered live.
void TestUpdateService::preparedFramesAreTheLiveOnes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("chunkSize");
    QTest::addColumn<bool>("prepared");
    const QString big = QStringLiteral("files\\LMVDP\\1.10\\big.bin");
    QTest::newRow("first chunk") << big << qint64(0) << qint64(524288) << true;
    QTest::newRow("last chunk") << big << qint64(524288) << qint64(524288) << true;
    QTest::newRow("empty file") << QStringLiteral("files\\LMVDP\\1.9\\empty.txt") << qint64(0)
                                << qint64(524288) << true;
    QTest::newRow("in a folder") << QStringLiteral("files\\data\\LMVDP\\1.2\\a.ini") << qint64(0)
                                 << qint64(524288) << true;
    // Not what the frames were made for: answered live.
    QTest::newRow("name in another case")
        << QStringLiteral("FILES\\lmvdp\\1.10\\BIG.BIN") << qint64(0) << qint64(524288) << false;
    QTest::newRow("other chunk size") << big << qint64(0) << qint64(100000) << false;
    QTest::newRow("unaligned position") << big << qint64(1000) << qint64(524288) << false;
    QTest::newRow("past the end") << big << qint64(1048576) << qint64(524288) << false;
}

// A frame made at publishing is, byte for byte, the frame the service would build for the request.
void TestUpdateService::preparedFramesAreTheLiveOnes()
{
    QFETCH(QString, file);
    QFETCH(qint64, position);
    QFETCH(qint64, chunkSize);
    QFETCH(bool, prepared);
    // Store and service are built in-process on the running server's store root; no connection is
    // involved.
    const ReleaseStore store(storeRoot());
    const UpdateService service(store);
    const RemoteRequest request = chunkRequest(file, position, chunkSize);
    const QByteArray frame = service.preparedFrame(request);
    // A non-empty frame is how preparedFrame signals that a prepared answer exists.
    QCOMPARE(!frame.isEmpty(), prepared);
    if (!prepared)
        return;
    const RemoteReply reply = service.handle(request);
    QVERIFY2(reply.ok, qPrintable(reply.error));
    // The live reply goes through the same encoding, so equality shows a prepared frame can stand
    // in for it byte for byte.
    const auto live = updateframes::encodeReply(remoteprotocol::toCbor(reply), true);
    QVERIFY(live);
    QCOMPARE(frame, *live);
}

// Each row damages the release differently after publishing: the stored file is changed, or its
// prepared frames are removed, linked in from outside, shortened or padded.
void TestUpdateService::stalePreparedFramesAreNotServed_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("file rewritten, same size") << "rewrite";
    QTest::newRow("file replaced, other size") << "replace";
    QTest::newRow("published without prepared frames") << "none";
    QTest::newRow("prepared frame linked from outside the store") << "link";
    QTest::newRow("prepared frame cut short") << "cut";
    QTest::newRow("prepared frame with bytes after it") << "padded";
}

// Whatever happened to the store after publishing, a chunk carries the bytes the store holds now.
void TestUpdateService::stalePreparedFramesAreNotServed()
{
    QFETCH(QString, change);
    // Each row publishes its own application, such as STALEREWRITE, so version 1.0 is never
    // "published already".
    const QString app = QStringLiteral("STALE") + change.toUpper();
    QTemporaryDir dir;
    // 600000 bytes give two chunks, at 0 and 524288, the second 75712 bytes long.
    const QByteArray published = pattern(600000, 3);
    writeFile(dir.filePath(QStringLiteral("x.bin")), published);
    QString err;
    QCOMPARE(publish({QStringLiteral("--app"), app, QStringLiteral("--version"), QStringLiteral("1.0"),
                      dir.path()},
                     &err),
             0);
    const QString release = storeRoot() + u'/' + app + QStringLiteral("/1.0");
    const QString stored = release + QStringLiteral("/files/x.bin");
    // The frame file for position 0 must exist, showing publish prepared frames before anything is
    // changed.
    const QString frame = release + QStringLiteral("/chunks/x.bin/0");
    QVERIFY(QFile::exists(frame));

    QByteArray now = published;
    // Flipping one byte (xor 0x55) keeps the size, so a size check alone would not notice.
    if (change == u"rewrite") {
        // In place, as an editor or a careless copy would: same inode, same size.
        now[10] = char(now.at(10) ^ 0x55);
        QFile f(stored);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.write(now), now.size());
    } else if (change == u"replace") {
        // 700000 bytes still give two chunks, the second 175712 bytes; the reported file size must
        // follow to 700000.
        now = pattern(700000, 4);
        QVERIFY(QFile::remove(stored));
        writeFile(stored, now);
    } else if (change == u"none") {
        QVERIFY(QDir(release + QStringLiteral("/chunks")).removeRecursively());
    } else if (change == u"cut" || change == u"padded") {
        // The stored file is as published; only its prepared frames are damaged.
        for (const QString& position : {QStringLiteral("0"), QStringLiteral("524288")}) {
            // Both frames of the file, at 0 and 524288, are damaged.
            QFile f(release + QStringLiteral("/chunks/x.bin/") + position);
            QVERIFY(f.open(QIODevice::ReadWrite));
            if (change == u"cut")
                QVERIFY(f.resize(f.size() - 1000));
            else
                QVERIFY(f.seek(f.size()) && f.write("extra") == 5);
        }
    } else {
        // The frame moves into a temporary folder and is replaced by a link to it. preparedFrame
        // must refuse the link; the stored file is unchanged, so the live loop is skipped.
        QTemporaryDir outside;
        QVERIFY(QFile::copy(frame, outside.filePath(QStringLiteral("0"))));
        QVERIFY(QFile::remove(frame));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("0")), frame));
        const ReleaseStore store(storeRoot());
        QVERIFY(UpdateService(store)
                    .preparedFrame(chunkRequest(
                        QStringLiteral("files\\") + app + QStringLiteral("\\1.0\\x.bin"), 0, 524288))
                    .isEmpty());
        return;
    }
    const ReleaseStore store(storeRoot());
    const UpdateService service(store);
    QByteArray got;
    // For each chunk the prepared frame must now be refused, and the live call must report the
    // current size.
    for (qint64 position = 0; position < now.size(); position += 524288) {
        const QString remote = QStringLiteral("files\\") + app + QStringLiteral("\\1.0\\x.bin");
        QVERIFY(service.preparedFrame(chunkRequest(remote, position, 524288)).isEmpty());
        QList<RemoteArg> args{RemoteArg::ref(remote), RemoteArg::ref(position),
                              RemoteArg::ref(qint64(524288)), RemoteArg::ref(qint64(0))};
        const auto r = call(QStringLiteral("FileToVariantEx"), args);
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(args.at(3).value.toLongLong(), qint64(now.size()));
        got += r->toByteArray();
    }
    // The chunks put together must equal what the store holds now, not what was published.
    QCOMPARE(got, now);
}

// Each row gives the file to publish, the arguments, and text the error output must contain.
// 1.10.0 counts as the already published 1.10, a file without an extension is refused, 3.0-beta is
// no version number, leaving out --app names QuorixVer.dll, and a missing --key file names the
// signing key.
void TestUpdateService::publishRefusesBrokenReleases_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("same version") << "x.dll" << QStringList{"--app", "LMVDP", "--version", "1.10.0"}
                                  << "published already";
    QTest::newRow("no extension") << "README" << QStringList{"--app", "LMVDP", "--version", "3.0"}
                                  << "no extension";
    QTest::newRow("not a version") << "x.dll" << QStringList{"--app", "LMVDP", "--version", "3.0-beta"}
                                   << "version number";
    QTest::newRow("no version library") << "x.dll" << QStringList{"--version", "3.0"} << "QuorixVer.dll";
    QTest::newRow("no key") << "x.dll"
                            << QStringList{"--app", "LMVDP", "--version", "3.0", "--key", "/nonexistent/k"}
                            << "signing key";
}

void TestUpdateService::publishRefusesBrokenReleases()
{
    QFETCH(QString, file);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    writeFile(dir.filePath(file), "x");
    QString err;
    // The source folder goes last, as in initTestCase; failure is a non-zero exit code.
    QVERIFY(publish(args + QStringList{dir.path()}, &err) != 0);
    QVERIFY2(err.contains(message), qPrintable(err));
}

QUORIX_SERVER_TEST_MAIN(TestUpdateService)

#include "tst_updateservice.moc"
