/*
 * Tests the remote-call client against CBOR decoding and a scripted TCP peer. The decoding tests
 * feed malformed request and reply maps to remoteprotocol and check that each error names the
 * fault. The transport tests run RemoteConnection against a Peer thread listening on localhost,
 * which init starts fresh before each test and cleanup destroys, so every test counts connections
 * from zero. Each test checks the call's result and error text, what happened to the by-reference
 * arguments, and how many connections the peer accepted, which tells reuse apart from
 * reconnecting.
 */
#include "remoteconnection.h"

#include <QAtomicInt>
#include <QCborArray>
#include <QCborMap>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QPoint>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Object name sent with every call; the Echo result and the table-method error both repeat it.
const QString kObject = QStringLiteral("QuorixDPQuery.DPQuery");
// Text the peer sends back for "Fail"; serverErrorKeepsTheConnection expects the client to return
// it word for word.
const QString kServerError = QStringLiteral("表 DPInfo 不存在 (no such table: DPInfo)");

// A packet with two fields and one row, used as a round-trip payload and as what the peer returns
// for a null argument.
DataPacket itemsPacket()
{
    return {{{QStringLiteral("ItemName"), FieldType::String, 40},
             {QStringLiteral("ItemValue"), FieldType::Integer, 0}},
            {{QStringLiteral("积极发言"), qint64(2)}}};
}

// What the peer makes of every argument it gets, so that the test sees which ones came back.
QVariant changedByPeer(const QVariant& v)
{
    // A null argument comes back as itemsPacket, which lets the "packet out" row see an output
    // parameter filled in.
    if (!v.isValid())
        return QVariant::fromValue(itemsPacket());
    // Text gains a "+", so "07" becomes "07+" and three Echo calls turn "T01" into "T01+++".
    if (v.metaType() == QMetaType::fromType<QString>())
        return QString(v.toString() + QStringLiteral("+"));
    // Integers go up by one, so a stale or repeated reply shows as the wrong count.
    if (v.metaType() == QMetaType::fromType<qint64>())
        return v.toLongLong() + 1;
    if (v.metaType() == QMetaType::fromType<DataPacket>()) {
        DataPacket p = v.value<DataPacket>();
        // Packets gain a row: a copy of the last one, or an empty row with one cell per field when
        // there are no rows.
        p.rows.append(p.rows.isEmpty() ? Row(p.fields.size()) : p.rows.last());
        return QVariant::fromValue(p);
    }
    // Any other type is returned unchanged.
    return v;
}

// A small peer on a thread of its own: it decodes each request and answers according to the
// method name. It exercises the client's transport; it is not a model of the real server.
class Peer : public QThread
{
public:
    // Blocks until run() has set m_port and released m_ready. Releasing again keeps the count at
    // one, so later callers do not block.
    quint16 port()
    {
        m_ready.acquire();
        m_ready.release();
        return m_port;
    }
    // Connections accepted so far. Tests expect 1 when a connection was reused, 2 after a
    // reconnect and 0 when nothing was sent.
    int connections() const { return m_connections.loadRelaxed(); }
    // Session token of the most recent decoded request. m_mutex guards it because serve writes it
    // on the peer thread.
    QString lastSession() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lastSession;
    }
    // Closes the connection being served, as a server does with an idle one.
    void dropConnection() { m_drop.storeRelaxed(1); }

    // Sets the stop flag and joins the thread. run and serve check the flag each time a 20 ms wait
    // ends.
    ~Peer() override
    {
        m_stop.storeRelaxed(1);
        wait();
    }

protected:
    // Serves one connection at a time, to the end, before it accepts the next.
    void run() override
    {
        // The server is created on the peer thread, so its sockets belong to that thread and need
        // no event loop there.
        QTcpServer server;
        // No port is given, so the system picks a free one.
        server.listen(QHostAddress::LocalHost);
        m_port = server.serverPort();
        m_ready.release();
        while (!m_stop.loadRelaxed()) {
            // The short timeout lets the loop see m_stop between connection attempts.
            if (!server.waitForNewConnection(20))
                continue;
            // The unique_ptr deletes the socket when serve returns, which closes the connection on
            // the client's side.
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            // Counted before serving, so a connection the peer drops at once still counts.
            m_connections.ref();
            serve(*socket);
        }
    }

