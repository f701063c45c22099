#pragma once

#include "result.h"

#include <QList>
#include <QString>

#include <functional>

// Replaces installed files by downloaded ones so that the installation is always either the old
// set or the new set:
//
// 1. the journal (LMVUpdate.journal in the application folder) is written, naming every file;
// 2. each file: a hard link keeps the installed file as "<file>.lmvbak", then the new file is
//    renamed over it (an atomic replace: the name never points at nothing);
// 3. once every file is in place the journal says so, the kept files are removed, and so is the
//    journal.
//
// Any failure in 2 puts every kept file back (and removes files that did not exist before). An
// updater killed in 2 leaves the journal, and the next start rolls the set back the same way; one
// killed in 3 leaves a journal that says "done", and the next start finishes the cleanup.
class InstallJournal
{
public:
    struct Entry
    {
        QString finalPath; // relative to the application folder, "/" separators
        QString tempPath;  // the verified new file, relative too
    };

    explicit InstallJournal(const QString& appDir);

    static QString fileName() { return QStringLiteral("LMVUpdate.journal"); }
    static QString backupSuffix() { return QStringLiteral(".lmvbak"); }
    // The run's resume record, saved in the application folder like the journal.
    static QString resumeFileName() { return QStringLiteral("downrec.ini"); }
    QString path() const;

    // Puts the whole set in place, or nothing of it (the error says what failed).
    Status replaceAll(const QList<Entry>& entries);

    enum class Recovery
    {
        Nothing,    // no journal: the last run ended cleanly
        RolledBack, // a run was killed while replacing: the old set is back
        Finished,   // a run was killed after the new set was in place: its cleanup is done
        Failed,     // the journal could not be acted on; it stays for the next start
    };
    // What the start of every run does first. It also removes what a save of the journal or the
    // resume record left when its run was killed mid-save (the save's temporary "name.XXXXXX").
    Recovery recover(QString* error = nullptr);

    // Called after every step of replaceAll() that changes the disk (fault tests end the process
    // there, as a kill would).
    void setStepHook(std::function<void()> hook) { m_stepHook = std::move(hook); }

private:
    struct Item
    {
        QString finalPath;
        QString tempPath;
        bool hadOld = false;
    };
    Status writeJournal(const QList<Item>& items, bool done) const;
    Status rollBack(const QList<Item>& items) const;
    void sweepSaveLeftovers() const;
    void removeBackups(const QList<Item>& items) const;
    QString abs(const QString& rel) const { return m_appDir + rel; }

    void step() const
    {
        if (m_stepHook)
            m_stepHook();
    }

    QString m_appDir; // ends with "/"
    std::function<void()> m_stepHook;
};
