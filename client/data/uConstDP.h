#pragma once

#include <QString>

#include "schoolparams.h"

// Fixed codes and texts of the evaluation, group, attendance and parameter data.
namespace dpconst {

// Object type of an evaluation record.
inline const QString kObjStudent = QStringLiteral("S");
inline const QString kObjClass = QStringLiteral("C");
inline const QString kObjGroup = QStringLiteral("G");
inline const QString kWholeClassCode = QStringLiteral("ALL");

// Item types.
inline const QString kPraise = QStringLiteral("+");
inline const QString kImprove = QStringLiteral("-");

// Parameters kept on the server.
inline const QString kParamShowScore = schoolparams::kShowScore;
inline const QString kParamGroupRule = schoolparams::kGroupRule;
inline const QString kParamRangeSpeed = schoolparams::kRangeSpeed;
inline const QString kSystemUser = schoolparams::kSystemUser;
inline constexpr int kDefaultRangeSpeed = schoolparams::kDefaultRangeSpeed;

// Per-user settings kept with the user's configuration (ReadUserConfig / WriteUserConfig).
inline const QString kUserImageSize = QStringLiteral("ImageSize");
inline const QString kUserOrderHideNegative = QStringLiteral("OrderHideNegative");

// Group rule: 0 a group's points are its members' sum, 1 groups and students scored separately.
inline constexpr int kGroupRuleSum = 0;
inline constexpr int kGroupRuleSeparate = 1;
inline const QString kDefaultGroupImage = QStringLiteral("group");

// Attendance states.
inline constexpr int kKqPresent = 0;
inline constexpr int kKqLate = 1;
inline constexpr int kKqAbsent = 2;
inline constexpr int kKqLeave = 3;

// Error box prefixes; the failure's own text follows.
inline const QString kReadError = QStringLiteral("读取数据发生错误：");
inline const QString kSaveError = QStringLiteral("保存数据发生错误：");
inline const QString kDeleteError = QStringLiteral("删除数据发生错误：");
inline const QString kDeleteKqError = QStringLiteral("删除考勤数据发生错误：");
inline const QString kPhotoError = QStringLiteral("学生照片下载发生错误：");
inline QString saveItemError(const QString& name)
{
    return QStringLiteral("保存点评类型 ") + name + QStringLiteral(" 发生错误：");
}
inline QString deleteItemError(const QString& name)
{
    return QStringLiteral("删除点评类型 ") + name + QStringLiteral(" 发生错误：");
}

inline const QString kUnknownClass = QStringLiteral("未知");
inline const QString kWholeClassName = QStringLiteral("全班");
inline const QString kGroupPrefix = QStringLiteral("分组 ");
inline const QString kUnknownGroup = QStringLiteral("分组 ***");
inline const QString kScoreUnit = QStringLiteral("分");

inline const QString kWaitSchoolData = QStringLiteral("正在读取我的班级列表......");
inline const QString kWaitPhotos = QStringLiteral("正在下载学生照片......");

} // namespace dpconst
