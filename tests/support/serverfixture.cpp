/*
 * Runs quorix-server processes for tests and reads their results. ServerFixture owns a temporary
 * data folder and, for PostgreSQL, a random schema name; dbArgs() turns both into options for
 * every command. run() executes one-shot admin commands and waits for them, seed() writes a
 * SchoolSeed's files and then runs its commands in order, and start() launches "serve" and reads
 * both ports from its stdout while stderr goes to a log file. stop() or kill() end that process,
 * and the destructor stops it before dropping the schema. TestClient keeps the token from login()
 * for later calls, and the free functions read DataPacket rows by field name.
 */
#include "serverfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QUuid>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace {

// Empty when unset; start() checks for that, run() does not.
QString serverBinary()
{
    return qEnvironmentVariable("QUORIX_SERVER_BIN");
}

// Every server process gets the test's environment with the cheapest password hashing.
QProcessEnvironment serverEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORIX_PWHASH_LEVEL"), QStringLiteral("min"));
    return env;
}

// Runs in the forked child before exec: the child dies with the test that started it, also when
// the test crashes or its watchdog kills it, so no server outlives its test. A test that died
// between fork and prctl is caught by the parent check.
void dieWithParent(pid_t parent, qint64 fileSizeLimit)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the test died before prctl took effect, the child has already been given another parent
    // and would never get the signal; comparing against the pid captured before the fork catches
    // this, and exit 127 skips the exec.
    if (::getppid() != parent)
        ::_exit(127);
    if (fileSizeLimit > 0) {
        // Only the soft limit is lowered; the hard limit keeps the value getrlimit read.
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = rlim_t(fileSizeLimit);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
}

