// Password guessing: failures slow further attempts down and then lock the account or the
// address for a while, without locking a teacher out of a computer he or she signs in from; and
// the password hashes of guessers never hold up a signed-in teacher's reads.
#include "frame.h"
#include "remoteprotocol.h"
#include "serverfixture.h"

#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// One sign-in from a given loopback address (127.0.0.x); the reply's error text, empty on success.
QString signInFrom(quint16 port, const QString& from, const QString& user, const QString& password)
{
    QTcpSocket s;
    // Binding before connecting makes the connection come from that loopback address. This is how
    // each case gives the server distinct clients on one machine.
    s.bind(QHostAddress(from));
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(3000))
        return QStringLiteral("no connection");
    RemoteRequest req;
    req.object = QStringLiteral("QuorixPub.Session");
    req.method = QStringLiteral("Login");
    req.args = {user, password};
    req.byRef = {false, false};
    // Assumes encoding succeeds.
    s.write(frame::encode(remoteprotocol::toCbor(req)).value());
    FrameReader reader;
    QElapsedTimer t;
    t.start();
    // Polls in 100 ms slices for up to 10 s. FrameReader keeps partial data, so a reply split over
    // reads is decoded once complete. A socket that closes without data gives "closed".
    while (t.elapsed() < 10000) {
        if (!s.waitForReadyRead(100) && s.state() != QAbstractSocket::ConnectedState)
            return QStringLiteral("closed");
        reader.feed(s.readAll());
        QCborValue item;
        if (reader.next(&item) == FrameReader::State::Frame) {
            const auto reply = remoteprotocol::replyFromCbor(item);
            // Returns a decoding error text, empty on success, or the server's error text.
            return !reply ? reply.error() : reply->ok ? QString() : reply->error;
        }
    }
    return QStringLiteral("no reply");
}

// The exact reply the guessing loop counts as a password that was checked and found wrong.
const QString kWrong = QStringLiteral("用户名或密码错误");

} // namespace

class TestServerSignIn : public QObject
{
    Q_OBJECT
public:
    explicit TestServerSignIn(ServerFixture::Backend backend)
        : m_backend(backend)
    {
    }

private:
    ServerFixture::Backend m_backend;
    std::unique_ptr<ServerFixture> m_fx;

