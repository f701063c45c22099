#pragma once

#include <QList>
#include <QString>

// The parameters every school keeps on its server, with the values a new school starts with.
// The server seeds them, the demo school writes them and the client falls back on them, so
// their names and defaults live here once.
namespace schoolparams {

inline const QString kShowScore = QStringLiteral("ShowScore");
inline const QString kGroupRule = QStringLiteral("GroupRule");
inline const QString kRangeSpeed = QStringLiteral("RangeSpeed");

// Parameters whose user code is this apply to every teacher without one of their own.
inline const QString kSystemUser = QStringLiteral("SYSTEM");

inline constexpr int kDefaultShowScore = 0;
inline constexpr int kDefaultGroupRule = 0;
inline constexpr int kDefaultRangeSpeed = 5;

struct Param
{
    QString id;
    QString value;
};

inline QList<Param> defaults()
{
    return {
        {kShowScore, QString::number(kDefaultShowScore)},
        {kGroupRule, QString::number(kDefaultGroupRule)},
        {kRangeSpeed, QString::number(kDefaultRangeSpeed)},
    };
}

} // namespace schoolparams
