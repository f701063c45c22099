#pragma once

#include "result.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QTime>

// The demo school: a complete, lively school (structure, people, photos, evaluation items,
// parameters and some weeks of evaluation and attendance history) made up from a seed and a
// day. Pure: no database, no network, no clock; the same options give the same school, byte
// for byte. The server stores what it returns (`quorix-server demo`). Layout and choices:
// docs/demo.md.
//
// Every struct mirrors one table; the comment on a member names the field it fills.

struct DemoOptions
{
    quint32 seed = 20260901;
    QDate today;   // the day the school is made on; the history ends here (required)
    QTime timeNow; // records of today only before this time; invalid: the whole school day
    QString schoolCode = QStringLiteral("44030500001"); // SchoolCode, 11 characters
    QString schoolName = QStringLiteral("南山区演示实验中学");
    int weeks = 4;                                 // full weeks of history before the current week
    QString password = QStringLiteral("demo1234"); // every demo account's password
    bool withPhotos = true;                        // false: imgfile set, photo bytes left empty
    QSize photoSize{120, 150};
};

// One row of the grade-name table (GetGradeNames).
struct DemoGradeName
{
    QString gradeCode; // skeyid
    QString name;      // sValue, e.g. "七年级"
    friend bool operator==(const DemoGradeName&, const DemoGradeName&) = default;
};

// One row of the class-name table (GetClassNames).
struct DemoClassName
{
    QString classCode; // ClassCode, "001"
    QString name;      // ClassName, "1班"
    friend bool operator==(const DemoClassName&, const DemoClassName&) = default;
};

// A grade of the current school year (QGrades / QGradeListByCode).
struct DemoGrade
{
    QString gradeCode;      // GradeCode, 4 characters
    int inYear = 0;         // InYear, the year the grade entered the school
    QString teacherCode;    // TeacherCode, grade leader
    QString subTeacherCode; // SubTeacherCode, deputy grade leader
    bool current = true;    // bCurGrade 'Y'
    friend bool operator==(const DemoGrade&, const DemoGrade&) = default;
};

// A class (QGradeClasses / QGradeClassesByCode).
struct DemoClass
{
    int inYear = 0;          // InYear
    QString gradeCode;       // GradeCode
    QString classCode;       // ClassCode, 3 characters
    QString aliasName;       // AliasName, empty for most classes
    QString headTeacherCode; // TeacherCode, the head teacher
    friend bool operator==(const DemoClass&, const DemoClass&) = default;
};

// A user who signs in: the teachers and the head of school (QTeachers lists them all).
struct DemoTeacher
{
    QString code;     // sCode / TeacherCode / user code: braced GUID text, 38 characters
    QString name;     // sName
    QString login;    // sign-in name, lower-case ASCII ("wangli"; the head of school "admin")
    QString password; // plain demo password; store only its hash
    int userType = 0; // 0 teacher, 1 head of school (sees the whole school)
    friend bool operator==(const DemoTeacher&, const DemoTeacher&) = default;
};

// A teacher teaches a class: the link behind QGradeClassesByCode and QGradeListByCode.
struct DemoTeaching
{
    QString teacherCode;
    int inYear = 0;
    QString gradeCode;
    QString classCode;
    bool headTeacher = false; // the class's head teacher
    friend bool operator==(const DemoTeaching&, const DemoTeaching&) = default;
};

// A student (QPictListByClass) with the bytes of his or her photo.
struct DemoStudent
{
    QString code;    // sCode, entry year + grade code + class code + 2-digit class number
    QString name;    // sName
    QString sex;     // sSex, "男" or "女"
    int classNo = 0; // iClassNo, 1..n
    QString no;      // sNo, the class number as the roster writes it ("07")
    QString imgfile; // imgfile, "<sCode>.jpg"; empty for the few students without a photo
    int inYear = 0;  // InYear
    QString gradeCode;
    QString classCode;
    QByteArray photo; // JPEG; stored as StudentPics\<school code>\0\<imgfile>
    friend bool operator==(const DemoStudent&, const DemoStudent&) = default;
};

// An evaluation item (QDPItems). Items are kept per teacher: the history of each teacher uses
// the same default list, which the server copies to every user.
struct DemoItem
{
    QString name;  // ItemName
    QString type;  // ItemType, "+" praise or "-" needs improvement
    int value = 0; // ItemValue, positive
    QString image; // ItemImage, BY001..BY022 or PP001..PP008
    friend bool operator==(const DemoItem&, const DemoItem&) = default;
};

