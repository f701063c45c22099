#pragma once

// A small school for the attendance tests: one teacher with a class of seven and a class of
// thirty, seeded on a real quorix-server, and the installation data in an application folder.
#include "accountsession.h"
#include "quorixpub.h"
#include "result.h"
#include "serverfixture.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace kqschool {

inline const QString school = QStringLiteral("S0200");
inline const QString login = QStringLiteral("zhoulaoshi");
inline const QString password = QStringLiteral("pw-attendance");
inline const QString classSeven = QStringLiteral("2024,0701,001");
inline const QString classThirty = QStringLiteral("2024,0701,002");
inline const QStringList sevenCodes{"24001", "24002", "24003", "24004", "24005", "24006", "24007"};
inline const QStringList sevenNames{"李明", "王芳", "张伟", "刘洋", "陈静", "杨帆", "赵磊"};

inline QString thirtyCode(int i)
{
    return QStringLiteral("242%1").arg(i, 2, 10, QLatin1Char('0'));
}

inline Status copyInstallation(const QTemporaryDir& appDir)
{
    QDir().mkpath(appDir.filePath(QStringLiteral("Styles")));
    for (const QString& file : {QStringLiteral("Chinese.dll"), QStringLiteral("Styles/DPStyle.rcc")})
        if (!QFile::copy(QStringLiteral(QUORIX_BIN_DIR "/") + file, appDir.filePath(file)))
            return Error{QStringLiteral("cannot copy ") + file};
    SetAppPath(appDir.path());
    return {};
}

// Seeds the school, starts the server and signs the teacher in.
inline Status seed(ServerFixture& server, const QString& folder)
{
    QFile csv(folder + QStringLiteral("/students.csv"));
    if (!csv.open(QIODevice::WriteOnly))
        return Error{QStringLiteral("cannot write the student list")};
    QString rows = QStringLiteral("学号,姓名,性别,班内序号,照片文件,入学年份,年级代码,班级代码\n");
    for (int i = 0; i < sevenCodes.size(); ++i)
        rows += QStringLiteral("%1,%2,%3,%4,,2024,0701,001\n")
                    .arg(sevenCodes[i], sevenNames[i], i % 2 ? QStringLiteral("女") : QStringLiteral("男"))
                    .arg(i + 1);
    for (int i = 0; i < 30; ++i)
        rows += QStringLiteral("%1,学生%2,%3,%4,,2024,0701,002\n")
                    .arg(thirtyCode(i))
                    .arg(i + 1, 2, 10, QLatin1Char('0'))
                    .arg(i % 2 ? QStringLiteral("女") : QStringLiteral("男"))
                    .arg(i + 1);
    csv.write(rows.toUtf8());
    csv.close();
    const QList<QStringList> steps{
        {"init", "--school", school, "--school-name", "育才中学"},
        {"add-user", "--school", school, "--login", login, "--name", "周老师", "--password", password},
        {"add-grade", "--school", school, "--grade", "0701", "--year", "2024", "--name", "七年级"},
        {"add-class", "--school", school, "--class", classSeven, "--name", "1班", "--head", login},
        {"add-class", "--school", school, "--class", classThirty, "--name", "2班", "--head", login},
        {"import-students", "--school", school, csv.fileName()},
    };
    for (const QStringList& step : steps) {
        QString out;
        QString err;
        if (server.run(step, &out, &err) != 0)
            return Error{step.join(u' ') + QStringLiteral(": ") + err};
    }
    QString error;
    if (!server.start(&error))
        return Error{QStringLiteral("server: ") + error};
    return AccountSession::instance().signIn(QStringLiteral("127.0.0.1"), server.port(), login, password);
}

} // namespace kqschool
