#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace seed {
// The small school.
inline const QString school = QStringLiteral("S0001");
inline const QString otherSchool = QStringLiteral("S0002");
inline const QString password = QStringLiteral("secret-pw");
// Users: head (type 1), leader (grade 0701 of 2024), teacherA (class 001), teacherB (class 002),
// outsider (other school), gone (disabled).
inline const QString codeHead = QStringLiteral("{00000000-0000-0000-0000-0000000000A1}");
inline const QString codeLeader = QStringLiteral("{00000000-0000-0000-0000-0000000000A2}");
inline const QString codeA = QStringLiteral("{00000000-0000-0000-0000-0000000000A3}");
inline const QString codeB = QStringLiteral("{00000000-0000-0000-0000-0000000000A4}");
inline const QString codeOutsider = QStringLiteral("{00000000-0000-0000-0000-0000000000A5}");
// Classes: 2024,0701,001 (students 24001..24004, teacherA), 2024,0701,002 (24011..24013,
// teacherB), 2023,0801,001 (23001..23002, nobody but the head).

// The school of SchoolSeed::bare() when a test names none.
inline const QString bareSchool = QStringLiteral("44039900001");
inline const QString bareSchoolName = QStringLiteral("测试实验学校");

// The heading of the server's student list format.
inline constexpr char studentListHeading[] = "学号,姓名,性别,班内序号,照片文件,入学年份,年级代码,班级代码\n";
} // namespace seed

// A school to create on a fresh server: the server's admin commands, run in order, and the files
// they read (student lists, photos), written to the server's data folder first. A command names
// such a file by its bare name; the fixture hands the server the full path.
struct SchoolSeed
{
    QList<QStringList> commands;
    QMap<QString, QByteArray> files;

    // The small school most tests use: see namespace seed below for who teaches what.
    static SchoolSeed small();
    // The demo school the server generates itself ("demo").
    static SchoolSeed demo();
    // A school with nothing in it yet: the test adds its users, grades and classes.
    static SchoolSeed bare(const QString& school = seed::bareSchool,
                           const QString& name = seed::bareSchoolName);

    // Adds a student list and its import: one line "code,name,sex,number,photo,year,grade,class"
    // per student, without the heading. Give each list of one seed its own file name.
    SchoolSeed& students(const QString& school, const QStringList& lines,
                         const QString& file = QStringLiteral("students.csv"));
    // Adds one admin command ("add-user", "add-class", ...).
    SchoolSeed& then(const QStringList& command);
};