private:
    void serve(QTcpSocket& socket)
    {
        // Each connection gets its own reader, so no partial frame carries over into the next one.
        FrameReader reader;
        while (!m_stop.loadRelaxed() && socket.state() == QAbstractSocket::ConnectedState) {
            // fetchAndStore clears the flag, so one dropConnection call closes exactly one
            // connection.
            if (m_drop.fetchAndStoreRelaxed(0))
                return;
            // The wait's result is ignored. On timeout readAll returns nothing and the loop checks
            // the flags and socket state again.
            socket.waitForReadyRead(20);
            reader.feed(socket.readAll());
            QCborValue item;
            FrameReader::State state;
            // Answers every complete frame already buffered before it waits again. A partial frame
            // stays in the reader.
            while ((state = reader.next(&item)) == FrameReader::State::Frame) {
                if (!answer(socket, item))
                    return;
            }
            // A framing error closes the connection without a reply.
            if (state == FrameReader::State::Failed)
                return;
        }
    }

    // Blocks until everything is written, or until one write wait stalls for a second, so the
    // bytes are out before the peer sleeps or closes.
    static void send(QTcpSocket& socket, const QByteArray& bytes)
    {
        socket.write(bytes);
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) {
        }
    }

    static QByteArray replyFrame(const RemoteReply& reply)
    {
        return frame::encode(remoteprotocol::toCbor(reply)).value();
    }

    // False closes the connection.
    bool answer(QTcpSocket& socket, const QCborValue& item)
    {
        // An undecodable request gets an error reply, and the connection stays open.
        auto request = remoteprotocol::requestFromCbor(item);
        RemoteReply reply;
        if (!request) {
            reply.error = QStringLiteral("bad request: ") % request.error();
            send(socket, replyFrame(reply));
            return true;
        }
        {
            QMutexLocker lock(&m_mutex);
            // Recorded before dispatch, so even a method that gets no answer updates lastSession.
            m_lastSession = request->session;
        }
        const QString method = request->method;
        if (method == QLatin1String("Echo") || method == QLatin1String("Twice")) {
            reply.ok = true;
            // The result is "object/method", which byReferenceValuesAreWrittenBack compares
            // against.
            reply.result = QString(request->object % QLatin1Char('/') % method);
            for (const QVariant& arg : request->args)
                reply.args.append(changedByPeer(arg));
            send(socket, replyFrame(reply));
            // Twice sends the same reply again, leaving a stray reply on the client's socket after
            // its call has returned.
            if (method == QLatin1String("Twice")) {
                QThread::msleep(50); // after the client has taken the first one
                send(socket, replyFrame(reply));
            }
        } else if (method == QLatin1String("Fail")) {
            reply.error = kServerError;
            send(socket, replyFrame(reply));
        } else if (method == QLatin1String("HalfFrame")) {
            reply.ok = true;
            const QByteArray bytes = replyFrame(reply);
            // Sends only the first half of a valid frame, then returning false closes the socket.
            send(socket, bytes.left(bytes.size() / 2));
            return false;
        } else if (method == QLatin1String("Close")) {
            // Closes without sending any reply.
            return false;
        } else if (method == QLatin1String("Oversized")) {
            // Twelve raw bytes. The expected error shows the client reads the leading four as a
            // length of 4294967295, above its limit.
            send(socket, QByteArray("\xff\xff\xff\xff"
                                    "abcdefgh",
                                    12));
        } else if (method == QLatin1String("NotAReply")) {
            // A well-formed frame whose content is an array, not the map a reply must be.
            send(socket, frame::encode(QCborArray{1, 2}).value());
        } else if (method == QLatin1String("LostArgs")) {
            // A successful reply with no argument values, while the client sent one.
            reply.ok = true;
            send(socket, replyFrame(reply));
        }
        // Anything else ("Sleep") is never answered.
        return true;
    }

    // Starts at zero. run releases it once the port is known.
    QSemaphore m_ready;
    quint16 m_port = 0;
    QAtomicInt m_connections;
    QAtomicInt m_stop;
    // Set by dropConnection and cleared by serve when it acts on it.
    QAtomicInt m_drop;
    mutable QMutex m_mutex;
    QString m_lastSession;
};

