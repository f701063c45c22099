#pragma once

#include <QDateTime>
#include <QString>

// The account library's local log: one timestamped line per entry in Log/QuorixPub.log under the
// application folder. Before a write would take the file past its size limit, the file becomes
// QuorixPub.1.log (the older generations move up; the oldest is dropped).
class LocalLog
{
public:
    static constexpr qint64 kDefaultMaxBytes = 1024 * 1024;
    static constexpr int kDefaultKeep = 3; // rotated files kept beside the current one

    explicit LocalLog(QString folder, qint64 maxBytes = kDefaultMaxBytes, int keep = kDefaultKeep);

    // Appends "yyyy-MM-dd HH:mm:ss.zzz text"; line breaks inside the text become spaces so that
    // an entry stays one line. Thread-safe. Returns false when the file cannot be written.
    bool write(const QString& text, const QDateTime& when = QDateTime::currentDateTime());

    QString filePath() const;
    QString rotatedPath(int generation) const;

    // The text of one entry as written, without its line end.
    static QString formatLine(const QString& text, const QDateTime& when);

private:
    void rotate();

    QString m_folder;
    qint64 m_maxBytes;
    int m_keep;
};
