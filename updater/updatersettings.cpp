#include "updatersettings.h"

#include "commatext.h"
#include "inifile.h"
#include "versionblock.h"

#include <QFileInfo>

namespace {

const QString serverSection = QStringLiteral("Server");
const QString exeSection = QStringLiteral("ExeConfig");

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
        int index = readLastIndex() + 1;
        if (index < 0 || index >= hosts.size())
            index = 0;
        m_host = hosts.at(index);
        writeLastIndex(index);
    } else {
        m_host = QStringLiteral("127.0.0.1");
    }
    if (m_failover > 0)
        --m_failover;
    const int port = loadIni(iniPath()).readInteger(serverSection, QStringLiteral("Port"), DefaultPort);
    m_port = port > 0 && port <= 65535 ? quint16(port) : DefaultPort;
}

bool UpdaterSettings::switchServer()
{
    const QStringList hosts = readHosts();
    if (m_failover <= 0 || hosts.isEmpty())
        return false;
    int index = readLastIndex() + 1;
    if (index < 0 || index >= hosts.size())
        index = 0;
    m_host = hosts.at(index);
    writeLastIndex(index);
    --m_failover;
    return true;
}