// Lets the system choose a free port, then closes the listener when server goes out of scope, so
// connecting there is refused.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort(); // closed again when server goes
}

} // namespace

class TestRemoteConnection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void requestRoundTrip();
    void malformedRequests_data();
    void malformedRequests();
    void malformedReplies_data();
    void malformedReplies();

    void byReferenceValuesAreWrittenBack_data();
    void byReferenceValuesAreWrittenBack();
    void serverErrorKeepsTheConnection();
    void transportFailuresCloseTheConnection_data();
    void transportFailuresCloseTheConnection();
    void staleBytesNeverAnswerTheNextCall();
    void reconnectsAfterTheServerClosedAnIdleConnection();
    void connectionRefused();
    void connectTimesOut();
    void unsupportedArgumentIsNotSent();
    void tableMethodIsCheckedBeforeSending_data();
    void tableMethodIsCheckedBeforeSending();
    void worksByHostNameAndOnAThreadWithoutEventLoop();

private:
    std::unique_ptr<Peer> m_peer;
};

// Each test gets a new peer with zero connections and no session.
void TestRemoteConnection::init()
{
    m_peer = std::make_unique<Peer>();
    m_peer->start();
}

void TestRemoteConnection::cleanup()
{
    // Destroying the peer stops and joins its thread.
    m_peer.reset();
}

// Round-trips a request through CBOR bytes with every supported value kind: text, null, integer,
// double, boolean, bytes, date-time and packet. It also checks the byRef flags and the session
// token.
void TestRemoteConnection::requestRoundTrip()
{
    RemoteRequest request;
    request.object = kObject;
    request.method = QStringLiteral("QDPScore");
    request.args = {QStringLiteral("44030500001"),
                    QStringLiteral("07"),
                    QVariant(),
                    qint64(2019),
                    1.5,
                    true,
                    QByteArray("\x01\x02"),
                    QDateTime(QDate(2019, 9, 1), QTime(8, 0)),
                    QVariant::fromValue(itemsPacket())};
    request.byRef = {false, true, true, false, false, false, false, false, true};
    request.session = QStringLiteral("token-42");
    // Serialises to bytes and parses them back, so the binary encoding is tested as well as the
    // map conversion.
    auto decoded =
        remoteprotocol::requestFromCbor(QCborValue::fromCbor(remoteprotocol::toCbor(request).toCbor()));
    QVERIFY2(decoded.ok(), qPrintable(decoded.error()));
    QCOMPARE(decoded->object, request.object);
    QCOMPARE(decoded->method, request.method);
    QCOMPARE(decoded->args, request.args);
    QCOMPARE(decoded->byRef, request.byRef);
    QCOMPARE(decoded->session, request.session);
}

