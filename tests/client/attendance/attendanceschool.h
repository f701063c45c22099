/*
 * Seeds a small test school with one teacher, one grade and two classes of that grade: seven named
 * students and thirty numbered ones. school() builds each student as one comma-separated line,
 * chains the server commands onto a bare seed, then passes the lines to students().
 */
#pragma once

// A small school for the attendance tests: one teacher with a class of seven and a class of
// thirty.
#include "schoolseed.h"

#include <QStringList>

namespace kqschool {

inline const QString code = QStringLiteral("S0200");
inline const QString login = QStringLiteral("zhoulaoshi");
inline const QString password = QStringLiteral("pw-attendance");
inline const QString classSeven = QStringLiteral("2024,0701,001");
inline const QString classThirty = QStringLiteral("2024,0701,002");
inline const QStringList sevenCodes{"24001", "24002", "24003", "24004", "24005", "24006", "24007"};
inline const QStringList sevenNames{"李明", "王芳", "张伟", "刘洋", "陈静", "杨帆", "赵磊"};

inline QString thirtyCode(int i)
{
    // Pads the index to two digits after "242", so thirtyCode(5) gives "24205" and thirtyCode(10)
    // gives "24210"; indexes 0 to 29 give 24200 to 24229.
    return QStringLiteral("242%1").arg(i, 2, 10, QLatin1Char('0'));
}

// The school to seed before the server starts; the teacher signs in with login and password.
inline SchoolSeed school()
{
    QStringList students;
    // Fields are code, name, gender (男 at even indexes, 女 at odd), seat from 1, an empty field,
    // then classSeven's key.
    for (int i = 0; i < sevenCodes.size(); ++i)
        students << QStringLiteral("%1,%2,%3,%4,,2024,0701,001")
                        .arg(sevenCodes[i], sevenNames[i],
                             i % 2 ? QStringLiteral("女") : QStringLiteral("男"))
                        .arg(i + 1);
    // Names run 学生01 to 学生30, one above the code's index.
    for (int i = 0; i < 30; ++i)
        students << QStringLiteral("%1,学生%2,%3,%4,,2024,0701,002")
                        .arg(thirtyCode(i))
                        .arg(i + 1, 2, 10, QLatin1Char('0'))
                        .arg(i % 2 ? QStringLiteral("女") : QStringLiteral("男"))
                        .arg(i + 1);
    SchoolSeed seed = SchoolSeed::bare(code, QStringLiteral("育才中学"));
    // add-user comes before add-class, whose --head names that login.
    seed.then({"add-user", "--school", code, "--login", login, "--name", "周老师", "--password", password})
        .then({"add-grade", "--school", code, "--grade", "0701", "--year", "2024", "--name", "七年级"})
        .then({"add-class", "--school", code, "--class", classSeven, "--name", "1班", "--head", login})
        .then({"add-class", "--school", code, "--class", classThirty, "--name", "2班", "--head", login})
        .students(code, students);
    return seed;
}

} // namespace kqschool
