#include "uRollCallDraw.h"

TRollCallDraw::TRollCallDraw(QObject* parent)
    : QObject(parent)
{
    // A coarse timer may fire early, and a repeating one catches up after a late step; each step
    // waits its full interval after the pick before it, as the class sees it.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    m_timer.setInterval(250);
    connect(&m_timer, &QTimer::timeout, this, &TRollCallDraw::advance);
}

void TRollCallDraw::setStepInterval(int milliseconds)
{
    m_timer.setInterval(std::max(0, milliseconds));
}

void TRollCallDraw::start(int count)
{
    if (m_running || count <= 0)
        return;
    m_random.seed(QRandomGenerator::system()->generate());
    m_count = count;
    m_picks = 0;
    m_current = -1;
    m_running = true;
    advance();
}

void TRollCallDraw::stop()
{
    if (m_running)
        finish();
}

void TRollCallDraw::advance()
{
    if (!m_running)
        return;
    if (m_picks >= kSteps) {
        finish();
        return;
    }
    m_current = int(m_random.bounded(quint32(m_count)));
    ++m_picks;
    emit picked(m_current);
    // Counted from when the pick has been shown: a slow repaint must not shorten the next step.
    if (m_running)
        m_timer.start();
}

void TRollCallDraw::finish()
{
    m_timer.stop();
    m_running = false;
    emit finished(m_current);
}
