#pragma once

#include "datapacket.h"
#include "remoteconnection.h"
#include "result.h"
#include "schoolseed.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

// Runs the real quorix-server (QUORIX_SERVER_BIN) for a test: a fresh SQLite data folder, or,
// for the PostgreSQL pass, a fresh schema in the database named by QUORIX_TEST_PG. Every process
// it starts ends with the test, also when the test crashes or is killed (PR_SET_PDEATHSIG).
class ServerFixture
{
public:
    enum class Backend
    {
        Sqlite,
        Postgres
    };

    explicit ServerFixture(Backend backend = Backend::Sqlite);
    ~ServerFixture();

    Backend backend() const { return m_backend; }
    QString backendName() const
    {
        return m_backend == Backend::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
    }

    // Runs a sub-command against this fixture's database; returns the exit code.
    int run(const QStringList& args, QString* out = nullptr, QString* err = nullptr);
    // Creates a school before the server starts; false with the failing command in *error.
    bool seed(const SchoolSeed& school, QString* error);
    // The small school most tests use (SchoolSeed::small(), namespace seed).
    bool seedSchool(QString* error) { return seed(SchoolSeed::small(), error); }
    // Adds a user with "add-user" (no school: the only one); gives the new teacher code, or an
    // empty text when the server refused.
    QString addUser(const QString& login, const QString& name, const QString& password, int type = 0);
    // Files the next started server writes are limited to this size (0: no limit); its writes
    // beyond it fail as on a full disk.
    void setFileSizeLimit(qint64 bytes) { m_fileSizeLimit = bytes; }
    // Starts "serve" on a free loopback port; false with a message in *error on failure.
    bool start(QString* error, const QStringList& extra = {});
    // SIGTERM and wait; returns the exit code (-1 when it had to be killed).
    int stop();
    // SIGKILL: the server ends at once, wherever it is (a power cut, kill -9).
    void kill();
    quint16 port() const { return m_port; }
    // The update service's port of the running server.
    quint16 updatePort() const { return m_updatePort; }
    // The address the server listens on.
    static QString host() { return QStringLiteral("127.0.0.1"); }
    // A loopback port that nobody listens on right now (for "no server there", or to name a port).
    static quint16 freePort();
    // The running server's process id (0 when none).
    qint64 pid() const { return m_server ? m_server->processId() : 0; }
    QString dataDir() const { return m_dir.path(); }
    QString photoDir() const { return m_dir.filePath(QStringLiteral("photos")); }
    // The SQLite database file (SQLite fixtures only), for tests that change stored data directly.
    QString databasePath() const { return m_dir.filePath(QStringLiteral("quorix.db")); }
    // What the server logged since the last call. The log goes to a file, not a pipe: a pipe
    // that the test does not drain while its threads wait on the server would fill and block
    // the server's logging, and with it every call.
    QString serverLog() const;

    // PostgreSQL only: ends the database connections of this fixture's server (as a database
    // restart or a network failure would) from a separate connection; gives how many it ended.
    Result<int> terminateServerBackends();

private:
    QStringList dbArgs() const;

    Backend m_backend;
    QTemporaryDir m_dir;
    QString m_schema;
    std::unique_ptr<QProcess> m_server;
    quint16 m_port = 0;
    quint16 m_updatePort = 0;
    qint64 m_fileSizeLimit = 0;
    QString logPath() const { return m_dir.filePath(QStringLiteral("server.log")); }
    mutable qint64 m_logRead = 0; // bytes of the log that serverLog() has returned
};

// A signed-in client of the fixture's server.
class TestClient
{
public:
    TestClient() = default;
    explicit TestClient(quint16 port)
        : m_port(port)
    {
    }

    Result<QVariant> call(const QString& object, const QString& method, QList<RemoteArg>& args);
    Result<QVariant> call(const QString& object, const QString& method, QList<RemoteArg>&& args)
    {
        return call(object, method, args);
    }
    // Signs in; returns the identity row's values by field name.
    Status login(const QString& user, const QString& password);
    QString token() const { return m_token; }
    QString userCode() const { return m_userCode; }
    void setToken(const QString& token) { m_token = token; }

private:
    quint16 m_port = 0;
    QString m_token;
    QString m_userCode;
};

// Helpers for reading packets in tests.
DataPacket packetOf(const QVariant& v);
QVariant cell(const DataPacket& p, int row, const QString& field);
// Rows as maps (field name -> value), in packet order.
QList<QVariantMap> rowsOf(const DataPacket& p);
// The fields of an evaluation record as the client's record set sends them in a delta.
QList<FieldDef> evaluationRecordFields();

// Runs a QtTest class once per backend: SQLite always, PostgreSQL when QUORIX_TEST_PG is set.
#define QUORIX_SERVER_TEST_MAIN(TestClass)                                                                   \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        QCoreApplication app(argc, argv);                                                                    \
        int rc = 0;                                                                                          \
        {                                                                                                    \
            TestClass t(ServerFixture::Backend::Sqlite);                                                     \
            rc |= QTest::qExec(&t, argc, argv);                                                              \
        }                                                                                                    \
        if (!qEnvironmentVariableIsEmpty("QUORIX_TEST_PG")) {                                                \
            TestClass t(ServerFixture::Backend::Postgres);                                                   \
            rc |= QTest::qExec(&t, argc, argv);                                                              \
        }                                                                                                    \
        return rc;                                                                                           \
    }
