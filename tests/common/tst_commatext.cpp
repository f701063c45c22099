/*
 * Pins down the comma-text format through commatext's three functions: split turns a line into
 * items, join turns items into a line, and quote wraps a single item. Each `_data` function fills
 * a table whose column names and types must match the QFETCH calls in the slot of the same name;
 * QtTest then runs that slot once per row. roundTrip ties the two directions together by requiring
 * that split undoes join for items that are hard to write.
 */
#include "commatext.h"

#include <QtTest>

class TestCommaText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void split_data();
    void split();
    void join_data();
    void join();
    void roundTrip_data();
    void roundTrip();
    void quoteAlwaysQuotes();
};

void TestCommaText::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");

    // Empty or blank-only text yields no items at all. A lone comma yields two empty items, and a
    // quoted empty yields one.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("blanks only") << QStringLiteral(" \t \r\n") << QStringList();
    QTest::newRow("class key") << QStringLiteral("2019,0701,001")
                               << QStringList{QStringLiteral("2019"), QStringLiteral("0701"),
                                              QStringLiteral("001")};
    QTest::newRow("evaluation text") << QStringLiteral("-,-1,上课讲话")
                                     << QStringList{QStringLiteral("-"), QStringLiteral("-1"),
                                                    QStringLiteral("上课讲话")};
    // A space or control character separates items just as a comma does. This is why join has to
    // quote any item that contains one.
    QTest::newRow("space ends an item")
        << QStringLiteral("a b,c")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("control character ends an item")
        << QStringLiteral("a\tb\x01"
                          "c")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // NUL is treated as a blank and not as the end of the text, so the "b" after it still becomes
    // an item.
    QTest::newRow("NUL is a blank, not the end") << QStringLiteral("a") + QChar(0) + QStringLiteral("b")
                                                 << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("blanks around items")
        << QStringLiteral("  a ,  b  ") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    // Items are trimmed of blanks, so an empty or all-blank item between commas comes back as an
    // empty item.
    QTest::newRow("empty item between commas")
        << QStringLiteral("a,,b") << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    QTest::newRow("blank item between commas")
        << QStringLiteral("a, ,b") << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    QTest::newRow("leading comma") << QStringLiteral(",a") << QStringList{QString(), QStringLiteral("a")};
    QTest::newRow("final comma") << QStringLiteral("a,") << QStringList{QStringLiteral("a"), QString()};
    // Compare with "final comma": "a," keeps a trailing empty item, but blanks after the final
    // comma drop it, giving only ["a"].
    QTest::newRow("final comma then blanks") << QStringLiteral("a, ") << QStringList{QStringLiteral("a")};
    QTest::newRow("lone comma") << QStringLiteral(",") << QStringList{QString(), QString()};
    QTest::newRow("quoted comma and space")
        << QStringLiteral("\"a, b\",c") << QStringList{QStringLiteral("a, b"), QStringLiteral("c")};
    QTest::newRow("doubled quotes") << QStringLiteral("\"say \"\"hi\"\"\"")
                                    << QStringList{QStringLiteral("say \"hi\"")};
    QTest::newRow("empty quoted item") << QStringLiteral("\"\"") << QStringList{QString()};
    // A quote opens a quoted item only at the start of an item; elsewhere it is an ordinary
    // character.
    QTest::newRow("quote inside an unquoted item")
        << QStringLiteral("ab\"c,d") << QStringList{QStringLiteral("ab\"c"), QStringLiteral("d")};
    // The closing quote ends the item, and the text after it starts a new item with no comma
    // needed: "\"ab\"cd" gives "ab" and "cd".
    QTest::newRow("text right after the closing quote")
        << QStringLiteral("\"ab\"cd") << QStringList{QStringLiteral("ab"), QStringLiteral("cd")};
    // With no closing quote, the item takes the rest of the text, commas and spaces included.
    QTest::newRow("unterminated quote takes the rest")
        << QStringLiteral("a,\"b c,d") << QStringList{QStringLiteral("a"), QStringLiteral("b c,d")};
    QTest::newRow("unterminated quote after a doubled one")
        << QStringLiteral("\"x\"\"y") << QStringList{QStringLiteral("x\"y")};
    // The full-width comma and the ideographic space are characters of the text, not separators.
    QTest::newRow("Chinese punctuation")
        << QStringLiteral("张三，李四　王五,赵六")
        << QStringList{QStringLiteral("张三，李四　王五"), QStringLiteral("赵六")};
    // These characters end in the bytes "\", "|" and "@" in GBK.
    QTest::newRow("GBK trail bytes in the ASCII range")
        << QStringLiteral("乗亅,丂") << QStringList{QStringLiteral("乗亅"), QStringLiteral("丂")};
}

void TestCommaText::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(commatext::split(text), items);
}

