#pragma once

#include <QList>
#include <QString>

// School-wide defaults that a new database starts with.
namespace defaults {

// The user code under which the defaults are stored.
inline QString systemUser()
{
    return QStringLiteral("SYSTEM");
}

struct Param
{
    QString id;
    QString value;
};

// "ShowScore", "GroupRule", "RangeSpeed" with their default values.
QList<Param> params();

struct Item
{
    QString name;
    QString type; // "+" praise, "-" needs improvement
    int value = 1;
    QString image; // BY001..BY022, PP001..PP008
};

// The evaluation items a teacher starts with: one praise item per icon BY001 to BY022 and one
// needs-improvement item per icon PP001 to PP008.
QList<Item> items();

} // namespace defaults