    // Restarts the server with the given options. The result of stop is not checked here, unlike
    // in cleanupTestCase.
    bool restart(const QStringList& options)
    {
        m_fx->stop();
        QString error;
        const bool ok = m_fx->start(&error, options);
        if (!ok)
            qWarning("%s", qPrintable(error));
        return ok;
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

    void guessingSlowsDownThenLocks_data()
    {
        QTest::addColumn<QString>("knownFrom");     // where the account signs in before the guessing
        QTest::addColumn<QStringList>("guessFrom"); // addresses the guesses come from, in turn
        QTest::addColumn<QStringList>("guessUser"); // accounts guessed, in turn
        QTest::addColumn<QString>("checkFrom");     // then the right password from here
        QTest::addColumn<QString>("checkUser");
        QTest::addColumn<bool>("refused");
        const QStringList one{QStringLiteral("127.0.0.2")};
        const QStringList many{QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4"),
                               QStringLiteral("127.0.0.5"), QStringLiteral("127.0.0.6")};
        const QStringList teacherA{QStringLiteral("teachera")};
        const QStringList strangers{QStringLiteral("nobody1"), QStringLiteral("nobody2"),
                                    QStringLiteral("nobody3")};
        // Each row reads where the lock landed from whether the final right-password sign-in is
        // refused. Rows beginning with "..." check the counterpart that must still be served.
        QTest::newRow("one address, one account")
            << QString() << one << teacherA << one.first() << teacherA.first() << true;
        QTest::newRow("one address, many accounts")
            << QString() << one << strangers << one.first() << QStringLiteral("teacherb") << true;
        QTest::newRow("...another address is served")
            << QString() << one << strangers << QStringLiteral("127.0.0.9") << QStringLiteral("teacherb")
            << false;
        QTest::newRow("many addresses, one account")
            << QString() << many << teacherA << QStringLiteral("127.0.0.9") << teacherA.first() << true;
        QTest::newRow("...a computer it signed in from is served")
            << QStringLiteral("127.0.0.8") << many << teacherA << QStringLiteral("127.0.0.8")
            << teacherA.first() << false;
    }

    void guessingSlowsDownThenLocks()
    {
        QFETCH(QString, knownFrom);
        QFETCH(QStringList, guessFrom);
        QFETCH(QStringList, guessUser);
        QFETCH(QString, checkFrom);
        QFETCH(QString, checkUser);
        QFETCH(bool, refused);
        // Small limits keep the run short. Four checked failures trigger the lock, and the log
        // line below expects it to last 2 s.
        QVERIFY(
            restart({QStringLiteral("--login-max-failures"), QStringLiteral("4"),
                     QStringLiteral("--login-window"), QStringLiteral("60"), QStringLiteral("--login-lock"),
                     QStringLiteral("2"), QStringLiteral("--login-delay-after"), QStringLiteral("2"),
                     QStringLiteral("--login-delay"), QStringLiteral("0.1")}));
        if (!knownFrom.isEmpty())
            QCOMPARE(signInFrom(m_fx->port(), knownFrom, checkUser, seed::password), QString());
        // Guess until four wrong passwords were checked; attempts that came too early were
        // refused without a check.
        int wrong = 0, early = 0;
        QElapsedTimer t;
        t.start();
        for (int i = 0; wrong < 4 && t.elapsed() < 10000; ++i) {
            const QString error =
                signInFrom(m_fx->port(), guessFrom.at(wrong % guessFrom.size()),
                           guessUser.at(wrong % guessUser.size()), QStringLiteral("guess%1").arg(i));
            if (error == kWrong) {
                ++wrong;
            } else {
                // Any other reply must be the too-early text. The loop waits 60 ms before trying
                // again.
                QVERIFY2(error.startsWith(QStringLiteral("登录尝试过于频繁，请")), qPrintable(error));
                ++early;
                QTest::qWait(60);
            }
        }
        QCOMPARE(wrong, 4);
        // At least one early refusal shows the slowdown took effect.
        QVERIFY(early > 0);
        const QString check = signInFrom(m_fx->port(), checkFrom, checkUser, seed::password);
        if (refused) {
            QVERIFY2(check.startsWith(QStringLiteral("登录失败次数过多，请")), qPrintable(check));
            QVERIFY(m_fx->serverLog().contains(QStringLiteral("sign-in locked for 2 s")));
            // The lock ends by itself.
            QTest::qWait(2200);
            QCOMPARE(signInFrom(m_fx->port(), checkFrom, checkUser, seed::password), QString());
        } else {
            QCOMPARE(check, QString());
        }
    }

    void lockIsLoggedWithTheAddress()
    {
        // The lock length is not set here, so the log line expects 300 s.
        QVERIFY(restart({QStringLiteral("--login-max-failures"), QStringLiteral("2"),
                         QStringLiteral("--login-delay"), QStringLiteral("0")}));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(signInFrom(m_fx->port(), QStringLiteral("127.0.0.7"), QStringLiteral("teacherb"),
                                QStringLiteral("x")),
                     kWrong);
        const QString log = m_fx->serverLog();
        QVERIFY2(log.contains(QStringLiteral("sign-in locked for 300 s: address 127.0.0.7 after 2 failures")),
                 qPrintable(log));
        // The log names the account as well as the address.
        QVERIFY(log.contains(QStringLiteral("account teacherb (last from 127.0.0.7)")));
    }

    void readsStayFastWhileClientsGuess()
    {
        // Real-cost hashes for the guessers (unknown users are checked against one), no throttle,
        // and a short queue for the password checks.
        QVERIFY(restart({QStringLiteral("--pwhash-level"), QStringLiteral("interactive"),
                         QStringLiteral("--login-max-failures"), QStringLiteral("100000"),
                         QStringLiteral("--login-delay-after"), QStringLiteral("100000"),
                         QStringLiteral("--signin-queue"), QStringLiteral("4")}));
        TestClient teacher(m_fx->port());
        QVERIFY(teacher.login(QStringLiteral("teachera"), seed::password).ok());
        // What one password check costs on this machine, now: a read that queued behind the
        // guessers' checks would take at least that long, whatever the machine's speed or load.
        std::vector<double> hashMs;
        // Times three sign-ins of an unknown user. After sorting, the middle one is taken as one
        // check's cost, so one slow outlier does not skew it.
        for (int i = 0; i < 3; ++i) {
            RemoteConnection c(QStringLiteral("127.0.0.1"), m_fx->port(),
                               QStringLiteral("QuorixPub.Session"));
            QList<RemoteArg> args{QStringLiteral("nobody"), QStringLiteral("pw")};
            QElapsedTimer t;
            t.start();
            (void)c.call(QStringLiteral("Login"), args);
            hashMs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::sort(hashMs.begin(), hashMs.end());
        const double oneHash = hashMs[1];
        std::atomic<bool> stop{false};
        std::atomic<int> guesses{0}, busy{0};
        std::vector<std::thread> guessers;
        const quint16 port = m_fx->port();
        // Eight threads sign in with new connections until stop is set. busy counts replies
        // carrying the server's busy text.
        for (int g = 0; g < 8; ++g)
            guessers.emplace_back([&, g] {
                while (!stop) {
                    RemoteConnection c(QStringLiteral("127.0.0.1"), port,
                                       QStringLiteral("QuorixPub.Session"));
                    QList<RemoteArg> args{QStringLiteral("guesser%1").arg(g), QStringLiteral("pw")};
                    const auto r = c.call(QStringLiteral("Login"), args);
                    ++guesses;
                    if (!r && r.error() == QStringLiteral("服务器繁忙，请稍后再试"))
                        ++busy;
                }
            });
        // Gives the guessers time to fill the sign-in queue before reads are timed.
        QTest::qWait(500);
        std::vector<double> ms;
        for (int i = 0; i < 40; ++i) {
            QElapsedTimer t;
            t.start();
            const auto r = teacher.call(QStringLiteral("QuorixDPQuery.DPQuery"), QStringLiteral("QDPItems"),
                                        {seed::codeA});
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.error()));
            QTest::qWait(40);
        }
        stop = true;
        for (auto& t : guessers)
            t.join();
        std::sort(ms.begin(), ms.end());
        // With 40 samples, the median is index 20 and p90 is index 36.
        const double median = ms[ms.size() / 2];
        const double p90 = ms[ms.size() * 9 / 10];
        qInfo("reads while guessing: median %.1f ms, p90 %.1f ms, max %.1f ms; one password check %.1f ms; "
              "%d guesses, %d answered busy",
              median, p90, ms.back(), oneHash, guesses.load(), busy.load());
        // Reads that waited behind the checks took several checks' time each (seconds before the
        // checks had their own threads); reads beside them take a fraction of one.
        QVERIFY2(median < oneHash / 2,
                 qPrintable(QStringLiteral("%1 ms, one check %2 ms").arg(median).arg(oneHash)));
        QVERIFY2(p90 < 2 * oneHash,
                 qPrintable(QStringLiteral("%1 ms, one check %2 ms").arg(p90).arg(oneHash)));
        // At least one busy reply shows the queue of 4 was full, so the reads were timed while
        // checks were backed up.
        QVERIFY(busy > 0);
    }
};

QUORIX_SERVER_TEST_MAIN(TestServerSignIn)
#include "tst_serversignin.moc"
