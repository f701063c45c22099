// The updater program killed (SIGKILL) at random moments of an unattended run over a 30-file
// release: no file is ever missing or damaged, the next start leaves the old set or the new set,
// and a run after that ends with the new set. QUORIX_KILL_SEED repeats a run's moments.
#include "updatefixture.h"

#include "installjournal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>

namespace {

using Files = UpdateFixture::Files;

Files release(const QString& version, int seed)
{
    Files f;
    f.insert(QStringLiteral("QuorixClient.exe"),
             UpdateFixture::withVersion(version, UpdateFixture::pattern(400000, seed)));
    for (int i = 1; i < 30; ++i) {
        const QString folder = i % 3 == 0   ? QStringLiteral("data/")
                               : i % 5 == 0 ? QStringLiteral("skins/blue/")
                                            : QString();
        // A few large files stretch the download; most are small, as in a real release.
        const qint64 size = i % 7 == 0 ? 1500000 + i * 1000 : 2000 + i * 397;
        f.insert(folder + QStringLiteral("file%1.dat").arg(i), UpdateFixture::pattern(size, seed * 100 + i));
    }
    return f;
}

} // namespace

class TestUpdaterKill : public QObject
{
    Q_OBJECT

private slots:
    void killedAtRandomMoments();

private:
    bool runUpdater(UpdateFixture& f, int killAfterMs, bool* finished);
};

bool TestUpdaterKill::runUpdater(UpdateFixture& f, int killAfterMs, bool* finished)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(f.installDir() + QStringLiteral("LMVUpdate"), {QStringLiteral("/DOWN")});
    if (!p.waitForStarted(10000))
        return false;
    if (killAfterMs >= 0) {
        *finished = p.waitForFinished(killAfterMs);
        if (!*finished) {
            ::kill(pid_t(p.processId()), SIGKILL);
            p.waitForFinished(10000);
        }
        return true;
    }
    *finished = p.waitForFinished(60000);
    if (!*finished) {
        p.kill();
        p.waitForFinished();
    }
    return *finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void TestUpdaterKill::killedAtRandomMoments()
{
    UpdateFixture f;
    QString error;
    QVERIFY2(f.start(&error), qPrintable(error));
    const Files oldSet = release(QStringLiteral("1.0"), 1);
    const Files newSet = release(QStringLiteral("2.0"), 2);
    QVERIFY2(f.publish(QStringLiteral("LMVDP"), QStringLiteral("2.0"), newSet, &error), qPrintable(error));

    const auto reset = [&] {
        QDir(f.installDir()).removeRecursively();
        QDir().mkpath(f.installDir());
        f.install(oldSet);
        QVERIFY(QFile::copy(QStringLiteral(LMVUPDATE_BIN), f.installDir() + QStringLiteral("LMVUpdate")));
    };

    // One undisturbed run tells how long a run takes on this machine.
    reset();
    QElapsedTimer timer;
    timer.start();
    bool finished = false;
    QVERIFY(runUpdater(f, -1, &finished));
    const int runMs = int(timer.elapsed());
    QCOMPARE(f.installed(), newSet);

    quint32 seed = QRandomGenerator::global()->generate();
    if (qEnvironmentVariableIsSet("QUORIX_KILL_SEED"))
        seed = qEnvironmentVariable("QUORIX_KILL_SEED").toUInt();
    qInfo("kill moments from seed %u over a run of %d ms (QUORIX_KILL_SEED repeats them)", seed, runMs);
    QRandomGenerator random(seed);
    int sawOld = 0;
    int sawNew = 0;
    int inReplacement = 0; // kills that hit the replacement itself (a journal was left)
    for (int round = 0; round < 20; ++round) {
        reset();
        // Half the moments anywhere in the run, half in its last part, where the files are replaced.
        const int at = round < 10 ? int(random.bounded(runMs + runMs / 5 + 1))
                                  : runMs * 3 / 4 + int(random.bounded(runMs / 2 + 1));
        QVERIFY(runUpdater(f, at, &finished));

        // Right after the kill, every file is whole: its old bytes or its new ones.
        const Files now = f.installed();
        for (auto it = oldSet.begin(); it != oldSet.end(); ++it) {
            QVERIFY2(
                now.contains(it.key()),
                qPrintable(QStringLiteral("round %1 (%2 ms): %3 missing").arg(round).arg(at).arg(it.key())));
            const QByteArray& bytes = now.value(it.key());
            QVERIFY2(
                bytes == it.value() || bytes == newSet.value(it.key()),
                qPrintable(QStringLiteral("round %1 (%2 ms): %3 damaged").arg(round).arg(at).arg(it.key())));
        }

        // What the next start does first: the set is then the old one or the new one.
        InstallJournal journal(f.installDir());
        const auto recovery = journal.recover();
        QVERIFY(recovery != InstallJournal::Recovery::Failed);
        if (recovery != InstallJournal::Recovery::Nothing)
            ++inReplacement;
        Files after = f.installed();
        for (const QString& name : after.keys()) {
            if (name.endsWith(InstallJournal::backupSuffix()))
                QFAIL(qPrintable(QStringLiteral("round %1: %2 left behind").arg(round).arg(name)));
        }
        const bool isOld = after == oldSet;
        const bool isNew = after == newSet;
        if (!isOld && !isNew) {
            // Name what is mixed: the files that differ from the old set, and from the new one.
            QStringList notOld;
            QStringList notNew;
            for (const QString& name : (after.keys() + oldSet.keys() + newSet.keys())) {
                if (after.value(name) != oldSet.value(name) && !notOld.contains(name))
                    notOld << name;
                if (after.value(name) != newSet.value(name) && !notNew.contains(name))
                    notNew << name;
            }
            QFAIL(
                qPrintable(QStringLiteral("round %1 (%2 ms, recovery %3): a mixed installation; not old: %4; "
                                          "not new: %5")
                               .arg(round)
                               .arg(at)
                               .arg(int(recovery))
                               .arg(notOld.join(u' '), notNew.join(u' '))));
        }
        isOld ? ++sawOld : ++sawNew;

        // And a run after it ends with the new set (with nothing newer, /DOWN just waits).
        if (isOld) {
            QVERIFY2(runUpdater(f, -1, &finished),
                     qPrintable(QStringLiteral("round %1: the next run failed").arg(round)));
            QCOMPARE(f.installed(), newSet);
            QVERIFY(f.log().endsWith(QStringLiteral("★ 升级成功\r\n")));
        }
    }
    qInfo("after recovery: %d times the old set, %d times the new set; %d kills during the replacement",
          sawOld, sawNew, inReplacement);
}

QTEST_GUILESS_MAIN(TestUpdaterKill)

#include "tst_updaterkill.moc"
