/*
 * Gathers facts about this computer and its user (hardware address, host name, first IPv4 address,
 * system name) and sends them to the sysUp service as a list of key=value lines, and also sends
 * activity log texts there. TMacAdressInfo picks one network interface in its constructor;
 * TPCUserInfo answers each question on demand. CollectClientReport fills a ClientReport,
 * ClientReportLines and ClientReportText turn it into text, and ReportClientInfo sends it. Each
 * sending call opens the shared connection, and a scope guard closes it on every return path.
 */
#include "SysHardWareInfo.h"

#include "commatext.h"
#include "quorixpub.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QSysInfo>

namespace {

// Hardware address text of the form Qt gives ("00:1A:2B:3C:4D:5E") as bytes; empty otherwise.
QByteArray macBytes(const QString& text)
{
    const QStringList parts = text.split(u':');
    // Anything but six two-digit hex parts is rejected, so "0:1A:2B:3C:4D:5E" gives empty bytes
    // because of its one-digit first part.
    if (parts.size() != 6)
        return {};
    QByteArray bytes;
    for (const QString& part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        if (!ok || part.size() != 2)
            return {};
        bytes.append(char(value));
    }
    return bytes;
}

} // namespace

TMacAdressInfo::TMacAdressInfo()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    // The first interface in Qt's order that is not loopback and has a readable, not all-zero
    // address wins; if none qualifies, m_mac is left as constructed.
    for (const QNetworkInterface& nic : interfaces) {
        if (nic.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const QByteArray bytes = macBytes(nic.hardwareAddress());
        if (bytes.isEmpty() || bytes.count('\0') == bytes.size())
            continue;
        m_mac = formatMac(bytes);
        return;
    }
}

