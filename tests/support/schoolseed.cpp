/*
 * Builds SchoolSeed values. Each factory and builder appends admin command lines to commands, and
 * students() also stores a file's bytes in files under the bare name that its import command
 * carries. then() and students() return the seed itself, so calls chain, and the order of the
 * appends is the order in which the fixture later runs the commands. small() chains a whole
 * school: init, a second school, users (one of them disabled), one student list, two grades, two
 * classes, a class link, and finally the photo that the list names.
 */
#include "schoolseed.h"

// init is always the first command of a bare seed, so every command a test chains afterwards runs
// after it.
SchoolSeed SchoolSeed::bare(const QString& school, const QString& name)
{
    SchoolSeed s;
    s.then(
        {QStringLiteral("init"), QStringLiteral("--school"), school, QStringLiteral("--school-name"), name});
    return s;
}

SchoolSeed SchoolSeed::demo()
{
    SchoolSeed s;
    s.then({QStringLiteral("demo")});
    return s;
}

SchoolSeed& SchoolSeed::then(const QStringList& command)
{
    commands.append(command);
    return *this;
}

SchoolSeed& SchoolSeed::students(const QString& school, const QStringList& lines, const QString& file)
{
    // The heading already ends in a newline, and each line gets its own, so two lines give three
    // rows. A second list under the same file name replaces the stored bytes but keeps both import
    // commands, so both imports would read the later list.
    QByteArray list(seed::studentListHeading);
    for (const QString& line : lines)
        list += line.toUtf8() + '\n';
    files.insert(file, list);
    return then({QStringLiteral("import-students"), QStringLiteral("--school"), school, file});
}

SchoolSeed SchoolSeed::small()
{
    const QString s = seed::school;
    const QString pw = seed::password;
    // --code is added only for a non-empty code, so the user without a code is created without
    // that option. --password always comes last, so anything appended to the result, such as
    // head's --type 1, follows it.
    auto user = [&](const QString& school, const QString& login, const QString& name, const QString& code) {
        QStringList c{QStringLiteral("add-user"),
                      QStringLiteral("--school"),
                      school,
                      QStringLiteral("--login"),
                      login,
                      QStringLiteral("--name"),
                      name};
        if (!code.isEmpty())
            c << QStringLiteral("--code") << code;
        return c << QStringLiteral("--password") << pw;
    };
    // The small school is a bare seed under seed::school, so its init names S0001 rather than
    // seed::bareSchool.
    SchoolSeed out = bare(s, QStringLiteral("第一中学"));
    // Each step relies only on commands appended before it: disable-user follows the add-user of
    // "gone", and link-class follows the add-class of 2024,0701,002. Class keys use the same
    // year,grade,class order as the student lines.
    out.then({QStringLiteral("add-school"), QStringLiteral("--school"), seed::otherSchool,
              QStringLiteral("--school-name"), QStringLiteral("第二中学")})
        .then(user(s, QStringLiteral("head"), QStringLiteral("校长"), seed::codeHead)
              << QStringLiteral("--type") << QStringLiteral("1"))
        .then(user(s, QStringLiteral("leader"), QStringLiteral("年级长"), seed::codeLeader))
        .then(user(s, QStringLiteral("teachera"), QStringLiteral("甲老师"), seed::codeA))
        .then(user(s, QStringLiteral("teacherb"), QStringLiteral("乙老师"), seed::codeB))
        .then(user(seed::otherSchool, QStringLiteral("outsider"), QStringLiteral("外校老师"),
                   seed::codeOutsider))
        .then(user(s, QStringLiteral("gone"), QStringLiteral("离职老师"), QString()))
        .then({QStringLiteral("disable-user"), QStringLiteral("--login"), QStringLiteral("gone")})
        .students(s, {QStringLiteral("24001,李明,男,1,p1.jpg,2024,0701,001"),
                      QStringLiteral("24002,王芳,女,2,,2024,0701,001"),
                      QStringLiteral("24003,张伟,男,3,,2024,0701,001"),
                      QStringLiteral("24004,刘洋,女,4,,2024,0701,001"),
                      QStringLiteral("24011,陈静,女,1,,2024,0701,002"),
                      QStringLiteral("24012,杨帆,男,2,,2024,0701,002"),
                      QStringLiteral("24013,赵磊,男,3,,2024,0701,002"),
                      QStringLiteral("23001,孙丽,女,1,,2023,0801,001"),
                      QStringLiteral("23002,周强,男,2,,2023,0801,001")})
        .then({QStringLiteral("add-grade"), QStringLiteral("--school"), s, QStringLiteral("--grade"),
               QStringLiteral("0701"), QStringLiteral("--year"), QStringLiteral("2024"),
               QStringLiteral("--name"), QStringLiteral("七年级"), QStringLiteral("--leader"),
               QStringLiteral("leader")})
        .then({QStringLiteral("add-grade"), QStringLiteral("--school"), s, QStringLiteral("--grade"),
               QStringLiteral("0801"), QStringLiteral("--year"), QStringLiteral("2023"),
               QStringLiteral("--name"), QStringLiteral("八年级")})
        .then({QStringLiteral("add-class"), QStringLiteral("--school"), s, QStringLiteral("--class"),
               QStringLiteral("2024,0701,001"), QStringLiteral("--name"), QStringLiteral("1班"),
               QStringLiteral("--head"), QStringLiteral("teachera")})
        .then({QStringLiteral("add-class"), QStringLiteral("--school"), s, QStringLiteral("--class"),
               QStringLiteral("2024,0701,002"), QStringLiteral("--name"), QStringLiteral("2班"),
               QStringLiteral("--alias"), QStringLiteral("实验班")})
        .then({QStringLiteral("link-class"), QStringLiteral("--school"), s, QStringLiteral("--login"),
               QStringLiteral("teacherb"), QStringLiteral("--class"), QStringLiteral("2024,0701,002")});
    // The photo the first student's line names.
    out.files.insert(QStringLiteral("p1.jpg"), QByteArray("\xFF\xD8\xFF\xE0 fake jpeg bytes \xFF\xD9"));
    // Although the photo is inserted last, ServerFixture::seed writes every file before it runs
    // any command, so p1.jpg is in place when import-students runs.
    return out;
}
