#pragma once

// Shared by the benchmarks that drive the real client: a local server with the demo school and
// the demo teacher signed in.
#include "accountsession.h"
#include "result.h"
#include "serverfixture.h"

namespace bench {

inline Status startDemoAndSignIn(ServerFixture& server)
{
    QString error;
    QString out;
    QString err;
    if (server.run({QStringLiteral("demo")}, &out, &err) != 0 || !server.start(&error))
        return Error{QStringLiteral("server: ") + err + error};
    const auto hint = AccountSession::queryDemoHint(QStringLiteral("127.0.0.1"), server.port(), 5000);
    if (!hint || !hint->has_value())
        return Error{QStringLiteral("the demo server names no demo teacher")};
    if (Status s = AccountSession::instance().signIn(QStringLiteral("127.0.0.1"), server.port(),
                                                     hint->value().user, hint->value().password);
        !s)
        return Error{QStringLiteral("sign-in: ") + s.error()};
    return {};
}

} // namespace bench