void TestRemoteConnection::malformedRequests_data()
{
    QTest::addColumn<QCborValue>("input");
    QTest::addColumn<QString>("error");

    // A valid request. Each row below changes or removes one key, so exactly one rule fails.
    const QCborMap good{{QStringLiteral("v"), 1},
                        {QStringLiteral("object"), kObject},
                        {QStringLiteral("method"), QStringLiteral("QDPItems")},
                        {QStringLiteral("args"), QCborArray{QStringLiteral("T01"), 5}},
                        {QStringLiteral("byref"), QCborArray{1}},
                        {QStringLiteral("session"), QString()}};
    const auto with = [&](const char* key, const QCborValue& value) {
        QCborMap m = good;
        m.insert(QString::fromLatin1(key), value);
        return QCborValue(m);
    };
    const auto without = [&](const char* key) {
        QCborMap m = good;
        m.remove(QString::fromLatin1(key));
        return QCborValue(m);
    };

    QTest::newRow("not a map") << QCborValue(QCborArray{}) << "map expected";
    QTest::newRow("integer key") << QCborValue(QCborMap{{1, 1}}) << "keys must be text";
    QTest::newRow("no version") << without("v") << "missing \"v\"";
    QTest::newRow("version 2") << with("v", 2) << "unsupported protocol version 2";
    QTest::newRow("no object") << without("object") << "missing \"object\"";
    QTest::newRow("empty method") << with("method", QString()) << "\"method\" is empty";
    QTest::newRow("method not text") << with("method", 3) << "\"method\" must be text";
    QTest::newRow("method too long") << with("method", QString(300, QLatin1Char('m')))
                                     << "longer than 256 characters";
    QTest::newRow("session not text") << with("session", QCborValue(nullptr)) << "\"session\" must be text";
    QTest::newRow("args not array") << with("args", QCborMap{}) << "\"args\" must be an array";
    QTest::newRow("too many args") << with("args", QCborArray::fromVariantList(QVariantList(300, 1)))
                                   << "holds more than 256 values";
    QTest::newRow("bad argument") << with("args", QCborArray{1, QCborArray{}})
                                  << "argument 2: unsupported value: array";
    QTest::newRow("byref not array") << with("byref", 1) << "\"byref\" must be an array";
    // The by-reference indexes are zero-based positions in "args". With two arguments, 2 is past
    // the end.
    QTest::newRow("byref out of range")
        << with("byref", QCborArray{2}) << "by-reference index 2 does not name";
    QTest::newRow("byref negative") << with("byref", QCborArray{-1}) << "by-reference index -1 does not name";
    QTest::newRow("byref text") << with("byref", QCborArray{QStringLiteral("0")})
                                << "by-reference index \"0\"";
    QTest::newRow("byref twice") << with("byref", QCborArray{1, 1}) << "by-reference index 1 given twice";
}

void TestRemoteConnection::malformedRequests()
{
    QFETCH(QCborValue, input);
    QFETCH(QString, error);
    auto decoded = remoteprotocol::requestFromCbor(input);
    QVERIFY(!decoded.ok());
    // Checks only for the substring, so each row names just the distinctive part of the message.
    QVERIFY2(decoded.error().contains(error), qPrintable(decoded.error()));
}

void TestRemoteConnection::malformedReplies_data()
{
    QTest::addColumn<QCborValue>("input");
    QTest::addColumn<QString>("error");
    // Builds a reply map from key/value pairs for the rows below.
    const auto map = [](std::initializer_list<std::pair<QCborValue, QCborValue>> items) {
        return QCborValue(QCborMap(items));
    };
    QTest::newRow("no ok") << map({{QStringLiteral("result"), 1}}) << "missing \"ok\"";
    QTest::newRow("ok as integer") << map({{QStringLiteral("ok"), 1}}) << "\"ok\" must be a boolean";
    QTest::newRow("failure without text") << map({{QStringLiteral("ok"), false}}) << "missing \"error\"";
    // A successful reply must carry "args" even when it has a result.
    QTest::newRow("success without args")
        << map({{QStringLiteral("ok"), true}, {QStringLiteral("result"), 1}}) << "missing \"args\"";
    QTest::newRow("bad result") << map({{QStringLiteral("ok"), true},
                                        {QStringLiteral("result"), QCborMap{}},
                                        {QStringLiteral("args"), QCborArray{}}})
                                << "result: unsupported value: map";
}

void TestRemoteConnection::malformedReplies()
{
    QFETCH(QCborValue, input);
    QFETCH(QString, error);
    auto decoded = remoteprotocol::replyFromCbor(input);
    QVERIFY(!decoded.ok());
    QVERIFY2(decoded.error().contains(error), qPrintable(decoded.error()));
}

