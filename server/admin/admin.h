#pragma once

#include "result.h"
#include "storage/classref.h"

#include <QString>

class Database;

// The IT person's tasks behind the command line: schools, users, grades, classes and links.
// Each runs in one transaction.
namespace admin {

Status addSchool(Database& db, const QString& code, const QString& name);

struct NewUser
{
    QString school;
    QString login;
    QString name;
    QString password;
    int type = 0;
    QString code; // teacher code; empty: a new braced GUID
};
// Returns the teacher code.
Result<QString> addUser(Database& db, const NewUser& user);
Status setPassword(Database& db, const QString& login, const QString& password);
Status setDisabled(Database& db, const QString& login, bool disabled);

struct NewGrade
{
    QString school;
    QString grade;
    qint64 year = 0;
    QString name; // grade name for the grade-name table; empty keeps the one there
    QString leaderLogin;
    QString deputyLogin;
    bool current = true;
};
Status addGrade(Database& db, const NewGrade& grade);

struct NewClass
{
    ClassRef ref;
    QString name; // class name for the class-name table; empty keeps the one there
    QString alias;
    QString headLogin;
};
Status addClass(Database& db, const NewClass& cls);

// Links a teacher to a class he or she teaches.
Status linkClass(Database& db, const QString& login, const ClassRef& ref);

// Validation shared with the importers.
bool validSchoolCode(const QString& code);
bool validGradeCode(const QString& code);
bool validClassCode(const QString& code);
bool validYear(qint64 year);

// The teacher code of a login; empty when unknown.
QString teacherCode(Database& db, const QString& login);

} // namespace admin
