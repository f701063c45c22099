#pragma once

#include "result.h"

#include <QDateTime>
#include <QList>
#include <QString>

// An evaluation record as it was given, waiting for the server to acknowledge it. The key is made
// when the evaluation is given and stays with the record through every resend, so that the server
// stores it once however often it arrives.
struct TPendingRecord
{
    QString key;
    QString schoolCode;
    int year = 0;
    QString gradeCode;
    QString classCode;
    QString itemName;
    QString itemType;
    int value = 0;
    QString objectType;
    QString objectCode;
    QString teacherCode;
    QDateTime createDate;
};

// The user's local outbox of evaluations given but not yet acknowledged by the server: a small
// SQLite file under the user's folder, written whole (and flushed) before the points are shown, so
// that neither a dead server, another class opened, nor a restart loses one. Records leave it when
// the server acknowledges them, or are set aside with the server's reason when it refuses them.
class TDPOutbox
{
public:
    explicit TDPOutbox(QString path);
    ~TDPOutbox();
    TDPOutbox(const TDPOutbox&) = delete;
    TDPOutbox& operator=(const TDPOutbox&) = delete;

    const QString& path() const { return m_path; }

    Status add(const TPendingRecord& record);
    // The records waiting, oldest first (set-aside ones excluded).
    Result<QList<TPendingRecord>> pending();
    int pendingCount();
    // Acknowledged by the server: gone from the outbox.
    Status remove(const QStringList& keys);
    // Refused by the server: kept with the reason, no longer sent.
    Status setAside(const QString& key, const QString& reason);

private:
    Status open();
    Status fail(const QString& what) const;

    QString m_path;
    QString m_connection;
    bool m_open = false;
};
