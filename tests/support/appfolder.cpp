/*
 * Creates a fresh temporary application folder for a client test and makes it the client's
 * application path. With Installation content it first copies in the build's installation data.
 * linkProgram can add a program of the build afterwards.
 */
#include "appfolder.h"

#include "builtfiles.h"
#include "quorixpub.h"

#include <QDir>
#include <QFile>

Status AppFolder::prepare(Content content)
{
    if (!m_dir.isValid())
        return Error{QStringLiteral("no temporary folder: ") + m_dir.errorString()};
    if (content == Content::Installation) {
        QDir().mkpath(path(QStringLiteral("Styles")));
        for (const QString& name : {QStringLiteral("Chinese.dll"), QStringLiteral("Styles/DPStyle.rcc")}) {
            // QFile::copy does not overwrite, so a second prepare on the same folder stops here
            // and returns an error.
            if (!QFile::copy(builtFile(name), path(name)))
                return Error{QStringLiteral("missing installation data: ") + builtFile(name)};
        }
    }
    makeCurrent();
    return {};
}

void AppFolder::makeCurrent() const
{
    SetAppPath(m_dir.path());
}

Status AppFolder::linkProgram(const QString& name)
{
    if (!QFile::link(builtFile(name), path(name)))
        return Error{QStringLiteral("cannot link ") + builtFile(name)};
    return {};
}
