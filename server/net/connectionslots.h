#pragma once

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

// The server's connection slots: at most `total` open connections, at most `perAddress` of them
// from one peer address, so that one machine cannot take every slot. Taken in the accepting
// thread, given back by the worker that closes the connection.
class ConnectionSlots
{
public:
    ConnectionSlots(int total, int perAddress);

    enum class Taken
    {
        Yes,
        Full,
        AddressFull
    };
    Taken take(const QString& peer);
    // `freed` is called (in the releasing thread) when a slot frees while all were taken.
    void release(const QString& peer);
    void setOnFreed(std::function<void()> freed) { m_onFreed = std::move(freed); }

    int open() const { return m_open.load(); }
    int openFrom(const QString& peer) const;
    bool full() const { return m_open.load() >= m_total; }
    int total() const { return m_total; }
    int perAddress() const { return m_perAddress; }

    // Set by the accepting thread while every slot is taken and connections wait to be accepted:
    // then connections that are not in a call give way sooner.
    void setUnderPressure(bool on) { m_pressure.store(on); }
    bool underPressure() const { return m_pressure.load(); }

private:
    const int m_total;
    const int m_perAddress;
    mutable std::mutex m_mutex;
    QHash<QString, int> m_byPeer;
    std::atomic<int> m_open{0};
    std::atomic<bool> m_pressure{false};
    std::function<void()> m_onFreed;
};