void TestRemoteConnection::byReferenceValuesAreWrittenBack_data()
{
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QList<bool>>("byRef");
    QTest::addColumn<QVariantList>("expected");

    const QVariant packet = QVariant::fromValue(itemsPacket());
    // With no arguments, the call must still succeed and leave the list empty.
    QTest::newRow("no arguments") << QVariantList{} << QList<bool>{} << QVariantList{};
    QTest::newRow("text and integer by reference")
        << QVariantList{QStringLiteral("07"), qint64(0)} << QList<bool>{true, true}
        << QVariantList{QStringLiteral("07+"), qint64(1)};
    // The peer changes every argument; only the by-reference ones may change on our side.
    QTest::newRow("by value stays") << QVariantList{QStringLiteral("44030500001"), QStringLiteral("07"),
                                                    qint64(2019), qint64(0)}
                                    << QList<bool>{false, true, false, true}
                                    << QVariantList{QStringLiteral("44030500001"), QStringLiteral("07+"),
                                                    qint64(2019), qint64(1)};
    // A null by-reference argument comes back from the peer filled with itemsPacket.
    QTest::newRow("packet out") << QVariantList{QStringLiteral("T01"), QVariant()} << QList<bool>{false, true}
                                << QVariantList{QStringLiteral("T01"), packet};
}

void TestRemoteConnection::byReferenceValuesAreWrittenBack()
{
    QFETCH(QVariantList, values);
    QFETCH(QList<bool>, byRef);
    QFETCH(QVariantList, expected);

    // port() blocks until the peer is listening, so the connection never targets port 0.
    RemoteConnection connection(QStringLiteral("127.0.0.1"), m_peer->port(), kObject);
    connection.setSessionToken(QStringLiteral("s-1"));
    QList<RemoteArg> args;
    for (qsizetype i = 0; i < values.size(); ++i)
        args.append(byRef.at(i) ? RemoteArg::ref(values.at(i)) : RemoteArg(values.at(i)));

    auto result = connection.call(QStringLiteral("Echo"), args);
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(result.value(), QVariant(kObject + QStringLiteral("/Echo")));
    QCOMPARE(m_peer->lastSession(), QStringLiteral("s-1"));
    QCOMPARE(args.size(), expected.size());
    // After the call, only by-reference entries hold the peer's changed values; by-value ones keep
    // what was sent.
    for (qsizetype i = 0; i < args.size(); ++i)
        QCOMPARE(args.at(i).value, expected.at(i));
}

void TestRemoteConnection::serverErrorKeepsTheConnection()
{
    RemoteConnection connection(QStringLiteral("127.0.0.1"), m_peer->port(), kObject);
    QList<RemoteArg> args{RemoteArg::ref(QStringLiteral("T01"))};
    auto failed = connection.call(QStringLiteral("Fail"), args);
    QVERIFY(!failed.ok());
    // The server's error text is returned as is, with no prefix added by the client.
    QCOMPARE(failed.error(), kServerError); // unchanged, for the caller's prefix
    // A failed call leaves the by-reference argument as it was.
    QCOMPARE(args.at(0).value, QVariant(QStringLiteral("T01")));
    QVERIFY(connection.isOpen());

    for (int i = 0; i < 3; ++i) {
        auto echoed = connection.call(QStringLiteral("Echo"), args);
        QVERIFY2(echoed.ok(), qPrintable(echoed.error()));
    }
    QCOMPARE(args.at(0).value, QVariant(QStringLiteral("T01+++")));
    // All four calls used one connection, so a server-side error does not close it.
    QCOMPARE(m_peer->connections(), 1);

    connection.close();
    QVERIFY(!connection.isOpen());
    // Closing an already closed connection again must be harmless.
    connection.close();
}

void TestRemoteConnection::transportFailuresCloseTheConnection_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("error");
    QTest::newRow("no answer") << QStringLiteral("Sleep") << QStringLiteral("服务器在 0.3 秒内没有应答");
    QTest::newRow("closed without answer") << QStringLiteral("Close") << QStringLiteral("服务器关闭了连接");
    QTest::newRow("closed mid-frame") << QStringLiteral("HalfFrame") << QStringLiteral("服务器关闭了连接");
    QTest::newRow("oversized frame")
        << QStringLiteral("Oversized")
        << QStringLiteral("服务器的应答无效：frame of 4294967295 bytes exceeds the limit of 33554432 bytes");
    QTest::newRow("not a reply") << QStringLiteral("NotAReply")
                                 << QStringLiteral("服务器的应答无效：map expected");
    QTest::newRow("argument values missing")
        << QStringLiteral("LostArgs") << QStringLiteral("服务器的应答无效：收到 0 个参数值，应为 1 个");
}

