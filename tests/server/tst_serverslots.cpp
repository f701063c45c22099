// Connection slots under slow, idle and greedy clients: a request arrives whole in time or its
// connection is closed, silent connections go sooner than those between calls, a full server
// queues new connections instead of refusing them, idle and slow ones give way to those waiting,
// and one address cannot take every slot.
#include "frame.h"
#include "remoteprotocol.h"
#include "serverfixture.h"

#include <QTcpSocket>
#include <QtTest>

namespace {

QByteArray demoHintFrame()
{
    RemoteRequest req;
    req.object = QStringLiteral("QuorixPub.Session");
    req.method = QStringLiteral("DemoHint");
    return frame::encode(remoteprotocol::toCbor(req)).value();
}

std::unique_ptr<QTcpSocket> connectFrom(quint16 port, const QString& from = QString())
{
    auto s = std::make_unique<QTcpSocket>();
    if (!from.isEmpty())
        s->bind(QHostAddress(from));
    s->connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s->waitForConnected(3000))
        return nullptr;
    return s;
}

// Waits until the server closes the socket; gives how long that took (-1: still open at the end).
qint64 msUntilClosed(QTcpSocket& s, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (s.state() != QAbstractSocket::ConnectedState)
            return t.elapsed();
        s.waitForReadyRead(50);
        s.readAll();
    }
    return s.state() != QAbstractSocket::ConnectedState ? t.elapsed() : -1;
}

// One DemoHint exchange on an open socket: the connection is then between calls.
bool oneCall(QTcpSocket& s)
{
    s.write(demoHintFrame());
    FrameReader reader;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        if (!s.waitForReadyRead(100) && s.state() != QAbstractSocket::ConnectedState)
            return false;
        reader.feed(s.readAll());
        QCborValue item;
        if (reader.next(&item) == FrameReader::State::Frame)
            return remoteprotocol::replyFromCbor(item).ok();
    }
    return false;
}

} // namespace

class TestServerSlots : public QObject
{
    Q_OBJECT
public:
    explicit TestServerSlots(ServerFixture::Backend backend)
        : m_backend(backend)
    {
    }

private:
    ServerFixture::Backend m_backend;
    std::unique_ptr<ServerFixture> m_fx;

    bool restart(const QStringList& options)
    {
        m_fx->stop();
        QString error;
        const bool ok = m_fx->start(&error, options);
        if (!ok)
            qWarning("%s", qPrintable(error));
        return ok;
    }

    // A good client: signs in and reads, timed.
    qint64 msForAGoodCall()
    {
        QElapsedTimer t;
        t.start();
        TestClient c(m_fx->port());
        if (!c.login(QStringLiteral("teachera"), seed::password).ok())
            return -1;
        return t.elapsed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<ServerFixture>(m_backend);
        QString error;
        QVERIFY2(m_fx->seedSchool(&error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        if (m_fx)
            QCOMPARE(m_fx->stop(), 0);
        m_fx.reset();
    }

    void aRequestMustArriveWholeInTime()
    {
        QVERIFY(restart({QStringLiteral("--request-timeout"), QStringLiteral("1.5")}));
        // A byte every 200 ms never lets the connection sit idle, but the request never completes.
        const QByteArray request = demoHintFrame();
        auto s = connectFrom(m_fx->port());
        QVERIFY(s);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < request.size() - 1 && s->state() == QAbstractSocket::ConnectedState; ++i) {
            s->write(request.mid(i, 1));
            s->waitForBytesWritten(100);
            s->waitForReadyRead(200);
            if (t.elapsed() > 6000)
                break;
        }
        const qint64 closedAfter = s->state() == QAbstractSocket::ConnectedState ? -1 : t.elapsed();
        QVERIFY2(closedAfter >= 1000 && closedAfter < 3500, qPrintable(QString::number(closedAfter)));
        QVERIFY(m_fx->serverLog().contains(QStringLiteral("request not complete within 1.5 s")));
        // A request sent whole is served as before.
        QVERIFY(msForAGoodCall() >= 0);
    }

    void silentConnectionsGoSoonerThanThoseBetweenCalls()
    {
        QVERIFY(restart({QStringLiteral("--first-request-timeout"), QStringLiteral("1"),
                         QStringLiteral("--idle-timeout"), QStringLiteral("4")}));
        auto silent = connectFrom(m_fx->port());
        auto betweenCalls = connectFrom(m_fx->port());
        QVERIFY(silent && betweenCalls);
        QVERIFY(oneCall(*betweenCalls));
        const qint64 silentClosed = msUntilClosed(*silent, 3000);
        QVERIFY2(silentClosed >= 700 && silentClosed < 2500, qPrintable(QString::number(silentClosed)));
        QCOMPARE(betweenCalls->state(), QAbstractSocket::ConnectedState);
        // ...which goes after its own, longer timeout.
        QVERIFY(msUntilClosed(*betweenCalls, 6000) > 0);
    }

    void aFullServerQueuesNewConnections()
    {
        // Every slot held by a connection between calls, which goes after 2 s: a new client waits
        // for a slot instead of being turned away.
        QVERIFY(restart({QStringLiteral("--max-connections"), QStringLiteral("4"),
                         QStringLiteral("--idle-timeout"), QStringLiteral("2"),
                         QStringLiteral("--busy-grace"), QStringLiteral("60")}));
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 4; ++i) {
            held.push_back(connectFrom(m_fx->port()));
            QVERIFY(held.back() && oneCall(*held.back()));
        }
        const qint64 ms = msForAGoodCall();
        QVERIFY2(ms >= 1000 && ms < 5000, qPrintable(QString::number(ms)));
        QVERIFY(!m_fx->serverLog().contains(QStringLiteral("connection refused")));
    }

