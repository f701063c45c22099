#pragma once

// For the tests that drive the real main window: the installation data copied into a temporary
// application folder, a local server with the demo school, and its demo teacher signed in.
#include "accountsession.h"
#include "quorixpub.h"
#include "result.h"
#include "serverfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

inline Status startDemoClient(ServerFixture& server, const QTemporaryDir& appDir)
{
    QDir().mkpath(appDir.filePath(QStringLiteral("Styles")));
    for (const QString& file : {QStringLiteral("Chinese.dll"), QStringLiteral("Styles/DPStyle.rcc")})
        if (!QFile::copy(QStringLiteral(QUORIX_BIN_DIR "/") + file, appDir.filePath(file)))
            return Error{QStringLiteral("cannot copy ") + file};
    SetAppPath(appDir.path());
    QString error;
    QString out;
    QString err;
    if (server.run({QStringLiteral("demo")}, &out, &err) != 0)
        return Error{QStringLiteral("demo: ") + err};
    if (!server.start(&error))
        return Error{QStringLiteral("server: ") + error};
    const auto hint = AccountSession::queryDemoHint(QStringLiteral("127.0.0.1"), server.port(), 5000);
    if (!hint || !hint->has_value())
        return Error{QStringLiteral("the demo server names no demo teacher")};
    return AccountSession::instance().signIn(QStringLiteral("127.0.0.1"), server.port(), hint->value().user,
                                             hint->value().password);
}
