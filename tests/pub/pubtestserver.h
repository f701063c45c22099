#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real quorix-server ($QUORIX_SERVER_BIN) on a free loopback port with a fresh SQLite data
// folder: one school and the users a test adds.
class PubTestServer
{
public:
    static inline const QString kSchool = QStringLiteral("44039900001");
    static inline const QString kSchoolName = QStringLiteral("测试实验学校");

    PubTestServer();
    ~PubTestServer();

    // Creates the school. False (with the reason) when the server program is missing or fails.
    bool init(QString* error);
    // Creates the demo school instead.
    bool initDemo(QString* error);
    // One admin command against the data folder (add-user, add-grade, disable-user, ...).
    bool admin(const QStringList& arguments, QString* output = nullptr);
    // Adds a user; returns the teacher code.
    QString addUser(const QString& login, const QString& name, const QString& password, int type = 0);
    bool serve(QString* error);
    void stop();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString databasePath() const;

    // A loopback port that nobody listens on.
    static quint16 closedPort();

private:
    QString m_program;
    QTemporaryDir m_data;
    QProcess m_process;
    quint16 m_port = 0;
};
