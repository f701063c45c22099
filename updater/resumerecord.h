#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// The resume record (downrec.ini): the name of the file whose download began last. A run saves it
// for every file it starts; the save goes on a thread of its own, since saving a file beside
// downloads that are being written to disk can wait for the disk for many milliseconds, and the
// downloads would wait with it. Only the newest name is saved when several are waiting.
//
// The record is a hint: a file it lets a later run keep is checked against the signed size and
// hash first. So it is replaced whole (a kill never leaves half of it) but not flushed to disk: a
// power cut that loses it costs downloads again, while a flush for every file held up the
// downloads' own writing.
class ResumeRecord
{
public:
    explicit ResumeRecord(QString path);
    ~ResumeRecord(); // settles
    ResumeRecord(const ResumeRecord&) = delete;
    ResumeRecord& operator=(const ResumeRecord&) = delete;

    // The name saved at the path, empty when there is none.
    static QString read(const QString& path);

    // Saves the name without waiting for it.
    void set(const QString& fileName);
    // Waits until the last name set is saved (or failed to be) and ends the saving thread: the
    // record may be removed after it, and nothing saves it again.
    void settle();

private:
    void work();

    const QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<QString> m_waiting;
    bool m_closing = false;
    std::thread m_thread;
};
