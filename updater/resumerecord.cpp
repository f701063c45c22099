/*
 * Saves the name of the last-started download to an INI file on a worker thread: set hands over
 * the newest name under the mutex, work takes it and writes it, and settle lets the pending name
 * be written and then joins the thread.
 */
#include "resumerecord.h"

#include "inifile.h"

#include <pthread.h>

namespace {

const QString section = QStringLiteral("downingfile");
const QString key = QStringLiteral("filename");

} // namespace

ResumeRecord::ResumeRecord(QString path)
    : m_path(std::move(path))
{
}

ResumeRecord::~ResumeRecord()
{
    settle();
}

QString ResumeRecord::read(const QString& path)
{
    auto ini = IniFile::load(path);
    return ini ? ini->readString(section, key) : QString();
}

void ResumeRecord::set(const QString& fileName)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closing)
            return;
        m_waiting = fileName;
        // The thread starts on the first set; later calls only replace m_waiting, so a name the
        // worker has not yet taken is overwritten by the newer one.
        if (!m_thread.joinable())
            m_thread = std::thread([this] {
                pthread_setname_np(pthread_self(), "resume-record");
                work();
            });
    }
    // Notifying after the lock is released lets the woken worker take the mutex at once.
    m_changed.notify_all();
}

void ResumeRecord::settle()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ResumeRecord::work()
{
    for (;;) {
        QString name;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_closing || m_waiting; });
            // m_waiting is tested rather than m_closing, so a name set just before settle is still
            // written before the thread ends.
            if (!m_waiting)
                return; // closing with nothing left to save
            name = std::move(*m_waiting);
            m_waiting.reset();
        }
        auto ini = IniFile::load(m_path);
        if (ini && ini->writeString(section, key, name))
            (void)ini->save(wholefile::Flush::Cached);
    }
}