void TestRemoteConnection::transportFailuresCloseTheConnection()
{
    QFETCH(QString, method);
    QFETCH(QString, error);
    RemoteConnection connection(QStringLiteral("127.0.0.1"), m_peer->port(), kObject);
    // Per the "no answer" row, the second timeout is the reply wait: 300 ms gives "0.3 秒" in the
    // error.
    connection.setTimeouts(2000, 300);
    QList<RemoteArg> args{RemoteArg::ref(qint64(5))};

    QElapsedTimer timer;
    timer.start();
    auto result = connection.call(method, args);
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), error);
    // Every failure must come back well within the 2000 ms and 300 ms timeouts, not hang.
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(!connection.isOpen());
    // A transport failure leaves the by-reference argument unchanged.
    QCOMPARE(args.at(0).value, QVariant(qint64(5)));

    // The next call starts over on a fresh connection.
    auto again = connection.call(QStringLiteral("Echo"), args);
    QVERIFY2(again.ok(), qPrintable(again.error()));
    QCOMPARE(args.at(0).value, QVariant(qint64(6)));
    // One connection for the failed call and a new one for the retry.
    QCOMPARE(m_peer->connections(), 2);
}

void TestRemoteConnection::staleBytesNeverAnswerTheNextCall()
{
    RemoteConnection connection(QStringLiteral("127.0.0.1"), m_peer->port(), kObject);
    QList<RemoteArg> args{RemoteArg::ref(qint64(1))};
    auto result = connection.call(QStringLiteral("Twice"), args);
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(args.at(0).value, QVariant(qint64(2)));
    // The peer sends the second reply 50 ms after the first, so it is waiting on the socket by
    // now.
    QThread::msleep(150); // the second reply has arrived; no event loop has seen it
    auto next = connection.call(QStringLiteral("Echo"), args);
    QVERIFY2(next.ok(), qPrintable(next.error()));
    // The count of two connections below shows the client dropped the socket holding the leftover
    // reply and opened a new one.
    QCOMPARE(args.at(0).value, QVariant(qint64(3))); // 2 would be the stray reply
    QCOMPARE(m_peer->connections(), 2);
}

void TestRemoteConnection::reconnectsAfterTheServerClosedAnIdleConnection()
{
    RemoteConnection connection(QStringLiteral("127.0.0.1"), m_peer->port(), kObject);
    QList<RemoteArg> args{RemoteArg::ref(qint64(1))};
    // Opens the connection before the peer drops it, so the next call starts on a dead socket.
    QVERIFY(connection.open().ok());
    m_peer->dropConnection();
    QThread::msleep(100); // no event loop runs meanwhile, so the socket has not noticed
    auto result = connection.call(QStringLiteral("Echo"), args);
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(args.at(0).value, QVariant(qint64(2)));
    // The dead connection plus the one the client opened for the retry.
    QCOMPARE(m_peer->connections(), 2);
}

void TestRemoteConnection::connectionRefused()
{
    // Nothing listens on this port any more, so connecting is refused.
    const quint16 port = closedPort();
    RemoteConnection connection(QStringLiteral("127.0.0.1"), port, kObject);
    const Status opened = connection.open();
    QVERIFY(!opened.ok());
    QCOMPARE(opened.error(),
             QStringLiteral("无法连接服务器 127.0.0.1:%1：连接被拒绝，服务器没有运行或端口不对").arg(port));
    QVERIFY(!connection.isOpen());

    QList<RemoteArg> args;
    auto result = connection.call(QStringLiteral("Echo"), args);
    // A call on a connection that never opened reports the same error that open did.
    QCOMPARE(result.error(), opened.error());
}

