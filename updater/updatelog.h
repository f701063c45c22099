#pragma once

#include <QString>

// The update log "升级日志.TXT" in the application folder: one line per entry in GBK, each ended
// by CR LF, appended across runs. Logging never stops a run, so file errors are swallowed.
class UpdateLog
{
public:
    explicit UpdateLog(const QString& appDir);
    static QString fileName() { return QStringLiteral("升级日志.TXT"); }
    QString path() const { return m_path; }
    void write(const QString& line) const;

private:
    QString m_path;
};
