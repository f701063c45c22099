/*
 * Reads and writes the updater's settings file in the application folder: loadExeConfig takes the
 * executable and application name, loadServerSettings picks host, port and encryption, and
 * switchServer moves through the host list for fail-over. Every read reloads the file through
 * loadIni, so a missing or unreadable file reads as defaults. The chosen host index is saved as
 * LastIndex at once, so successive starts and fail-over attempts rotate through the list instead
 * of repeating one host.
 */
#include "updatersettings.h"

#include "commatext.h"
#include "inifile.h"
#include "versionblock.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString serverSection = QStringLiteral("Server");
const QString exeSection = QStringLiteral("ExeConfig");

// A file that cannot be loaded gives an empty IniFile for the same path, so every read returns its
// default.
IniFile loadIni(const QString& path)
{
    auto ini = IniFile::load(path);
    return ini ? *ini : IniFile(path);
}

} // namespace

UpdaterSettings::UpdaterSettings(const QString& appDir)
    : m_appDir(appDir.endsWith(u'/') ? appDir : appDir + u'/')
{
}

void UpdaterSettings::loadExeConfig()
{
    const IniFile ini = loadIni(iniPath());
    m_curApp = ini.readString(exeSection, QStringLiteral("CurApp"), QString());
    if (m_curApp.isEmpty())
        m_curApp = QStringLiteral("QuorixClient.exe");
    m_appName = ini.readString(exeSection, QStringLiteral("AppName"), QString());
}

QString UpdaterSettings::versionFileName() const
{
    // The comparison ignores case here, while UpdateRun's test for the plain application compares
    // exactly.
    if (m_appName.isEmpty() || m_appName.compare(QStringLiteral("VAVED"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("QuorixVer.dll");
    return m_curApp;
}

QString UpdaterSettings::installedVersion() const
{
    return VersionBlock::value(m_appDir + versionFileName(), QStringLiteral("ProductVersion"));
}

QStringList UpdaterSettings::readHosts() const
{
    const IniFile ini = loadIni(iniPath());
    return commatext::split(ini.readString(serverSection, QStringLiteral("IP"), QStringLiteral("127.0.0.1")));
}

int UpdaterSettings::readLastIndex() const
{
    return loadIni(iniPath()).readInteger(serverSection, QStringLiteral("LastIndex"), 0);
}

void UpdaterSettings::writeLastIndex(int index) const
{
    IniFile ini = loadIni(iniPath());
    // A settings file that cannot be written only costs the next start its turn in the list.
    if (ini.writeInteger(serverSection, QStringLiteral("LastIndex"), index))
        (void)ini.save();
}

void UpdaterSettings::loadServerSettings()
{
    m_failover = 0;
    m_tls = {};
    if (!QFileInfo::exists(iniPath())) {
        m_host = QStringLiteral("127.0.0.1");
        m_port = DefaultPort;
        return;
    }
    const QStringList hosts = readHosts();
    m_failover = int(hosts.size());
    if (hosts.size() == 1) {
        m_host = hosts.first();
    } else if (hosts.size() >= 2) {
        // Rotation example: with three hosts and LastIndex 2, index becomes 3, is out of range and
        // wraps to 0; with LastIndex 0 the second host is used. A negative or oversized stored
        // value also restarts at 0.
        int index = readLastIndex() + 1;
        if (index < 0 || index >= hosts.size())
            index = 0;
        m_host = hosts.at(index);
        writeLastIndex(index);
    } else {
        m_host = QStringLiteral("127.0.0.1");
    }
    // One host is already in use, so fail-over may try the rest: three listed hosts leave two
    // further attempts, and an empty list leaves none.
    if (m_failover > 0)
        --m_failover;
    const IniFile ini = loadIni(iniPath());
    const int port = ini.readInteger(serverSection, QStringLiteral("Port"), DefaultPort);
    // A port outside 1..65535 falls back to DefaultPort instead of being cut down by the quint16
    // cast.
    m_port = port > 0 && port <= 65535 ? quint16(port) : DefaultPort;
    // The same keys as the client's [LastLogin]: Tls=1 encrypts, TlsCaFile names the PEM
    // certificates to trust instead of the system's store.
    m_tls.enabled = ini.readInteger(serverSection, QStringLiteral("Tls"), 0) != 0;
    const QString caFile = ini.readString(serverSection, QStringLiteral("TlsCaFile"), QString()).trimmed();
    if (!caFile.isEmpty())
        m_tls.caFile = QDir::isAbsolutePath(caFile) ? caFile : m_appDir + caFile;
}

bool UpdaterSettings::switchServer()
{
    const QStringList hosts = readHosts();
    if (m_failover <= 0 || hosts.isEmpty())
        return false;
    // Continues from the LastIndex the previous pick saved, so successive calls walk the list in
    // order and wrap to its start, each using up one fail-over attempt.
    int index = readLastIndex() + 1;
    if (index < 0 || index >= hosts.size())
        index = 0;
    m_host = hosts.at(index);
    writeLastIndex(index);
    --m_failover;
    return true;
}
