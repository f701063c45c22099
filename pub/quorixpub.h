#pragma once

#include <QString>

// The account library: application path and name for now; sign-in and the shared boxes follow.
void SetAppPath(const QString& path);
QString GetAppPath();
void SetAppName(const QString& name);
QString GetAppName();
