// The evaluation text: built by the dialog, split by the callers into six parts.
#include "uEvaluationText.h"

#include <QTest>

using namespace evaluationtext;

class TestEvaluationText : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("praise") << "+" << 2 << "认真听讲"
                                << "+,2,认真听讲";
        QTest::newRow("needs improvement") << "-" << -2 << "上课讲话"
                                           << "-,-2,上课讲话";
        QTest::newRow("space") << "+" << 3 << "课堂 展示"
                               << "+,3,\"课堂 展示\"";
        QTest::newRow("comma") << "-" << -1 << "迟到,早退"
                               << "-,-1,\"迟到,早退\"";
        QTest::newRow("quote") << "+" << 1 << "\"小老师\""
                               << "+,1,\"\"\"小老师\"\"\"";
        QTest::newRow("leading blank") << "+" << 4 << " 展示"
                                       << "+,4,\" 展示\"";
        QTest::newRow("full-width comma stays plain") << "+" << 5 << "读书，写字"
                                                      << "+,5,读书，写字";
    }
    void roundTrip()
    {
        QFETCH(QString, type);
        QFETCH(int, value);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QCOMPARE(ComposeEvaluationText(type, value, name), text);
        const auto parts = SplitEvaluationParts(QStringLiteral("2024,0701,001"), text);
        QVERIFY(parts);
        QCOMPARE(parts->year, QStringLiteral("2024"));
        QCOMPARE(parts->grade, QStringLiteral("0701"));
        QCOMPARE(parts->classCode, QStringLiteral("001"));
        QCOMPARE(parts->itemType, type);
        QCOMPARE(parts->value, value);
        QCOMPARE(parts->itemName, name);
    }

    // Texts that are not six parts with a number are refused, so nothing is recorded.
    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("unquoted space") << "+,3,课堂 展示";
        QTest::newRow("unquoted comma") << "-,-1,迟到,早退";
        QTest::newRow("too few") << "+,3";
        QTest::newRow("value not a number") << "+,x,展示";
        QTest::newRow("empty") << "";
    }
    void refused()
    {
        QFETCH(QString, text);
        QVERIFY(!SplitEvaluationParts(QStringLiteral("2024,0701,001"), text));
    }
};

QTEST_GUILESS_MAIN(TestEvaluationText)
#include "tst_evaluationtext.moc"
