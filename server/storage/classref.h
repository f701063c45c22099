#pragma once

#include <QString>

// A class as the client names it: entry year, grade code, class code (within the caller's school).
struct ClassRef
{
    QString school;
    qint64 year = 0;
    QString grade;
    QString cls;
};
