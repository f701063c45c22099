#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the client tells the server about the computer it runs on, the activity log, and the
// lookup of the local messaging client's account for the automatic sign-in.

// The hardware address of the computer's first network adapter, read once at creation:
// "00-1A-2B-3C-4D-5E", or empty when there is no adapter with an address.
class TMacAdressInfo
{
public:
    TMacAdressInfo();
    QString macAddress() const { return m_mac; }

    // Six bytes as upper-case hexadecimal pairs joined by "-"; empty for any other length.
    static QString formatMac(const QByteArray& bytes);

private:
    QString m_mac;
};

// Answers about this computer, computed afresh on each call.
class TPCUserInfo
{
public:
    enum class Platform
    {
        Win32s,
        Windows9x,
        WindowsNT,
        Other
    };

    QString computerName() const;
    // The first IPv4 address the computer name resolves to; empty when it does not resolve.
    QString ipAddress() const;
    // This system's own name, then two spaces, then its release: the same shape as
    // WindowsName() ("Debian GNU/Linux 12 (bookworm)  6.1.0-13-amd64").
    QString osName() const;

    // The version suffix of a Windows system, from its platform and version major.minor read as
    // a decimal number (so 4.10 is 4.1): "XP" for NT 5.1, "98" for 9x 4.10, "" when unknown.
    static QString windowsVersionSuffix(Platform platform, int major, int minor);
    // "Windows" + suffix + two spaces + the service-pack text without outer blanks.
    static QString windowsName(Platform platform, int major, int minor, const QString& servicePack);
    static QString firstIPv4Of(const QString& hostName);
};

// The values of the client information report.
struct ClientReport
{
    QString macAddr;
    QString clientIP;
    QString clientOS;
    QString appVersion;
    QString userId;
    QString userName;
    QString computerName;
    QString schoolName;
};

// The report's "key=value" lines in their fixed order, and as the comma text that is sent.
QStringList ClientReportLines(const ClientReport& report);
QString ClientReportText(const ClientReport& report);
// The report of this computer and the signed-in user.
ClientReport CollectClientReport(const QString& appVersion);

// Sends the report once per run (UpAllClientInfo). Never shows anything: a failure is one line in
// the local log. Returns whether the server took it.
bool ReportClientInfo(const QString& appVersion);
// Records one user action on the server (AddLogs); a failure goes to the local log.
bool AddActivityLog(const QString& text);

// The account of the local messaging client for the automatic sign-in; clears trunk first.
// That client does not exist on this platform, so the answer is always "0" (no automatic
// sign-in) and trunk stays empty.
QString ReadRTXAccount(QString& trunk);
