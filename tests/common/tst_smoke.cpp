/*
 * Checks that Result<int> holds its value when built from one, and holds the message and is not ok
 * when built from an Error.
 */
#include "result.h"

#include <QtTest>

class TestSmoke : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resultCarriesValueOrMessage()
    {
        Result<int> good(4);
        QVERIFY(good.ok());
        QCOMPARE(good.value(), 4);
        Result<int> bad(Error{QStringLiteral("boom")});
        QVERIFY(!bad.ok());
        QCOMPARE(bad.error(), QStringLiteral("boom"));
    }
};

QTEST_GUILESS_MAIN(TestSmoke)
#include "tst_smoke.moc"
