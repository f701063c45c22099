// The data module's local behaviour: creation, texts, dealing students into groups, parameters,
// settings files, photos and pictures, the initials table. No server.
#include "appfolder.h"
#include "quorixpub.h"
#include "uConstDP.h"
#include "uDM.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QMap>
#include <QSet>
#include <QTest>

namespace {

// Builds a two-column student packet whose codes are zero-padded to three digits (i = 7 gives
// "S007"), so they sort in numeric order and match the codes scoresPacket gives the same index.
DataPacket studentsPacket(int count)
{
    DataPacket p;
    p.fields = {{QStringLiteral("sCode"), FieldType::String, 20},
                {QStringLiteral("sName"), FieldType::String, 20}};
    for (int i = 0; i < count; ++i)
        p.rows.append(
            Row{QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("学生%1").arg(i)});
    return p;
}

// Each group row gets ID "{OLD-i}", BYScore 7 and PPScore -3, so the calculated TotalScore of a
// loaded group is 4. The five code and date columns stay null. There is no TotalScore column,
// which is why the group delta later has exactly these 11 fields.
DataPacket groupsPacket(int count)
{
    DataPacket p;
    p.fields = {{QStringLiteral("ID"), FieldType::String, 38},
                {QStringLiteral("GroupName"), FieldType::String, 30},
                {QStringLiteral("GroupImage"), FieldType::String, 20},
                {QStringLiteral("BYScore"), FieldType::Integer, 0},
                {QStringLiteral("PPScore"), FieldType::Integer, 0},
                {QStringLiteral("CreateDate"), FieldType::DateTime, 0},
                {QStringLiteral("SchoolCode"), FieldType::String, 11},
                {QStringLiteral("GradeCode"), FieldType::String, 4},
                {QStringLiteral("ClassCode"), FieldType::String, 3},
                {QStringLiteral("TeacherCode"), FieldType::String, 38},
                {QStringLiteral("InYear"), FieldType::Integer, 0}};
    for (int i = 0; i < count; ++i)
        p.rows.append(Row{QStringLiteral("{OLD-%1}").arg(i), QStringLiteral("旧组%1").arg(i),
                          QStringLiteral("group"), 7, -3, QVariant(), QVariant(), QVariant(), QVariant(),
                          QVariant(), 2024});
    return p;
}

// Deals students round-robin: student i goes to groupIds[i % groupIds.size()], so groupIds must
// not be empty when students is not. With two groups and S000..S003, the first group gets S000 and
// S002 and the second gets S001 and S003, the layout the totals tests assume.
DataPacket membersPacket(const QStringList& groupIds, const QStringList& students)
{
    DataPacket p;
    p.fields = {{QStringLiteral("GroupID"), FieldType::String, 38},
                {QStringLiteral("StudentCode"), FieldType::String, 20},
                {QStringLiteral("CreateDate"), FieldType::DateTime, 0}};
    for (int i = 0; i < students.size(); ++i)
        p.rows.append(Row{groupIds.at(i % groupIds.size()), students.at(i), QVariant()});
    return p;
}

// Row i gets code S000, S001 and so on, with its praise (BY) and improvement (PP) points and a
// precomputed TotalScore: the pair {5, -2} gives S000 with 5, -2 and 3.
DataPacket scoresPacket(const QList<std::pair<int, int>>& praiseAndImprovement)
{
    DataPacket p;
    p.fields = {{QStringLiteral("StudentCode"), FieldType::String, 20},
                {QStringLiteral("BYScore"), FieldType::Integer, 0},
                {QStringLiteral("PPScore"), FieldType::Integer, 0},
                {QStringLiteral("TotalScore"), FieldType::Integer, 0}};
    for (int i = 0; i < praiseAndImprovement.size(); ++i) {
        const auto [by, pp] = praiseAndImprovement.at(i);
        p.rows.append(Row{QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0')), by, pp, by + pp});
    }
    return p;
}

// Only columns, no rows: loading this leaves the detail record set empty, so any record that gets
// kept raises recordCount above 0.
DataPacket detailsPacket()
{
    DataPacket p;
    for (const char* name : {"ID", "InYear", "ItemValue"})
        p.fields.append({QLatin1String(name), FieldType::Integer, 0});
    for (const char* name : {"SchoolCode", "GradeCode", "ClassCode", "ItemName", "ItemType", "DPObjectType",
                             "DPObjectCode", "TeacherCode"})
        p.fields.append({QLatin1String(name), FieldType::String, 50});
    p.fields.append({QStringLiteral("CreateDate"), FieldType::DateTime, 0});
    return p;
}

// Every student's and every group's BYScore, PPScore and TotalScore, and the class's sums.
QMap<QString, QList<qint64>> totalsOf(Tdm& dm)
{
    // Keys are student codes, group IDs and "class", and each value is [BY, PP, Total]. Comparing
    // two of these maps checks every total at once. Both record sets' cursors are left at eof.
    QMap<QString, QList<qint64>> totals;
    for (dm.cdsDPScore.first(); !dm.cdsDPScore.eof(); dm.cdsDPScore.next())
        totals.insert(dm.cdsDPScore.asString(u"StudentCode"),
                      {dm.cdsDPScore.asInteger(u"BYScore"), dm.cdsDPScore.asInteger(u"PPScore"),
                       dm.cdsDPScore.asInteger(u"TotalScore")});
    for (dm.cdsGroupInfo.first(); !dm.cdsGroupInfo.eof(); dm.cdsGroupInfo.next())
        totals.insert(dm.cdsGroupInfo.asString(u"ID"),
                      {dm.cdsGroupInfo.asInteger(u"BYScore"), dm.cdsGroupInfo.asInteger(u"PPScore"),
                       dm.cdsGroupInfo.asInteger(u"TotalScore")});
    // Class sums come from SumDPScores rather than from adding up the rows here, so the tests also
    // check that method.
    const TScorePair sums = dm.SumDPScores();
    totals.insert(QStringLiteral("class"), {sums.by, sums.pp, sums.total()});
    return totals;
}

// Each inner list must hold at least UserCode, ParamID and ParamValue, in that order.
DataPacket paramsPacket(const QList<QStringList>& rows)
{
    DataPacket p;
    p.fields = {{QStringLiteral("UserCode"), FieldType::String, 38},
                {QStringLiteral("ParamID"), FieldType::String, 20},
                {QStringLiteral("ParamValue"), FieldType::String, 50}};
    for (const QStringList& r : rows)
        p.rows.append(Row{r.at(0), r.at(1), r.at(2)});
    return p;
}

} // namespace

// One Tdm is shared by every test, so each test reloads or closes the record sets it uses and puts
// back shared settings such as groupRule.
class TestDmLocal : public QObject
{
    Q_OBJECT

private:
    // Declared before m_dm, so the folder is constructed first and destroyed after the data
    // module.
    AppFolder m_app;
    std::unique_ptr<Tdm> m_dm;

private slots:
    // Runs once before all tests. The application folder must be in place before Tdm::create,
    // because creation reads the installation data from it (see
    // creationFailsWithoutInitialsTable).
    void initTestCase()
    {
        QString error;
        const Status prepared = m_app.prepare();
        QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
        Result<std::unique_ptr<Tdm>> dm = Tdm::create(nullptr);
        QVERIFY2(dm.ok(), qPrintable(dm.error()));
        m_dm = std::move(dm.value());
    }

    void creationTakesServerAndInstallationData()
    {
        // Before sign-in the account library offers its remembered server (loopback, 8081).
        QCOMPARE(m_dm->sconnDPQuery.host(), GetServerIP());
        QCOMPARE(int(m_dm->sconnDPUpdate.port()), GetServerPort());
        QCOMPARE(m_dm->sconnDPQuery.objectName(), QStringLiteral("QuorixDPQuery.DPQuery"));
        QCOMPARE(m_dm->sconnDPUpdate.objectName(), QStringLiteral("QuorixDPUpdate.DPUpdate"));
        QVERIFY(m_dm->styleLibrary().loaded);
        // The initials table holds letter and character pairs, so 40 entries means at least 20
        // pairs.
        QVERIFY(m_dm->initialsTable().size() >= 2 * 20);
    }

    // Points the application path at an empty folder so creation cannot find its installation
    // data, then checks that the error names the initials table file.
    void creationFailsWithoutInitialsTable()
    {
        QTemporaryDir empty;
        SetAppPath(empty.path());
        const Result<std::unique_ptr<Tdm>> dm = Tdm::create(nullptr);
        // Restores the shared folder before any check. A failing QVERIFY returns from the test and
        // would otherwise leave every later test reading from the empty folder.
        m_app.makeCurrent();
        QVERIFY(!dm.ok());
        QVERIFY(dm.error().contains(QStringLiteral("Chinese.dll")));
    }

    // Only ASCII digits and dots count as an IP. The number of parts is not checked ("10.1"
    // passes), while hyphens, letters and fullwidth digits fail.
    void addressRule_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("isIp");
        QTest::newRow("dotted quad") << "192.168.1.20" << true;
        QTest::newRow("incomplete quad") << "10.1" << true;
        QTest::newRow("letters") << "school-server" << false;
        QTest::newRow("hyphen in digits") << "10-0-0-1" << false;
        QTest::newRow("fullwidth digit") << QStringLiteral("１０.0.0.1") << false;
    }
    void addressRule()
    {
        QFETCH(QString, address);
        QFETCH(bool, isIp);
        QCOMPARE(Tdm::IsIpAddressText(address), isIp);
    }

    // Zero gives empty text even with the unit, a positive score gets a leading plus, and the unit
    // appends 分 after the number.
    void scoreText_data()
    {
        QTest::addColumn<int>("score");
        QTest::addColumn<bool>("unit");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero with unit") << 0 << true << "";
        QTest::newRow("positive with unit") << 5 << true << QStringLiteral("+5分");
        QTest::newRow("negative") << -2 << false << "-2";
        QTest::newRow("one") << 1 << false << "+1";
    }
    void scoreText()
    {
        QFETCH(int, score);
        QFETCH(bool, unit);
        QFETCH(QString, text);
        QCOMPARE(Tdm::ScoreText(score, unit), text);
    }

    // Width is counted in GBK bytes, where a Chinese character counts two. For example, "积极发言" is
    // 8 bytes and "+2" is 2, so width 12 leaves 2 spaces. When the parts already fill or exceed
    // the width ("abc" + "de" at width 5), one space is still kept.
    void padJoinCountsGbkBytes_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("joined");
        QTest::newRow("ascii") << "ab"
                               << "c" << 6 << "ab   c";
        QTest::newRow("chinese counts two")
            << QStringLiteral("积极发言") << "+2" << 12 << QStringLiteral("积极发言  +2");
        QTest::newRow("too wide keeps one space")
            << QStringLiteral("认真听讲") << "+10" << 5 << QStringLiteral("认真听讲 +10");
        QTest::newRow("exact width keeps one space") << "abc"
                                                     << "de" << 5 << "abc de";
    }
    void padJoinCountsGbkBytes()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, width);
        QFETCH(QString, joined);
        QCOMPARE(Tdm::PadJoin(left, right, width), joined);
    }

    // Weeks start on Sunday and the start is given as yyyy-MM-dd. Wednesday 2024-10-02 goes back
    // three days to 2024-09-29, crossing the month; Monday 2024-01-01 goes back one day into the
    // previous year.
    void weekStartsOnSunday_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("start");
        QTest::newRow("sunday is its own start") << QDate(2024, 9, 1) << "2024-09-01";
        QTest::newRow("saturday goes six days back") << QDate(2024, 9, 7) << "2024-09-01";
        QTest::newRow("wednesday across a month") << QDate(2024, 10, 2) << "2024-09-29";
        QTest::newRow("monday across a year") << QDate(2024, 1, 1) << "2023-12-31";
    }
    void weekStartsOnSunday()
    {
        QFETCH(QDate, today);
        QFETCH(QString, start);
        QCOMPARE(Tdm::WeekStartText(today), start);
    }

    // Covers an even split, a remainder (10 into 3 gives 4, 3 and 3), a single group, and more
    // groups than students, where two groups stay empty and sizes 1, 1, 0, 0 still differ by at
    // most one.
    void randomGroupsDealEvenly_data()
    {
        QTest::addColumn<int>("students");
        QTest::addColumn<int>("groups");
        QTest::newRow("10 into 3") << 10 << 3;
        QTest::newRow("9 into 3") << 9 << 3;
        QTest::newRow("one group") << 5 << 1;
        QTest::newRow("more groups than students") << 2 << 4;
        QTest::newRow("a class of 47 into 6") << 47 << 6;
    }
    void randomGroupsDealEvenly()
    {
        QFETCH(int, students);
        QFETCH(int, groups);
        Tdm& dm = *m_dm;
        QVERIFY(dm.cdsStudents.loadFromPacket(studentsPacket(students)).ok());
        // Two old groups with members: all of it must go. S001's row names no group: it is
        // reused for S001, not doubled.
        QVERIFY(dm.cdsGroupInfo.loadFromPacket(groupsPacket(2)).ok());
        // The old members are S000 in {OLD-0}, X999 (not in the class) in {OLD-1}, and S001 under
        // {STRAY}, an ID that is in no group row.
        QVERIFY(dm.cdsGroupItems
                    .loadFromPacket(membersPacket(
                        {QStringLiteral("{OLD-0}"), QStringLiteral("{OLD-1}"), QStringLiteral("{STRAY}")},
                        {QStringLiteral("S000"), QStringLiteral("X999"), QStringLiteral("S001")}))
                    .ok());

        // The arguments are the group count, the year, and the grade and class codes used for the
        // new rows.
        QVERIFY(dm.MakeRandomGroups(groups, 2024, QStringLiteral("0701"), QStringLiteral("001")));

        QCOMPARE(dm.cdsGroupInfo.recordCount(), groups);
        QList<QString> ids;
        int i = 1;
        // New groups are named 第1组, 第2组 and so on in record order. Each ID is 38 characters, the
        // full width of the ID column, and each new group starts with a total of 0.
        for (dm.cdsGroupInfo.first(); !dm.cdsGroupInfo.eof(); dm.cdsGroupInfo.next(), ++i) {
            QCOMPARE(dm.cdsGroupInfo.asString(u"GroupName"), QStringLiteral("第%1组").arg(i));
            QCOMPARE(dm.cdsGroupInfo.asString(u"GroupImage"), QStringLiteral("group"));
            QCOMPARE(dm.cdsGroupInfo.asString(u"ID").size(), 38);
            QCOMPARE(dm.cdsGroupInfo.asInteger(u"TotalScore"), 0);
            ids.append(dm.cdsGroupInfo.asString(u"ID"));
        }
        // Every generated ID must be distinct, or two groups would share members.
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), groups);

        QMap<QString, int> sizes;
        QSet<QString> seen;
        // Drops any filter so the walk sees every member row, not only those of the current group.
        dm.cdsGroupItems.setFiltered(false);
        for (dm.cdsGroupItems.first(); !dm.cdsGroupItems.eof(); dm.cdsGroupItems.next()) {
            QVERIFY(ids.contains(dm.cdsGroupItems.asString(u"GroupID")));
            seen.insert(dm.cdsGroupItems.asString(u"StudentCode"));
            ++sizes[dm.cdsGroupItems.asString(u"GroupID")];
        }
        QCOMPARE(seen.size(), students); // every student once, the stale row gone
        QCOMPARE(dm.cdsGroupItems.recordCount(), students);
        // smallest starts at the student count so any group lowers it. sizes.value gives 0 for a
        // group with no members, so empty groups count in the spread.
        int smallest = students, largest = 0;
        for (const QString& id : ids) {
            smallest = qMin(smallest, sizes.value(id));
            largest = qMax(largest, sizes.value(id));
        }
        QVERIFY2(largest - smallest <= 1, qPrintable(QStringLiteral("%1..%2").arg(smallest).arg(largest)));
        // The old groups leave as pending deletions; nothing was sent.
        QCOMPARE(dm.cdsGroupInfo.delta().deletions.size(), 2);
        const Delta members = dm.cdsGroupItems.delta();
        // S001's old row is edited in place rather than deleted and re-added, so the delta holds
        // one modification. Its old StudentCode (column 1) is still S001.
        QCOMPARE(members.modifications.size(), 1);
        QCOMPARE(members.modifications.first().oldValues.at(1).toString(), QStringLiteral("S001"));
        // All of this is local; no call reached the server.
        QCOMPARE(dm.remoteCallCount(), 0);
    }

    // TotalScore is calculated from BYScore + PPScore on load and again after each post: 7 + -5
    // gives 2.
    void groupTotalIsCalculated()
    {
        Tdm& dm = *m_dm;
        QVERIFY(dm.cdsGroupInfo.loadFromPacket(groupsPacket(1)).ok());
        dm.cdsGroupInfo.first();
        QCOMPARE(dm.cdsGroupInfo.asInteger(u"TotalScore"), 4); // 7 + -3
        QVERIFY(dm.cdsGroupInfo.edit().ok());
        QVERIFY(dm.cdsGroupInfo.setValue(u"PPScore", -5).ok());
        QVERIFY(dm.cdsGroupInfo.post().ok());
        QCOMPARE(dm.cdsGroupInfo.asInteger(u"TotalScore"), 2);
        QVERIFY(dm.cdsGroupInfo.delta().fields.size() == 11); // TotalScore is never sent
    }

    // A record given and taken back through the one road of the totals leaves every total where
    // it was: students, groups and the class, for each kind of record and both group rules.
    void recordGivenAndTakenBackLeavesEveryTotal_data()
    {
        QTest::addColumn<QString>("objectType");
        QTest::addColumn<QString>("objectCode");
        QTest::addColumn<QString>("evaluation");
        QTest::addColumn<int>("groupRule");
        QTest::addColumn<QString>("moved");    // the row whose totals the record moves
        // The "by" list is [moved row's BY change, its PP change, class BY change, class PP
        // change].
        QTest::addColumn<QList<qint64>>("by"); // that row's and the class's move: BY, PP
        // Four students S000..S003; group {OLD-0} holds S000 and S002, {OLD-1} S001 and S003.
        QTest::newRow("student praise") << "S"
                                        << "S001"
                                        << "+,3,积极发言" << 0 << "S001" << QList<qint64>{3, 0, 3, 0};
        QTest::newRow("student needs improvement")
            << "S"
            << "S002"
            << "-,-2,上课讲话" << 1 << "S002" << QList<qint64>{0, -2, 0, -2};
        // Whole-class praise gives each of the four students 2 points, so S003 gains 2 and the
        // class gains 8.
        QTest::newRow("whole class praise") << "C"
                                            << "ALL"
                                            << "+,2,团结合作" << 0 << "S003" << QList<qint64>{2, 0, 8, 0};
        QTest::newRow("whole class needs improvement")
            << "C"
            << "ALL"
            << "-,-1,纪律差" << 1 << "S000" << QList<qint64>{0, -1, 0, -4};
        // Under rule 0 a group record is given to its members: S002 gains 2, and the class gains 4
        // for the group's two members.
        QTest::newRow("group under the members' rule")
            << "G"
            << "{OLD-0}"
            << "+,2,团结合作" << 0 << "S002" << QList<qint64>{2, 0, 4, 0};
        // Under rule 1 the group row itself takes the -3 and the class sums do not move, since
        // SumDPScores does not count it.
        QTest::newRow("group under separate group points")
            << "G"
            << "{OLD-0}"
            << "-,-3,课间打闹" << 1 << "{OLD-0}" << QList<qint64>{0, -3, 0, 0};
        // A code outside the class moves no total anywhere.
        QTest::newRow("student not in the class")
            << "S"
            << "X999"
            << "+,1,积极发言" << 0 << "S000" << QList<qint64>{0, 0, 0, 0};
    }
    void recordGivenAndTakenBackLeavesEveryTotal()
    {
        QFETCH(QString, objectType);
        QFETCH(QString, objectCode);
        QFETCH(QString, evaluation);
        QFETCH(int, groupRule);
        QFETCH(QString, moved);
        QFETCH(QList<qint64>, by);
        Tdm& dm = *m_dm;
        // The starting scores are S000 5/-2, S001 0/0, S002 7/-1 and S003 1/-4, so every BY and PP
        // change shows up against non-zero values.
        QVERIFY(dm.cdsDPScore.loadFromPacket(scoresPacket({{5, -2}, {0, 0}, {7, -1}, {1, -4}})).ok());
        QVERIFY(dm.cdsGroupInfo.loadFromPacket(groupsPacket(2)).ok());
        const QStringList students{"S000", "S001", "S002", "S003"};
        QVERIFY(dm.cdsGroupItems
                    .loadFromPacket(
                        membersPacket({QStringLiteral("{OLD-0}"), QStringLiteral("{OLD-1}")}, students))
                    .ok());
        // groupRule lives in the shared module's settings; it is set back to 0 at the end for
        // later tests.
        dm.settings.groupRule = groupRule;
        const Result<evaluationtext::TEvaluationChoice> item =
            evaluationtext::ParseEvaluationText(evaluation);
        // Evaluation text is parsed as type, points and name; an unparsable text makes the Result
        // false.
        QVERIFY(item);
        const QMap<QString, QList<qint64>> before = totalsOf(dm);

        // Give applies the record to every affected total; the differences against the snapshot
        // are then compared with the expected moves.
        dm.MoveRecordTotals(objectType, objectCode, *item, Tdm::TTotalsMove::Give);
        QMap<QString, QList<qint64>> given = totalsOf(dm);
        QCOMPARE(given.value(moved).at(0) - before.value(moved).at(0), by.at(0));
        QCOMPARE(given.value(moved).at(1) - before.value(moved).at(1), by.at(1));
        QCOMPARE(given.value(QStringLiteral("class")).at(0) - before.value(QStringLiteral("class")).at(0),
                 by.at(2));
        QCOMPARE(given.value(QStringLiteral("class")).at(1) - before.value(QStringLiteral("class")).at(1),
                 by.at(3));
        // TotalScore must still equal BY + PP on every student, group and class row after the
        // move.
        for (const QList<qint64>& row : std::as_const(given))
            QCOMPARE(row.at(2), row.at(0) + row.at(1)); // every total still adds up
        // The move may walk the member rows by group, but it must leave cdsGroupItems unfiltered.
        QVERIFY(!dm.cdsGroupItems.isFiltered());

        // TakeBack must undo Give exactly, bringing every total back to the snapshot.
        dm.MoveRecordTotals(objectType, objectCode, *item, Tdm::TTotalsMove::TakeBack);
        QCOMPARE(totalsOf(dm), before);
        QVERIFY(!dm.cdsGroupItems.isFiltered());
        dm.settings.groupRule = 0;
    }

    // Pieces that make no evaluation are refused before anything is kept: no record, no pending
    // upload, no total moved (a value that is no number used to be kept as 0 points).
    void malformedRecordIsRefused_data()
    {
        // The cases cover a non-numeric value, praise with negative points, an unknown type and an
        // empty name.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("name");
        QTest::newRow("value not a number") << "+"
                                            << "x"
                                            << "积极发言";
        QTest::newRow("praise with negative points") << "+"
                                                     << "-2"
                                                     << "积极发言";
        QTest::newRow("unknown type") << "?"
                                      << "2"
                                      << "积极发言";
        QTest::newRow("no name") << "-"
                                 << "-2"
                                 << "";
    }
    void malformedRecordIsRefused()
    {
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, name);
        Tdm& dm = *m_dm;
        // Starts with an empty detail set, so any kept record would raise recordCount to 1.
        QVERIFY(dm.cdsDPDetail.loadFromPacket(detailsPacket()).ok());
        QVERIFY(dm.cdsDPScore.loadFromPacket(scoresPacket({{5, -2}})).ok());
        // Snapshots the pending upload count and the totals so the checks below can prove nothing
        // changed.
        const int pending = dm.PendingRecordCount();
        const QMap<QString, QList<qint64>> before = totalsOf(dm);
        // The arguments are the grade and class codes, the item name and type, object code S000,
        // the year, the points text, and object type "S" for a student.
        QVERIFY(!dm.AddDPRecord(QStringLiteral("0701"), QStringLiteral("001"), name, type,
                                QStringLiteral("S000"), 2024, value, QStringLiteral("S")));
        QCOMPARE(dm.cdsDPDetail.recordCount(), 0);
        QCOMPARE(dm.PendingRecordCount(), pending);
        QCOMPARE(totalsOf(dm), before);
    }

    // The item lists read the items of one kind in their order and leave the record set's filter
    // as they found it.
    void itemsOfAKind()
    {
        Tdm& dm = *m_dm;
        DataPacket p;
        p.fields = {{QStringLiteral("ItemName"), FieldType::String, 50},
                    {QStringLiteral("ItemType"), FieldType::String, 1},
                    {QStringLiteral("ItemValue"), FieldType::Integer, 0},
                    {QStringLiteral("ItemImage"), FieldType::String, 20}};
        p.rows = {Row{QStringLiteral("积极发言"), QStringLiteral("+"), 2, QStringLiteral("BY001")},
                  Row{QStringLiteral("上课讲话"), QStringLiteral("-"), 1, QStringLiteral("PP001")},
                  Row{QStringLiteral("认真听讲"), QStringLiteral("+"), 3, QStringLiteral("BY002")}};
        // Two praise items and one improvement item, loaded in this order.
        QVERIFY(dm.cdsDPInfo.loadFromPacket(p).ok());
        // A filter on improvement items is set first, so returning the praise items proves DPItems
        // reads past the filter.
        QVERIFY(dm.cdsDPInfo.setFilter(QStringLiteral("ItemType='-'")).ok());
        dm.cdsDPInfo.setFiltered(true);

        const QList<evaluationtext::TDPItem> praise = dm.DPItems(evaluationtext::TItemKind::Praise);
        QCOMPARE(praise.size(), 2);
        QCOMPARE(praise.at(0).name, QStringLiteral("积极发言"));
        QCOMPARE(praise.at(1).name, QStringLiteral("认真听讲"));
        QCOMPARE(praise.at(1).value, 3);
        QCOMPARE(praise.at(1).image, QStringLiteral("BY002"));
        const QList<evaluationtext::TDPItem> improve = dm.DPItems(evaluationtext::TItemKind::Improvement);
        QCOMPARE(improve.size(), 1);
        // Improvement points are stored as a positive 1 and become -1 in the choice built from the
        // item.
        QCOMPARE(evaluationtext::ChoiceOf(improve.first()).value, -1);
        // The record set's own filter text and state must be exactly as set before the two calls.
        QVERIFY(dm.cdsDPInfo.isFiltered());
        QCOMPARE(dm.cdsDPInfo.filter(), QStringLiteral("ItemType='-'"));
        // Closed so later tests do not start with these items loaded.
        dm.cdsDPInfo.close();
    }

    void paramValueFallsBack_data()
    {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("value");
        // With nobody signed in, the user code is empty, so "own row" means a row whose UserCode
        // is that empty code.
        const QString me = GetUserCode(); // nobody signed in: the empty code
        QTest::newRow("own row first")
            << QList<QStringList>{{"SYSTEM", "ShowScore", "1"}, {me, "ShowScore", "2"}} << "2";
        QTest::newRow("school default")
            << QList<QStringList>{{"SYSTEM", "ShowScore", "1"}, {"{OTHER}", "ShowScore", "2"}} << "1";
        // A missing parameter falls back to "0", the same as an unloaded set.
        QTest::newRow("nothing") << QList<QStringList>{{"SYSTEM", "GroupRule", "1"}} << "0";
    }
    void paramValueFallsBack()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, value);
        // Closing first tests the unloaded case before loading this row's data.
        m_dm->cdsParams.close();
        QCOMPARE(m_dm->ParamValue(QStringLiteral("ShowScore")), QStringLiteral("0")); // not loaded
        QVERIFY(m_dm->cdsParams.loadFromPacket(paramsPacket(rows)).ok());
        QCOMPARE(m_dm->ParamValue(QStringLiteral("ShowScore")), value);
        m_dm->cdsParams.close();
    }

    void userConfigAndLastClassFiles()
    {
        QCOMPARE(m_dm->ReadUserConfig(QStringLiteral("ImageSize")), QString()); // no file yet
        // Key lookup ignores case: ImageSize is written and imagesize is read back.
        QVERIFY(m_dm->WriteUserConfig(QStringLiteral("ImageSize"), QStringLiteral("2")).ok());
        QCOMPARE(m_dm->ReadUserConfig(QStringLiteral("imagesize")), QStringLiteral("2"));
        QCOMPARE(m_dm->ReadUserConfig(QStringLiteral("Missing")), QString());
        // The settings file sits under UserData/<user code>/DPConfig.ini inside the application
        // folder.
        QVERIFY(QFile::exists(
            m_app.path(QStringLiteral("UserData/") + GetUserCode() + QStringLiteral("/DPConfig.ini"))));
        QCOMPARE(m_dm->LastClass(), QString());
    }

    // The decoder is chosen by file extension, ignoring case. A PNG saved under a .jpg name does
    // not decode, and the Boy placeholder is shown instead.
    void studentPhotoDecoderFollowsExtension_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("writtenAs");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("jpeg") << "a.jpg" << QByteArray("jpeg") << true;
        QTest::newRow("jpeg long suffix") << "b.JPEG" << QByteArray("jpeg") << true;
        QTest::newRow("gif") << "c.gif" << QByteArray("gif") << true;
        QTest::newRow("png") << "d.png" << QByteArray("png") << true;
        QTest::newRow("bitmap") << "e.bmp" << QByteArray("bmp") << true;
        QTest::newRow("png named jpg") << "f.jpg" << QByteArray("png") << false;
    }
    void studentPhotoDecoderFollowsExtension()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, writtenAs);
        QFETCH(bool, decoded);
        QImage photo(33, 41, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        // Photo paths are relative to UserData and nest under student, year, grade and class
        // folders.
        const QString relative = QStringLiteral("S0001/2024/0701/001/") + fileName;
        const QString path = m_app.path(QStringLiteral("UserData/") + relative);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QSize expected = photo.size();
        if (writtenAs == "gif") {
            // Qt reads GIF but does not write it: a 1 x 1 picture by hand.
            static const char gif[] =
                "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00"
                "\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                "D\x01\x00;";
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // sizeof includes the string's terminating null, so one byte less is written.
            out.write(gif, sizeof(gif) - 1);
            expected = QSize(1, 1);
        } else {
            QImageWriter writer(path, writtenAs);
            QVERIFY2(writer.write(photo), qPrintable(writer.errorString()));
        }

        QLabel picture;
        // The photo path reaches LoadStudentPhoto through the label's element hint, written with
        // backslashes.
        SetElementHint(&picture, QString(relative).replace(QLatin1Char('/'), QLatin1Char('\\')));
        m_dm->LoadStudentPhoto(&picture);
        const QSize shown = picture.pixmap().size();
        if (decoded)
            QCOMPARE(shown, expected);
        else
            QCOMPARE(shown,
                     m_dm->StyleImage(QStringLiteral("Boy"))->size()); // placeholder, not an empty tile
    }

    void placeholdersByTag()
    {
        const QImage girl = *m_dm->StyleImage(QStringLiteral("Girl"));
        const QImage boy = *m_dm->StyleImage(QStringLiteral("Boy"));
        QVERIFY(girl != boy);
        // An empty path with tag 1 shows Girl. A missing file with tag 0, or tag 2, shows Boy.
        QCOMPARE(m_dm->StudentPhoto(QString(), 1), girl);
        QCOMPARE(m_dm->StudentPhoto(QStringLiteral("S0001\\2024\\0701\\001\\none.jpg"), 0), boy);
        QCOMPARE(m_dm->StudentPhoto(QString(), 2), boy);
    }

    void styleImages()
    {
        QLabel picture;
        // LoadStyleImage reports a missing picture through a Status whose error names the picture.
        QVERIFY(m_dm->LoadStyleImage(QStringLiteral("Class"), &picture).ok());
        QVERIFY(!picture.pixmap().isNull());
        const Status missing = m_dm->LoadStyleImage(QStringLiteral("NoSuchPicture"), &picture);
        QVERIFY(!missing.ok());
        QVERIFY(missing.error().contains(QStringLiteral("NoSuchPicture")));

        // LoadResImage ignores a missing picture and keeps what was shown.
        QLabel title;
        // The static LoadResImage takes the style library explicitly and reports nothing, which is
        // why the size check below relies on the picture staying put.
        Tdm::LoadResImage(m_dm->styleLibrary(), QStringLiteral("CloseOn24"), &title);
        const QSize before = title.pixmap().size();
        QCOMPARE(before, QSize(24, 24));
        Tdm::LoadResImage(m_dm->styleLibrary(), QStringLiteral("NoSuchPicture"), &title);
        QCOMPARE(title.pixmap().size(), before);
    }

    // Characters map to pinyin initials through the initials table; Latin letters and empty text
    // give "?".
    void pinyinInitials_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("initial");
        QTest::newRow("李") << QStringLiteral("李") << "L";
        QTest::newRow("王") << QStringLiteral("王") << "W";
        QTest::newRow("张 (Z line)") << QStringLiteral("张") << "Z";
        QTest::newRow("陈") << QStringLiteral("陈") << "C";
        QTest::newRow("欧") << QStringLiteral("欧") << "O";
        QTest::newRow("latin letter") << "a"
                                      << "?";
        QTest::newRow("empty text") << ""
                                    << "?";
    }
    void pinyinInitials()
    {
        QFETCH(QString, character);
        QFETCH(QString, initial);
        QCOMPARE(m_dm->PinyinInitial(character), initial);
    }

    void initialsTableIsLetterAndCharacterPairs()
    {
        const QStringList& table = m_dm->initialsTable();
        QCOMPARE(table.size() % 2, 0);
        // The loop condition 2k + 1 < size keeps the character read inside the table.
        for (qsizetype k = 0; 2 * k + 1 < table.size(); ++k) {
            const QString letter = table.at(2 * k);
            QVERIFY2(!letter.isEmpty() && letter.at(0).isUpper(), qPrintable(letter));
            QVERIFY(!table.at(2 * k + 1).isEmpty());
        }
    }

    void roundWindowSetsMask()
    {
        QWidget window;
        window.resize(200, 100);
        // Rounds the corners with radius 8: the mask keeps the centre but cuts the corner pixel
        // (0, 0).
        Tdm::RoundWindow(&window, 200, 100, 8, 8);
        const QRegion mask = window.mask();
        QVERIFY(!mask.isEmpty());
        QVERIFY(mask.contains(QPoint(100, 50)));
        QVERIFY(!mask.contains(QPoint(0, 0))); // the corner is cut
    }
};

// Generates main, which runs the private slots in declaration order, so initTestCase comes first.
QTEST_MAIN(TestDmLocal)
#include "tst_dmlocal.moc"
