// The roll call's draw on its own: how many picks a draw shows and when, stopping, and that the
// picks are fair over a class of 40.
#include "uRollCallDraw.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

class TestRollCallDraw : public QObject
{
    Q_OBJECT

private slots:
    // Driven step by step: kSteps picks, then the step after the last one ends the draw with the
    // last pick as the result.
    void fullDrawShowsEveryStep()
    {
        TRollCallDraw draw;
        draw.setStepInterval(60000); // the test is the clock
        QSignalSpy picked(&draw, &TRollCallDraw::picked);
        QSignalSpy finished(&draw, &TRollCallDraw::finished);
        draw.start(7);
        QCOMPARE(picked.count(), 1); // the first pick shows at once
        for (int i = 1; i < TRollCallDraw::kSteps; ++i)
            draw.advance();
        QCOMPARE(picked.count(), TRollCallDraw::kSteps);
        QVERIFY(draw.running());
        QCOMPARE(finished.count(), 0);
        draw.advance();
        QVERIFY(!draw.running());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), picked.last().first().toInt());
        draw.advance(); // a stray step after the end changes nothing
        QCOMPARE(picked.count(), TRollCallDraw::kSteps);
        for (const QList<QVariant>& pick : std::as_const(picked))
            QVERIFY(pick.first().toInt() >= 0 && pick.first().toInt() < 7);
    }

    // "停止" ends the draw at once: no further pick, the one on show is the result; a new draw
    // starts from the first step again.
    void stopKeepsThePickOnShow()
    {
        TRollCallDraw draw;
        draw.setStepInterval(60000);
        QSignalSpy picked(&draw, &TRollCallDraw::picked);
        QSignalSpy finished(&draw, &TRollCallDraw::finished);
        draw.start(40);
        draw.advance();
        draw.advance();
        draw.stop();
        QCOMPARE(picked.count(), 3);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), draw.current());
        draw.advance();
        QCOMPARE(picked.count(), 3);
        draw.start(40);
        QCOMPARE(draw.picksShown(), 1);
        QVERIFY(draw.running());
    }

    // A class of one always picks that one; nobody to pick starts nothing.
    void edgeCounts()
    {
        TRollCallDraw draw;
        draw.setStepInterval(0);
        QSignalSpy finished(&draw, &TRollCallDraw::finished);
        draw.start(1);
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().toInt(), 0);
        QCOMPARE(draw.picksShown(), TRollCallDraw::kSteps);
        draw.start(0);
        QVERIFY(!draw.running());
        QCOMPARE(finished.count(), 1);
    }

    // On the real clock the steps keep their interval: never early, one draw lasts kSteps steps.
    void stepsKeepTheirInterval_data()
    {
        QTest::addColumn<int>("speed");
        QTest::newRow("RangeSpeed 1") << 1;
        QTest::newRow("RangeSpeed 2") << 2;
    }
    void stepsKeepTheirInterval()
    {
        QFETCH(int, speed);
        const int interval = speed * 50;
        TRollCallDraw draw;
        draw.setStepInterval(interval);
        QList<qint64> times;
        QElapsedTimer clock;
        connect(&draw, &TRollCallDraw::picked, this, [&] { times.append(clock.elapsed()); });
        QSignalSpy finished(&draw, &TRollCallDraw::finished);
        clock.start();
        draw.start(40);
        QVERIFY(finished.wait(interval * TRollCallDraw::kSteps * 4 + 5000));
        const qint64 total = clock.elapsed();
        QCOMPARE(times.size(), TRollCallDraw::kSteps);
        for (int i = 1; i < times.size(); ++i)
            QVERIFY2(
                times[i] - times[i - 1] >= interval - 1,
                qPrintable(QStringLiteral("step %1 came after %2 ms").arg(i).arg(times[i] - times[i - 1])));
        QVERIFY(total >= qint64(interval) * TRollCallDraw::kSteps - 1);
    }

    // Fairness: the result of many full draws over a class of 40, each with its own seed as the
    // dialog makes them, spreads evenly. With 8000 draws every student expects 200; the chi-square
    // statistic of a fair draw (39 degrees of freedom) exceeds 96 with a chance of about one in a
    // million, while a student who is never picked alone adds about 200.
    void picksAreFairOverAClassOf40()
    {
        constexpr int students = 40;
        constexpr int draws = 8000;
        TRollCallDraw draw;
        draw.setStepInterval(60000);
        QList<int> counts(students, 0);
        for (int i = 0; i < draws; ++i) {
            draw.start(students);
            while (draw.running())
                draw.advance();
            QVERIFY(draw.current() >= 0 && draw.current() < students);
            ++counts[draw.current()];
        }
        const double expected = double(draws) / students;
        double chiSquare = 0;
        for (int count : std::as_const(counts))
            chiSquare += (count - expected) * (count - expected) / expected;
        QVERIFY2(chiSquare < 96.0, qPrintable(QStringLiteral("chi-square %1").arg(chiSquare)));
        for (int count : std::as_const(counts))
            QVERIFY(count > 0);
    }

    // Draws are independent: two draws in a row can pick the same student.
    void repeatsAreAllowed()
    {
        TRollCallDraw draw;
        draw.setStepInterval(60000);
        int repeats = 0;
        int last = -1;
        for (int i = 0; i < 200 && repeats == 0; ++i) {
            draw.start(3);
            while (draw.running())
                draw.advance();
            repeats += draw.current() == last ? 1 : 0;
            last = draw.current();
        }
        QVERIFY(repeats > 0);
    }
};

QTEST_GUILESS_MAIN(TestRollCallDraw)
#include "tst_rollcalldraw.moc"