void TestCommaText::join_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("text");

    // The client information report: the ClientOS line carries two spaces before the service
    // pack text, so it is quoted even without one; plain key=value lines never are.
    const QStringList report{
        QStringLiteral("AppName=LMVDP"),         QStringLiteral("MacAddr=00-1A-2B-3C-4D-5E"),
        QStringLiteral("ClientIP=192.168.1.20"), QStringLiteral("ClientOS=Windows7  Service Pack 1"),
        QStringLiteral("AppVersion=1.0.0.1"),    QStringLiteral("UserId=1001"),
        QStringLiteral("UserName=张老师"),       QStringLiteral("ComputerName=CLASS-PC"),
        QStringLiteral("SchoolName=实验小学")};
    // Only the ClientOS line is quoted, because of its spaces. The other lines contain no blank,
    // comma or quote and stay bare.
    QTest::newRow("client report")
        << report
        << QStringLiteral("AppName=LMVDP,MacAddr=00-1A-2B-3C-4D-5E,ClientIP=192.168.1.20,"
                          "\"ClientOS=Windows7  Service Pack 1\",AppVersion=1.0.0.1,UserId=1001,"
                          "UserName=张老师,ComputerName=CLASS-PC,SchoolName=实验小学");
    // Trailing blanks alone are enough to force quotes. "MacAddr=", with its empty value, stays
    // bare.
    QTest::newRow("ClientOS without service pack")
        << QStringList{QStringLiteral("AppName=LMVDP"), QStringLiteral("ClientOS=Linux  "),
                       QStringLiteral("MacAddr=")}
        << QStringLiteral("AppName=LMVDP,\"ClientOS=Linux  \",MacAddr=");

    QTest::newRow("no items") << QStringList() << QString();
    // A lone empty item is written as two quotes. Written bare it would be the empty text, which
    // splits to no items.
    QTest::newRow("one empty item") << QStringList{QString()} << QStringLiteral("\"\"");
    // Empty items among others need no quotes, because the commas around them keep them.
    QTest::newRow("empty items among others")
        << QStringList{QStringLiteral("a"), QString(), QString()} << QStringLiteral("a,,");
    QTest::newRow("quote doubled") << QStringList{QStringLiteral("say \"hi\"")}
                                   << QStringLiteral("\"say \"\"hi\"\"\"");
    // Each of these items would be cut or trimmed by split if left bare, so join quotes all three.
    QTest::newRow("comma, tab, leading space")
        << QStringList{QStringLiteral("a,b"), QStringLiteral("c\td"), QStringLiteral(" e")}
        << QStringLiteral("\"a,b\",\"c\td\",\" e\"");
    QTest::newRow("Chinese punctuation stays bare")
        << QStringList{QStringLiteral("张三，李四"), QStringLiteral("王五　赵六")}
        << QStringLiteral("张三，李四,王五　赵六");
}

void TestCommaText::join()
{
    QFETCH(QStringList, items);
    QFETCH(QString, text);
    QCOMPARE(commatext::join(items), text);
}

void TestCommaText::roundTrip_data()
{
    QTest::addColumn<QStringList>("items");

    // Each row holds items that join must quote or escape to survive. For example, a single space
    // left bare would be trimmed away by split.
    QTest::newRow("one empty") << QStringList{QString()};
    QTest::newRow("two empty") << QStringList{QString(), QString()};
    QTest::newRow("empty first") << QStringList{QString(), QStringLiteral("a")};
    QTest::newRow("empty last") << QStringList{QStringLiteral("a"), QString()};
    QTest::newRow("blank") << QStringList{QStringLiteral(" ")};
    QTest::newRow("quotes only") << QStringList{QStringLiteral("\""), QStringLiteral("\"\""),
                                                QStringLiteral("\"\"\"")};
    QTest::newRow("quotes at the edges") << QStringList{QStringLiteral("\"start"), QStringLiteral("end\"")};
    QTest::newRow("separators") << QStringList{QStringLiteral("a,b"), QStringLiteral("c d"),
                                               QStringLiteral("e\r\nf")};
    // NUL is a blank to split, so join must quote an item that contains it.
    QTest::newRow("NUL") << QStringList{QString(QChar(0)) + QStringLiteral("x")};
    QTest::newRow("Chinese") << QStringList{QStringLiteral("乗亅"), QStringLiteral("丂,乚"),
                                            QStringLiteral("张 三")};
    // Characters outside the BMP are surrogate pairs in QString, and join and split must keep each
    // pair whole.
    QTest::newRow("outside the BMP") << QStringList{QStringLiteral("𠀀,😀"), QStringLiteral("𠀀")};
}

void TestCommaText::roundTrip()
{
    QFETCH(QStringList, items);
    // Only this direction is checked. Split drops blanks and quoting, so join(split(text)) need
    // not return the same text.
    QCOMPARE(commatext::split(commatext::join(items)), items);
}

void TestCommaText::quoteAlwaysQuotes()
{
    // Unlike join, quote wraps every item, even plain text, and doubles any quote inside it.
    QCOMPARE(commatext::quote(QString()), QStringLiteral("\"\""));
    QCOMPARE(commatext::quote(QStringLiteral("plain")), QStringLiteral("\"plain\""));
    QCOMPARE(commatext::quote(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

QTEST_GUILESS_MAIN(TestCommaText)
#include "tst_commatext.moc"
