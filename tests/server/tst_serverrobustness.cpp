// Malformed and hostile traffic: the server answers what it can, closes what it must, never
// crashes or hangs, and keeps serving everyone else. Also the connection bounds, the call log
// and the clean stop.
#include "frame.h"
#include "remoteprotocol.h"
#include "serverfixture.h"

#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

namespace {

QByteArray lengthPrefix(quint32 n)
{
    QByteArray b(4, Qt::Uninitialized);
    qToBigEndian(n, b.data());
    return b;
}

// Sends bytes and collects what comes back until the server closes the connection (or the
// timeout passes). Returns whether it was closed.
bool sendAndWaitForClose(quint16 port, const QByteArray& bytes, QByteArray* received, int timeoutMs = 5000)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(3000))
        return false;
    s.write(bytes);
    s.waitForBytesWritten(3000);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (s.state() != QAbstractSocket::ConnectedState)
            break;
        s.waitForReadyRead(100);
        *received += s.readAll();
    }
    *received += s.readAll();
    return s.state() != QAbstractSocket::ConnectedState;
}

Result<RemoteReply> firstReply(const QByteArray& bytes)
{
    FrameReader reader;
    reader.feed(bytes);
    QCborValue item;
    if (reader.next(&item) != FrameReader::State::Frame)
        return Error{QStringLiteral("no reply frame")};
    return remoteprotocol::replyFromCbor(item);
}

// The first `count` replies on the socket, in order, within `timeoutMs`; fewer when a reply frame
// does not parse or they take longer.
QList<RemoteReply> readReplies(QTcpSocket& s, int count, int timeoutMs)
{
    FrameReader reader;
    QList<RemoteReply> replies;
    QElapsedTimer t;
    t.start();
    while (replies.size() < count && t.elapsed() < timeoutMs) {
        s.waitForReadyRead(100);
        reader.feed(s.readAll());
        QCborValue item;
        while (reader.next(&item) == FrameReader::State::Frame) {
            auto reply = remoteprotocol::replyFromCbor(item);
            if (!reply)
                return replies;
            replies.append(*reply);
        }
    }
    return replies;
}

QByteArray requestFrame(const RemoteRequest& request)
{
    return frame::encode(remoteprotocol::toCbor(request)).value();
}

} // namespace

class TestServerRobustness : public QObject
{
    Q_OBJECT
public:
    explicit TestServerRobustness(ServerFixture::Backend backend)
        : m_backend(backend)
    {
    }

private:
    ServerFixture::Backend m_backend;
    std::unique_ptr<ServerFixture> m_fx;

    bool stillServes()
    {
        TestClient c(m_fx->port());
        return c.login(QStringLiteral("teachera"), seed::password).ok();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<ServerFixture>(m_backend);
        QString error;
        QVERIFY2(m_fx->seedSchool(&error), qPrintable(error));
        QVERIFY2(m_fx->start(&error, {QStringLiteral("--max-connections"), QStringLiteral("6"),
                                      QStringLiteral("--idle-timeout"), QStringLiteral("2"),
                                      QStringLiteral("--signin-threads"), QStringLiteral("1")}),
                 qPrintable(error));
    }

    void cleanupTestCase()
    {
        if (!m_fx)
            return;
        // SIGTERM stops it cleanly, and every call left one log line.
        QCOMPARE(m_fx->stop(), 0);
        const QString log = m_fx->serverLog();
        QVERIFY(log.contains(QStringLiteral("call QuorixPub.Session.Login user=teachera")));
        QVERIFY(log.contains(QStringLiteral("stopped")));
        m_fx.reset();
    }

