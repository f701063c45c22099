#pragma once

#include "updatersettings.h"

#include <QList>
#include <QString>

#include <functional>

// One version the service offers: a row of the version list.
struct VersionRow
{
    QString verMain;
    QString verName;
    QString verMin;
    QString verMemo;
};

// Lets window messages run for a while (DelayWithMessages): the caller's thread keeps painting
// and answering clicks while it waits.
void delayWithMessages(int ms);

// Connecting with fail-over and the version check. Each step runs on a short-lived worker thread
// with its own connection, and the caller waits at most limitMs for it while window messages
// run. A worker that outlives that wait only ever writes into its own state, which it shares
// with nobody once the caller has moved on: it never touches the settings, the versions or the
// window again.
class VersionCheck
{
public:
    // Result codes of checkNewVersion().
    enum Code
    {
        Found = 1,
        NothingNew = 2,
        Failed = 3,
        StillRunning = 259
    };

    VersionCheck(UpdaterSettings& settings, int limitMs = 20000);

    // Whether a host of the list answers; moves through the list (SwitchServer) until one does
    // or fail-over has no hosts left.
    bool connectServer();
    // Asks for the versions above the installed one. The rows kept are those really above it,
    // lowest first, whatever order the service sent them in; the last is the one to install.
    int checkNewVersion(const QString& installedVersion);

    QList<VersionRow> versions() const { return m_versions; }
    // The text for the result page, set by a check that found nothing or failed.
    QString message() const { return m_message; }

    static QString networkFailedText();
    // networkFailedText(), then the reason on a line of its own when there is one.
    static QString failedText(const QString& reason);

private:
    UpdaterSettings& m_settings;
    int m_limitMs;
    QList<VersionRow> m_versions;
    QString m_message;
    QString m_error; // why the last host tried could not be reached
};
