#pragma once

#include "quorixpub.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// An application folder for the data module: the built installation data (initials table and
// style library, from QUORIX_BIN_DIR) copied into a temporary folder that becomes GetAppPath().
class DmAppFolder
{
public:
    bool prepare(QString* error)
    {
        const QString bin = QString::fromUtf8(QUORIX_BIN_DIR);
        if (!m_dir.isValid() || !QDir().mkpath(m_dir.filePath(QStringLiteral("Styles")))) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        for (const QString& name : {QStringLiteral("Chinese.dll"), QStringLiteral("Styles/DPStyle.rcc")}) {
            if (!QFile::copy(bin + QLatin1Char('/') + name, m_dir.filePath(name))) {
                *error = QStringLiteral("missing installation data: ") + bin + QLatin1Char('/') + name;
                return false;
            }
        }
        SetAppPath(m_dir.path());
        return true;
    }
    QString path(const QString& relative = {}) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
};
