/*
 * Keeps, per account key and per peer address, the times of recent failed sign-ins and the end of
 * any lock, and turns them into refusals. refusal reads both tables, failed writes into both, and
 * succeeded clears the account and remembers the address; each of them holds m_mutex. Failures
 * older than windowMs are dropped only when a record is read or written. prune clears out idle
 * records once a table holds kPruneFrom entries.
 */
#include "loginthrottle.h"

#include <algorithm>
#include <cmath>

namespace {

using std::chrono::milliseconds;

// Beyond this many records a table drops those with nothing left to remember: guessing many
// account names must not grow the server's memory without end.
constexpr qsizetype kPruneFrom = 10'000;
// How many recent sign-in addresses an account keeps, newest first; an address that drops off
// loses its exemption from that account's failures.
constexpr int kKnownAddresses = 8;

} // namespace

LoginThrottle::LoginThrottle(ThrottleSettings settings)
    : m_settings(settings)
{
}

QString LoginThrottle::key(const QString& account)
{
    // Trimmed and lower-cased, so " Alice" and "alice" count against the same record.
    return account.trimmed().toLower();
}

void LoginThrottle::forgetOld(Record& r, Clock::time_point now) const
{
    // Failures are appended in time order, so popping from the front until the oldest is inside
    // the window leaves only recent ones.
    while (!r.failures.empty() && now - r.failures.front() > milliseconds(m_settings.windowMs))
        r.failures.pop_front();
}

LoginThrottle::Clock::time_point LoginThrottle::notBefore(const Record& r) const
{
    Clock::time_point at = r.lockedUntil;
    const int n = int(r.failures.size());
    if (n >= m_settings.delayAfter && n > 0) {
        // With the defaults (delayAfter 3, delayMs 1000, maxDelayMs 30000), 3 failures mean a 1000
        // ms wait after the last one, 4 mean 2000, and 5 mean 4000. 8 failures would give 32000,
        // which is capped to 30000. The exponent is capped at 30 so the factor stays finite. n > 0
        // keeps back() off an empty deque when delayAfter is 0 or less.
        const double factor = std::pow(2.0, std::min(n - m_settings.delayAfter, 30));
        const auto wait =
            milliseconds(qint64(std::min<double>(m_settings.delayMs * factor, m_settings.maxDelayMs)));
        at = std::max(at, r.failures.back() + wait);
    }
    return at;
}

QString LoginThrottle::refusal(const QString& account, const QString& address, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    Clock::time_point until = now;
    bool locked = false;
    const auto consider = [&](QHash<QString, Record>& table, const QString& k) {
        auto it = table.find(k);
        if (it == table.end())
            return;
        forgetOld(*it, now);
        locked = locked || it->lockedUntil > now;
        until = std::max(until, notBefore(*it));
    };
    // The address record is always consulted. The account's record is skipped when this address is
    // among its known addresses.
    consider(m_addresses, address);
    const auto acc = m_accounts.constFind(key(account));
    if (acc == m_accounts.constEnd() || !acc->knownAddresses.contains(address))
        consider(m_accounts, key(account));
    if (until <= now)
        return {};
    // Rounds up to whole seconds, at least 1: 1500 ms left gives 2, 1 ms gives 1.
    const qint64 seconds =
        std::max<qint64>(1, (std::chrono::duration_cast<milliseconds>(until - now).count() + 999) / 1000);
    // The lock message is used when either record is locked, even if a delay ends later.
    return locked ? QStringLiteral("登录失败次数过多，请 %1 秒后再试").arg(seconds)
                  : QStringLiteral("登录尝试过于频繁，请 %1 秒后再试").arg(seconds);
}

QString LoginThrottle::noteFailure(Record& r, Clock::time_point now, const QString& what)
{
    forgetOld(r, now);
    r.failures.push_back(now);
    // Failures during an active lock are only recorded and do not extend it. The failure that
    // reaches maxFailures sets the lock.
    if (int(r.failures.size()) < m_settings.maxFailures || r.lockedUntil > now)
        return {};
    r.lockedUntil = now + milliseconds(m_settings.lockMs);
    r.failures.clear(); // after the lock, the count starts again
    return QStringLiteral("sign-in locked for %1 s: %2 after %3 failures within %4 s")
        .arg(m_settings.lockMs / 1000.0)
        .arg(what)
        .arg(m_settings.maxFailures)
        .arg(m_settings.windowMs / 1000.0);
}

QString LoginThrottle::failed(const QString& account, const QString& address, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    // Pruning runs before operator[] below, which creates a record for a new account or address.
    prune(m_accounts, now);
    prune(m_addresses, now);
    QStringList lines;
    const QString byAddress =
        noteFailure(m_addresses[address], now, QStringLiteral("address %1").arg(address));
    if (!byAddress.isEmpty())
        lines << byAddress;
    const QString byAccount =
        noteFailure(m_accounts[key(account)], now,
                    QStringLiteral("account %1 (last from %2)").arg(key(account), address));
    if (!byAccount.isEmpty())
        lines << byAccount;
    return lines.join(QLatin1Char('\n'));
}

void LoginThrottle::succeeded(const QString& account, const QString& address)
{
    std::lock_guard lock(m_mutex);
    Record& r = m_accounts[key(account)];
    r.failures.clear();
    r.lockedUntil = {};
    // The address moves to the front without duplicates, and the list is cut back to
    // kKnownAddresses.
    r.knownAddresses.removeAll(address);
    r.knownAddresses.prepend(address);
    while (r.knownAddresses.size() > kKnownAddresses)
        r.knownAddresses.removeLast();
}

void LoginThrottle::prune(QHash<QString, Record>& table, Clock::time_point now)
{
    if (table.size() < kPruneFrom)
        return;
    for (auto it = table.begin(); it != table.end();) {
        forgetOld(*it, now);
        // Only records with no recent failures, no running lock and no known addresses are erased,
        // so accounts that have signed in stay.
        if (it->failures.empty() && it->lockedUntil <= now && it->knownAddresses.isEmpty())
            it = table.erase(it);
        else
            ++it;
    }
}
