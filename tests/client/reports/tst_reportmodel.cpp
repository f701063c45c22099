// The personal list's name order and highlight rule on plain rows.
#include "uReportModel.h"

#include <QTest>

class TestReportModel : public QObject
{
    Q_OBJECT

private slots:
    // Names compare by their GBK bytes without regard to ASCII case: "amy" and "Bob" keep their
    // alphabetical order, Chinese names follow the GBK order (张 D5C5 before 赵 D5D4).
    void nameOrder()
    {
        QList<TPersonRow> rows{{QStringLiteral("1"), QStringLiteral("赵磊"), 1, 0, 0},
                               {QStringLiteral("2"), QStringLiteral("Bob"), 2, 0, 0},
                               {QStringLiteral("3"), QStringLiteral("张伟"), 3, 0, 0},
                               {QStringLiteral("4"), QStringLiteral("amy"), 4, 0, 0}};
        SortPersonRows(rows, 0, false);
        QStringList names;
        for (const TPersonRow& row : rows)
            names.append(row.name);
        QCOMPARE(names, (QStringList{QStringLiteral("amy"), QStringLiteral("Bob"), QStringLiteral("张伟"),
                                     QStringLiteral("赵磊")}));
        SortPersonRows(rows, 0, true);
        QCOMPARE(rows.first().name, QStringLiteral("赵磊"));
    }

    void highlightRule_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("comparison");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("lit");
        // The row: praise +3, needs-improvement -2, total +1.
        QTest::newRow("praise >") << 0 << ">" << 3 << false;
        QTest::newRow("praise >=") << 0 << ">=" << 3 << true;
        QTest::newRow("improve by its size >=") << 1 << ">=" << 2 << true;
        QTest::newRow("improve by its size >") << 1 << ">" << 2 << false;
        QTest::newRow("improve =") << 1 << "=" << 2 << true;
        QTest::newRow("total <") << 2 << "<" << 1 << false;
        QTest::newRow("total <=") << 2 << "<=" << 1 << true;
        QTest::newRow("total = 0") << 2 << "=" << 0 << false;
    }
    void highlightRule()
    {
        QFETCH(int, item);
        QFETCH(QString, comparison);
        QFETCH(int, value);
        QFETCH(bool, lit);
        const TPersonRow row{QStringLiteral("1"), QStringLiteral("李明"), 1, 3, -2};
        QCOMPARE(PersonRowMatches(row, TPersonRuleItem(item), comparison, value), lit);
    }
};

QTEST_GUILESS_MAIN(TestReportModel)
#include "tst_reportmodel.moc"
