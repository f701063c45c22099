// The letter filter panel beside the board: which buttons a class's names bring, and which names
// each kind of button keeps.
#include "data/uPubType.h"
#include "main/uLetterFilterPanel.h"
#include "uWindowPieces.h"

#include <QtTest>

namespace {

using Kind = TLetterFilterPanel::Kind;

// A few initials as the installed table gives them (lower case, as the table holds them).
QString initialOf(const QString& character)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("张"), QStringLiteral("z")}, {QStringLiteral("赵"), QStringLiteral("z")},
        {QStringLiteral("李"), QStringLiteral("l")}, {QStringLiteral("全"), QStringLiteral("q")},
        {QStringLiteral("𠀀"), QStringLiteral("x")}, {QStringLiteral("𠀁"), QStringLiteral("y")},
    };
    return table.value(character);
}

} // namespace

class TestLetterFilter : public QObject
{
    Q_OBJECT

private slots:
    void keepsName_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kept");

        QTest::newRow("all keeps anyone")
            << Kind::All << QStringLiteral("全") << QStringLiteral("李四(3)") << true;
        QTest::newRow("letter, same initial")
            << Kind::Letter << QStringLiteral("Z") << QStringLiteral("赵六(12)") << true;
        QTest::newRow("letter, other initial")
            << Kind::Letter << QStringLiteral("Z") << QStringLiteral("李四") << false;
        QTest::newRow("letter, character without an initial")
            << Kind::Letter << QStringLiteral("Z") << QStringLiteral("Zoe") << false;
        QTest::newRow("letter, empty name") << Kind::Letter << QStringLiteral("Z") << QString() << false;
        QTest::newRow("character, same")
            << Kind::Character << QStringLiteral("张") << QStringLiteral("张伟(7)") << true;
        QTest::newRow("character, same initial only")
            << Kind::Character << QStringLiteral("张") << QStringLiteral("赵六") << false;
        // A surname that reads like the "全" button filters like any other character.
        QTest::newRow("character 全 keeps its students")
            << Kind::Character << QStringLiteral("全") << QStringLiteral("全红") << true;
        QTest::newRow("character 全 hides the others")
            << Kind::Character << QStringLiteral("全") << QStringLiteral("李四") << false;
        // Characters outside the basic plane are compared whole, not by their first half.
        QTest::newRow("character outside the basic plane")
            << Kind::Character << QStringLiteral("𠀀") << QStringLiteral("𠀀明") << true;
        QTest::newRow("other character, same first half")
            << Kind::Character << QStringLiteral("𠀀") << QStringLiteral("𠀁明") << false;
        QTest::newRow("letter of a character outside the basic plane")
            << Kind::Letter << QStringLiteral("Y") << QStringLiteral("𠀁明") << true;
    }

    void keepsName()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, caption);
        QFETCH(QString, name);
        QFETCH(bool, kept);
        QCOMPARE(TLetterFilterPanel::keepsName(kind, caption, name, initialOf), kept);
    }

    // The buttons a class brings: one letter button per initial of the name keys, one character
    // button per first character of the names, each once, in the order the students come.
    void buttonsOfAClass()
    {
        TLetterFilterPanel panel;
        panel.restart();
        const std::pair<const char*, const char*> students[] = {
            {"李四", "LS"}, {"全红", "QH"}, {"张三", "ZS"}, {"张伟", "ZW"}, {"赵六", "ZL"},
        };
        for (const auto& [name, key] : students)
            panel.addStudent(QString::fromUtf8(name), QString::fromUtf8(key));

        QStringList captions;
        QStringList hints;
        QList<Kind> kinds;
        for (const TBitmapButton* button : panel.buttons()) {
            captions << button->text();
            hints << ElementHint(button);
            kinds << TLetterFilterPanel::kindOf(button);
        }
        QCOMPARE(captions, QString::fromUtf8("全 L 李 Q 全 Z 张 赵").split(QLatin1Char(' ')));
        QCOMPARE(hints, QString::fromUtf8(" L L Q Q Z Z Z").split(QLatin1Char(' ')));
        QCOMPARE(kinds, (QList<Kind>{Kind::All, Kind::Letter, Kind::Character, Kind::Letter, Kind::Character,
                                     Kind::Letter, Kind::Character, Kind::Character}));
        QVERIFY(panel.allButton()->isChecked());
        QVERIFY(!panel.pressAll());

        // The character button "全" filters its students; pressing "全" again afterwards is a change.
        TBitmapButton* quan = panel.buttons().at(4);
        QVERIFY(!TLetterFilterPanel::keepsName(quan, QStringLiteral("李四"), initialOf));
        quan->click();
        QVERIFY(!panel.allButton()->isChecked());
        QVERIFY(panel.pressAll());
        QVERIFY(panel.allButton()->isChecked());

        // A new build starts again from "全" alone.
        panel.restart();
        QCOMPARE(panel.buttons().size(), 1);
        QVERIFY(panel.allButton()->isChecked());
    }
};

QTEST_MAIN(TestLetterFilter)
#include "tst_letterfilter.moc"
