/*
 * Counts open connections in total and per peer address under one mutex, and take refuses a
 * connection at either limit.
 */
#include "connectionslots.h"

ConnectionSlots::ConnectionSlots(int total, int perAddress)
    : m_total(total)
    , m_perAddress(perAddress)
{
}

ConnectionSlots::Taken ConnectionSlots::take(const QString& peer)
{
    std::lock_guard lock(m_mutex);
    if (m_open.load() >= m_total)
        return Taken::Full;
    // A new peer gets a zero count here, which is incremented below when the slot is granted.
    int& mine = m_byPeer[peer];
    if (m_perAddress > 0 && mine >= m_perAddress) {
        if (mine == 0)
            m_byPeer.remove(peer);
        return Taken::AddressFull;
    }
    ++mine;
    ++m_open;
    return Taken::Yes;
}

void ConnectionSlots::release(const QString& peer)
{
    bool wasFull = false;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_byPeer.find(peer);
        // A peer's entry goes once its count reaches zero, so the map holds only peers with open
        // connections.
        if (it != m_byPeer.end() && --it.value() <= 0)
            m_byPeer.erase(it);
        // fetch_sub returns the count before the decrement, so with total 4 and 4 open, wasFull is
        // true.
        wasFull = m_open.fetch_sub(1) >= m_total;
    }
    // The callback runs after the mutex is released.
    if (wasFull && m_onFreed)
        m_onFreed();
}

int ConnectionSlots::openFrom(const QString& peer) const
{
    std::lock_guard lock(m_mutex);
    return m_byPeer.value(peer);
}
