#pragma once

#include "serverfixture.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

// A real quorix-server with its update service on a free loopback port, a release store signed
// with the server's own key, and an installation folder for the updater.
class UpdateFixture
{
public:
    using Files = QMap<QString, QByteArray>; // relative path ("data/a.ini") -> bytes

    UpdateFixture();

    // keygen, then serve (with `extra` serve options); false with the reason in *error.
    bool start(QString* error, const QStringList& extra = {});
    void stop() { m_server.stop(); }
    ServerFixture& server() { return m_server; }
    quint16 updatePort() const { return m_updatePort; }

    // Publishes files as a release (QUORIX: the command line, like a publisher would).
    bool publish(const QString& app, const QString& version, const Files& files, QString* error,
                 const QString& name = QStringLiteral("新版"),
                 const QString& memo = QStringLiteral("修正问题"));
    QString releaseFolder(const QString& app, const QString& version) const;
    // Replaces a release's file list by other bytes, signed with the publisher's key (a
    // publisher's mistake or a stolen key: the updater's own checks must still hold).
    bool resign(const QString& app, const QString& version, const QByteArray& manifest);

    QString installDir() const { return m_install.path() + u'/'; }
    // Quorix.ini for the fixture's service, the trusted key, and the installed files.
    void install(const Files& files, const QString& appName = QStringLiteral("LMVDP"),
                 const QString& curApp = QStringLiteral("QuorixClient.exe"));
    void writeIni(const QString& hosts, quint16 port, const QString& appName, const QString& curApp) const;
    // The installed files (without the updater's own: log, resume record, settings, key, and
    // the verified downloads a stopped run keeps for the next) with their bytes.
    Files installed() const;
    QString log() const;

    // A file with a version block saying this product version.
    static QByteArray withVersion(const QString& version, const QByteArray& body = QByteArray("program"));
    static QByteArray pattern(qint64 size, int seed);
    static QString sha256(const QByteArray& bytes);

private:
    ServerFixture m_server{ServerFixture::Backend::Sqlite};
    QTemporaryDir m_sources;
    QTemporaryDir m_install;
    quint16 m_updatePort = 0;
};
