/*
 * Gives client tests a running fixture server with a signed-in teacher. The demo path seeds the
 * demo school first. It then asks the server itself which account to use, so no credentials are
 * hard-coded.
 */
#include "clientsignin.h"

#include "accountsession.h"
#include "serverfixture.h"

Status startAndSignIn(ServerFixture& server, const QString& login, const QString& password,
                      const QStringList& serveArgs)
{
    QString error;
    if (!server.start(&error, serveArgs))
        return Error{QStringLiteral("server: ") + error};
    return AccountSession::instance().signIn(server.host(), server.port(), login, password);
}

Status startDemoAndSignIn(ServerFixture& server)
{
    QString error;
    if (!server.seed(SchoolSeed::demo(), &error))
        return Error{QStringLiteral("demo: ") + error};
    if (!server.start(&error))
        return Error{QStringLiteral("server: ") + error};
    // Both a failed query and an answer that names no teacher end in the same error, before any
    // sign-in is tried.
    const auto hint = AccountSession::queryDemoHint(server.host(), server.port(), 5000);
    if (!hint || !hint->has_value())
        return Error{QStringLiteral("the demo server names no demo teacher")};
    return AccountSession::instance().signIn(server.host(), server.port(), hint->value().user,
                                             hint->value().password);
}
