#pragma once

#include <QString>

// Names of the application's files and remote services.
namespace appconst {

// Settings file in the application folder and its client section.
inline const QString kIniFile = QStringLiteral("Quorix.ini");
inline const QString kIniSection = QStringLiteral("DPConfig");
inline const QString kIniLastClass = QStringLiteral("LastClass");
inline const QString kIniLastUser = QStringLiteral("LastUser");

// Per-user files: UserData/<user code>/DPConfig.ini, section Config; photos under UserData/.
inline const QString kUserDataDir = QStringLiteral("UserData");
inline const QString kUserConfigFile = QStringLiteral("DPConfig.ini");
inline const QString kUserConfigSection = QStringLiteral("Config");

// Installation data beside the program.
inline const QString kStyleLibrary = QStringLiteral("Styles/DPStyle.rcc");
inline const QString kInitialsTable = QStringLiteral("Chinese.dll");

// Where the data module's two socket services (remote::object::DPQuery, DPUpdate) are looked for
// until the account library names the server.
inline const QString kDefaultHost = QStringLiteral("127.0.0.1");
inline constexpr quint16 kDefaultPort = 8081;

} // namespace appconst
