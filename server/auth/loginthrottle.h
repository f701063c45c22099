#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <mutex>

// How repeated sign-in failures are slowed down (docs/server.md, "Password guessing").
struct ThrottleSettings
{
    int maxFailures = 10;   // failures within the window that lock the account or address
    int windowMs = 600'000; // failures older than this are forgotten
    int lockMs = 300'000;   // how long a lock lasts
    int delayAfter = 3;     // failures before each further attempt has to wait
    int delayMs = 1'000;    // the first wait; it doubles with every further failure
    int maxDelayMs = 30'000;
};

// Counts failed sign-ins per account and per peer address. After a few failures each further
// attempt has to wait a growing time, after maxFailures within the window the account or address
// is locked for a while. An attempt that comes too early is refused without checking the password,
// so guessing costs the server next to nothing. An address from which an account has signed in
// before is not held back by that account's failures: a guesser elsewhere cannot lock a teacher
// out of the classroom computer he or she uses. Thread-safe. Kept in memory: each server instance
// counts its own.
class LoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    explicit LoginThrottle(ThrottleSettings settings);

    // Empty when the password may be checked now; otherwise the text to answer with.
    QString refusal(const QString& account, const QString& address, Clock::time_point now = Clock::now());
    // A wrong password or an unknown account. Gives a line for the server's log when this failure
    // locked the account or the address.
    QString failed(const QString& account, const QString& address, Clock::time_point now = Clock::now());
    void succeeded(const QString& account, const QString& address);

private:
    struct Record
    {
        std::deque<Clock::time_point> failures; // within the window, oldest first
        Clock::time_point lockedUntil{};
        QStringList knownAddresses; // accounts only: where it signed in, latest first
    };
    static QString key(const QString& account);
    void forgetOld(Record& r, Clock::time_point now) const;
    // When the next attempt may come, given the record's failures (and lock).
    Clock::time_point notBefore(const Record& r) const;
    QString noteFailure(Record& r, Clock::time_point now, const QString& what);
    void prune(QHash<QString, Record>& table, Clock::time_point now);

    ThrottleSettings m_settings;
    std::mutex m_mutex;
    QHash<QString, Record> m_accounts;
    QHash<QString, Record> m_addresses;
};
