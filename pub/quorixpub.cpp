#include "quorixpub.h"

namespace {
QString g_appPath;
QString g_appName;
} // namespace

void SetAppPath(const QString& path)
{
    g_appPath = path;
}

QString GetAppPath()
{
    return g_appPath;
}

void SetAppName(const QString& name)
{
    g_appName = name;
}

QString GetAppName()
{
    return g_appName;
}
