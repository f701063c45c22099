#pragma once

#include "result.h"

#include <QString>
#include <QTemporaryDir>

// The client's application folder for a test: a fresh temporary folder that becomes GetAppPath().
// With Content::Installation the installation data of the build is copied in (the initials table
// Chinese.dll and the style library Styles/DPStyle.rcc); the files the client writes there
// (Quorix.ini, QuorixUser.ini, UserData/...) start absent and go with the folder.
class AppFolder
{
public:
    enum class Content
    {
        Installation,
        Empty
    };

    Status prepare(Content content = Content::Installation);
    // Makes this folder GetAppPath() again, after a test pointed the client elsewhere.
    void makeCurrent() const;
    // Links a program of the build into the folder, for code that starts it from there.
    Status linkProgram(const QString& name);

    QString path(const QString& relative = {}) const { return m_dir.filePath(relative); }
    QString iniPath() const { return path(QStringLiteral("Quorix.ini")); }
    QString userIniPath() const { return path(QStringLiteral("QuorixUser.ini")); }

private:
    QTemporaryDir m_dir;
};
