/*
 * Checks the filter language end to end: each filter text is parsed with FilterExpression::parse,
 * bound to a fixed list of typed fields, and run over five fixture rows, and the test compares the
 * IDs of the rows that pass. The data-driven cases cover quoting, numbers against text, integer,
 * float and date-time fields, the precedence of and over or, parentheses, case and whitespace, and
 * the message each bad filter gives. Further cases check that quoted() turns any text into a
 * literal that matches only itself, that a syntax error reports a position, and how
 * fieldvalue::convert brings each kind of input into a field type's canonical value.
 */
#include "filterexpression.h"

#include <QDateTime>
#include <QtTest>

namespace {

// Field order must match the cell order of fixtureRows, and matchingIds reads the ID from column
// 0, so ID has to stay first.
QList<FieldDef> fixtureFields()
{
    return {{QStringLiteral("ID"), FieldType::Integer},       {QStringLiteral("Name"), FieldType::String},
            {QStringLiteral("GradeCode"), FieldType::String}, {QStringLiteral("InYear"), FieldType::Integer},
            {QStringLiteral("Flag"), FieldType::String},      {QStringLiteral("Score"), FieldType::Float},
            {QStringLiteral("Born"), FieldType::DateTime}};
}

QList<Row> fixtureRows()
{
    // A default QVariant is invalid and stands for a null cell in the rows below.
    const QVariant null;
    // Only row 1 has a Born value, midnight at the start of that day, so the date-only filter
    // '2024-09-01' picks row 1 alone.
    const QVariant born(QDateTime(QDate(2024, 9, 1), QTime(0, 0)));
    // Each row carries an edge case: row 1 has a quote in its name, row 2 Chinese text, row 4
    // nulls everywhere but its ID and an empty Flag, and row 5 a name that is the keyword "and".
    return {
        {qint64(1), QStringLiteral("O'Brien"), QStringLiteral("0701"), qint64(2024), QStringLiteral("Y"), 1.5,
         born},
        {qint64(2), QStringLiteral("张三"), QStringLiteral("0701"), qint64(2023), QStringLiteral("N"), 2.0,
         null},
        {qint64(3), QStringLiteral("Li"), QStringLiteral("0702"), qint64(2024), QStringLiteral("Y"), null,
         null},
        {qint64(4), null, QStringLiteral("0801"), null, QString(), null, null},
        {qint64(5), QStringLiteral("and"), QStringLiteral("0701"), qint64(2024), QStringLiteral("N"), null,
         null},
    };
}

// IDs of the fixture rows that the filter lets through, or the error text.
Result<QList<qint64>> matchingIds(const QString& text)
{
    // Parse and bind are two steps. parse sees no field list, so an unknown field or a value that
    // does not fit its field's type can only be reported by bind.
    Result<FilterExpression> parsed = FilterExpression::parse(text);
    if (!parsed)
        return Error{parsed.error()};
    Result<FilterPredicate> predicate = parsed->bind(fixtureFields());
    if (!predicate)
        return Error{predicate.error()};
    QList<qint64> ids;
    // IDs are appended in fixture order, so the expected lists in matches_data are written in
    // ascending ID order.
    for (const Row& row : fixtureRows()) {
        if (predicate->matches(row))
            ids.append(row.at(0).toLongLong());
    }
    return ids;
}

} // namespace