QString TMacAdressInfo::formatMac(const QByteArray& bytes)
{
    // Six bytes become upper-case, zero-padded hex pairs joined by dashes, e.g. 0x00 0x1A … gives
    // "00-1A-…".
    if (bytes.size() != 6)
        return {};
    QStringList parts;
    for (char byte : bytes)
        parts.append(QStringLiteral("%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper());
    return parts.join(u'-');
}

QString TPCUserInfo::computerName() const
{
    // The host name is cut to at most 255 characters.
    return QHostInfo::localHostName().left(255);
}

QString TPCUserInfo::ipAddress() const
{
    return firstIPv4Of(computerName());
}

QString TPCUserInfo::firstIPv4Of(const QString& hostName)
{
    if (hostName.isEmpty())
        return {};
    // QHostInfo::fromName resolves the name synchronously, so this call blocks until the lookup
    // ends; an empty result is returned when no IPv4 address is among the results.
    const QHostInfo info = QHostInfo::fromName(hostName);
    for (const QHostAddress& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    }
    return {};
}

QString TPCUserInfo::osName() const
{
    // Qt's product name and the trimmed kernel version are joined by two spaces.
    return QSysInfo::prettyProductName() + QStringLiteral("  ") + QSysInfo::kernelVersion().trimmed();
}

QString TPCUserInfo::windowsVersionSuffix(Platform platform, int major, int minor)
{
    // major.minor is read as a decimal number, so 4.10 and 4.1 are the same version.
    const double version = QStringLiteral("%1.%2").arg(major).arg(minor).toDouble();
    // Each check parses its literal the same way, so major 4, minor 10 reads "4.10", equals 4.1
    // and gives "98".
    const auto is = [version](const char* text) { return version == QString::fromLatin1(text).toDouble(); };
    switch (platform) {
    case Platform::Win32s:
        return QStringLiteral("32");
    case Platform::Windows9x:
        if (is("4.0"))
            return QStringLiteral("95");
        if (is("4.1"))
            return QStringLiteral("98");
        if (is("4.9"))
            return QStringLiteral("Me");
        return QStringLiteral("9x");
    case Platform::WindowsNT:
        if (is("3.51"))
            return QStringLiteral("NT 3.51");
        if (is("4.0"))
            return QStringLiteral("NT 4.0");
        if (is("5.0"))
            return QStringLiteral("2000");
        if (is("5.1"))
            return QStringLiteral("XP");
        if (is("5.2"))
            return QStringLiteral("2003");
        if (is("6.0"))
            return QStringLiteral("Vista");
        if (is("6.1"))
            return QStringLiteral("7");
        // An NT version not in the list gives an empty suffix, and windowsName then yields just
        // "Windows".
        return {};
    case Platform::Other:
        break;
    }
    return {};
}

QString TPCUserInfo::windowsName(Platform platform, int major, int minor, const QString& servicePack)
{
    return QStringLiteral("Windows") + windowsVersionSuffix(platform, major, minor) + QStringLiteral("  ") +
           servicePack.trimmed();
}

QStringList ClientReportLines(const ClientReport& r)
{
    // The lines keep this fixed order, with AppName constant and the other values added unchanged.
    return {
        QStringLiteral("AppName=LMVDP"),
        QStringLiteral("MacAddr=") + r.macAddr,
        QStringLiteral("ClientIP=") + r.clientIP,
        QStringLiteral("ClientOS=") + r.clientOS,
        QStringLiteral("AppVersion=") + r.appVersion,
        QStringLiteral("UserId=") + r.userId,
        QStringLiteral("UserName=") + r.userName,
        QStringLiteral("ComputerName=") + r.computerName,
        QStringLiteral("SchoolName=") + r.schoolName,
    };
}

QString ClientReportText(const ClientReport& report)
{
    return commatext::join(ClientReportLines(report));
}

ClientReport CollectClientReport(const QString& appVersion)
{
    ClientReport r;
    r.computerName = GetLocalComputer();
    r.macAddr = TMacAdressInfo().macAddress();
    const TPCUserInfo pc;
    r.clientIP = pc.ipAddress();
    r.clientOS = pc.osName();
    r.appVersion = appVersion;
    r.userId = GetUserID();
    r.userName = GetUserName();
    r.schoolName = GetSchoolName();
    return r;
}

bool ReportClientInfo(const QString& appVersion)
{
    const QString text = ClientReportText(CollectClientReport(appVersion));
    RemoteConnection& sysUp = RemoteSysUp();
    // The guard closes the sysUp connection on both the success and the failure return.
    auto release = qScopeGuard([] { RemoteSysUpClose(); });
    QList<RemoteArg> args{GetSchoolId(), GetUserCode(), text};
    const Result<QVariant> reply = sysUp.call(remote::UpAllClientInfo, args);
    if (!reply) {
        // A failed call is only logged, and the caller gets false.
        WriteLogs(QStringLiteral("更新客户端信息失败，服务器连接不成功！ ") + reply.error());
        return false;
    }
    return true;
}

bool AddActivityLog(const QString& text)
{
    const QString computer = GetLocalComputer();
    RemoteConnection& sysUp = RemoteSysUp();
    auto release = qScopeGuard([] { RemoteSysUpClose(); });
    QList<RemoteArg> args{GetSchoolId(), GetUserID(), GetUserName(), RemoteArg::ref(computer),
                          RemoteArg::ref(text)};
    const Result<QVariant> reply = sysUp.call(remote::AddLogs, args);
    if (!reply) {
        WriteLogs(QStringLiteral("更新日志失败，服务器连接不成功！ ") + reply.error());
        return false;
    }
    return true;
}

QString ReadRTXAccount(QString& trunk)
{
    trunk.clear();
    // Whether or not a process named RTX.exe is found, the result is "0" and trunk is left empty.
    if (FindTask(QStringLiteral("RTX.exe")) == 0)
        return QStringLiteral("0");
    // A process of that name may exist, but the client's COM object "RTXClient.RTXAPI" cannot be
    // created on this platform: no object, no automatic sign-in (and nothing to log).
    return QStringLiteral("0");
}
