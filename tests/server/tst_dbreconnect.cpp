// A worker whose database cannot be opened again answers each call with the reason and tries
// again at the next call, without a restart. (The recovery of a terminated PostgreSQL connection
// is tested against the running server in tst_serverrobustness.)
#include "calls/dispatcher.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestDbReconnect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A call is answered only once its commit is on the disk, also on a connection opened again
    // after a failure.
    void commitsAreDurableAfterReopen()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        DbConfig config;
        config.sqlitePath = root.filePath(QStringLiteral("quorix.db"));
        auto opened = Database::open(config);
        QVERIFY2(opened.ok(), qPrintable(opened.ok() ? QString() : opened.error()));
        Database& db = **opened;
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
            QCOMPARE(db.scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2); // FULL
            QCOMPARE(db.scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
            QVERIFY(db.reopen().ok());
        }
    }

    void failedReopenIsReportedAndRetried()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("data")));
        DbConfig config;
        config.sqlitePath = root.filePath(QStringLiteral("data/quorix.db"));
        auto opened = Database::open(config);
        QVERIFY2(opened.ok(), qPrintable(opened.ok() ? QString() : opened.error()));
        Database& db = **opened;
        QVERIFY(schema::migrate(db).ok());
        Dispatcher dispatcher(db, ServiceSettings{});
        RemoteRequest request;
        request.object = QStringLiteral("QuorixPub.Session");
        request.method = QStringLiteral("DemoHint");
        QVERIFY(dispatcher.handle(request).ok);

        // The database's folder goes away: the connection cannot be opened again.
        QVERIFY(QDir(root.path()).rename(QStringLiteral("data"), QStringLiteral("away")));
        QVERIFY(!db.reopen().ok());
        QVERIFY(db.broken());
        for (int i = 0; i < 2; ++i) {
            const RemoteReply failed = dispatcher.handle(request);
            QVERIFY(!failed.ok);
            QVERIFY2(failed.error.startsWith(QStringLiteral("数据库连接失败：")), qPrintable(failed.error));
        }

        // Back again: the next call opens a connection by itself and is served.
        QVERIFY(QDir(root.path()).rename(QStringLiteral("away"), QStringLiteral("data")));
        const RemoteReply back = dispatcher.handle(request);
        QVERIFY2(back.ok, qPrintable(back.error));
        QVERIFY(!db.broken());
    }
};

QTEST_GUILESS_MAIN(TestDbReconnect)
#include "tst_dbreconnect.moc"