// A parameter row (QParams); the demo writes only the school-wide "SYSTEM" defaults.
struct DemoParam
{
    QString userCode; // UserCode
    QString paramId;  // ParamID
    QString value;    // ParamValue
    friend bool operator==(const DemoParam&, const DemoParam&) = default;
};

// An evaluation record (QDPDetails). The server gives each its ID when storing it.
struct DemoRecord
{
    int inYear = 0;
    QString gradeCode;
    QString classCode;
    QString itemName;
    QString itemType;   // "+" or "-"
    int itemValue = 0;  // signed: negative for needs improvement
    QString objectType; // DPObjectType: "S" student, "G" group, "C" whole class
    QString objectCode; // DPObjectCode: sCode, group ID or "ALL"
    QString teacherCode;
    QDateTime createDate; // local time
    friend bool operator==(const DemoRecord&, const DemoRecord&) = default;
};

// The points of one student with one teacher (QDPScore is asked per teacher), following
// exactly from that teacher's records of the class.
struct DemoScore
{
    QString teacherCode;
    QString studentCode; // StudentCode
    int byScore = 0;     // BYScore, >= 0
    int ppScore = 0;     // PPScore, <= 0
    int totalScore() const { return byScore + ppScore; }
    friend bool operator==(const DemoScore&, const DemoScore&) = default;
};

struct DemoGroupMember
{
    QString studentCode; // StudentCode
    QDateTime createDate;
    friend bool operator==(const DemoGroupMember&, const DemoGroupMember&) = default;
};

// A group of one teacher in one class (QGroupAndItems), with its members.
struct DemoGroup
{
    QString id; // ID, braced GUID text, 38 characters
    QString name;
    QString image = QStringLiteral("group");
    int byScore = 0; // group records under group rule 1; 0 under rule 0 (the members carry them)
    int ppScore = 0;
    QDateTime createDate;
    int inYear = 0;
    QString gradeCode;
    QString classCode;
    QString teacherCode;
    QList<DemoGroupMember> members;
    friend bool operator==(const DemoGroup&, const DemoGroup&) = default;
};

enum DemoKqState : int
{
    KqPresent = 0,
    KqLate = 1,
    KqAbsent = 2,
    KqLeave = 3
};

struct DemoKqDetail
{
    QString studentCode;
    int state = KqPresent; // KqState
    QDateTime createDate;
    friend bool operator==(const DemoKqDetail&, const DemoKqDetail&) = default;
};

// An attendance record with its details: only students who were not present, at least one
// (the client saves a record only together with a detail).
struct DemoKqRecord
{
    int inYear = 0;
    QString gradeCode;
    QString classCode;
    QString teacherCode;
    QDate kqDate;
    QDateTime createDate;
    QList<DemoKqDetail> details; // KqID: the record they belong to
    friend bool operator==(const DemoKqRecord&, const DemoKqRecord&) = default;
};

struct DemoSchool
{
    QString code; // SchoolCode
    QString name;
    QList<DemoGradeName> gradeNames;
    QList<DemoClassName> classNames;
    QList<DemoGrade> grades;
    QList<DemoClass> classes;
    QList<DemoTeacher> teachers; // the teachers, then the head of school
    QList<DemoTeaching> teachings;
    QList<DemoStudent> students; // grouped by class, in class-number order
    QList<DemoItem> items;       // the default list (demoDefaultItems)
    QList<DemoParam> params;
    QList<DemoRecord> records; // in time order
    QList<DemoScore> scores;   // one per teacher and student of the teacher's classes
    QList<DemoGroup> groups;
    QList<DemoKqRecord> attendance; // in time order
    friend bool operator==(const DemoSchool&, const DemoSchool&) = default;
};

// The options' problems, as a message for the IT person who typed them.
Status checkDemoOptions(const DemoOptions& options);

// Makes the school; fails only on options that checkDemoOptions refuses.
Result<DemoSchool> generateDemoSchool(const DemoOptions& options);

// The praise (BY001..BY022) and needs-improvement (PP001..PP008) items every user starts with.
QList<DemoItem> demoDefaultItems();

// The school-wide parameter defaults: ShowScore 0, GroupRule 0, RangeSpeed 5, user "SYSTEM".
QList<DemoParam> demoDefaultParams();

// The first year of the school year that `day` falls in (school years start in September).
int demoSchoolYear(const QDate& day);