    void malformedStreams_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("expectReply");
        QByteArray notZlib = lengthPrefix(16) + QByteArray(16, '\x5a');
        QTest::newRow("not zlib") << notZlib << true;
        const QByteArray cborInt = frame::encode(QCborValue(42)).value();
        QTest::newRow("not a request") << cborInt << true;
        QCborMap wrongKinds;
        wrongKinds.insert(QStringLiteral("object"), 7);
        QTest::newRow("request with wrong kinds") << frame::encode(wrongKinds).value() << true;
        QTest::newRow("huge length prefix") << lengthPrefix(0x7fffffffu) << true;
        QTest::newRow("zero length") << lengthPrefix(0) << true;
        QTest::newRow("garbage") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n") << true;
    }

    void malformedStreams()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, expectReply);
        QByteArray received;
        QVERIFY2(sendAndWaitForClose(m_fx->port(), bytes, &received), "the server kept a broken stream open");
        if (expectReply) {
            const auto reply = firstReply(received);
            QVERIFY2(reply.ok(), qPrintable(reply.ok() ? QString() : reply.error()));
            QVERIFY(!reply->ok);
            QVERIFY2(reply->error.startsWith(QStringLiteral("请求格式错误：")), qPrintable(reply->error));
        }
        QVERIFY(stillServes());
    }

    void oversizedArgumentIsRefused()
    {
        // A text beyond the packet limits is refused with a reply; the server stays up.
        RemoteRequest req;
        req.object = QStringLiteral("QuorixPub.Session");
        req.method = QStringLiteral("Login");
        req.args = {QString(3 << 20, u'x'), QStringLiteral("pw")};
        req.byRef = {false, false};
        QByteArray received;
        QVERIFY(sendAndWaitForClose(m_fx->port(), requestFrame(req), &received, 10000));
        const auto reply = firstReply(received);
        QVERIFY(reply.ok());
        QVERIFY(!reply->ok);
        QVERIFY(stillServes());
    }

    void requestInTinyPieces()
    {
        RemoteRequest req;
        req.object = QStringLiteral("QuorixPub.Session");
        req.method = QStringLiteral("Login");
        req.args = {QStringLiteral("teachera"), seed::password};
        req.byRef = {false, false};
        const QByteArray bytes = requestFrame(req);
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), m_fx->port());
        QVERIFY(s.waitForConnected(3000));
        for (char c : bytes) {
            s.write(&c, 1);
            s.flush();
        }
        QByteArray got;
        FrameReader reader;
        QCborValue item;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            s.waitForReadyRead(100);
            reader.feed(s.readAll());
            if (reader.next(&item) == FrameReader::State::Frame)
                break;
        }
        const auto reply = remoteprotocol::replyFromCbor(item);
        QVERIFY(reply.ok());
        QVERIFY2(reply->ok, qPrintable(reply->error));
    }

    // Requests sent back to back on one connection are answered in order, also when some of
    // them write (on SQLite those run on the writer thread) and others only read.
    void pipelinedRequestsAnswerInOrder()
    {
        TestClient c(m_fx->port());
        QVERIFY(c.login(QStringLiteral("teachera"), seed::password).ok());
        auto request = [&](const QString& object, const QString& method, const QVariantList& args) {
            RemoteRequest req;
            req.object = object;
            req.method = method;
            req.args = args;
            req.byRef = QList<bool>(args.size(), false);
            req.session = c.token();
            return requestFrame(req);
        };
        const QString update = QStringLiteral("QuorixDPUpdate.DPUpdate");
        const QString query = QStringLiteral("QuorixDPQuery.DPQuery");
        const QByteArray bytes = request(update, QStringLiteral("DelDPData"), {qint64(987654321)}) +
                                 request(query, QStringLiteral("QDPItems"), {seed::codeA}) +
                                 request(update, QStringLiteral("DelDPData"), {qint64(987654322)});
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), m_fx->port());
        QVERIFY(s.waitForConnected(3000));
        s.write(bytes);
        const QList<RemoteReply> replies = readReplies(s, 3, 5000);
        QCOMPARE(replies.size(), 3);
        for (const RemoteReply& reply : replies)
            QVERIFY2(reply.ok, qPrintable(reply.error));
        QCOMPARE(replies[0].result.metaType().id(), QMetaType::LongLong);
        QVERIFY(replies[1].result.canConvert<DataPacket>());
        QVERIFY(!replies[1].result.value<DataPacket>().rows.isEmpty());
        QCOMPARE(replies[2].result.metaType().id(), QMetaType::LongLong);
    }

    // Replies larger than the socket takes at once, to a client that reads late: they arrive
    // whole and in order.
    void largeRepliesToASlowReader()
    {
        TestClient c(m_fx->port());
        QVERIFY(c.login(QStringLiteral("teachera"), seed::password).ok());
        QByteArray photo(6 << 20, Qt::Uninitialized);
        QRandomGenerator gen(7);
        gen.fillRange(reinterpret_cast<quint32*>(photo.data()), photo.size() / 4);
        {
            QFile f(QDir(m_fx->photoDir()).filePath(QStringLiteral("S0001/0/large.jpg")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(photo), photo.size());
        }
        RemoteRequest req;
        req.object = QStringLiteral("QuorixPub.SysQry");
        req.method = QStringLiteral("SFileToVar");
        req.args = {QStringLiteral("StudentPics\\S0001\\0\\large.jpg")};
        req.byRef = {true};
        req.session = c.token();
        const QByteArray one = requestFrame(req);
        QTcpSocket s;
        s.setReadBufferSize(64 * 1024); // read no further ahead than this: the server must wait
        s.connectToHost(QStringLiteral("127.0.0.1"), m_fx->port());
        QVERIFY(s.waitForConnected(3000));
        s.write(one + one + one);
        QVERIFY(s.waitForBytesWritten(3000));
        QTest::qWait(300); // the server's replies back up meanwhile
        const QList<RemoteReply> replies = readReplies(s, 3, 10000);
        QCOMPARE(replies.size(), 3);
        for (const RemoteReply& reply : replies) {
            QVERIFY2(reply.ok, qPrintable(reply.error));
            QVERIFY(reply.result.toByteArray() == photo);
        }
    }

    // The disk fills up while a teacher keeps evaluating (a file-size limit stands in for the
    // full disk): every call is answered either stored or with the database's error, the server
    // keeps serving, and after a restart the stored points are exactly those answered stored.
    void fullDiskLosesNothing()
    {
        if (m_backend != ServerFixture::Backend::Sqlite)
            QSKIP("the limit applies to the server's own files: SQLite only");
        ServerFixture fx(ServerFixture::Backend::Sqlite);
        QString error;
        QVERIFY2(fx.seedSchool(&error), qPrintable(error));
        const QString dbPath = QDir(fx.dataDir()).filePath(QStringLiteral("quorix.db"));
        fx.setFileSizeLimit(QFileInfo(dbPath).size() + 160 * 1024);
        QVERIFY2(fx.start(&error, {QStringLiteral("--no-call-log")}), qPrintable(error));
        TestClient c(fx.port());
        QVERIFY(c.login(QStringLiteral("teachera"), seed::password).ok());
        auto upload = [](TestClient& client, int value) {
            Delta d;
            d.fields = evaluationRecordFields();
            d.inserts << Row{QVariant(),
                             seed::school,
                             QStringLiteral("0701"),
                             QStringLiteral("001"),
                             qint64(2024),
                             QStringLiteral("积极发言"),
                             QStringLiteral("+"),
                             qint64(value),
                             QStringLiteral("S"),
                             QStringLiteral("24001"),
                             seed::codeA,
                             QDateTime::currentDateTime()};
            QList<RemoteArg> args{RemoteArg(QVariant::fromValue(d)), RemoteArg::ref(qint64(0)),
                                  RemoteArg::ref(qint64(-1))};
            return client.call(QStringLiteral("QuorixDPUpdate.DPUpdate"), QStringLiteral("UpDPDetails"),
                               args);
        };
        auto storedPoints = [](TestClient& client) -> qint64 {
            auto r = client.call(QStringLiteral("QuorixDPQuery.DPQuery"), QStringLiteral("QDPScore"),
                                 {seed::school, RemoteArg::ref(QStringLiteral("0701")),
                                  RemoteArg::ref(QStringLiteral("001")), seed::codeA, qint64(2024)});
            if (!r)
                return -1;
            for (const QVariantMap& row : rowsOf(packetOf(*r)))
                if (row.value(QStringLiteral("StudentCode")).toString() == u"24001")
                    return row.value(QStringLiteral("BYScore")).toLongLong();
            return 0;
        };
        const qint64 before = storedPoints(c);
        QVERIFY(before >= 0);
        qint64 answeredStored = 0;
        int refused = 0;
        for (int i = 0; i < 400 && refused < 5; ++i) {
            const int value = 1 + i % 3;
            const auto r = upload(c, value);
            if (r.ok()) {
                answeredStored += value;
            } else {
                ++refused;
                QVERIFY2(r.error().startsWith(QStringLiteral("数据库错误：")), qPrintable(r.error()));
            }
        }
        QVERIFY2(refused >= 5, "the limit was never reached");
        QVERIFY(answeredStored > 0);
        QCOMPARE(fx.stop(), 0); // it kept running and stops cleanly

        fx.setFileSizeLimit(0);
        QVERIFY2(fx.start(&error), qPrintable(error));
        TestClient again(fx.port());
        QVERIFY(again.login(QStringLiteral("teachera"), seed::password).ok());
        QCOMPARE(storedPoints(again), before + answeredStored);
        // With room on the disk again, it stores again.
        const auto r = upload(again, 2);
        QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.error()));
        QCOMPARE(storedPoints(again), before + answeredStored + 2);
    }

    void idleConnectionsAreClosed()
    {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), m_fx->port());
        QVERIFY(s.waitForConnected(3000));
        QElapsedTimer t;
        t.start();
        while (s.state() == QAbstractSocket::ConnectedState && t.elapsed() < 8000)
            s.waitForReadyRead(200);
        QCOMPARE(s.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(t.elapsed() >= 1500);
    }

    void databaseConnectionLossIsRecovered()
    {
        if (m_backend != ServerFixture::Backend::Postgres)
            QSKIP("needs PostgreSQL (QUORIX_TEST_PG)");
        TestClient c(m_fx->port());
        QVERIFY(c.login(QStringLiteral("teachera"), seed::password).ok());
        // Four connections held open at once land on the four workers, so every worker's
        // database connection is lost below.
        std::vector<std::unique_ptr<RemoteConnection>> conns;
        for (int i = 0; i < 4; ++i) {
            conns.push_back(std::make_unique<RemoteConnection>(QStringLiteral("127.0.0.1"), m_fx->port(),
                                                               QStringLiteral("QuorixDPQuery.DPQuery")));
            conns.back()->setSessionToken(c.token());
            QList<RemoteArg> args{seed::codeA};
            const auto r = conns.back()->call(QStringLiteral("QDPItems"), args);
            QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.error()));
        }
        const auto ended = m_fx->terminateServerBackends();
        QVERIFY2(ended.ok(), qPrintable(ended.ok() ? QString() : ended.error()));
        // The four workers' and the sign-in thread's (its recovery shows in stillServes below).
        QCOMPARE(*ended, 5);
        for (auto& conn : conns) {
            // A read, then a write on a fresh connection of the same worker.
            QList<RemoteArg> read{seed::codeA};
            const auto r = conn->call(QStringLiteral("QDPItems"), read);
            QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.error()));
            QCOMPARE(packetOf(*r).rows.size(), 30);
            conn->setObjectName(QStringLiteral("QuorixDPUpdate.DPUpdate"));
            QList<RemoteArg> write{seed::codeA, QStringLiteral("GroupRule"), QStringLiteral("1")};
            const auto w = conn->call(QStringLiteral("UpParams"), write);
            QVERIFY2(w.ok(), qPrintable(w.ok() ? QString() : w.error()));
        }
        // The session lives in the database: it survived, and the server is whole again.
        auto who = c.call(QStringLiteral("QuorixPub.Session"), QStringLiteral("WhoAmI"), {});
        QVERIFY2(who.ok(), qPrintable(who.ok() ? QString() : who.error()));
        QVERIFY(stillServes());
    }

    void connectionLimit()
    {
        // At most six are served at once; the others wait in the listen backlog instead of being
        // turned away, and each is answered once slots free. (Connections of earlier tests may
        // still be closing, so count, don't name them.)
        QTest::qWait(500);
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < 9; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost(QStringLiteral("127.0.0.1"), m_fx->port());
            QVERIFY(s->waitForConnected(3000));
            sockets.push_back(std::move(s));
        }
        RemoteRequest hint;
        hint.object = QStringLiteral("QuorixPub.Session");
        hint.method = QStringLiteral("DemoHint");
        for (auto& s : sockets)
            s->write(requestFrame(hint));
        int answered = 0;
        for (auto& s : sockets)
            answered += readReplies(*s, 1, 8000).size();
        QCOMPARE(answered, 9);
        QVERIFY(!m_fx->serverLog().contains(QStringLiteral("connection refused")));
        sockets.clear();
        QVERIFY(stillServes());
    }
};

QUORIX_SERVER_TEST_MAIN(TestServerRobustness)
#include "tst_serverrobustness.moc"
