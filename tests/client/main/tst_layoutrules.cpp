// The column rules of the class list, the board and the letter filter panel, with the figures a
// teacher's screen produces, and the board order list's reordering.
#include "main/uLayoutRules.h"

#include <QtTest>

using namespace layoutrules;

namespace {

// Turns a pattern into the kind list the layout rules take, true for a heading and false for a
// card, so "Hcc" gives {true, false, false}.
QList<bool> kinds(const QString& pattern) // "H" heading, "c" card
{
    QList<bool> result;
    for (const QChar c : pattern)
        result.append(c == QLatin1Char('H'));
    return result;
}

// Pairs each code with its own position as its control index, so {"ALL", "a"} becomes {ALL,0},
// {a,1}; the index check in reorder relies on these starting indexes.
QList<BoardPair> pairs(const QStringList& codes)
{
    QList<BoardPair> result;
    for (int i = 0; i < codes.size(); ++i)
        result.append({codes[i], i});
    return result;
}

// Drops the indexes so that a comparison sees only the order of the codes.
QStringList codesOf(const QList<BoardPair>& order)
{
    QStringList result;
    for (const BoardPair& p : order)
        result.append(p.code);
    return result;
}

} // namespace

class TestLayoutRules : public QObject
{
    Q_OBJECT

private slots:
    // The rows mark the switch at 1300 px: narrower screens give a window 20 px narrower, wider
    // ones 260 px narrower (1920 gives 1660), and every height is 30 px less (1080 gives 1050).
    void mainWindowSize_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("window");
        QTest::newRow("1299 wide: narrow rule") << QSize(1299, 800) << QSize(1279, 770);
        QTest::newRow("1300 wide: wide rule") << QSize(1300, 800) << QSize(1040, 770);
        QTest::newRow("classroom screen") << QSize(1920, 1080) << QSize(1660, 1050);
        QTest::newRow("1280 x 800") << QSize(1280, 800) << QSize(1260, 770);
    }
    void mainWindowSize()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, window);
        QCOMPARE(layoutrules::mainWindowSize(screen), window);
    }

    // In these rows headings sit at x 20 and cards start at x 50, 280 apart, so 1000 px holds
    // three columns; card rows are 140 apart and begin 60 below their heading.
    void classList_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("controls");
        QTest::addColumn<QList<QPoint>>("expected");
        QTest::newRow("width 1000: three columns at 50, 330, 610")
            << 1000 << u"Hccc"_qs << QList<QPoint>{{20, 20}, {50, 80}, {330, 80}, {610, 80}};
        // The fourth class wraps to (50, 220); the next heading comes one card row later at y 360,
        // and its cards start 60 below it at 420.
        QTest::newRow("two grades of 4 and 2 classes")
            << 1000 << u"HccccHcc"_qs << QList<QPoint>{{20, 20},  {50, 80},  {330, 80}, {610, 80},
                                                       {50, 220}, {20, 360}, {50, 420}, {330, 420}};
        QTest::newRow("a full last row: the next heading follows without an empty row")
            << 1000 << u"HcccHc"_qs
            << QList<QPoint>{{20, 20}, {50, 80}, {330, 80}, {610, 80}, {20, 220}, {50, 280}};
        // A heading with no cards is followed 60 px lower by the next heading, the same gap as
        // from a heading to its first card row.
        QTest::newRow("a grade without classes keeps its band")
            << 1000 << u"HHc"_qs << QList<QPoint>{{20, 20}, {20, 80}, {50, 140}};
        // At 200 px even one 280 px column does not fit, yet the cards still stack in one column,
        // 140 apart.
        QTest::newRow("too narrow for a column: one column")
            << 200 << u"Hcc"_qs << QList<QPoint>{{20, 20}, {50, 80}, {50, 220}};
    }
    void classList()
    {
        QFETCH(int, width);
        QFETCH(QString, controls);
        QFETCH(QList<QPoint>, expected);
        QCOMPARE(classListPositions(kinds(controls), width), expected);
    }

    // Expected tiles start at (30, 20), step w + 12 across (212 for size 200) and h + 20 down (220
    // for h 200, 150 for h 130, 140 for h 120).
    void board_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<QPoint>>("expectedFirst"); // the first positions
        QTest::newRow("1000 wide, size 200: four columns")
            << 1000 << 200 << 200 << 9
            << QList<QPoint>{{30, 20},   {242, 20},  {454, 20},  {666, 20}, {30, 240},
                             {242, 240}, {454, 240}, {666, 240}, {30, 460}};
        // Seven columns end at x 822; the eighth tile wraps to y 160, which is 120 + 20.
        QTest::newRow("1000 wide, size 120: seven columns 140 apart")
            << 1000 << 120 << 120 << 8 << QList<QPoint>{{30, 20},  {162, 20}, {294, 20}, {426, 20},
                                                        {558, 20}, {690, 20}, {822, 20}, {30, 160}};
        QTest::newRow("group view, 1000 wide: four columns 150 apart")
            << 1000 << 200 << 130 << 5 << QList<QPoint>{{30, 20}, {242, 20}, {454, 20}, {666, 20}, {30, 170}};
        // A width of 150 is below one tile of 200, yet the tiles still get one column, 220 apart.
        QTest::newRow("narrower than a column: one column")
            << 150 << 200 << 200 << 2 << QList<QPoint>{{30, 20}, {30, 240}};
    }
    void board()
    {
        QFETCH(int, width);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, count);
        QFETCH(QList<QPoint>, expectedFirst);
        // Every tile is visible here, so the whole result must equal the listed positions.
        const QList<QPoint> positions = boardPositions(QList<bool>(count, true), width, w, h);
        QCOMPARE(positions, expectedFirst);
    }

    // Only the visible entries are checked: they fill the slots in turn, so entry 2 takes the
    // second slot at x 242 and entry 4 the third at 454.
    void hiddenTilesLeaveNoGap()
    {
        // Whole class, then four students of which the first and third are filtered out.
        const QList<bool> visible{true, false, true, false, true};
        const QList<QPoint> positions = boardPositions(visible, 1000, 200, 200);
        QCOMPARE(positions[0], QPoint(30, 20));
        QCOMPARE(positions[2], QPoint(242, 20));
        QCOMPARE(positions[4], QPoint(454, 20));
        // Only the whole class visible: it stays at the first place.
        QCOMPARE(boardPositions({true, false, false}, 1000, 200, 200).first(), QPoint(30, 20));
    }

    // Expected: a letter heading at x 5, its characters from x 40 in steps of 35, three per row,
    // rows 42 apart from y 52; the two extra Z characters wrap to y 94, and L starts a new row at
    // 136.
    void filterButtons()
    {
        // Letter Z with five characters (fills a second row), then letter L with one.
        const QList<FilterButton> buttons{{true, u"Z"_qs},  {false, u"Z"_qs}, {false, u"Z"_qs},
                                          {false, u"Z"_qs}, {false, u"Z"_qs}, {false, u"Z"_qs},
                                          {true, u"L"_qs},  {false, u"L"_qs}};
        const QList<QPoint> expected{{5, 52},  {40, 52}, {75, 52}, {110, 52},
                                     {40, 94}, {75, 94}, {5, 136}, {40, 136}};
        QCOMPARE(filterButtonPositions(buttons), expected);
        // The all button is a fixed constant, not an entry of the computed list.
        QCOMPARE(kAllButtonPosition, QPoint(40, 10));
    }

    void reorder_data()
    {
        QTest::addColumn<QStringList>("board");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("full permutation")
            << QStringList{u"ALL"_qs, u"a"_qs, u"b"_qs, u"c"_qs} << QStringList{u"c"_qs, u"a"_qs, u"b"_qs}
            << QStringList{u"ALL"_qs, u"c"_qs, u"a"_qs, u"b"_qs};
        // Traced result: a stays at position 1 and c moves to position 2 ahead of b, so the
        // unknown x changes no tile's place.
        QTest::newRow("an unknown code still takes a position")
            << QStringList{u"ALL"_qs, u"a"_qs, u"b"_qs, u"c"_qs} << QStringList{u"x"_qs, u"c"_qs}
            << QStringList{u"ALL"_qs, u"a"_qs, u"c"_qs, u"b"_qs};
        // Here the first listed code a is already in position 1, and the extra codes b and c
        // change nothing.
        QTest::newRow("more codes than tiles")
            << QStringList{u"0"_qs, u"a"_qs} << QStringList{u"a"_qs, u"b"_qs, u"c"_qs}
            << QStringList{u"0"_qs, u"a"_qs};
    }
    void reorder()
    {
        QFETCH(QStringList, board);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, expected);
        QList<BoardPair> order = pairs(board);
        // reorderBoard works in place on the list.
        reorderBoard(order, codes);
        QCOMPARE(codesOf(order), expected);
        // Tiles never change their control index: each code keeps its own.
        for (const BoardPair& p : order)
            QCOMPARE(p.index, int(board.indexOf(p.code)));
    }

    // After reordering, the list is 0, g3, g2, g1 with indexes 0, 3, 2, 1.
    void dissolvingAGroupLowersTheLaterIndexes()
    {
        QList<BoardPair> order = pairs({u"0"_qs, u"g1"_qs, u"g2"_qs, u"g3"_qs});
        reorderBoard(order, {u"g3"_qs, u"g2"_qs, u"g1"_qs});
        // Removing a present code returns true; g3's index drops from 3 to 2 because it came after
        // g2, while g1 keeps 1.
        QVERIFY(removeBoardPair(order, u"g2"_qs));
        QCOMPARE(order, (QList<BoardPair>{{u"0"_qs, 0}, {u"g3"_qs, 2}, {u"g1"_qs, 1}}));
        // An absent code returns false and leaves the list as it was.
        QVERIFY(!removeBoardPair(order, u"nope"_qs));
        // Three tiles at 200 by 130 fill the first row, so the last lands in the third column at x
        // 454.
        const QList<QPoint> positions = boardPositions(QList<bool>(order.size(), true), 1000, 200, 130);
        QCOMPARE(positions.last(), QPoint(454, 20)); // no gap where the dissolved group was
    }

    // Score orders: the name order ranked by points; equal points keep the name order, whatever
    // order the points came in; a code without points counts as 0.
    void rankedByPoints_data()
    {
        QTest::addColumn<QStringList>("names");
        // When this list is empty, no code gets a value, so every name counts as 0.
        QTest::addColumn<QList<qint64>>("points"); // one per name; empty: no points at all
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("expected");
        const QStringList names{u"chen"_qs, u"li"_qs, u"wang"_qs, u"zhao"_qs, u"zhang"_qs};
        QTest::newRow("nobody has points: the name order") << names << QList<qint64>{} << true << names;
        QTest::newRow("all equal: the name order") << names << QList<qint64>{3, 3, 3, 3, 3} << true << names;
        // Descending: li and zhao with 2 come first in name order, then chen, wang and zhang with
        // 1.
        QTest::newRow("two ranks, ties in name order")
            << names << QList<qint64>{1, 2, 1, 2, 1} << true
            << QStringList{u"li"_qs, u"zhao"_qs, u"chen"_qs, u"wang"_qs, u"zhang"_qs};
        // Ascending: li and zhang with -2, then zhao with -1, then chen and wang with 0.
        QTest::newRow("needs improvement: most negative first")
            << names << QList<qint64>{0, -2, 0, -1, -2} << false
            << QStringList{u"li"_qs, u"zhang"_qs, u"zhao"_qs, u"chen"_qs, u"wang"_qs};
    }
    void rankedByPoints()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<qint64>, points);
        QFETCH(bool, descending);
        QFETCH(QStringList, expected);
        // The points arrive in code order (reversed names here), not in the name order.
        QHash<QString, qint64> values;
        // Filling the hash from the last name back keeps the insertion order from matching the
        // name order.
        for (qsizetype i = points.size() - 1; i >= 0; --i)
            values.insert(names[i], points[i]);
        QCOMPARE(rankedCodes(names, values, descending), expected);
    }

    void hiddenButtonsLeaveNoHole_data()
    {
        QTest::addColumn<QList<bool>>("visible");
        QTest::addColumn<QList<int>>("expected");
        // Design lefts of eight buttons, about 95 px apart.
        const QList<int> design{1, 98, 193, 288, 383, 478, 574, 669};
        QTest::newRow("all shown: design places") << QList<bool>(8, true) << design;
        // Entries from the hidden fifth one onward show the lefts 383, 383, 478, 574: each visible
        // button after it takes the left of the one before.
        QTest::newRow("考勤 hidden: the later ones move up")
            << QList<bool>{true, true, true, true, false, true, true, true}
            << QList<int>{1, 98, 193, 288, 383, 383, 478, 574};
        // The first visible button, entry 2, takes the first design left 1, and the rest follow in
        // turn.
        QTest::newRow("the first two hidden") << QList<bool>{false, false, true, true, true, true, true, true}
                                              << QList<int>{1, 98, 1, 98, 193, 288, 383, 478};
    }
    void hiddenButtonsLeaveNoHole()
    {
        QFETCH(QList<bool>, visible);
        QFETCH(QList<int>, expected);
        QCOMPARE(packedLefts({1, 98, 193, 288, 383, 478, 574, 669}, visible), expected);
    }
};

// QTEST_APPLESS_MAIN builds a main with no application object, so the layout rules run without a
// GUI.
QTEST_APPLESS_MAIN(TestLayoutRules)
#include "tst_layoutrules.moc"