void TestRemoteConnection::connectTimesOut()
{
    // A listener that never accepts, with room for one pending connection: once that is taken,
    // the kernel drops further connection attempts and they hang until the timeout.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    const auto closeListener = qScopeGuard([fd] { ::close(fd); });
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    // Backlog 0, so once filler fills the one pending slot, further attempts get no response.
    QCOMPARE(::listen(fd, 0), 0);
    QCOMPARE(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const quint16 port = ntohs(address.sin_port);
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(filler.waitForConnected(2000));

    RemoteConnection connection(QStringLiteral("127.0.0.1"), port, kObject);
    connection.setTimeouts(300, 300);
    QElapsedTimer timer;
    timer.start();
    const Status opened = connection.open();
    // The 300 ms connect timeout appears as "0.3 秒" in the message.
    QCOMPARE(opened.error(), QStringLiteral("无法连接服务器 127.0.0.1:%1：0.3 秒内没有应答").arg(port));
    // The timeout must end the attempt; it must not wait for the system's own connect timeout.
    QVERIFY(timer.elapsed() < 3000);
    QVERIFY(!connection.isOpen());
}

void TestRemoteConnection::unsupportedArgumentIsNotSent()
{
    RemoteConnection connection(QStringLiteral("127.0.0.1"), m_peer->port(), kObject);
    // The second argument is a QPoint, a type the protocol cannot encode.
    QList<RemoteArg> args{RemoteArg(QStringLiteral("x")), RemoteArg(QVariant(QPoint(1, 2)))};
    auto result = connection.call(QStringLiteral("Echo"), args);
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), QStringLiteral("Echo 的第 2 个参数：values of type QPoint cannot be sent"));
    // The argument is rejected before any connection is made.
    QCOMPARE(m_peer->connections(), 0);
}

void TestRemoteConnection::tableMethodIsCheckedBeforeSending_data()
{
    QTest::addColumn<const RemoteMethod*>("method");
    QTest::addColumn<int>("argCount");
    QTest::addColumn<QString>("error");
    QTest::newRow("method of another object")
        << &remote::UpDPDetails << 3 << QStringLiteral("远程对象 QuorixDPQuery.DPQuery 没有方法 UpDPDetails");
    QTest::newRow("too few arguments")
        << &remote::QDPScore << 4 << QStringLiteral("参数个数错误：QDPScore 需要 5 个参数，收到 4 个");
    QTest::newRow("too many arguments")
        << &remote::QDPItems << 2 << QStringLiteral("参数个数错误：QDPItems 需要 1 个参数，收到 2 个");
}

// A call the server would refuse for its shape never leaves the client: nothing is half-sent and
// the caller hears the same words the server would have used.
void TestRemoteConnection::tableMethodIsCheckedBeforeSending()
{
    QFETCH(const RemoteMethod*, method);
    QFETCH(int, argCount);
    QFETCH(QString, error);
    RemoteConnection connection(QStringLiteral("127.0.0.1"), m_peer->port(), kObject);
    QList<RemoteArg> args;
    for (int i = 0; i < argCount; ++i)
        args.append(RemoteArg::ref(qint64(i)));
    // This overload takes a method-table entry, so the argument count is checked before
    // connecting.
    const Result<QVariant> result = connection.call(*method, args);
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), error);
    QCOMPARE(m_peer->connections(), 0);
}

void TestRemoteConnection::worksByHostNameAndOnAThreadWithoutEventLoop()
{
    const quint16 port = m_peer->port();
    // Starts as an error, so the check below fails if the lambda never ran.
    Result<QVariant> result = Error{};
    QList<RemoteArg> args{RemoteArg::ref(QStringLiteral("a"))};
    // QThread::create runs the lambda with no event loop, and "localhost" has to be resolved by
    // name, so the call must work with blocking socket waits alone.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        RemoteConnection connection(QStringLiteral("localhost"), port, kObject);
        result = connection.call(QStringLiteral("Echo"), args);
    }));
    thread->start();
    // A call that hangs fails the test instead of blocking forever.
    QVERIFY(thread->wait(10000));
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(args.at(0).value, QVariant(QStringLiteral("a+")));
}

// No GUI is needed, only a core application object for the sockets.
QTEST_GUILESS_MAIN(TestRemoteConnection)
#include "tst_remoteconnection.moc"
