/*
 * Drives the server program named by QUORIX_SERVER_BIN from tests, always with the same temporary
 * --data folder. admin runs it once to completion for a single command, while serve keeps one
 * long-running instance in m_process and learns the port it chose by reading its standard output.
 * Every run gets the system environment with QUORIX_PWHASH_LEVEL set to min, copied from m_process
 * into each admin process. init, initDemo and addUser are admin calls. stop ends the served
 * instance and is also what the destructor does.
 */
#include "pubtestserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>

PubTestServer::PubTestServer()
    : m_program(qEnvironmentVariable("QUORIX_SERVER_BIN"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORIX_PWHASH_LEVEL"), QStringLiteral("min"));
    m_process.setProcessEnvironment(env);
}

PubTestServer::~PubTestServer()
{
    stop();
}

QString PubTestServer::databasePath() const
{
    return QDir(m_data.path()).filePath(QStringLiteral("quorix.db"));
}

bool PubTestServer::admin(const QStringList& arguments, QString* output)
{
    QProcess p;
    p.setProcessEnvironment(m_process.processEnvironment());
    // arguments is const, so a copy gets --data and the folder appended after the caller's own
    // arguments.
    p.start(m_program, QStringList(arguments) << QStringLiteral("--data") << m_data.path());
    // After 60 s the process is killed and waited for, so it has ended before p goes out of scope.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        if (output)
            *output = QStringLiteral("timed out: ") + arguments.join(u' ');
        return false;
    }
    // Both streams are read after the process ends and joined, standard output first. The caller's
    // output holds them even when the command fails.
    const QString text = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    if (output)
        *output = text;
    // A crash counts as failure just as a nonzero exit code does.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("quorix-server %s: %s", qPrintable(arguments.join(u' ')), qPrintable(text));
        return false;
    }
    return true;
}

bool PubTestServer::init(QString* error)
{
    // Checking the program first gives a clear message instead of an obscure failure to start.
    if (m_program.isEmpty() || !QFileInfo(m_program).isExecutable()) {
        *error = QStringLiteral("QUORIX_SERVER_BIN does not name the server program");
        return false;
    }
    QString out;
    if (!admin({QStringLiteral("init"), QStringLiteral("--school"), kSchool, QStringLiteral("--school-name"),
                kSchoolName},
               &out)) {
        *error = QStringLiteral("init failed: ") + out;
        return false;
    }
    return true;
}

bool PubTestServer::initDemo(QString* error)
{
    if (m_program.isEmpty() || !QFileInfo(m_program).isExecutable()) {
        *error = QStringLiteral("QUORIX_SERVER_BIN does not name the server program");
        return false;
    }
    QString out;
    if (!admin({QStringLiteral("demo")}, &out)) {
        *error = QStringLiteral("demo failed: ") + out;
        return false;
    }
    return true;
}

QString PubTestServer::addUser(const QString& login, const QString& name, const QString& password, int type)
{
    QString out;
    if (!admin({QStringLiteral("add-user"), QStringLiteral("--login"), login, QStringLiteral("--name"), name,
                QStringLiteral("--password"), password, QStringLiteral("--type"), QString::number(type)},
               &out))
        return {};
    // The last line of the output, trimmed, is taken as the teacher code. Empty output splits into
    // one empty element, so the result is then an empty string, the same as on failure.
    return out.split(u'\n').last().trimmed();
}

bool PubTestServer::serve(QString* error)
{
    // Keeping the channels separate means the port line is searched for in standard output alone.
    // Standard error is kept for the error message.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(m_program, {QStringLiteral("serve"), QStringLiteral("--data"), m_data.path(),
                                QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--listen"),
                                QStringLiteral("127.0.0.1"), QStringLiteral("--no-call-log"),
                                // wrong passwords on purpose, all from one address: no throttling
                                QStringLiteral("--login-max-failures"), QStringLiteral("100000"),
                                QStringLiteral("--login-delay-after"), QStringLiteral("100000"),
                                // The update port too is any free one: tests run side by side.
                                QStringLiteral("--update-port"), QStringLiteral("0")});
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("the server did not start");
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("listening on [^:\\s]+:(\\d+)"));
    // Output builds up across reads because the line may arrive in pieces, and the whole buffer is
    // matched again after each read.
    QByteArray seen;
    QElapsedTimer timer;
    timer.start();
    // Waits at most 20 s in steps of 200 ms, and gives up early once the process is no longer
    // running.
    while (timer.elapsed() < 20000) {
        if (m_process.state() != QProcess::Running)
            break;
        m_process.waitForReadyRead(200);
        seen += m_process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(seen));
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            return true;
        }
    }
    *error = QStringLiteral("the server did not report its port: ") + QString::fromUtf8(seen) +
             QString::fromUtf8(m_process.readAllStandardError());
    // A process that started but never reported a port is stopped, so a failed serve leaves
    // nothing running.
    stop();
    return false;
}

void PubTestServer::stop()
{
    // Returning early makes a second stop, or the destructor after a failed serve, do nothing.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks the process to exit and allows 5 s before killing it.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

quint16 PubTestServer::closedPort()
{
    // Port 0 lets the system pick a free loopback port. The probe then closes, so nothing listens
    // there when the port is returned.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