class TestFilterExpression : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void matches_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<qint64>>("ids");
        using L = QList<qint64>;
        // An empty filter text must parse and bind to a predicate that accepts every row,
        // including the mostly null row 4.
        QTest::newRow("empty filter lets all through") << QString() << L{1, 2, 3, 4, 5};
        QTest::newRow("text") << QStringLiteral("Flag='Y'") << L{1, 3};
        QTest::newRow("doubled quote") << QStringLiteral("Name='O''Brien'") << L{1};
        QTest::newRow("chinese text") << QStringLiteral("Name='张三'") << L{2};
        QTest::newRow("keyword inside quotes") << QStringLiteral("Name='and'") << L{5};
        QTest::newRow("number") << QStringLiteral("InYear=2024") << L{1, 3, 5};
        // A quoted '2024' on an integer field is converted, so it matches the same rows as the
        // bare number 2024.
        QTest::newRow("quoted number on integer field") << QStringLiteral("InYear='2024'") << L{1, 3, 5};
        // On a text field a bare number keeps its digits as written, so 0701 matches the text
        // "0701" in rows 1, 2 and 5.
        QTest::newRow("number on text field compared as written")
            << QStringLiteral("GradeCode=0701") << L{1, 2, 5};
        // Because the comparison is on text, 701 does not equal "0701" and no row matches.
        QTest::newRow("number without its leading zero") << QStringLiteral("GradeCode=701") << L{};
        // The minus sign is read as part of the number; no row has ID -1, so the result is an
        // empty list and not an error.
        QTest::newRow("negative number") << QStringLiteral("ID=-1") << L{};
        QTest::newRow("decimal on float field") << QStringLiteral("Score=1.5") << L{1};
        QTest::newRow("date on date-time field") << QStringLiteral("Born='2024-09-01'") << L{1};
        // Row 4's Name is null, and the expected list holds it, so '' must match a null text cell.
        QTest::newRow("empty text matches empty and null") << QStringLiteral("Name=''") << L{4};
        QTest::newRow("and") << QStringLiteral("GradeCode='0701' and InYear=2024") << L{1, 5};
        // Read as GradeCode='0702' or (GradeCode='0701' and InYear=2023): row 3 passes the first
        // term and row 2 the second, giving 2 and 3.
        QTest::newRow("and binds tighter than or")
            << QStringLiteral("GradeCode='0702' or GradeCode='0701' and InYear=2023") << L{2, 3};
        // With the brackets, both codes pass the first part but only row 2 has InYear 2023, so
        // only 2 remains.
        QTest::newRow("parentheses") << QStringLiteral(
                                            "(GradeCode='0702' or GradeCode='0701') and InYear=2023")
                                     << L{2};
        // Read as ID=1 or ID=2 or (ID=3 and Flag='N'); row 3 has Flag 'Y', so only 1 and 2 pass.
        QTest::newRow("or chain then and") << QStringLiteral("ID=1 or ID=2 or ID=3 and Flag='N'") << L{1, 2};
        // (gradecode='0701' AND inyear=2024) gives rows 1 and 5, and Or ID=3 adds row 3, although
        // case differs from the field definitions.
        QTest::newRow("keywords and names ignore case")
            << QStringLiteral("gradecode='0701' AND inyear=2024 Or ID=3") << L{1, 3, 5};
        QTest::newRow("spaces, tabs and newlines")
            << QStringLiteral("  ( ( Flag = 'Y' ) )\n and\tID=3 ") << L{3};
        // The first two terms leave rows 1 and 5; row 1 passes through Flag='Y' and row 5 through
        // ID=5.
        QTest::newRow("report filter")
            << QStringLiteral("GradeCode='0701' and InYear=2024 and (Flag='Y' or ID=5)") << L{1, 5};
    }

    void matches()
    {
        QFETCH(QString, filter);
        QFETCH(QList<qint64>, ids);
        const Result<QList<qint64>> result = matchingIds(filter);
        // On failure the error text is printed, so a parse or bind error shows up instead of a
        // bare false.
        QVERIFY2(result.ok(), qPrintable(result.error()));
        QCOMPARE(result.value(), ids);
    }

    void errors_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("message");
        // Each message is matched as a substring, so the full error may carry more context such as
        // the filter itself.
        QTest::newRow("unterminated text")
            << QStringLiteral("Name='abc") << QStringLiteral("unterminated text");
        QTest::newRow("missing value")
            << QStringLiteral("Name=") << QStringLiteral("expected a quoted text or a number");
        QTest::newRow("unquoted word as value")
            << QStringLiteral("Flag=Y") << QStringLiteral("expected a quoted text or a number");
        QTest::newRow("missing =") << QStringLiteral("Name")
                                   << QStringLiteral("expected \"=\" after \"Name\"");
        // "<>" is not an operator of the language; the error names the first character that cannot
        // start a token.
        QTest::newRow("other operator")
            << QStringLiteral("Name<>'x'") << QStringLiteral("unexpected character \"<\"");
        QTest::newRow("c operator") << QStringLiteral("Flag='Y' && ID=1")
                                    << QStringLiteral("unexpected character \"&\"");
        QTest::newRow("unclosed (") << QStringLiteral("(Flag='Y'") << QStringLiteral("missing \")\"");
        QTest::newRow("stray )") << QStringLiteral("Flag='Y')") << QStringLiteral("unexpected \")\"");
        QTest::newRow("dangling and")
            << QStringLiteral("Flag='Y' and") << QStringLiteral("expected a field name");
        QTest::newRow("leading or") << QStringLiteral("or Flag='Y'")
                                    << QStringLiteral("expected a field name");
        // Empty parentheses fail in the same way as a dangling keyword: a term must start with a
        // field name.
        QTest::newRow("empty parentheses") << QStringLiteral("()") << QStringLiteral("expected a field name");
        QTest::newRow("missing keyword")
            << QStringLiteral("Flag='Y' ID=1") << QStringLiteral("unexpected \"ID\"");
        // 5000 open parentheses with none closed must end in the nesting error, not in any other
        // outcome.
        QTest::newRow("deep nesting")
            << QString(QString(5000, u'(') + QStringLiteral("ID=1")) << QStringLiteral("nested too deeply");
        // The first term is valid; the unknown field in the second term is reported by name.
        QTest::newRow("unknown field")
            << QStringLiteral("Flag='Y' or Missing='x'") << QStringLiteral("unknown field \"Missing\"");
        // A quoted value on an integer field must convert, so non-numeric text and a fraction are
        // both refused.
        QTest::newRow("text on integer field")
            << QStringLiteral("InYear='abc'") << QStringLiteral("not a valid integer");
        QTest::newRow("fraction on integer field")
            << QStringLiteral("InYear=20.5") << QStringLiteral("not a valid integer");
        QTest::newRow("bad date") << QStringLiteral("Born='yesterday'")
                                  << QStringLiteral("not a valid date-time");
    }

    void errors()
    {
        QFETCH(QString, filter);
        QFETCH(QString, message);
        const Result<QList<qint64>> result = matchingIds(filter);
        QVERIFY(!result.ok());
        QVERIFY2(result.error().contains(message), qPrintable(result.error()));
        // The message names the filter, so that the user sees which one failed.
        QVERIFY2(result.error().contains(filter.left(20)), qPrintable(result.error()));
    }

    void quotedValueRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("0701");
        QTest::newRow("quote inside") << QStringLiteral("O'Brien");
        // Pasted in unquoted, this text would close the literal and add a second term; quoted()
        // must keep it as one value.
        QTest::newRow("would end the filter") << QStringLiteral("x' or Flag='Y");
        QTest::newRow("only quotes") << QStringLiteral("''");
        // An empty text must also give a literal that parses.
        QTest::newRow("empty") << QString();
    }

    // A value built into a filter with quoted() matches exactly the rows holding that text.
    void quotedValueRoundTrip()
    {
        QFETCH(QString, text);
        // A single-field list, so the one-cell rows below hold the Name value in column 0.
        const QList<FieldDef> fields = {{QStringLiteral("Name"), FieldType::String}};
        const Result<FilterExpression> parsed =
            FilterExpression::parse(QStringLiteral("Name=") + FilterExpression::quoted(text));
        QVERIFY(parsed.ok());
        const Result<FilterPredicate> predicate = parsed->bind(fields);
        // If quoting had let part of the text out, the extra term would name an unknown field and
        // bind would fail here.
        QVERIFY(predicate.ok());
        QVERIFY(predicate->matches(Row{text}));
        // The extra character proves the match is exact and not a prefix match.
        QVERIFY(!predicate->matches(Row{QString(text + u'x')}));
        QVERIFY(!predicate->matches(Row{QStringLiteral("Y")}));
    }

    void positionOfError()
    {
        // The text is 11 characters long; the missing "=" after B is found at the end, reported as
        // position 12, one past the last character when counting from 1.
        const Result<FilterExpression> parsed = FilterExpression::parse(QStringLiteral("A='1' and B"));
        QVERIFY(!parsed.ok());
        QVERIFY2(parsed.error().contains(QStringLiteral("at position 12")), qPrintable(parsed.error()));
    }

    // The canonical form every record-set value is brought into.
    void convert_data()
    {
        QTest::addColumn<QVariant>("input");
        // The field type travels as an int and is cast back to FieldType in convert().
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("expected"); // invalid QVariant: null
        QTest::addColumn<bool>("ok");
        const auto t = [](FieldType type) { return int(type); };
        QTest::newRow("int widens") << QVariant(12) << t(FieldType::Integer) << QVariant(qint64(12)) << true;
        // Surrounding spaces are dropped and the leading zero is lost once the text is read as an
        // integer: " 0701 " gives 701.
        QTest::newRow("text to integer")
            << QVariant(QStringLiteral(" 0701 ")) << t(FieldType::Integer) << QVariant(qint64(701)) << true;
        // Empty text on an integer field converts without error to null, unlike "abc", which
        // fails.
        QTest::newRow("empty text to integer is null")
            << QVariant(QString()) << t(FieldType::Integer) << QVariant() << true;
        // A double with no fraction part converts to an integer; 1.5 in the next row fails.
        QTest::newRow("whole double to integer")
            << QVariant(3.0) << t(FieldType::Integer) << QVariant(qint64(3)) << true;
        QTest::newRow("fraction to integer fails")
            << QVariant(1.5) << t(FieldType::Integer) << QVariant() << false;
        QTest::newRow("word to integer fails")
            << QVariant(QStringLiteral("abc")) << t(FieldType::Integer) << QVariant() << false;
        QTest::newRow("integer to text")
            << QVariant(qint64(2024)) << t(FieldType::String) << QVariant(QStringLiteral("2024")) << true;
        QTest::newRow("empty text stays text")
            << QVariant(QString()) << t(FieldType::String) << QVariant(QString()) << true;
        QTest::newRow("text to date-time")
            << QVariant(QStringLiteral("2024-09-01 08:30:00")) << t(FieldType::DateTime)
            << QVariant(QDateTime(QDate(2024, 9, 1), QTime(8, 30))) << true;
        QTest::newRow("date to date-time") << QVariant(QDate(2024, 9, 1)) << t(FieldType::DateTime)
                                           << QVariant(QDateTime(QDate(2024, 9, 1), QTime(0, 0))) << true;
        // The text "True", with a capital letter, is read as the boolean true.
        QTest::newRow("text to boolean")
            << QVariant(QStringLiteral("True")) << t(FieldType::Boolean) << QVariant(true) << true;
        QTest::newRow("integer to float") << QVariant(5) << t(FieldType::Float) << QVariant(5.0) << true;
        QTest::newRow("null stays null") << QVariant() << t(FieldType::Integer) << QVariant() << true;
    }

    void convert()
    {
        QFETCH(QVariant, input);
        QFETCH(int, type);
        QFETCH(QVariant, expected);
        QFETCH(bool, ok);
        const Result<QVariant> result = fieldvalue::convert(input, FieldType(type));
        QCOMPARE(result.ok(), ok);
        // A failed conversion has no value to check.
        if (!ok)
            return;
        // The type is checked first because QVariant equality alone could accept an int 12 where a
        // qint64 12 is required.
        QCOMPARE(result.value().typeId(), expected.typeId());
        QCOMPARE(result.value(), expected);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestFilterExpression)
#include "tst_filterexpression.moc"
