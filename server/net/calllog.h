#pragma once

#include <QString>

// The server's log: one line per call (method, user, duration, outcome) and its notices, on
// standard error, written whole so lines of different threads never mix.
namespace calllog {

void setEnabled(bool enabled);
void call(const QString& peer, const QString& object, const QString& method, const QString& user, double ms,
          bool ok, const QString& error);
void notice(const QString& text);

} // namespace calllog
