#pragma once

#include "callcontext.h"
#include "remotemethods.h"
#include "remoteprotocol.h"

#include <QHash>
#include <QString>

class Database;

// One served method: its entry of the shared table (object, name, argument count, whether it
// writes, whether it needs a session) and the handler, which returns the call's result and may
// change arguments (by reference).
struct MethodDef
{
    const RemoteMethod* remote = nullptr;
    QVariant (*handler)(CallContext&) = nullptr;
};

// What one call did, for the server's call log.
struct CallOutcome
{
    QString object;
    QString method;
    QString user; // the caller's login, empty before sign-in
    bool ok = false;
    QString error;
    bool databaseFailed = false; // the database, not the call's own checks, refused it
};

// Serves requests against one database connection: finds the method, checks the session and
// the arguments, runs the handler in one transaction (all or nothing) and builds the reply.
// Never throws; every failure becomes an error reply. A connection found dead after a failed
// call is opened again, and the call retried once when nothing of it can have been committed.
class Dispatcher
{
public:
    Dispatcher(Database& db, ServiceSettings settings);

    RemoteReply handle(const RemoteRequest& request, CallOutcome* outcome = nullptr);
    // Whether the request names a method that changes stored data (an unknown method does not).
    bool writes(const RemoteRequest& request) const;

    static const QList<MethodDef>& methods();

private:
    // One attempt at the call: session, then the handler in its transaction. Throws on failure.
    void run(const MethodDef& def, const RemoteRequest& request, RemoteReply& reply, CallOutcome& out);
    UserInfo authenticate(CallContext& ctx, const QString& token);

    Database& m_db;
    ServiceSettings m_settings;
    QHash<QString, const MethodDef*> m_byName;
};

// Method tables of the services (one per source file).
QList<MethodDef> sessionMethods();
QList<MethodDef> structureMethods();
QList<MethodDef> evaluationMethods();
QList<MethodDef> groupMethods();
QList<MethodDef> attendanceMethods();
QList<MethodDef> systemMethods();