void dropSchema(const QString& conninfo, const QString& schema)
{
    // The inner scope destroys db before removeDatabase, which Qt requires for a connection that
    // is no longer in use; the name is per schema, so fixtures do not share a connection.
    const QString name = QStringLiteral("drop-") + schema;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(conninfo);
        if (db.open()) {
            // Keeps the notices that a CASCADE drop prints out of the test output.
            QSqlQuery(QStringLiteral("SET client_min_messages TO WARNING"), db);
            QSqlQuery(QStringLiteral("DROP SCHEMA IF EXISTS ") + schema + QStringLiteral(" CASCADE"), db);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

ServerFixture::ServerFixture(Backend backend)
    : m_backend(backend)
{
    // The pid plus a random number below 1e9 (for example qtest_4242_123456789) keeps the schemas
    // of test processes running side by side apart.
    if (backend == Backend::Postgres)
        m_schema = QStringLiteral("qtest_%1_%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(QRandomGenerator::global()->bounded(1'000'000'000));
}

ServerFixture::~ServerFixture()
{
    // The server is stopped first, so it no longer uses the schema when the schema is dropped.
    stop();
    if (m_backend == Backend::Postgres)
        dropSchema(qEnvironmentVariable("QUORIX_TEST_PG"), m_schema);
}

Result<int> ServerFixture::terminateServerBackends()
{
    if (m_backend != Backend::Postgres)
        return Error{QStringLiteral("not a PostgreSQL fixture")};
    const QString name = QStringLiteral("terminate-") + m_schema;
    // Placeholder only; both branches below replace it.
    Result<int> result = Error{QString()};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(qEnvironmentVariable("QUORIX_TEST_PG"));
        if (!db.open()) {
            result = Error{db.lastError().text()};
        } else {
            // The server names its connections after its schema: other tests on the same
            // database keep theirs.
            QSqlQuery q(db);
            // count() adds up the pg_terminate_backend calls made; this connection's own backend
            // is excluded.
            q.prepare(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                                     " WHERE datname = current_database() AND pid <> pg_backend_pid()"
                                     " AND application_name = ?"));
            q.addBindValue(QString(QStringLiteral("quorix-server ") + m_schema));
            if (q.exec() && q.next())
                result = q.value(0).toInt();
            else
                result = Error{q.lastError().text()};
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

QStringList ServerFixture::dbArgs() const
{
    // Every command gets the temporary folder, and PostgreSQL adds the connection string and this
    // fixture's schema.
    QStringList a{QStringLiteral("--data"), m_dir.path()};
    if (m_backend == Backend::Postgres)
        a << QStringLiteral("--pg") << qEnvironmentVariable("QUORIX_TEST_PG") << QStringLiteral("--pg-schema")
          << m_schema;
    return a;
}

int ServerFixture::run(const QStringList& args, QString* out, QString* err)
{
    QProcess p;
    p.setProcessEnvironment(serverEnvironment());
    const pid_t parent = ::getpid();
    p.setChildProcessModifier([parent] { dieWithParent(parent, 0); });
    // The sub-command stays first with the database options right after it, so {"add-user",
    // "--login", "x"} runs as add-user --data DIR [--pg ... --pg-schema ...] --login x.
    p.start(serverBinary(), QStringList{args.value(0)} + dbArgs() + args.mid(1));
    // After 60 s the process is killed and -1 returned, the same as for a crash, and out and err
    // are left untouched.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool ServerFixture::start(QString* error, const QStringList& extra)
{
    if (serverBinary().isEmpty()) {
        *error = QStringLiteral("QUORIX_SERVER_BIN is not set");
        return false;
    }
    m_server = std::make_unique<QProcess>();
    m_server->setProcessEnvironment(serverEnvironment());
    // Appending keeps the log of earlier starts of this fixture, so m_logRead stays a valid offset
    // into the file.
    m_server->setStandardErrorFile(logPath(), QIODevice::Append);
    const pid_t parent = ::getpid();
    // Copied into locals, because the modifier runs in the forked child.
    const qint64 fileSizeLimit = m_fileSizeLimit;
    m_server->setChildProcessModifier([parent, fileSizeLimit] { dieWithParent(parent, fileSizeLimit); });
    // The update port too is any free one unless the test names it: tests run side by side.
    const QStringList updatePort = extra.contains(QStringLiteral("--update-port"))
                                       ? QStringList()
                                       : QStringList{QStringLiteral("--update-port"), QStringLiteral("0")};
    m_server->start(serverBinary(),
                    QStringList{QStringLiteral("serve")} + dbArgs() +
                        QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--listen"),
                                    QStringLiteral("127.0.0.1")} +
                        // Tests sign in wrongly on purpose, all from one address: no
                        // throttling unless a test asks for it (a later option wins).
                        QStringList{QStringLiteral("--login-max-failures"), QStringLiteral("100000"),
                                    QStringLiteral("--login-delay-after"), QStringLiteral("100000")} +
                        updatePort + extra);
    if (!m_server->waitForStarted(10000)) {
        *error = QStringLiteral("cannot start ") + serverBinary();
        return false;
    }
    static const QRegularExpression re(QStringLiteral("listening on .*:(\\d+)"));
    static const QRegularExpression updateRe(QStringLiteral("update service on .*:(\\d+)"));
    QByteArray out;
    m_updatePort = 0;
    // The update port's line follows the client port's at once.
    for (int i = 0; i < 300 && (m_port == 0 || m_updatePort == 0); ++i) {
        m_server->waitForReadyRead(100);
        out += m_server->readAllStandardOutput();
        const auto m = re.match(QString::fromUtf8(out));
        if (m.hasMatch())
            m_port = quint16(m.captured(1).toUInt());
        const auto u = updateRe.match(QString::fromUtf8(out));
        if (u.hasMatch())
            m_updatePort = quint16(u.captured(1).toUInt());
        if (m_server->state() == QProcess::NotRunning)
            break;
    }
    // Only the client port is required: without an update-service line, start succeeds and
    // updatePort() stays 0.
    if (m_port == 0) {
        *error = QStringLiteral("the server did not start: ") + serverLog();
        return false;
    }
    return true;
}

int ServerFixture::stop()
{
    if (!m_server)
        return 0;
    int rc = -1;
    // SIGTERM lets the server shut down on its own terms, so its real exit code can be reported; a
    // crash exit gives -1.
    if (m_server->state() != QProcess::NotRunning) {
        ::kill(pid_t(m_server->processId()), SIGTERM);
        if (m_server->waitForFinished(15000))
            rc = m_server->exitStatus() == QProcess::NormalExit ? m_server->exitCode() : -1;
        else {
            m_server->kill();
            m_server->waitForFinished();
        }
    } else {
        // The process had already ended, so no signal is sent and its last exit code is returned.
        rc = m_server->exitCode();
    }
    // The ports are reset, so port() reads 0 while no server runs.
    m_server.reset();
    m_port = 0;
    m_updatePort = 0;
    return rc;
}

void ServerFixture::kill()
{
    if (!m_server)
        return;
    if (m_server->state() != QProcess::NotRunning) {
        ::kill(pid_t(m_server->processId()), SIGKILL);
        m_server->waitForFinished(15000);
    }
    m_server.reset();
    m_port = 0;
    m_updatePort = 0;
}

QString ServerFixture::serverLog() const
{
    QFile file(logPath());
    // A missing file or a failed seek gives empty text. Each read moves m_logRead on, so every
    // call returns only the bytes logged since the previous call.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_logRead))
        return QString();
    const QByteArray bytes = file.readAll();
    m_logRead += bytes.size();
    return QString::fromUtf8(bytes);
}

bool ServerFixture::seed(const SchoolSeed& school, QString* error)
{
    // All files are written before any command runs, so a command may name a file that was added
    // to the seed after it.
    for (auto it = school.files.begin(); it != school.files.end(); ++it) {
        QFile file(m_dir.filePath(it.key()));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(it.value()) != it.value().size()) {
            *error = QStringLiteral("cannot write ") + file.fileName();
            return false;
        }
    }
    // Each command is copied, so the seed itself is unchanged. Any argument that equals a file key
    // becomes the full path, for example students.csv becomes DIR/students.csv.
    for (QStringList command : school.commands) {
        for (QString& arg : command) {
            if (school.files.contains(arg))
                arg = m_dir.filePath(arg);
        }
        QString out;
        QString err;
        // Stops at the first failing command; what earlier commands created stays in the database.
        if (run(command, &out, &err) != 0) {
            *error = command.join(u' ') + QStringLiteral(": ") + err + out;
            return false;
        }
    }
    return true;
}

QString ServerFixture::addUser(const QString& login, const QString& name, const QString& password, int type)
{
    QString out;
    QString err;
    if (run({QStringLiteral("add-user"), QStringLiteral("--login"), login, QStringLiteral("--name"), name,
             QStringLiteral("--password"), password, QStringLiteral("--type"), QString::number(type)},
            &out, &err) != 0) {
        qWarning("quorix-server add-user %s: %s", qPrintable(login), qPrintable(err));
        return {};
    }
    // The last stdout line is taken as the code, so output "created\n{X}\n" gives "{X}".
    return out.trimmed().split(u'\n').last().trimmed();
}

quint16 ServerFixture::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

Result<QVariant> TestClient::call(const QString& object, const QString& method, QList<RemoteArg>& args)
{
    // Each call opens its own connection and carries the current session token.
    RemoteConnection c(QStringLiteral("127.0.0.1"), m_port, object);
    c.setSessionToken(m_token);
    c.setTimeouts(5000, 30000);
    return c.call(method, args);
}

Status TestClient::login(const QString& user, const QString& password)
{
    QList<RemoteArg> args{user, password};
    // A failed Login leaves the previous token and user code in place; a missing field leaves an
    // empty text.
    auto r = call(QStringLiteral("QuorixPub.Session"), QStringLiteral("Login"), args);
    if (!r)
        return Error{r.error()};
    const DataPacket p = packetOf(*r);
    m_token = cell(p, 0, QStringLiteral("Session")).toString();
    m_userCode = cell(p, 0, QStringLiteral("UserCode")).toString();
    return {};
}

QList<FieldDef> evaluationRecordFields()
{
    return {{QStringLiteral("ID"), FieldType::Integer},
            {QStringLiteral("SchoolCode"), FieldType::String},
            {QStringLiteral("GradeCode"), FieldType::String},
            {QStringLiteral("ClassCode"), FieldType::String},
            {QStringLiteral("InYear"), FieldType::Integer},
            {QStringLiteral("ItemName"), FieldType::String},
            {QStringLiteral("ItemType"), FieldType::String},
            {QStringLiteral("ItemValue"), FieldType::Integer},
            {QStringLiteral("DPObjectType"), FieldType::String},
            {QStringLiteral("DPObjectCode"), FieldType::String},
            {QStringLiteral("TeacherCode"), FieldType::String},
            {QStringLiteral("CreateDate"), FieldType::DateTime}};
}

DataPacket packetOf(const QVariant& v)
{
    return v.value<DataPacket>();
}

QVariant cell(const DataPacket& p, int row, const QString& field)
{
    const int i = p.fieldIndex(field);
    // An unknown field or a row out of range gives an invalid QVariant instead of failing.
    if (i < 0 || row < 0 || row >= p.rows.size())
        return {};
    return p.rows.at(row).value(i);
}

QList<QVariantMap> rowsOf(const DataPacket& p)
{
    QList<QVariantMap> out;
    // Keys follow p.fields, so a field name that appears twice keeps the later column's value.
    for (const Row& r : p.rows) {
        QVariantMap m;
        for (int i = 0; i < p.fields.size(); ++i)
            m.insert(p.fields.at(i).name, r.value(i));
        out.append(m);
    }
    return out;
}
