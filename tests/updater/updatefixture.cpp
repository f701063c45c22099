#include "updatefixture.h"

#include "gbk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sodium.h>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

UpdateFixture::UpdateFixture() = default;

bool UpdateFixture::start(QString* error, const QStringList& extra)
{
    QString out;
    if (!QFile::exists(m_server.dataDir() + QStringLiteral("/update-signing.key")) &&
        m_server.run({QStringLiteral("keygen")}, &out, error) != 0)
        return false;
    m_updatePort = ServerFixture::freePort();
    return m_server.start(error, QStringList{QStringLiteral("--update-port"), QString::number(m_updatePort)} +
                                     extra);
}

bool UpdateFixture::publish(const QString& app, const QString& version, const Files& files, QString* error,
                            const QString& name, const QString& memo)
{
    const QString dir = m_sources.filePath(app + u'-' + version);
    QDir(dir).removeRecursively();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (!writeFile(dir + u'/' + it.key(), it.value())) {
            *error = QStringLiteral("cannot write ") + it.key();
            return false;
        }
    }
    QString out;
    return m_server.run({QStringLiteral("publish"), QStringLiteral("--app"), app, QStringLiteral("--version"),
                         version, QStringLiteral("--name"), name, QStringLiteral("--memo"), memo, dir},
                        &out, error) == 0;
}

QString UpdateFixture::releaseFolder(const QString& app, const QString& version) const
{
    return m_server.dataDir() + QStringLiteral("/releases/") +
           (app.isEmpty() ? QStringLiteral("VAVED") : app) + u'/' + version + u'/';
}

bool UpdateFixture::resign(const QString& app, const QString& version, const QByteArray& manifest)
{
    const QByteArray secret =
        QByteArray::fromHex(readFile(m_server.dataDir() + QStringLiteral("/update-signing.key")).trimmed());
    if (sodium_init() < 0 || secret.size() != crypto_sign_SECRETKEYBYTES)
        return false;
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(manifest.constData()),
                         quint64(manifest.size()),
                         reinterpret_cast<const unsigned char*>(secret.constData()));
    const QString folder = releaseFolder(app, version);
    return writeFile(folder + QStringLiteral("release.json"), manifest) &&
           writeFile(folder + QStringLiteral("release.sig"), sig);
}

void UpdateFixture::writeIni(const QString& hosts, quint16 port, const QString& appName,
                             const QString& curApp) const
{
    writeFile(installDir() + QStringLiteral("Quorix.ini"),
              QStringLiteral("[DPConfig]\nLastClass=2024,0701,001\n\n[Server]\nIP=%1\nPort=%2\n\n[ExeConfig]"
                             "\nCurApp=%3\nAppName=%4\n")
                  .arg(hosts)
                  .arg(port)
                  .arg(curApp, appName)
                  .toUtf8());
}

void UpdateFixture::install(const Files& files, const QString& appName, const QString& curApp)
{
    for (auto it = files.begin(); it != files.end(); ++it)
        writeFile(installDir() + it.key(), it.value());
    writeIni(QStringLiteral("127.0.0.1"), m_updatePort, appName, curApp);
    writeFile(installDir() + QStringLiteral("LMVUpdate.pub"),
              readFile(m_server.dataDir() + QStringLiteral("/update-signing.key.pub")));
}

UpdateFixture::Files UpdateFixture::installed() const
{
    static const QStringList own{QStringLiteral("Quorix.ini"), QStringLiteral("LMVUpdate.pub"),
                                 QStringLiteral("downrec.ini"), QStringLiteral("升级日志.TXT"),
                                 QStringLiteral("LMVUpdate")};
    Files files;
    const QDir root(installDir());
    QDirIterator it(installDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = root.relativeFilePath(it.next());
        // Verified downloads kept for the next run are not part of the installation.
        if (!own.contains(rel) && !rel.startsWith(QStringLiteral("Styles/")) &&
            !rel.endsWith(QStringLiteral(".tmp")))
            files.insert(rel, readFile(installDir() + rel));
    }
    return files;
}

QString UpdateFixture::log() const
{
    return gbk::decode(readFile(installDir() + QStringLiteral("升级日志.TXT")));
}

QByteArray UpdateFixture::withVersion(const QString& version, const QByteArray& body)
{
    // The marker is put together here so that this program holds no copy of it.
    return body + QByteArray("\x01QUORIX-") + QByteArray("VERSION-BLOCK\x01") + "ProductName=QuorixDP" +
           '\0' + "ProductVersion=" + version.toUtf8() + '\0' + '\0' + body;
}

QByteArray UpdateFixture::pattern(qint64 size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x & 0xff);
    }
    return b;
}

QString UpdateFixture::sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
