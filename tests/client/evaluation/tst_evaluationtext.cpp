// The evaluation text: built from the chosen item, read back once into a typed value.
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
        QTest::newRow("zero points") << "-" << 0 << "提醒"
                                     << "-,0,提醒";
    }
    void roundTrip()
    {
        QFETCH(QString, type);
        QFETCH(int, value);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QCOMPARE(ComposeEvaluationText(type, value, name), text);

        const Result<TEvaluationChoice> item = ParseEvaluationText(text);
        QVERIFY2(item, qPrintable(item.error()));
        QCOMPARE(item->itemType(), type);
        QCOMPARE(item->kind, type == u"+" ? TItemKind::Praise : TItemKind::Improvement);
        QCOMPARE(item->value, value);
        QCOMPARE(item->itemName, name);
        QCOMPARE(item->text(), text);

        const auto parts = SplitEvaluationParts(QStringLiteral("2024,0701,001"), text);
        QVERIFY2(parts, qPrintable(parts.error()));
        QCOMPARE(parts->year, 2024);
        QCOMPARE(parts->grade, QStringLiteral("0701"));
        QCOMPARE(parts->classCode, QStringLiteral("001"));
        QCOMPARE(parts->item, *item);
    }

    // An item as the lists show it gives the text the dialog returns: its points signed by kind.
    void itemGivesSignedChoice()
    {
        const TDPItem praise{QStringLiteral("积极发言"), TItemKind::Praise, 3, QStringLiteral("BY001")};
        const TDPItem improve{QStringLiteral("上课讲话"), TItemKind::Improvement, 2, QStringLiteral("PP001")};
        QCOMPARE(ChoiceOf(praise).text(), QStringLiteral("+,3,积极发言"));
        QCOMPARE(ChoiceOf(improve).text(), QStringLiteral("-,-2,上课讲话"));
    }

    // Texts that do not make an evaluation are refused with a reason, so nothing is recorded:
    // a cut name, a value that is no number, a sign that would move the wrong total, an unknown
    // type, or a class key that does not read.
    void refused_data()
    {
        QTest::addColumn<QString>("classKey");
        QTest::addColumn<QString>("text");
        const QString key = QStringLiteral("2024,0701,001");
        QTest::newRow("unquoted space") << key << "+,3,课堂 展示";
        QTest::newRow("unquoted comma") << key << "-,-1,迟到,早退";
        QTest::newRow("too few") << key << "+,3";
        QTest::newRow("value not a number") << key << "+,x,展示";
        QTest::newRow("value with a fraction") << key << "+,1.5,展示";
        QTest::newRow("empty") << key << "";
        QTest::newRow("unknown type") << key << "*,2,展示";
        QTest::newRow("praise with negative points") << key << "+,-2,展示";
        QTest::newRow("needs improvement with positive points") << key << "-,2,讲话";
        QTest::newRow("no name") << key << "+,2,\"\"";
        QTest::newRow("class key too short") << "2024,0701"
                                             << "+,2,展示";
        QTest::newRow("year not a number") << "abcd,0701,001"
                                           << "+,2,展示";
    }
    void refused()
    {
        QFETCH(QString, classKey);
        QFETCH(QString, text);
        const auto parts = SplitEvaluationParts(classKey, text);
        QVERIFY(!parts);
        QVERIFY(!parts.error().isEmpty());
    }

    // The group-members dialog's answer: the evaluation, and the chosen members when not the
    // whole group got it; the board adds the points once per chosen member.
    void groupAnswer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("whole group") << "+,2,展示" << 2 << QStringList();
        QTest::newRow("two members") << "-,-1,讲话,S01;S02" << -1 << QStringList{"S01", "S02"};
        QTest::newRow("name with a comma") << "+,3,\"读,写\",S07" << 3 << QStringList{"S07"};
    }
    void groupAnswer()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(QStringList, codes);
        const Result<TGroupAnswer> answer = ParseGroupAnswer(text);
        QVERIFY2(answer, qPrintable(answer.error()));
        QCOMPARE(answer->item.value, value);
        QCOMPARE(answer->studentCodes, codes);
        QCOMPARE(ComposeGroupAnswer(answer->item, answer->studentCodes), text);
        for (const QString& bad : {QStringLiteral("+,2"), QStringLiteral("+,x,展示,S01"),
                                   QStringLiteral("+,-2,展示,S01"), QStringLiteral("+,2,展示,S01,S02")})
            QVERIFY2(!ParseGroupAnswer(bad), qPrintable(bad));
    }
};

QTEST_GUILESS_MAIN(TestEvaluationText)
#include "tst_evaluationtext.moc"
