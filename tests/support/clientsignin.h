#pragma once

#include "result.h"

#include <QString>
#include <QStringList>

class ServerFixture;

// Starts the fixture's server (seeded before) and signs the teacher in through the account
// library, as the client's sign-in box would.
Status startAndSignIn(ServerFixture& server, const QString& login, const QString& password,
                      const QStringList& serveArgs = {});
// Creates the demo school, starts the server and signs in the demo teacher it names.
Status startDemoAndSignIn(ServerFixture& server);
