#pragma once

#include "remoteconnection.h"

#include <QString>
#include <QStringList>

// The updater's part of Quorix.ini ([ExeConfig] and [Server]) and the host fail-over that goes
// with it. The file is read again for every change and saved at once, because the client keeps
// its own sections in the same file.
class UpdaterSettings
{
public:
    static constexpr quint16 DefaultPort = 8887;

    // appDir: the updater's folder, with or without a trailing "/".
    explicit UpdaterSettings(const QString& appDir);

    QString appDir() const { return m_appDir; } // always ends with "/"
    QString iniPath() const { return m_appDir + QStringLiteral("Quorix.ini"); }

    // [ExeConfig]: CurApp ("QuorixClient.exe" when missing or empty) and AppName.
    void loadExeConfig();
    QString curApp() const { return m_curApp; }
    QString appName() const { return m_appName; }
    void setAppName(const QString& name) { m_appName = name; }

    // The file whose version block says which version is installed: "QuorixVer.dll" for the
    // application without a code (AppName empty or "VAVED" in any case), else CurApp.
    QString versionFileName() const;
    QString installedVersion() const;

    // [Server]: picks this run's host from the IP list (moving on from LastIndex when the list
    // has several), the port and the encryption (Tls=1, TlsCaFile relative to the application
    // folder); sets the number of further hosts fail-over may try.
    void loadServerSettings();
    // Moves to the next host of the list when fail-over has hosts left; false when it has none.
    bool switchServer();

    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    int failoverLeft() const { return m_failover; }
    // Every connection of the updater encrypts as this says.
    TlsSettings tls() const { return m_tls; }

private:
    QStringList readHosts() const;
    int readLastIndex() const;
    void writeLastIndex(int index) const;

    QString m_appDir;
    QString m_curApp = QStringLiteral("QuorixClient.exe");
    QString m_appName;
    QString m_host = QStringLiteral("127.0.0.1");
    quint16 m_port = DefaultPort;
    int m_failover = 0;
    TlsSettings m_tls;
};
