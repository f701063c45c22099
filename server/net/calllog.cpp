/*
 * Writes each call or notice as one timestamped line on standard error, and setEnabled silences
 * only the call lines, never the notices.
 */
#include "calllog.h"

#include <QDateTime>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::atomic<bool> g_enabled{true};
std::mutex g_mutex;

void writeLine(const QString& line)
{
    const QByteArray bytes =
        (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) + line + u'\n')
            .toUtf8();
    // The line is built outside the lock, which covers only the write and flush so that lines from
    // different threads never interleave.
    std::lock_guard lock(g_mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

namespace calllog {

void setEnabled(bool enabled)
{
    g_enabled = enabled;
}

void call(const QString& peer, const QString& object, const QString& method, const QString& user, double ms,
          bool ok, const QString& error)
{
    if (!g_enabled)
        return;
    QString outcome = ok ? QStringLiteral("ok") : QStringLiteral("error: ") + error;
    // Newlines in an error become spaces, so each call stays on one log line.
    outcome.replace(u'\n', u' ');
    // Object and method are cut to 60 characters and the outcome to 300, and an empty user prints
    // as "-".
    writeLine(QStringLiteral("call %1.%2 user=%3 peer=%4 %5ms %6")
                  .arg(object.left(60), method.left(60), user.isEmpty() ? QStringLiteral("-") : user, peer)
                  .arg(ms, 0, 'f', 2)
                  .arg(outcome.left(300)));
}

void notice(const QString& text)
{
    writeLine(text);
}

} // namespace calllog
