// Requests built to cost the server far more memory than their size: refused before anything is
// built, at a small cost, and the memory that large requests took goes back to the system.
#include "frame.h"
#include "packetrequest.h"
#include "remoteprotocol.h"
#include "serverfixture.h"

#include <QCborStreamWriter>
#include <QFile>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

namespace {

// Under AddressSanitizer freed memory is held in its quarantine and the allocator is its own:
// resident sizes say nothing about the server's own use then.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif

// A request for UpDPDetails whose arguments are `args` data packets of `rows` rows of `cells` null
// cells, compressed into a frame, so that a million rows take a few KiB on the wire.
QByteArray packetRequestFrame(int args, int rows, int cells)
{
    const QByteArray payload = packetRequestPayload(args, rows, cells, QStringLiteral("no such session"));
    const QByteArray body = qCompress(payload, 9).mid(4);
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), out.data());
    return out + body;
}

// A value of the server's /proc/PID/status in KiB ("VmRSS", "VmHWM").
qint64 statusKiB(qint64 pid, const char* key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key)) + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Sends one frame and waits for one reply on an open socket.
Result<RemoteReply> exchange(QTcpSocket& s, const QByteArray& frameBytes, int timeoutMs = 20000)
{
    s.write(frameBytes);
    FrameReader reader;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QCborValue item;
        const auto state = reader.next(&item);
        if (state == FrameReader::State::Frame)
            return remoteprotocol::replyFromCbor(item);
        if (state == FrameReader::State::Failed)
            return Error{reader.error()};
        if (!s.waitForReadyRead(200) && s.state() != QAbstractSocket::ConnectedState)
            return Error{QStringLiteral("closed without a reply")};
        reader.feed(s.readAll());
    }
    return Error{QStringLiteral("no reply")};
}

} // namespace

class TestServerHostile : public QObject
{
    Q_OBJECT
public:
    explicit TestServerHostile(ServerFixture::Backend backend)
        : m_backend(backend)
    {
    }

private:
    ServerFixture::Backend m_backend;
    std::unique_ptr<ServerFixture> m_fx;

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<ServerFixture>(m_backend);
        QString error;
        QVERIFY2(m_fx->seedSchool(&error), qPrintable(error));
        QVERIFY2(m_fx->start(&error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        if (m_fx)
            QCOMPARE(m_fx->stop(), 0);
        m_fx.reset();
    }

    void packetsThatInflateAreRefusedCheaply_data()
    {
        QTest::addColumn<int>("args");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cells");
        QTest::newRow("1 000 000 rows x 3 cells") << 1 << 1000000 << 3;
        QTest::newRow("100 000 rows x 20 cells") << 1 << 100000 << 20;
        QTest::newRow("one packet in 200 arguments") << 200 << 2000 << 3;
    }

    void packetsThatInflateAreRefusedCheaply()
    {
        QFETCH(int, args);
        QFETCH(int, rows);
        QFETCH(int, cells);
        const QByteArray bytes = packetRequestFrame(args, rows, cells);
        QVERIFY(bytes.size() < 256 * 1024);
        const qint64 peakBefore = statusKiB(m_fx->pid(), "VmHWM:");
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), m_fx->port());
        QVERIFY(s.waitForConnected(3000));
        const auto reply = exchange(s, bytes);
        QVERIFY2(reply.ok(), qPrintable(reply.ok() ? QString() : reply.error()));
        // The peak resident size barely moved: nothing was built for the rows.
        const qint64 grown = statusKiB(m_fx->pid(), "VmHWM:") - peakBefore;
        if (kMeasuresMemory)
            QVERIFY2(grown < 48 * 1024, qPrintable(QStringLiteral("+%1 KiB").arg(grown)));
        QVERIFY(!reply->ok);
        QVERIFY2(reply->error.startsWith(QStringLiteral("请求格式错误：")) &&
                     reply->error.contains(QStringLiteral("decoded bytes")),
                 qPrintable(reply->error));
        TestClient c(m_fx->port());
        QVERIFY(c.login(QStringLiteral("teachera"), seed::password).ok());
    }

    void memoryReturnsAfterABurst()
    {
        // Four connections at once, each with a series of the largest requests allowed (tens of
        // MiB once decoded), all answered with an error after decoding.
        const QByteArray bytes = packetRequestFrame(1, 120000, 3);
        const qint64 before = statusKiB(m_fx->pid(), "VmRSS:");
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < 4; ++i) {
            sockets.push_back(std::make_unique<QTcpSocket>());
            sockets.back()->connectToHost(QStringLiteral("127.0.0.1"), m_fx->port());
            QVERIFY(sockets.back()->waitForConnected(3000));
        }
        for (int round = 0; round < 8; ++round) {
            for (auto& s : sockets)
                s->write(bytes);
            for (auto& s : sockets) {
                const auto reply = exchange(*s, QByteArray());
                QVERIFY2(reply.ok(), qPrintable(reply.ok() ? QString() : reply.error()));
                QVERIFY(!reply->ok);
            }
        }
        // Under AddressSanitizer resident sizes say nothing of the server's own memory: there the
        // burst answered above, every request refused, is the check.
        if (!kMeasuresMemory)
            return;
        const qint64 peak = statusKiB(m_fx->pid(), "VmHWM:");
        sockets.clear();
        // Given back within a few seconds.
        qint64 after = 0;
        QElapsedTimer t;
        t.start();
        do {
            QTest::qWait(250);
            after = statusKiB(m_fx->pid(), "VmRSS:");
        } while (after - before > 32 * 1024 && t.elapsed() < 6000);
        qInfo("resident before %lld KiB, peak %lld KiB, after %lld KiB", before, peak, after);
        QVERIFY2(after - before <= 32 * 1024, qPrintable(QStringLiteral("+%1 KiB").arg(after - before)));
    }
};

QUORIX_SERVER_TEST_MAIN(TestServerHostile)
#include "tst_serverhostile.moc"