    void slowAndIdleConnectionsGiveWayToWaitingOnes_data()
    {
        QTest::addColumn<bool>("dripping");
        QTest::newRow("silent connections") << false;
        QTest::newRow("connections dripping a request") << true;
    }

    void slowAndIdleConnectionsGiveWayToWaitingOnes()
    {
        QFETCH(bool, dripping);
        // Long timeouts: only the pressure of a waiting client frees slots here.
        QVERIFY(restart({QStringLiteral("--max-connections"), QStringLiteral("6"),
                         QStringLiteral("--max-per-address"), QStringLiteral("0"),
                         QStringLiteral("--first-request-timeout"), QStringLiteral("60"),
                         QStringLiteral("--request-timeout"), QStringLiteral("60"),
                         QStringLiteral("--busy-grace"), QStringLiteral("0.5")}));
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        for (int i = 0; i < 6; ++i) {
            slow.push_back(connectFrom(m_fx->port()));
            QVERIFY(slow.back());
            if (dripping)
                slow.back()->write(demoHintFrame().left(3));
        }
        QTest::qWait(300);
        // Good clients, one after another, each get a slot in about the grace time.
        for (int i = 0; i < 3; ++i) {
            const qint64 ms = msForAGoodCall();
            QVERIFY2(ms >= 0 && ms < 3000, qPrintable(QString::number(ms)));
        }
    }

    void oneAddressCannotTakeEverySlot()
    {
        QVERIFY(restart({QStringLiteral("--max-connections"), QStringLiteral("6"),
                         QStringLiteral("--max-per-address"), QStringLiteral("3")}));
        // 127.0.0.2 opens five: three are kept, the others closed at once.
        std::vector<std::unique_ptr<QTcpSocket>> greedy;
        for (int i = 0; i < 5; ++i) {
            greedy.push_back(connectFrom(m_fx->port(), QStringLiteral("127.0.0.2")));
            QVERIFY(greedy.back());
        }
        int closed = 0;
        for (auto& s : greedy)
            closed += msUntilClosed(*s, 300) >= 0 ? 1 : 0;
        QCOMPARE(closed, 2);
        QVERIFY(m_fx->serverLog().contains(QStringLiteral("3 connections open from 127.0.0.2")));
        // Another address is served at once.
        const qint64 ms = msForAGoodCall();
        QVERIFY2(ms >= 0 && ms < 2000, qPrintable(QString::number(ms)));
    }
};

QUORIX_SERVER_TEST_MAIN(TestServerSlots)
#include "tst_serverslots.moc"
