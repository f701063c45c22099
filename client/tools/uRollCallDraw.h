#pragma once

#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

// The animation of one roll-call draw: up to kSteps picks among a number of candidates, one per
// step interval, driven by a timer on the user-interface thread so the music and the window keep
// running. Every pick is uniform over the candidates; the generator is seeded anew from the
// system's entropy at each draw. The last pick shown is the draw's result.
class TRollCallDraw : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSteps = 25;

    explicit TRollCallDraw(QObject* parent = nullptr);

    void setStepInterval(int milliseconds);
    int stepInterval() const { return m_timer.interval(); }

    // Starts a draw among count candidates (at least one): shows the first pick at once and one
    // more at every step until kSteps picks were shown; the draw ends one step after the last.
    void start(int count);
    // Ends a running draw now; the pick on show is the result.
    void stop();
    // One step as the timer runs it: ends the draw after kSteps picks, else shows a new pick.
    // Public so that a test can drive a draw without waiting for the clock.
    void advance();

    bool running() const { return m_running; }
    int picksShown() const { return m_picks; }
    // The candidate shown last (0-based), -1 before the first pick.
    int current() const { return m_current; }

signals:
    void picked(int index);
    void finished(int index);

private:
    void finish();

    QTimer m_timer;
    QRandomGenerator m_random;
    int m_count = 0;
    int m_picks = 0;
    int m_current = -1;
    bool m_running = false;
};
