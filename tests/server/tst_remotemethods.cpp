// The shared table of remote methods against what the server serves: every entry is served by
// exactly one service under its own names, with its argument count and session rule, and nothing
// is served that the table does not hold.
#include "calls/dispatcher.h"
#include "remotemethods.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "update/releasestore.h"
#include "update/updateservice.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Owns one database in a temporary directory, a Dispatcher over it, and an UpdateService over a
// release store. serve() routes each table entry to whichever of the two owns its object.
class TestRemoteMethods : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The schema is migrated before the Dispatcher is built on the database. The ReleaseStore
    // exists before UpdateService takes it. The members are destroyed in reverse order: the
    // services first, then the database, then the temporary directory.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        DbConfig config;
        config.sqlitePath = m_root.filePath(QStringLiteral("quorix.db"));
        auto opened = Database::open(config);
        // error() is read only when opening failed.
        QVERIFY2(opened.ok(), qPrintable(opened.ok() ? QString() : opened.error()));
        m_db = std::move(*opened);
        QVERIFY(schema::migrate(*m_db).ok());
        m_dispatcher = std::make_unique<Dispatcher>(*m_db, ServiceSettings{});
        m_store = std::make_unique<ReleaseStore>(m_root.filePath(QStringLiteral("releases")));
        m_updates = std::make_unique<UpdateService>(*m_store);
    }

    void everyMethodIsServedOnce()
    {
        QList<const RemoteMethod*> served;
        for (const MethodDef& def : Dispatcher::methods()) {
            // The Dispatcher must serve no method of the Update object; those belong to
            // UpdateService alone.
            QVERIFY2(!def.remote->isObject(remote::objectName(remote::object::Update)),
                     def.remote->name.data());
            QVERIFY(def.handler);
            served.append(def.remote);
        }
        for (const RemoteMethod* m : UpdateService::methods()) {
            QVERIFY2(m->isObject(UpdateService::objectName()), m->name.data());
            served.append(m);
        }
        const QSet<const RemoteMethod*> table(remote::all.begin(), remote::all.end());
        // No method may be served that is missing from the table.
        for (const RemoteMethod* m : served)
            QVERIFY2(table.contains(m), qPrintable(m->methodName() + QStringLiteral(" is not in the table")));
        // Each table entry is served exactly once, so a method served by both services, or twice
        // by one, fails.
        for (const RemoteMethod* m : remote::all)
            QVERIFY2(served.count(m) == 1,
                     qPrintable(m->methodName() + QStringLiteral(" is not served once")));
    }

    void namesAndCountsAreTheTables_data()
    {
        QTest::addColumn<const RemoteMethod*>("method");
        for (const RemoteMethod* m : remote::all)
            QTest::newRow(m->name.data()) << m;
    }

    // Each entry reaches its handler under its own names, in any case, and the table's argument
    // count is the one enforced: one argument more is refused with the count.
    void namesAndCountsAreTheTables()
    {
        QFETCH(const RemoteMethod*, method);
        RemoteRequest request;
        // The object name is upper-cased and the method name lower-cased, so the lookup must
        // ignore case.
        request.object = method->objectName().toUpper();
        request.method = method->methodName().toLower();
        // The loop runs to argCount inclusive, so it appends one argument too many, e.g. a
        // two-argument method gets three.
        for (int i = 0; i <= method->argCount; ++i) {
            request.args.append(QVariant());
            request.byRef.append(false);
        }
        const RemoteReply reply = serve(*method, request);
        QVERIFY(!reply.ok);
        // The message gives the method name, the count it needs, and the count it received.
        QCOMPARE(reply.error, QStringLiteral("参数个数错误：%1 需要 %2 个参数，收到 %3 个")
                                  .arg(method->methodName())
                                  .arg(method->argCount)
                                  .arg(method->argCount + 1));
    }

    void sessionRuleIsTheTables_data() { namesAndCountsAreTheTables_data(); }

    // With the right count and no session, exactly the methods the table lets go without one get
    // past the session check.
    void sessionRuleIsTheTables()
    {
        QFETCH(const RemoteMethod*, method);
        RemoteRequest request;
        request.object = method->objectName();
        request.method = method->methodName();
        // Exactly argCount null arguments, so the count check passes and only the session check
        // can refuse.
        for (int i = 0; i < method->argCount; ++i) {
            request.args.append(QVariant());
            request.byRef.append(false);
        }
        const RemoteReply reply = serve(*method, request);
        // Only the session error text counts as a refusal for the session. Any other failure, e.g.
        // from null arguments, means the session check was passed.
        const bool refusedForSession =
            !reply.ok && reply.error == QStringLiteral("未登录或登录已过期，请重新登录");
        QVERIFY2(refusedForSession == method->needsSession, qPrintable(reply.error));
        // writes() is a Dispatcher query, so it is compared with the table only for methods the
        // Dispatcher serves.
        if (!method->isObject(UpdateService::objectName()))
            QCOMPARE(m_dispatcher->writes(request), method->writes);
    }

    void unknownNamesAreRefused_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("error");
        QTest::newRow("method of another object")
            << QStringLiteral("QuorixDPQuery.DPQuery") << QStringLiteral("UpDPDetails")
            << QStringLiteral("远程对象 QuorixDPQuery.DPQuery 没有方法 UpDPDetails");
        QTest::newRow("unknown object") << QStringLiteral("QuorixDP.Nothing") << QStringLiteral("QDPItems")
                                        << QStringLiteral("服务器没有远程对象 QuorixDP.Nothing");
        // An UpdateService method must not be reachable through the Dispatcher's objects.
        QTest::newRow("update method on the client port")
            << QStringLiteral("QuorixPub.SysQry") << QStringLiteral("FileToVariantEx")
            << QStringLiteral("远程对象 QuorixPub.SysQry 没有方法 FileToVariantEx");
    }

    void unknownNamesAreRefused()
    {
        QFETCH(QString, object);
        QFETCH(QString, method);
        QFETCH(QString, error);
        RemoteRequest request;
        request.object = object;
        request.method = method;
        const RemoteReply reply = m_dispatcher->handle(request);
        QVERIFY(!reply.ok);
        QCOMPARE(reply.error, error);
        // A name that is refused must also report no write.
        QVERIFY(!m_dispatcher->writes(request));
    }

    // A handler that reads past the table's count for its method is refused, not read beyond
    // the argument list.
    void readingPastTheCountIsRefused()
    {
        QVariantList args{QStringLiteral("a")};
        // A call context for QDPItems holding one argument, so only index 0 is in range.
        CallContext ctx(*m_db, ServiceSettings{}, args, QStringLiteral("QDPItems"));
        QCOMPARE(ctx.text(0), QStringLiteral("a"));
        // Index 1 (past the end) and -1 (before the start) must both throw CallError. The message
        // counts arguments from one, so it shows 2 and 0.
        for (int i : {1, -1}) {
            try {
                (void)ctx.integer(i);
                QFAIL("an argument past the count was read");
            } catch (const CallError& e) {
                QCOMPARE(e.message(), QStringLiteral("参数错误：QDPItems 没有第 %1 个参数").arg(i + 1));
            }
        }
    }

private:
    RemoteReply serve(const RemoteMethod& method, const RemoteRequest& request)
    {
        // Update methods go to UpdateService and all others to the Dispatcher, just as
        // everyMethodIsServedOnce splits them.
        return method.isObject(UpdateService::objectName()) ? m_updates->handle(request)
                                                            : m_dispatcher->handle(request);
    }

    QTemporaryDir m_root;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<ReleaseStore> m_store;
    std::unique_ptr<UpdateService> m_updates;
};

QTEST_GUILESS_MAIN(TestRemoteMethods)
#include "tst_remotemethods.moc"
