// A database made by the previous server version, upgraded by this one: the class index of the
// evaluation records grows into one the report's sums are read from alone, and nothing stored is
// lost.
#include "storage/database.h"
#include "storage/schema.h"

#include <QTemporaryDir>
#include <QtTest>

class TestSchemaUpgrade : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Builds the current schema, then turns it back by hand into the previous version's: the old
    // six-column index, no row for the current version, and one record. Migrating again must
    // rebuild the index with five more columns and keep the record.
    void classIndexCoversTheReportSums()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        DbConfig config;
        config.sqlitePath = root.filePath(QStringLiteral("quorix.db"));
        auto opened = Database::open(config);
        QVERIFY2(opened.ok(), qPrintable(opened.ok() ? QString() : opened.error()));
        // opened holds a pointer to the Database; db refers to it for the rest of the test.
        Database& db = **opened;
        QVERIFY(schema::migrate(db).ok());

        // Back to the previous version's database, as that server left it, with a record.
        db.exec(QStringLiteral("DROP INDEX dp_records_by_class"));
        db.exec(QStringLiteral("CREATE INDEX dp_records_by_class ON dp_records"
                               " (school_code, in_year, grade_code, class_code, teacher_code, create_date)"));
        // With the current version's row deleted, installedVersion reports the version before it,
        // so migrate runs the upgrade step again.
        db.exec(QStringLiteral("DELETE FROM schema_version WHERE version = ?"), {schema::currentVersion()});
        db.exec(QStringLiteral(
            "INSERT INTO dp_records (school_code, grade_code, class_code, in_year, item_name, item_type,"
            " item_value, object_type, object_code, teacher_code, create_date) VALUES ('S0001', '0701',"
            " '001', 2024, '积极发言', '+', 2, 'S', '24001', 'T1', '2025-03-03 09:00:00')"));
        QCOMPARE(schema::installedVersion(db).value(), schema::currentVersion() - 1);

        QVERIFY(schema::migrate(db).ok());
        QCOMPARE(schema::installedVersion(db).value(), schema::currentVersion());
        QStringList columns;
        for (const QVariantList& row : db.rows(QStringLiteral("PRAGMA index_info(dp_records_by_class)")))
            columns << row.at(2).toString();
        QCOMPARE(columns, (QStringList{"school_code", "in_year", "grade_code", "class_code", "teacher_code",
                                       "create_date", "item_name", "item_type", "object_type", "object_code",
                                       "item_value"}));
        // Exactly one index with that name prefix must remain, so the upgrade left no old copy
        // beside the new one.
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index'"
                                     " AND tbl_name = 'dp_records' AND name LIKE 'dp_records_by_class%'"))
                .toInt(),
            1);
        // The record inserted before the upgrade is still there with its value 2.
        QCOMPARE(db.scalar(QStringLiteral("SELECT SUM(item_value) FROM dp_records")).toInt(), 2);

        // The period's sums are read from the index without the table.
        QString plan;
        // The last field of each EXPLAIN QUERY PLAN row is its detail text. The rows are joined so
        // a failure shows the whole plan.
        for (const QVariantList& row : db.rows(
                 QStringLiteral("EXPLAIN QUERY PLAN SELECT item_name, item_type, SUM(item_value),"
                                " object_type, object_code, COUNT(*) FROM dp_records WHERE school_code = ?"
                                " AND in_year = ? AND grade_code = ? AND class_code = ? AND teacher_code = ?"
                                " AND create_date >= ? AND create_date < ?"
                                " GROUP BY object_code, item_name, item_type, object_type"),
                 {QStringLiteral("S0001"), 2024, QStringLiteral("0701"), QStringLiteral("001"),
                  QStringLiteral("T1"), QStringLiteral("2025-03-02"), QStringLiteral("2025-03-09")}))
            plan += row.constLast().toString() + QLatin1Char('\n');
        // SQLite reports COVERING INDEX when it answers from the index alone. That needs every
        // filtered, grouped and summed column in the index.
        QVERIFY2(plan.contains(QStringLiteral("COVERING INDEX dp_records_by_class")), qPrintable(plan));
    }
};

QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "tst_schemaupgrade.moc"
