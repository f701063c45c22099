#pragma once

#include "remoteprotocol.h"

#include <QString>
#include <QStringView>

#include <array>
#include <string_view>

// Every remote method of the system, named once for both ends: the client and the updater call
// through these entries, the server's method tables serve them. The names travel on the wire and
// match without regard to case; they must never change.
struct RemoteMethod
{
    std::string_view object;  // the remote object that serves it
    std::string_view name;    // the method
    int argCount = 0;         // exactly this many arguments, by value and by reference
    bool writes = false;      // changes stored data (the server serialises it with other writes)
    bool needsSession = true; // refused without a valid session token

    QString objectName() const { return QString::fromLatin1(object.data(), qsizetype(object.size())); }
    QString methodName() const { return QString::fromLatin1(name.data(), qsizetype(name.size())); }
    bool isObject(QStringView other) const
    {
        return other.compare(QLatin1String(object.data(), qsizetype(object.size())), Qt::CaseInsensitive) ==
               0;
    }
    bool is(QStringView otherObject, QStringView otherMethod) const
    {
        return isObject(otherObject) &&
               otherMethod.compare(QLatin1String(name.data(), qsizetype(name.size())), Qt::CaseInsensitive) ==
                   0;
    }
};

namespace remote {

// The remote objects.
namespace object {
inline constexpr std::string_view Session = "QuorixPub.Session";
inline constexpr std::string_view StudentQry = "QuorixPub.StudentQry";
inline constexpr std::string_view SysQry = "QuorixPub.SysQry";
inline constexpr std::string_view SysUp = "QuorixPub.SysUp";
inline constexpr std::string_view DPQuery = "QuorixDPQuery.DPQuery";
inline constexpr std::string_view DPUpdate = "QuorixDPUpdate.DPUpdate";
// The updater's object, served on the update port without sign-in or database.
inline constexpr std::string_view Update = "DuRavUveri.RuDuDuzUdeda";
} // namespace object

// Sign-in and the session.
inline constexpr RemoteMethod Login{
    .object = object::Session, .name = "Login", .argCount = 2, .needsSession = false};
inline constexpr RemoteMethod Logout{
    .object = object::Session, .name = "Logout", .argCount = 0, .writes = true};
inline constexpr RemoteMethod WhoAmI{.object = object::Session, .name = "WhoAmI", .argCount = 0};
inline constexpr RemoteMethod RtxLogin{
    .object = object::Session, .name = "RtxLogin", .argCount = 4, .needsSession = false};
inline constexpr RemoteMethod DemoHint{
    .object = object::Session, .name = "DemoHint", .argCount = 0, .needsSession = false};

// The school's structure.
inline constexpr RemoteMethod QGrades{.object = object::StudentQry, .name = "QGrades", .argCount = 2};
inline constexpr RemoteMethod QGradeListByCode{
    .object = object::StudentQry, .name = "QGradeListByCode", .argCount = 3};
inline constexpr RemoteMethod QTeachers{.object = object::StudentQry, .name = "QTeachers", .argCount = 2};
inline constexpr RemoteMethod QGradeClasses{
    .object = object::StudentQry, .name = "QGradeClasses", .argCount = 4};
inline constexpr RemoteMethod QGradeClassesByCode{
    .object = object::StudentQry, .name = "QGradeClassesByCode", .argCount = 5};
inline constexpr RemoteMethod QGradeStudCount{
    .object = object::StudentQry, .name = "QGradeStudCount", .argCount = 4};
inline constexpr RemoteMethod QPictListByClass{
    .object = object::StudentQry, .name = "QPictListByClass", .argCount = 6};
inline constexpr RemoteMethod GetGradeNames{.object = object::SysQry, .name = "GetGradeNames", .argCount = 2};
inline constexpr RemoteMethod GetClassNames{.object = object::SysQry, .name = "GetClassNames", .argCount = 2};

// Files, parameters, the last class, logs and client information.
inline constexpr RemoteMethod SFileToVar{.object = object::SysQry, .name = "SFileToVar", .argCount = 1};
inline constexpr RemoteMethod QParams{.object = object::DPQuery, .name = "QParams", .argCount = 2};
inline constexpr RemoteMethod UpParams{
    .object = object::DPUpdate, .name = "UpParams", .argCount = 3, .writes = true};
inline constexpr RemoteMethod UpClassLogin{
    .object = object::SysUp, .name = "UpClassLogin", .argCount = 5, .writes = true};
inline constexpr RemoteMethod AddLogs{
    .object = object::SysUp, .name = "AddLogs", .argCount = 5, .writes = true};
inline constexpr RemoteMethod UpAllClientInfo{
    .object = object::SysUp, .name = "UpAllClientInfo", .argCount = 3, .writes = true};

// Evaluation items, records and score totals.
inline constexpr RemoteMethod QDPItems{.object = object::DPQuery, .name = "QDPItems", .argCount = 1};
inline constexpr RemoteMethod UpDPType{
    .object = object::DPUpdate, .name = "UpDPType", .argCount = 1, .writes = true};
inline constexpr RemoteMethod DelDPType{
    .object = object::DPUpdate, .name = "DelDPType", .argCount = 2, .writes = true};
inline constexpr RemoteMethod QDPDetails{.object = object::DPQuery, .name = "QDPDetails", .argCount = 7};
// The period's records summed per item, kind and object (QDPDetails' arguments).
inline constexpr RemoteMethod QDPSummary{.object = object::DPQuery, .name = "QDPSummary", .argCount = 7};
// The period's records of one item and/or of one student (QDPDetails' arguments, then the item
// name, the student code and the student's group; empty for all).
inline constexpr RemoteMethod QDPDetailsFor{
    .object = object::DPQuery, .name = "QDPDetailsFor", .argCount = 10};
inline constexpr RemoteMethod UpDPDetails{
    .object = object::DPUpdate, .name = "UpDPDetails", .argCount = 3, .writes = true};
inline constexpr RemoteMethod DelDPData{
    .object = object::DPUpdate, .name = "DelDPData", .argCount = 1, .writes = true};
inline constexpr RemoteMethod QDPScore{.object = object::DPQuery, .name = "QDPScore", .argCount = 5};
inline constexpr RemoteMethod UpDPScores{
    .object = object::DPUpdate, .name = "UpDPScores", .argCount = 3, .writes = true};

// Groups.
inline constexpr RemoteMethod QGroupAndItems{
    .object = object::DPQuery, .name = "QGroupAndItems", .argCount = 6};
inline constexpr RemoteMethod AddGroup{
    .object = object::DPUpdate, .name = "AddGroup", .argCount = 8, .writes = true};
inline constexpr RemoteMethod UpGroup{
    .object = object::DPUpdate, .name = "UpGroup", .argCount = 2, .writes = true};
inline constexpr RemoteMethod UpGroupItems{
    .object = object::DPUpdate, .name = "UpGroupItems", .argCount = 2, .writes = true};
inline constexpr RemoteMethod DelGroup{
    .object = object::DPUpdate, .name = "DelGroup", .argCount = 1, .writes = true};
inline constexpr RemoteMethod UpBatchGroups{
    .object = object::DPUpdate, .name = "UpBatchGroups", .argCount = 3, .writes = true};
inline constexpr RemoteMethod UpRegrouping{
    .object = object::DPUpdate, .name = "UpRegrouping", .argCount = 3, .writes = true};
inline constexpr RemoteMethod AddGroupWithItems{
    .object = object::DPUpdate, .name = "AddGroupWithItems", .argCount = 9, .writes = true};

// Attendance.
inline constexpr RemoteMethod QKQInfos{.object = object::DPQuery, .name = "QKQInfos", .argCount = 7};
inline constexpr RemoteMethod QKQDetail{.object = object::DPQuery, .name = "QKQDetail", .argCount = 1};
inline constexpr RemoteMethod QKQInfoAndDetail{
    .object = object::DPQuery, .name = "QKQInfoAndDetail", .argCount = 8};
inline constexpr RemoteMethod UpKQData{
    .object = object::DPUpdate, .name = "UpKQData", .argCount = 3, .writes = true};
inline constexpr RemoteMethod UpKQPerson{
    .object = object::DPUpdate, .name = "UpKQPerson", .argCount = 3, .writes = true};
inline constexpr RemoteMethod DelKQData{
    .object = object::DPUpdate, .name = "DelKQData", .argCount = 1, .writes = true};

// The update service.
inline constexpr RemoteMethod GetAppNewVersion{
    .object = object::Update, .name = "GetAppNewVersion", .argCount = 2, .needsSession = false};
inline constexpr RemoteMethod GetAppDownFiles{
    .object = object::Update, .name = "GetAppDownFiles", .argCount = 2, .needsSession = false};
inline constexpr RemoteMethod GetReleaseManifest{
    .object = object::Update, .name = "GetReleaseManifest", .argCount = 2, .needsSession = false};
inline constexpr RemoteMethod FileToVariantEx{
    .object = object::Update, .name = "FileToVariantEx", .argCount = 4, .needsSession = false};

// The whole table, for the servers to check their own tables against.
inline constexpr std::array all{
    &Login,
    &Logout,
    &WhoAmI,
    &RtxLogin,
    &DemoHint,
    &QGrades,
    &QGradeListByCode,
    &QTeachers,
    &QGradeClasses,
    &QGradeClassesByCode,
    &QGradeStudCount,
    &QPictListByClass,
    &GetGradeNames,
    &GetClassNames,
    &SFileToVar,
    &QParams,
    &UpParams,
    &UpClassLogin,
    &AddLogs,
    &UpAllClientInfo,
    &QDPItems,
    &UpDPType,
    &DelDPType,
    &QDPDetails,
    &QDPSummary,
    &QDPDetailsFor,
    &UpDPDetails,
    &DelDPData,
    &QDPScore,
    &UpDPScores,
    &QGroupAndItems,
    &AddGroup,
    &UpGroup,
    &UpGroupItems,
    &DelGroup,
    &UpBatchGroups,
    &UpRegrouping,
    &AddGroupWithItems,
    &QKQInfos,
    &QKQDetail,
    &QKQInfoAndDetail,
    &UpKQData,
    &UpKQPerson,
    &DelKQData,
    &GetAppNewVersion,
    &GetAppDownFiles,
    &GetReleaseManifest,
    &FileToVariantEx,
};

// Compile-time checks of the table: no two entries answer to one name (names match without regard
// to case), every argument count fits the protocol, and no method that writes goes without a
// session.
constexpr bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

constexpr bool tableIsSound()
{
    for (const RemoteMethod* m : all) {
        if (m->argCount < 0 || m->argCount > remoteprotocol::MaxArguments || m->name.empty() ||
            m->object.empty())
            return false;
        if (!m->needsSession && m->writes)
            return false;
    }
    // Entries are told apart by position: comparing the addresses of two different objects is not a
    // constant expression under every compiler mode (GCC with sanitizers refuses it).
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            if (sameName(all[i]->object, all[j]->object) && sameName(all[i]->name, all[j]->name))
                return false;
        }
    }
    return true;
}
static_assert(tableIsSound(), "the remote method table has a duplicate or an impossible entry");

inline QString objectName(std::string_view name)
{
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

} // namespace remote
