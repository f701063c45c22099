// Every remote operation of the data module against a real quorix-server: happy paths, the error
// boxes and their prefixes, the silent failures and the save conventions.
#include "accountsession.h"
#include "appfolder.h"
#include "quorixpub.h"
#include "quorixpubtesting.h"
#include "serverfixture.h"
#include "uConstDP.h"
#include "uDM.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTest>

namespace qt = quorixpub::testing;

// Runs every remote operation of the data module against one server process, started in
// initTestCase and shared by all slots, so later slots see what earlier ones stored (scores,
// groups, the group rule). main runs the same class once per database backend. Most slots sign in
// afresh through dmAs, act, then compare local record sets, remote call counts, the server's own
// state read back, and the error dialogs collected by errorBoxes.
class TestDmServer : public QObject
{
    Q_OBJECT

public:
    // The backend only selects the database behind the server; nothing starts until initTestCase.
    explicit TestDmServer(ServerFixture::Backend backend)
        : m_server(backend)
    {
    }

private:
    // Owns the server process; restartServer keeps its port, so connections the data module
    // already holds reach the new process.
    ServerFixture m_server;
    // Prepared in initTestCase; the photo cache and the ini file are found through its path().
    AppFolder m_app;
    // Made after the server is up and reset first in cleanupTestCase, so it lives across every
    // slot.
    std::unique_ptr<qt::Scope> m_boxes;

    // A data module for a user of the seeded school, signed in afresh.
    std::unique_ptr<Tdm> dmAs(const QString& login)
    {
        // Signs in again on every call, so the module created next belongs to this login;
        // creationUsesSignedInServer checks that the module takes the host and port from here.
        const Status signedIn = AccountSession::instance().signIn(QStringLiteral("127.0.0.1"),
                                                                  m_server.port(), login, seed::password);
        // A failure gives an empty pointer, which each caller catches with QVERIFY(dm) or a null
        // check.
        if (!signedIn) {
            qWarning() << signedIn.error();
            return {};
        }
        // Created without a parent; the unique_ptr is its only owner.
        Result<std::unique_ptr<Tdm>> dm = Tdm::create(nullptr);
        if (!dm) {
            qWarning() << dm.error();
            return {};
        }
        // Moves the pointer out of the Result, leaving the Result holding an empty one.
        return std::move(dm.value());
    }

    // The texts of the error boxes shown since the last call.
    static QStringList errorBoxes()
    {
        QStringList texts;
        // takeShown drains the shown dialogs, so dialogs of other kinds are dropped as well and
        // the next call starts from none.
        for (const qt::ShownDialog& shown : qt::takeShown()) {
            if (shown.kind == qt::DialogKind::Error)
                texts.append(shown.text);
        }
        return texts;
    }

    // Starts the server again on its port (the data module keeps its address and session), with
    // extra serve options such as a method that fails.
    bool restartServer(const QStringList& extra = {})
    {
        // Read before stop, so the new process listens where the old one did.
        const quint16 port = m_server.port();
        m_server.stop();
        QString error;
        // The extra options follow the port, for example {"--fail-calls",
        // "UpRegrouping,AddGroupWithItems"} makes those two methods fail on the new process.
        if (!m_server.start(&error, QStringList{QStringLiteral("--port"), QString::number(port)} + extra)) {
            qWarning() << error;
            return false;
        }
        // A started process may not accept yet: each try gets up to 200 ms to connect, for up to
        // 10 s in all; a timeout gives false.
        return QTest::qWaitFor(
            [&] {
                // A fresh socket for each try, so a failed attempt leaves no state behind.
                QTcpSocket socket;
                socket.connectToHost(QStringLiteral("127.0.0.1"), port);
                return socket.waitForConnected(200);
            },
            10000);
    }

    // The stored groups of class 0701/001 as a fresh sign-in reads them: name -> sorted codes.
    QMap<QString, QStringList> storedGroups()
    {
        // A separate module reads the groups, so pending local changes of the caller's module
        // cannot show up in the result; only what the server stored does.
        auto dm = dmAs(QStringLiteral("teachera"));
        // The sentinel key makes a failed read compare unequal to any expected map and print
        // readably, instead of matching an empty map.
        if (!dm || !dm->LoadGroups(QStringLiteral("0701"), QStringLiteral("001"), QStringLiteral("2024")))
            return {{QStringLiteral("read failed"), {}}};
        // Maps group ID to name, so members can be filed under their group's name.
        QMap<QString, QString> names;
        QMap<QString, QStringList> groups;
        for (dm->cdsGroupInfo.first(); !dm->cdsGroupInfo.eof(); dm->cdsGroupInfo.next()) {
            names.insert(dm->cdsGroupInfo.asString(u"ID"), dm->cdsGroupInfo.asString(u"GroupName"));
            // Every group gets an entry even with no members, so an empty group shows as an empty
            // list; groupSavesSurviveFailures relies on that.
            groups.insert(dm->cdsGroupInfo.asString(u"GroupName"), {});
        }
        // A member whose GroupID matches no group is filed under "?".
        for (dm->cdsGroupItems.first(); !dm->cdsGroupItems.eof(); dm->cdsGroupItems.next())
            groups[names.value(dm->cdsGroupItems.asString(u"GroupID"), QStringLiteral("?"))].append(
                dm->cdsGroupItems.asString(u"StudentCode"));
        // Sorted, so the comparison does not depend on the order the server returns rows in.
        for (QStringList& codes : groups)
            codes.sort();
        return groups;
    }

    // Moves the cursor to the student's row, so asInteger reads that student; false if the code is
    // absent.
    static bool locateStudent(RecordSet& scores, const QString& code)
    {
        return scores.locate(QStringLiteral("StudentCode"), {code});
    }

private slots:
    // Order matters: the app folder, then the seeded school, then the server on that data, then
    // the dialog scope.
    void initTestCase()
    {
        QString error;
        const Status prepared = m_app.prepare();
        QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
        QVERIFY2(m_server.seedSchool(&error), qPrintable(error));
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_boxes = std::make_unique<qt::Scope>();
    }

    // The dialog scope goes first, then the session is signed out, then the server stops.
    void cleanupTestCase()
    {
        m_boxes.reset();
        SetUserLogout();
        m_server.stop();
    }

    // Drops dialogs a previous slot left, so errorBoxes in a slot counts only that slot's own.
    void init() { qt::takeShown(); }

    // Both the query and the update connections must point at the signed-in server, and creating
    // the module makes no remote call.
    void creationUsesSignedInServer()
    {
        auto dm = dmAs(QStringLiteral("teachera"));
        QVERIFY(dm);
        QCOMPARE(dm->sconnDPQuery.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(dm->sconnDPUpdate.port(), m_server.port());
        QCOMPARE(dm->remoteCallCount(), 0);
    }

    // Each row: the login, the StudentQry method the server must log for grades and for classes,
    // and the sorted class codes that login sees.
    void schoolStructure_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("gradeMethod");
        QTest::addColumn<QString>("classMethod");
        QTest::addColumn<QStringList>("classes");
        QTest::newRow("type 1 sees the school") << "head"
                                                << "QGrades"
                                                << "QGradeClasses" << QStringList{"001", "002"};
        QTest::newRow("grade leader sees the grade") << "leader"
                                                     << "QGradeListByCode"
                                                     << "QGradeClasses" << QStringList{"001", "002"};
        QTest::newRow("teacher sees own class") << "teachera"
                                                << "QGradeListByCode"
                                                << "QGradeClassesByCode" << QStringList{"001"};
    }
    void schoolStructure()
    {
        QFETCH(QString, login);
        QFETCH(QString, gradeMethod);
        QFETCH(QString, classMethod);
        QFETCH(QStringList, classes);
        auto dm = dmAs(login);
        QVERIFY(dm);
        // serverLog hands over the text gathered since its last call, so dropping it here leaves
        // only this row's calls.
        QTest::qWait(100); // lets the server's call log of earlier tests arrive, then drops it
        (void)m_server.serverLog();
        // Loading the school leaves the grade list filtered to current grades.
        const Status loaded = dm->LoadSchoolData();
        QVERIFY2(loaded.ok(), qPrintable(loaded.error()));
        QVERIFY(dm->cdsGradeList.isFiltered());
        QCOMPARE(dm->cdsGradeList.filter(), QStringLiteral("bCurGrade='Y'"));
        // Two field names joined by a semicolon, values in the same order; LoadGradeClasses is
        // called with the cursor on this row.
        QVERIFY(dm->cdsGradeList.locate(QStringLiteral("GradeCode;InYear"), {QStringLiteral("0701"), 2024}));
        const Status classesLoaded = dm->LoadGradeClasses();
        QVERIFY2(classesLoaded.ok(), qPrintable(classesLoaded.error()));
        // The server writes a call's log line after sending its reply, so wait for both lines: a
        // late line of the previous row naming the same class method must not end the wait early.
        QString log;
        // Each retry appends the newly arrived text, so lines arriving in separate reads still
        // count. The trailing space keeps "StudentQry.QGradeClasses " from matching inside
        // "StudentQry.QGradeClassesByCode ", which the teacher row logs.
        QTRY_VERIFY_WITH_TIMEOUT(
            (log += m_server.serverLog())
                    .contains(QStringLiteral("StudentQry.") + gradeMethod + QLatin1Char(' ')) &&
                log.contains(QStringLiteral("StudentQry.") + classMethod + QLatin1Char(' ')),
            3000);
        // Checked again so that a timeout prints the whole log.
        QVERIFY2(log.contains(QStringLiteral("StudentQry.") + gradeMethod + QLatin1Char(' ')),
                 qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("StudentQry.") + classMethod + QLatin1Char(' ')),
                 qPrintable(log));

        QStringList seen;
        // Sorted afterwards, so the order the server returns classes in does not matter.
        for (dm->cdsClassList.first(); !dm->cdsClassList.eof(); dm->cdsClassList.next())
            seen.append(dm->cdsClassList.asString(u"ClassCode"));
        seen.sort();
        QCOMPARE(seen, classes);

        QCOMPARE(dm->GradeName(QStringLiteral("0701")), QStringLiteral("七年级"));
        // A class name that is passed in wins over the stored one; an empty one falls back to the
        // stored name, and an unknown code to the fixed text.
        QCOMPARE(dm->ClassName(QStringLiteral("002"), QStringLiteral("实验班")), QStringLiteral("实验班"));
        QCOMPARE(dm->ClassName(QStringLiteral("001"), QString()), QStringLiteral("1班"));
        QCOMPARE(dm->ClassName(QStringLiteral("999"), QString()), QStringLiteral("未知"));
        QCOMPARE(dm->TeacherName(seed::codeA), QStringLiteral("甲老师"));
        // An unknown teacher code comes back unchanged.
        QCOMPARE(dm->TeacherName(QStringLiteral("{nobody}")), QStringLiteral("{nobody}"));
        // Four students, matching the four records classStudents loads for the same class.
        QCOMPARE(dm->StudentCount(QStringLiteral("001")), 4);
        QVERIFY(errorBoxes().isEmpty());
    }

    void gradeClassesAfterAttendanceReportFilter()
    {
        // The attendance report leaves a filter on cdsTemp; the student counts must still load.
        auto dm = dmAs(QStringLiteral("leader"));
        QVERIFY(dm && dm->LoadSchoolData().ok());
        DataPacket report;
        // One integer field, KqID, enough to carry the filter below.
        report.fields = {{QStringLiteral("KqID"), FieldType::Integer, 0}};
        report.rows = {Row{qint64(5)}};
        QVERIFY(dm->cdsTemp.loadFromPacket(report).ok());
        // Filter and Filtered flag are set separately, as the report leaves them.
        QVERIFY(dm->cdsTemp.setFilter(QStringLiteral("KqID=5")).ok());
        dm->cdsTemp.setFiltered(true);
        // Only the grade is located here; LoadGradeClasses runs with this grade row current.
        QVERIFY(dm->cdsGradeList.locate(QStringLiteral("GradeCode"), {QStringLiteral("0701")}));
        QVERIFY(dm->LoadGradeClasses().ok());
        QCOMPARE(dm->StudentCount(QStringLiteral("002")), 3);
    }

    void classStudents()
    {
        auto dm = dmAs(QStringLiteral("teachera"));
        QVERIFY(dm);
        // The class key is "year,grade,class".
        QVERIFY(dm->LoadClassStudents(QStringLiteral("2024,0701,001")).ok());
        QCOMPARE(dm->cdsStudents.recordCount(), 4);
        QCOMPARE(dm->StudentName(QStringLiteral("24002")), QStringLiteral("王芳"));
        // sCode is the student code field of the student list.
        QVERIFY(dm->cdsStudents.locate(QStringLiteral("sCode"), {QStringLiteral("24002")}));
        QCOMPARE(dm->cdsStudents.asString(u"sSex"), QStringLiteral("女"));

        // Refused: the failure goes to the caller, no box, and the list stays.
        const Status refused = dm->LoadClassStudents(QStringLiteral("2024,0701,002"));
        QVERIFY(!refused.ok());
        QVERIFY2(refused.error().contains(QStringLiteral("无权访问")), qPrintable(refused.error()));
        // The earlier list of four students stays loaded.
        QCOMPARE(dm->cdsStudents.recordCount(), 4);
        QVERIFY(errorBoxes().isEmpty());
    }

    void evaluationItems()
    {
        auto dm = dmAs(QStringLiteral("teachera"));
        QVERIFY(dm);
        // The first load fetches the 30 default items from the server.
        QVERIFY(dm->LoadDPItems());
        const int defaults = dm->cdsDPInfo.recordCount();
        QCOMPARE(defaults, 30);
        // Later loads in the same module reuse the list without a call.
        const int calls = dm->remoteCallCount();
        QVERIFY(dm->LoadDPItems());
        QCOMPARE(dm->remoteCallCount(), calls); // once per run

        // A new item (its name holds a space), then renamed.
        QVERIFY(dm->SaveDPItem(QStringLiteral("课堂 展示"), QStringLiteral("4"), QStringLiteral("+"),
                               QStringLiteral("BY001"), QString()));
        QCOMPARE(dm->cdsDPInfo.recordCount(), defaults + 1);
        // A rename by old name replaces the local row: the new name is found, the old one is not.
        QVERIFY(dm->SaveDPItem(QStringLiteral("展示"), QStringLiteral("5"), QStringLiteral("+"),
                               QStringLiteral("BY002"), QStringLiteral("课堂 展示")));
        QVERIFY(dm->cdsDPInfo.locate(QStringLiteral("ItemName"), {QStringLiteral("展示")}));
        QCOMPARE(dm->cdsDPInfo.asInteger(u"ItemValue"), 5);
        QVERIFY(!dm->cdsDPInfo.locate(QStringLiteral("ItemName"), {QStringLiteral("课堂 展示")}));

        // An old name that no longer exists: stored, no local row changes.
        QVERIFY(dm->SaveDPItem(QStringLiteral("新项目"), QStringLiteral("3"), QStringLiteral("+"),
                               QStringLiteral("BY003"), QStringLiteral("不存在的项目")));
        QVERIFY(!dm->cdsDPInfo.locate(QStringLiteral("ItemName"), {QStringLiteral("新项目")}));

        // Refused by the server: the named box, nothing changes locally.
        QVERIFY(!dm->SaveDPItem(QStringLiteral("坏项目"), QStringLiteral("0"), QStringLiteral("+"),
                                QStringLiteral("BY001"), QString()));
        QStringList boxes = errorBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().startsWith(QStringLiteral("保存点评类型 坏项目 发生错误：")),
                 qPrintable(boxes.first()));
        // Still defaults + 1: the refused item was not added locally.
        QCOMPARE(dm->cdsDPInfo.recordCount(), defaults + 1);

        // What the server holds, read by a fresh module.
        auto fresh = dmAs(QStringLiteral("teachera"));
        QVERIFY(fresh && fresh->LoadDPItems());
        QVERIFY(fresh->cdsDPInfo.locate(QStringLiteral("ItemName"), {QStringLiteral("展示")}));
        QVERIFY(fresh->cdsDPInfo.locate(QStringLiteral("ItemName"), {QStringLiteral("新项目")}));

        QVERIFY(dm->DeleteDPItem(QStringLiteral("展示")));
        QVERIFY(!dm->cdsDPInfo.locate(QStringLiteral("ItemName"), {QStringLiteral("展示")}));
        // The delete leaves no pending change that a later save would send again.
        QCOMPARE(dm->cdsDPInfo.changeCount(), 0);
        // Nothing to delete: false, no box.
        QVERIFY(!dm->DeleteDPItem(QStringLiteral("展示")));
        QVERIFY(errorBoxes().isEmpty());
    }

    // One running scenario on student 24001 and class 0701/001; each step starts from the totals
    // of the previous one, and TotalScore is BYScore plus PPScore.
    void recordsAndScores()
    {
        auto dm = dmAs(QStringLiteral("teachera"));
        QVERIFY(dm);
        const QString g = QStringLiteral("0701"), c = QStringLiteral("001");
        QVERIFY(dm->LoadClassStudents(QStringLiteral("2024,0701,001")).ok());
        QVERIFY(dm->LoadWeekDPDetails(g, c, 2024));
        QVERIFY(dm->LoadDPScores(g, c, 2024));
        QCOMPARE(dm->cdsDPScore.recordCount(), 4);
        QCOMPARE(dm->cdsDPScore.indexName(), QStringLiteral("index1"));

        // Start from BYScore 5 and PPScore -2.
        dm->AddDPRecord(g, c, QStringLiteral("积极发言"), QStringLiteral("+"), QStringLiteral("24001"), 2024,
                        QStringLiteral("5"), QStringLiteral("S"));
        dm->AddDPRecord(g, c, QStringLiteral("上课讲话"), QStringLiteral("-"), QStringLiteral("24001"), 2024,
                        QStringLiteral("-2"), QStringLiteral("S"));
        // Sends the pending records; none stay pending afterwards.
        QVERIFY(dm->SaveDPDetails());
        QCOMPARE(dm->cdsDPDetail.changeCount(), 0);

        // Local totals move at once, before any save: BYScore 5 + 3 = 8, TotalScore 8 - 2 = 6.
        dm->AddDPRecord(g, c, QStringLiteral("认真听讲"), QStringLiteral("+"), QStringLiteral("24001"), 2024,
                        QStringLiteral("3"), QStringLiteral("S"));
        QVERIFY(locateStudent(dm->cdsDPScore, QStringLiteral("24001")));
        QCOMPARE(dm->cdsDPScore.asInteger(u"BYScore"), 8);
        QCOMPARE(dm->cdsDPScore.asInteger(u"TotalScore"), 6);
        // PPScore -2 - 2 = -4, TotalScore 8 - 4 = 4.
        dm->AddDPRecord(g, c, QStringLiteral("作业未交"), QStringLiteral("-"), QStringLiteral("24001"), 2024,
                        QStringLiteral("-2"), QStringLiteral("S"));
        QVERIFY(locateStudent(dm->cdsDPScore, QStringLiteral("24001")));
        QCOMPARE(dm->cdsDPScore.asInteger(u"PPScore"), -4);
        QCOMPARE(dm->cdsDPScore.asInteger(u"TotalScore"), 4);

        // Whole class: one record; every student's local totals move, as the server's do.
        dm->AddDPRecord(g, c, QStringLiteral("团结合作"), QStringLiteral("+"), QStringLiteral("ALL"), 2024,
                        QStringLiteral("2"), QStringLiteral("C"));
        QVERIFY(locateStudent(dm->cdsDPScore, QStringLiteral("24001")));
        QCOMPARE(dm->cdsDPScore.asInteger(u"BYScore"), 8 + 2);
        QVERIFY(locateStudent(dm->cdsDPScore, QStringLiteral("24002")));
        QCOMPARE(dm->cdsDPScore.asInteger(u"BYScore"), 2);
        QCOMPARE(dm->cdsDPScore.asInteger(u"TotalScore"), 2);
        QVERIFY(dm->SaveDPDetails());
        // With nothing pending the save succeeds without a remote call.
        int calls = dm->remoteCallCount();
        QVERIFY(dm->SaveDPDetails()); // nothing pending: success without a call
        QCOMPARE(dm->remoteCallCount(), calls);

        // Counted per student: BY = 5 + 3 from 24001's own records plus 2 for each of the 4
        // students from the class record, 16; PP = -2 - 2.
        const Result<TScorePair> totals = dm->ClassDPTotals(g, c, QStringLiteral("2024"), 4);
        QVERIFY(totals.ok());
        QCOMPARE(totals->by, 5 + 3 + 2 * 4);
        QCOMPARE(totals->pp, -2 - 2);
        // The filter ClassDPTotals sets on cdsDPDetail is left on.
        QVERIFY(dm->cdsDPDetail.isFiltered()); // stays on for the caller
        // A filter that cannot be built is refused: no totals over the wrong rows.
        QVERIFY(!dm->ClassDPTotals(g, c, QString(), 4).ok());

        // The server agrees with the board, also after the local totals were saved over its own.
        QVERIFY(dm->SaveDPScores());
        QVERIFY(dm->LoadDPScores(g, c, 2024));
        QVERIFY(locateStudent(dm->cdsDPScore, QStringLiteral("24001")));
        QCOMPARE(dm->cdsDPScore.asInteger(u"BYScore"), 8 + 2);
        QCOMPARE(dm->cdsDPScore.asInteger(u"PPScore"), -4);

        // A record the server refuses is set aside with its reason, told once, and holds up
        // none of the others.
        dm->cdsDPDetail.setFiltered(false);
        // 99999 is no student of the class, so the server refuses this record while accepting the
        // next one.
        dm->AddDPRecord(g, c, QStringLiteral("积极发言"), QStringLiteral("+"), QStringLiteral("99999"), 2024,
                        QStringLiteral("1"), QStringLiteral("S"));
        dm->AddDPRecord(g, c, QStringLiteral("积极发言"), QStringLiteral("+"), QStringLiteral("24004"), 2024,
                        QStringLiteral("1"), QStringLiteral("S"));
        QCOMPARE(dm->PendingRecordCount(), 2);
        // One refused record does not fail the save: one box names the code, and nothing stays
        // pending.
        QVERIFY(dm->SaveDPDetails());
        QStringList boxes = errorBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().startsWith(QStringLiteral("保存数据发生错误：")), qPrintable(boxes.first()));
        QVERIFY2(boxes.first().contains(QStringLiteral("99999")), qPrintable(boxes.first()));
        QCOMPARE(dm->PendingRecordCount(), 0);
        // The refused record is not kept for a retry: the next save makes no call.
        calls = dm->remoteCallCount();
        QVERIFY(dm->SaveDPDetails());
        QCOMPARE(dm->remoteCallCount(), calls);
        QVERIFY(errorBoxes().isEmpty());

        // Deleting a record from the report's list takes its points back.
        QList<RemoteArg> args{GetSchoolId(), g, c, Tdm::WeekStartText(), QString(), GetUserCode(), 2024};
        const Result<QVariant> report = dm->callQuery(remote::QDPDetails, args);
        QVERIFY(report.ok());
        QVERIFY(dm->cdsDPTemp.loadFromPacket(report->value<DataPacket>()).ok());
        QVERIFY(dm->cdsDPTemp.locate(QStringLiteral("ItemName"), {QStringLiteral("认真听讲")}));
        // The ID of the record worth 3 points to 24001.
        const int recordId = int(dm->cdsDPTemp.asInteger(u"ID"));
        // Reloaded so cdsDPDetail holds the row with this ID for the delete to find.
        QVERIFY(dm->LoadWeekDPDetails(g, c, 2024));
        QVERIFY(dm->DeleteDPRecord(recordId));
        QVERIFY(locateStudent(dm->cdsDPScore, QStringLiteral("24001")));
        // BYScore 10 - 3 = 7, TotalScore 7 - 4 = 3.
        QCOMPARE(dm->cdsDPScore.asInteger(u"BYScore"), 10 - 3);
        QCOMPARE(dm->cdsDPScore.asInteger(u"TotalScore"), 10 - 3 - 4);
        QVERIFY(!dm->cdsDPTemp.locate(QStringLiteral("ID"), {qint64(recordId)}));
        QVERIFY(!dm->cdsDPDetail.locate(QStringLiteral("ID"), {qint64(recordId)}));
        // Already deleted: the server answers 0; nothing changes, no box.
        const int rows = dm->cdsDPDetail.recordCount();
        QVERIFY(!dm->DeleteDPRecord(recordId));
        QCOMPARE(dm->cdsDPDetail.recordCount(), rows);
        QVERIFY(errorBoxes().isEmpty());

        // A read the server refuses: the prefixed box, the totals stay.
        QVERIFY(!dm->LoadDPScores(g, QStringLiteral("002"), 2024));
        boxes = errorBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().startsWith(QStringLiteral("读取数据发生错误：")), qPrintable(boxes.first()));
        QCOMPARE(dm->cdsDPScore.recordCount(), 4);

        // Totals are shown, never sent: a local change is accepted and the server keeps the
        // totals of its records.
        QVERIFY(locateStudent(dm->cdsDPScore, QStringLiteral("24002")));
        // A local edit of 24002's BYScore to 9; the save below makes no call and clears the
        // pending change, and the reload shows the server's 2.
        QVERIFY(dm->cdsDPScore.edit().ok());
        QVERIFY(dm->cdsDPScore.setValue(u"BYScore", 9).ok());
        QVERIFY(dm->cdsDPScore.post().ok());
        calls = dm->remoteCallCount();
        QVERIFY(dm->SaveDPScores());
        QCOMPARE(dm->remoteCallCount(), calls);
        QCOMPARE(dm->cdsDPScore.changeCount(), 0);
        QVERIFY(dm->LoadDPScores(g, c, 2024));
        QVERIFY(locateStudent(dm->cdsDPScore, QStringLiteral("24002")));
        QCOMPARE(dm->cdsDPScore.asInteger(u"BYScore"), 2);

        // Re-scoring resets on the server first, then locally.
        QVERIFY(dm->ResetStudentScores({QStringLiteral("24001")}));
        QVERIFY(locateStudent(dm->cdsDPScore, QStringLiteral("24001")));
        QCOMPARE(dm->cdsDPScore.asInteger(u"BYScore"), 0);
        QCOMPARE(dm->cdsDPScore.asInteger(u"TotalScore"), 0);
        QCOMPARE(dm->cdsDPScore.changeCount(), 0);
        // 24001 is now 0; 24002 and 24003 hold 2 each from the class record, 24004 holds 2 plus
        // the 1 accepted point: 7.
        const TScorePair sums = dm->SumDPScores();
        QCOMPARE(sums.by, 2 + 2 + 2 + 1); // the others' whole-class praise and 24004's point
        QVERIFY(dm->LoadDPScores(g, c, 2024));
        QVERIFY(locateStudent(dm->cdsDPScore, QStringLiteral("24001")));
        QCOMPARE(dm->cdsDPScore.asInteger(u"TotalScore"), 0);

        // A class object gives a fixed name, a student his or her name, an unknown group a
        // placeholder, and an unknown type the code itself.
        QCOMPARE(dm->DPObjectName(QStringLiteral("ALL"), QStringLiteral("C")), QStringLiteral("全班"));
        QCOMPARE(dm->DPObjectName(QStringLiteral("24003"), QStringLiteral("S")), QStringLiteral("张伟"));
        QCOMPARE(dm->DPObjectName(QStringLiteral("{gone}"), QStringLiteral("G")), QStringLiteral("分组 ***"));
        QCOMPARE(dm->DPObjectName(QStringLiteral("X"), QStringLiteral("Q")), QStringLiteral("X"));
        QVERIFY(errorBoxes().isEmpty());
    }

    // Evaluations given while the server is away wait in the user's outbox, also across a
    // restart of the program, and are stored once when it answers again.
    void evaluationsWaitInTheOutboxAcrossARestart()
    {
        const QString g = QStringLiteral("0701"), c = QStringLiteral("001");
        // 24003's BYScore before the offline record, for the final comparison.
        int before = 0;
        {
            auto dm = dmAs(QStringLiteral("teachera"));
            QVERIFY(dm);
            QVERIFY(dm->LoadClassStudents(QStringLiteral("2024,0701,001")).ok());
            QVERIFY(dm->LoadWeekDPDetails(g, c, 2024));
            QVERIFY(dm->LoadDPScores(g, c, 2024));
            QVERIFY(locateStudent(dm->cdsDPScore, QStringLiteral("24003")));
            before = int(dm->cdsDPScore.asInteger(u"BYScore"));
            const quint16 port = m_server.port();
            // The server is down while the record is added and saved.
            m_server.stop();
            QVERIFY(dm->AddDPRecord(g, c, QStringLiteral("积极发言"), QStringLiteral("+"),
                                    QStringLiteral("24003"), 2024, QStringLiteral("2"), QStringLiteral("S")));
            // The normal save fails with one box; the quiet send fails without one and the record
            // stays pending.
            QVERIFY(!dm->SaveDPDetails());
            QCOMPARE(errorBoxes().size(), 1);
            QVERIFY(!dm->SendPendingRecords(true)); // quiet: no box
            QVERIFY(errorBoxes().isEmpty());
            QCOMPARE(dm->PendingRecordCount(), 1);
            QString error;
            // Restarted on the old port before the block ends, so the module is destroyed with its
            // record still pending.
            QVERIFY2(m_server.start(&error, {QStringLiteral("--port"), QString::number(port)}),
                     qPrintable(error));
        }
        auto dm = dmAs(QStringLiteral("teachera"));
        QVERIFY(dm);
        // A new module for the same user finds the record, so the outbox outlives the module that
        // filled it.
        QCOMPARE(dm->PendingRecordCount(), 1);
        QVERIFY(dm->SendPendingRecords(true));
        // The second send finds nothing and succeeds; the BYScore check shows the record was
        // stored exactly once.
        QVERIFY(dm->SendPendingRecords(true)); // nothing left: nothing sent twice
        QCOMPARE(dm->PendingRecordCount(), 0);
        QVERIFY(dm->LoadDPScores(g, c, 2024));
        QVERIFY(locateStudent(dm->cdsDPScore, QStringLiteral("24003")));
        QCOMPARE(int(dm->cdsDPScore.asInteger(u"BYScore")), before + 2);
        // Another user of the same computer has an outbox of his or her own.
        auto other = dmAs(QStringLiteral("teacherb"));
        QVERIFY(other);
        QCOMPARE(other->PendingRecordCount(), 0);
    }

    void groups()
    {
        auto dm = dmAs(QStringLiteral("teachera"));
        QVERIFY(dm);
        const QString g = QStringLiteral("0701"), c = QStringLiteral("001");
        QVERIFY(dm->LoadClassStudents(QStringLiteral("2024,0701,001")).ok());
        QVERIFY(dm->LoadDPScores(g, c, 2024));
        QVERIFY(dm->LoadWeekDPDetails(g, c, 2024));
        QVERIFY(dm->LoadGroups(g, c, QStringLiteral("2024")));

        // Two random groups for the class, then saved; afterwards neither table holds pending
        // changes.
        QVERIFY(dm->MakeRandomGroups(2, 2024, g, c));
        QVERIFY(dm->SaveRegrouping());
        QCOMPARE(dm->cdsGroupInfo.changeCount(), 0);
        QCOMPARE(dm->cdsGroupItems.changeCount(), 0);
        int calls = dm->remoteCallCount();
        QVERIFY(dm->SaveRegrouping()); // nothing pending
        QCOMPARE(dm->remoteCallCount(), calls);

        QVERIFY(dm->LoadGroups(g, c, QStringLiteral("2024")));
        // Two groups holding all four students of the class.
        QCOMPARE(dm->cdsGroupInfo.recordCount(), 2);
        QCOMPARE(dm->cdsGroupItems.recordCount(), 4);
        QVERIFY(dm->cdsGroupInfo.locate(QStringLiteral("GroupName"), {QStringLiteral("第1组")}));
        const QString group1 = dm->cdsGroupInfo.asString(u"ID");
        // A group object is named by its group's name after a fixed prefix.
        QCOMPARE(dm->DPObjectName(group1, QStringLiteral("G")), QStringLiteral("分组 第1组"));

        // Rule 0: a group evaluation moves every member.
        QStringList members;
        // Collects group1's members by walking every item row.
        dm->cdsGroupItems.first();
        for (; !dm->cdsGroupItems.eof(); dm->cdsGroupItems.next()) {
            if (dm->cdsGroupItems.asString(u"GroupID") == group1)
                members.append(dm->cdsGroupItems.asString(u"StudentCode"));
        }
        QVERIFY(!members.isEmpty());
        // Each member's BYScore before the group record.
        QMap<QString, qint64> before;
        for (const QString& m : members) {
            QVERIFY(locateStudent(dm->cdsDPScore, m));
            before[m] = dm->cdsDPScore.asInteger(u"BYScore");
        }
        // Rule 0: a group record adds its value to each member's row; the group row's own BYScore
        // stays 0 and the items are left unfiltered.
        dm->settings.groupRule = 0;
        dm->AddDPRecord(g, c, QStringLiteral("团结合作"), QStringLiteral("+"), group1, 2024,
                        QStringLiteral("2"), QStringLiteral("G"));
        for (const QString& m : members) {
            QVERIFY(locateStudent(dm->cdsDPScore, m));
            QCOMPARE(dm->cdsDPScore.asInteger(u"BYScore"), before[m] + 2);
        }
        QVERIFY(!dm->cdsGroupItems.isFiltered());
        QVERIFY(dm->cdsGroupInfo.locate(QStringLiteral("ID"), {group1}));
        QCOMPARE(dm->cdsGroupInfo.asInteger(u"BYScore"), 0);
        QVERIFY(dm->SaveDPDetails());
        calls = dm->remoteCallCount();
        // Under rule 0 there is no group score to send, so no call is made.
        QVERIFY(dm->SaveGroupScores()); // rule 0: nothing is sent
        QCOMPARE(dm->remoteCallCount(), calls);
        // Sums the members' scores: their earlier BYScores plus 2 per member. It writes TotalScore
        // into the group row without leaving a pending change.
        const TScorePair sum = dm->SumGroupScore(group1);
        QCOMPARE(sum.by,
                 int(std::accumulate(before.begin(), before.end(), qint64(0))) + 2 * int(members.size()));
        QCOMPARE(dm->cdsGroupInfo.asInteger(u"TotalScore"), sum.by + sum.pp);
        QCOMPARE(dm->cdsGroupInfo.changeCount(), 0);
        // Zeros the members locally; cancelUpdates then drops those edits so a later save does not
        // send them.
        dm->ClearGroupScore(group1);
        for (const QString& m : members) {
            QVERIFY(locateStudent(dm->cdsDPScore, m));
            QCOMPARE(dm->cdsDPScore.asInteger(u"BYScore"), 0);
        }
        dm->cdsDPScore.cancelUpdates();

        // Rule 1: only the group row moves, on the board and on the server, which scores by the
        // teacher's stored rule; a reset clears the group, the members keep their points.
        QVERIFY(dm->SaveParam(QStringLiteral("GroupRule"), QStringLiteral("1")));
        dm->settings.groupRule = 1;
        dm->AddDPRecord(g, c, QStringLiteral("团结合作"), QStringLiteral("+"), group1, 2024,
                        QStringLiteral("7"), QStringLiteral("G"));
        dm->AddDPRecord(g, c, QStringLiteral("课间打闹"), QStringLiteral("-"), group1, 2024,
                        QStringLiteral("-3"), QStringLiteral("G"));
        // Under rule 1 the members' rows stay untouched; the group row takes 7 - 3 = 4.
        QCOMPARE(dm->cdsDPScore.changeCount(), 0);
        QVERIFY(dm->cdsGroupInfo.locate(QStringLiteral("ID"), {group1}));
        QCOMPARE(dm->cdsGroupInfo.asInteger(u"TotalScore"), 4);
        QVERIFY(dm->SaveDPDetails());
        QVERIFY(dm->SaveGroupScores());
        QCOMPARE(dm->cdsGroupInfo.changeCount(), 0);
        // Reloaded from the server: BYScore 7 and TotalScore 4, as on the board.
        QVERIFY(dm->LoadGroups(g, c, QStringLiteral("2024")));
        QVERIFY(dm->cdsGroupInfo.locate(QStringLiteral("ID"), {group1}));
        QCOMPARE(dm->cdsGroupInfo.asInteger(u"BYScore"), 7);
        QCOMPARE(dm->cdsGroupInfo.asInteger(u"TotalScore"), 4);
        // The reset clears group1 on the server and locally, and the members keep their points.
        QVERIFY(dm->ResetGroupScores({group1}));
        QVERIFY(dm->cdsGroupInfo.locate(QStringLiteral("ID"), {group1}));
        QCOMPARE(dm->cdsGroupInfo.asInteger(u"TotalScore"), 0);
        QCOMPARE(dm->cdsDPScore.changeCount(), 0);
        QVERIFY(dm->LoadGroups(g, c, QStringLiteral("2024")));
        QVERIFY(dm->cdsGroupInfo.locate(QStringLiteral("ID"), {group1}));
        QCOMPARE(dm->cdsGroupInfo.asInteger(u"BYScore"), 0);
        // Rule 0 is stored again, so later slots start from it.
        QVERIFY(dm->SaveParam(QStringLiteral("GroupRule"), QStringLiteral("0")));
        dm->settings.groupRule = 0;

        // A rename alone is stored.
        QVERIFY(dm->SaveGroup(group1, QStringLiteral("红队")));
        QVERIFY(dm->LoadGroups(g, c, QStringLiteral("2024")));
        QVERIFY(dm->cdsGroupInfo.locate(QStringLiteral("ID"), {group1}));
        QCOMPARE(dm->cdsGroupInfo.asString(u"GroupName"), QStringLiteral("红队"));
        calls = dm->remoteCallCount();
        // An empty name leaves nothing to store, so no call is made.
        QVERIFY(dm->SaveGroup(group1, QString())); // nothing to store
        QCOMPARE(dm->remoteCallCount(), calls);

        // A new group with one member taken from another group.
        dm->SetStudentGroup(QString(), QStringLiteral("24004"));
        // Afterwards cdsGroupInfo is closed, so the groups must be loaded again.
        QVERIFY(dm->AddGroupWithMembers(QStringLiteral("新组"), g, c, QStringLiteral("group"), 2024));
        QVERIFY(!dm->cdsGroupInfo.isActive());
        QVERIFY(dm->LoadGroups(g, c, QStringLiteral("2024")));
        // Three groups now, and 24004's item points at the new one.
        QCOMPARE(dm->cdsGroupInfo.recordCount(), 3);
        QVERIFY(dm->cdsGroupInfo.locate(QStringLiteral("GroupName"), {QStringLiteral("新组")}));
        const QString newGroup = dm->cdsGroupInfo.asString(u"ID");
        QVERIFY(dm->cdsGroupItems.locate(QStringLiteral("StudentCode"), {QStringLiteral("24004")}));
        QCOMPARE(dm->cdsGroupItems.asString(u"GroupID"), newGroup);

        // The delete removes the group and its items locally with no pending changes; a second
        // delete finds nothing and gives false without a box.
        QVERIFY(dm->DeleteGroup(newGroup));
        QVERIFY(!dm->cdsGroupInfo.locate(QStringLiteral("ID"), {newGroup}));
        QVERIFY(!dm->cdsGroupItems.locate(QStringLiteral("GroupID"), {newGroup}));
        QCOMPARE(dm->cdsGroupInfo.changeCount() + dm->cdsGroupItems.changeCount(), 0);
        QVERIFY(!dm->DeleteGroup(newGroup)); // nothing left: false, no box
        QVERIFY(dm->LoadGroups(g, c, QStringLiteral("2024")));
        QCOMPARE(dm->cdsGroupInfo.recordCount(), 2);
        QVERIFY(errorBoxes().isEmpty());

        // A read the server refuses keeps the groups.
        QVERIFY(!dm->LoadGroups(g, QStringLiteral("002"), QStringLiteral("2024")));
        const QStringList boxes = errorBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.first().startsWith(QStringLiteral("读取数据发生错误：")));
        QCOMPARE(dm->cdsGroupInfo.recordCount(), 2);
    }

    // A regrouping or a new group whose save fails is stored whole by a retry, and a teacher who
    // gives up finds the old groups: never groups without members, never a group twice.
    void groupSavesSurviveFailures()
    {
        auto dm = dmAs(QStringLiteral("teachera"));
        QVERIFY(dm);
        const QString g = QStringLiteral("0701"), c = QStringLiteral("001");
        QVERIFY(dm->LoadClassStudents(QStringLiteral("2024,0701,001")).ok());
        QVERIFY(dm->LoadGroups(g, c, QStringLiteral("2024")));
        // The groups as stored before any failing save.
        const QMap<QString, QStringList> before = storedGroups();
        QVERIFY(!before.isEmpty() && !before.contains(QStringLiteral("read failed")));

        // Both the regrouping save and the add-with-members fail on the restarted server.
        QVERIFY(restartServer(
            {QStringLiteral("--fail-calls"), QStringLiteral("UpRegrouping,AddGroupWithItems")}));
        QVERIFY(dm->MakeRandomGroups(3, 2024, g, c));
        // Each failed attempt shows one box and keeps the regrouping pending, so the next attempt
        // can send it whole.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QVERIFY(!dm->SaveRegrouping());
            const QStringList boxes = errorBoxes();
            QCOMPARE(boxes.size(), 1);
            QVERIFY(boxes.first().startsWith(QStringLiteral("保存数据发生错误：")));
            QVERIFY(dm->cdsGroupInfo.changeCount() > 0); // still pending for the next attempt
        }
        // Nothing of the failed attempts reached the server.
        QCOMPARE(storedGroups(), before); // given up here: the old groups, with their members

        // Without failures the pending regrouping is stored in one save and nothing stays pending.
        QVERIFY(restartServer());
        QVERIFY(dm->SaveRegrouping());
        QCOMPARE(dm->cdsGroupInfo.changeCount() + dm->cdsGroupItems.changeCount(), 0);
        const QMap<QString, QStringList> regrouped = storedGroups();
        // Three groups, each with members, and as many codes as students in the class.
        QCOMPARE(regrouped.keys(), (QStringList{"第1组", "第2组", "第3组"}));
        QStringList everyone;
        for (const QStringList& codes : regrouped) {
            QVERIFY(!codes.isEmpty());
            everyone += codes;
        }
        QCOMPARE(everyone.size(), dm->cdsStudents.recordCount()); // each student in one group

        // A new group: the failed add stores nothing, the retry stores one group with its member.
        QVERIFY(dm->LoadGroups(g, c, QStringLiteral("2024")));
        QVERIFY(restartServer({QStringLiteral("--fail-calls"), QStringLiteral("AddGroupWithItems")}));
        // Takes 24004 out of its group, as groups does.
        dm->SetStudentGroup(QString(), QStringLiteral("24004"));
        // The failed add shows one box and stores nothing.
        QVERIFY(!dm->AddGroupWithMembers(QStringLiteral("新组"), g, c, QStringLiteral("group"), 2024));
        QCOMPARE(errorBoxes().size(), 1);
        QCOMPARE(storedGroups(), regrouped);
        QVERIFY(restartServer());
        // The retry stores exactly one new group: 24004 leaves its old group and is the new
        // group's only member.
        QVERIFY(dm->AddGroupWithMembers(QStringLiteral("新组"), g, c, QStringLiteral("group"), 2024));
        QMap<QString, QStringList> expected = regrouped;
        for (QStringList& codes : expected)
            codes.removeAll(QStringLiteral("24004"));
        expected.insert(QStringLiteral("新组"), {QStringLiteral("24004")});
        QCOMPARE(storedGroups(), expected);
    }

    // A record given and then deleted from the report's list leaves every total where it was,
    // on the board and on the server, for a whole-class record and a group record under either
    // rule. A delete that fails on its way changes nothing, and the retry takes the points back
    // once.
    void deletedRecordLeavesEveryTotal_data()
    {
        // Each row: the object type, the evaluation as "sign,value,item name", and the group rule
        // to use.
        QTest::addColumn<QString>("objectType");
        QTest::addColumn<QString>("evaluation");
        QTest::addColumn<int>("groupRule");
        QTest::newRow("whole class") << "C"
                                     << "+,2,撤回全班" << 0;
        QTest::newRow("group under the members' rule") << "G"
                                                       << "+,3,撤回小组" << 0;
        QTest::newRow("group under separate group points") << "G"
                                                           << "-,-3,撤回小组扣分" << 1;
    }
    void deletedRecordLeavesEveryTotal()
    {
        QFETCH(QString, objectType);
        QFETCH(QString, evaluation);
        QFETCH(int, groupRule);
        auto dm = dmAs(QStringLiteral("teachera"));
        QVERIFY(dm);
        const QString classKey = QStringLiteral("2024,0701,001");
        // Splits the class key and the evaluation into grade, class and item; a parse failure
        // fails the row.
        const auto parts = evaluationtext::SplitEvaluationParts(classKey, evaluation);
        QVERIFY(parts);
        const QString g = parts->grade, c = parts->classCode;
        QVERIFY(dm->LoadClassStudents(classKey).ok());
        QVERIFY(dm->LoadWeekDPDetails(g, c, 2024));
        QVERIFY(dm->LoadGroups(g, c, QStringLiteral("2024")));
        // Makes two groups when none are stored for the class.
        if (dm->cdsGroupInfo.recordCount() == 0) {
            QVERIFY(dm->MakeRandomGroups(2, 2024, g, c));
            QVERIFY(dm->SaveRegrouping());
            QVERIFY(dm->LoadGroups(g, c, QStringLiteral("2024")));
        }
        // The rule is stored on the server, which scores by it, and set locally to match.
        QVERIFY(dm->SaveParam(QStringLiteral("GroupRule"), QString::number(groupRule)));
        dm->settings.groupRule = groupRule;
        QVERIFY(dm->LoadDPScores(g, c, 2024));
        // For group rows the object is the group holding 24001.
        QVERIFY(dm->cdsGroupItems.locate(QStringLiteral("StudentCode"), {QStringLiteral("24001")}));
        const QString code =
            objectType == u"C" ? QStringLiteral("ALL") : dm->cdsGroupItems.asString(u"GroupID");
        // A snapshot of every total: each student's BY, PP and Total by student code, and each
        // group's BY and PP by group ID.
        const auto totals = [](Tdm& m) {
            QMap<QString, QList<qint64>> rows;
            for (m.cdsDPScore.first(); !m.cdsDPScore.eof(); m.cdsDPScore.next())
                rows.insert(m.cdsDPScore.asString(u"StudentCode"),
                            {m.cdsDPScore.asInteger(u"BYScore"), m.cdsDPScore.asInteger(u"PPScore"),
                             m.cdsDPScore.asInteger(u"TotalScore")});
            for (m.cdsGroupInfo.first(); !m.cdsGroupInfo.eof(); m.cdsGroupInfo.next())
                rows.insert(m.cdsGroupInfo.asString(u"ID"),
                            {m.cdsGroupInfo.asInteger(u"BYScore"), m.cdsGroupInfo.asInteger(u"PPScore")});
            return rows;
        };
        const QMap<QString, QList<qint64>> before = totals(*dm);

        // Given, saved, and under rule 1 the group score sent too; the snapshot must then differ
        // from before.
        QVERIFY(dm->AddDPRecord(*parts, code, objectType));
        QVERIFY(dm->SaveDPDetails());
        QVERIFY(dm->SaveGroupScores());
        const QMap<QString, QList<qint64>> given = totals(*dm);
        QVERIFY(given != before);

        // Reads the week's records as the report's list does, to find the ID of the record just
        // given.
        QList<RemoteArg> args{GetSchoolId(), g, c, Tdm::WeekStartText(), QString(), GetUserCode(), 2024};
        const Result<QVariant> report = dm->callQuery(remote::QDPDetails, args);
        QVERIFY(report.ok());
        QVERIFY(dm->cdsDPTemp.loadFromPacket(report->value<DataPacket>()).ok());
        QVERIFY(dm->cdsDPTemp.locate(QStringLiteral("ItemName"), {parts->item.itemName}));
        const int recordId = int(dm->cdsDPTemp.asInteger(u"ID"));

        // The delete call fails on the restarted server: one box with the delete prefix, no total
        // moves, and the record stays in the list.
        QVERIFY(restartServer({QStringLiteral("--fail-calls"), QStringLiteral("DelDPData")}));
        QVERIFY(!dm->DeleteDPRecord(recordId));
        const QStringList boxes = errorBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.first().startsWith(QStringLiteral("删除数据发生错误：")));
        QCOMPARE(totals(*dm), given);
        QVERIFY(dm->cdsDPTemp.locate(QStringLiteral("ID"), {qint64(recordId)}));

        // The retry succeeds and every total returns to the snapshot taken before the record.
        QVERIFY(restartServer());
        QVERIFY(dm->DeleteDPRecord(recordId));
        QCOMPARE(totals(*dm), before);
        // The server took back the same points.
        QVERIFY(dm->LoadDPScores(g, c, 2024));
        QVERIFY(dm->LoadGroups(g, c, QStringLiteral("2024")));
        QCOMPARE(totals(*dm), before);
        // Rule 0 is stored again for whatever runs next.
        QVERIFY(dm->SaveParam(QStringLiteral("GroupRule"), QStringLiteral("0")));
        QVERIFY(errorBoxes().isEmpty());
    }

    void parametersAndLastClass()
    {
        auto dm = dmAs(QStringLiteral("teacherb"));
        QVERIFY(dm);
        // teacherb's stored speed is 5; a second load in the same module makes no call.
        dm->LoadParams();
        QVERIFY(dm->cdsParams.isActive());
        QCOMPARE(dm->settings.rangeSpeed, 5);
        const int calls = dm->remoteCallCount();
        dm->LoadParams();
        QCOMPARE(dm->remoteCallCount(), calls);

        // Each save is stored at once, the local value follows, and nothing stays pending.
        QVERIFY(dm->SaveParam(QStringLiteral("ShowScore"), QStringLiteral("1")));
        QVERIFY(dm->SaveParam(QStringLiteral("RangeSpeed"), QStringLiteral("0")));
        QCOMPARE(dm->ParamValue(QStringLiteral("ShowScore")), QStringLiteral("1"));
        QCOMPARE(dm->cdsParams.changeCount(), 0);

        // A fresh module reads what was stored.
        auto fresh = dmAs(QStringLiteral("teacherb"));
        QVERIFY(fresh);
        fresh->LoadParams();
        QCOMPARE(fresh->settings.showScore, 1);
        QCOMPARE(fresh->settings.rangeSpeed, 5); // "0" means the default speed
        QVERIFY(errorBoxes().isEmpty());

        // The last class is stored and read back as "year,grade,class"; the ini file records
        // teacherb as the last user.
        QVERIFY(
            fresh->RememberClass(QStringLiteral("0701"), QStringLiteral("002"), QStringLiteral("2024")).ok());
        QCOMPARE(fresh->LastClass(), QStringLiteral("2024,0701,002"));
        QFile ini(m_app.path(QStringLiteral("Quorix.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(ini.readAll()).contains(QStringLiteral("LastUser=teacherb")));
        // A refused call reaches the caller, no box.
        QVERIFY(!fresh->RememberClass(QStringLiteral("0701"), QStringLiteral("001"), QStringLiteral("2023"))
                     .ok());
        QVERIFY(errorBoxes().isEmpty());
    }

    void photos()
    {
        auto dm = dmAs(QStringLiteral("teachera"));
        QVERIFY(dm);
        QVERIFY(dm->LoadClassStudents(QStringLiteral("2024,0701,001")).ok());
        // 24001 is the student with a photo file name.
        QVERIFY(dm->cdsStudents.locate(QStringLiteral("sCode"), {QStringLiteral("24001")}));
        const QString file = dm->cdsStudents.asString(u"imgfile");
        QVERIFY(!file.isEmpty());
        // The cache folder is per school, year, grade and class; the school's cache is removed
        // first so the download must call the server.
        const QString cache = m_app.path(QStringLiteral("UserData/S0001/2024/0701/001/"));
        QDir(m_app.path(QStringLiteral("UserData/S0001"))).removeRecursively();

        int calls = dm->remoteCallCount();
        // One remote call per missing photo, and only 24001 has one.
        dm->DownloadPhotos(QStringLiteral("2024"), QStringLiteral("0701"), QStringLiteral("001"));
        QCOMPARE(dm->remoteCallCount(), calls + 1); // one student has a photo
        QFile photo(cache + file);
        QVERIFY(photo.open(QIODevice::ReadOnly));
        QVERIFY(photo.readAll().startsWith("\xFF\xD8"));
        calls = dm->remoteCallCount();
        // The file is now cached, so a second download makes no call.
        dm->DownloadPhotos(QStringLiteral("2024"), QStringLiteral("0701"), QStringLiteral("001"));
        QCOMPARE(dm->remoteCallCount(), calls); // cached: no call
        QVERIFY(errorBoxes().isEmpty());

        // The cache folder cannot be made: the box, and the loop goes on.
        QDir(m_app.path(QStringLiteral("UserData/S0001"))).removeRecursively();
        QVERIFY(QDir().mkpath(m_app.path(QStringLiteral("UserData/S0001/2024/0701"))));
        QFile blocker(m_app.path(QStringLiteral("UserData/S0001/2024/0701/001")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        dm->DownloadPhotos(QStringLiteral("2024"), QStringLiteral("0701"), QStringLiteral("001"));
        const QStringList boxes = errorBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.first().startsWith(QStringLiteral("学生照片下载发生错误：")));
        QDir(m_app.path(QStringLiteral("UserData/S0001"))).removeRecursively();
    }

    void attendance()
    {
        auto dm = dmAs(QStringLiteral("teachera"));
        QVERIFY(dm);
        QVERIFY(dm->LoadSchoolData().ok());
        const QString g = QStringLiteral("0701"), c = QStringLiteral("001");
        // The class has no attendance yet; the detail set is still opened, with details of record
        // 0.
        QVERIFY(dm->LoadClassKQ(g, c, QStringLiteral("2024")));
        QVERIFY(dm->cdsKQInfo.isEmpty());
        QVERIFY(dm->cdsKQDetail.isActive()); // asked for record 0

        int calls = dm->remoteCallCount();
        // Nothing to send: false, and no remote call.
        QVERIFY(!dm->SaveKQ());
        // A new attendance record, filled field by field.
        QVERIFY(dm->cdsKQInfo.append().ok());
        QVERIFY(dm->cdsKQInfo.setValue(u"SchoolCode", GetSchoolId()).ok());
        QVERIFY(dm->cdsKQInfo.setValue(u"GradeCode", g).ok());
        QVERIFY(dm->cdsKQInfo.setValue(u"ClassCode", c).ok());
        QVERIFY(dm->cdsKQInfo.setValue(u"InYear", QStringLiteral("2024")).ok());
        QVERIFY(dm->cdsKQInfo.setValue(u"TeacherCode", GetUserCode()).ok());
        QVERIFY(dm->cdsKQInfo.setValue(u"KqDate", QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
                    .ok());
        QVERIFY(dm->cdsKQInfo.setValue(u"CreateDate", QDateTime::currentDateTime()).ok());
        QVERIFY(dm->cdsKQInfo.post().ok());
        // A record without details is not sent, so the call count is unchanged.
        QVERIFY(!dm->SaveKQ()); // a record without details is not sent
        QCOMPARE(dm->remoteCallCount(), calls);

        // Details use KqID 0, linking them to the record not yet stored.
        auto addDetail = [&](const QString& student, int state) {
            QVERIFY(dm->cdsKQDetail.append().ok());
            QVERIFY(dm->cdsKQDetail.setValue(u"KqID", 0).ok());
            QVERIFY(dm->cdsKQDetail.setValue(u"StudentCode", student).ok());
            QVERIFY(dm->cdsKQDetail.setValue(u"KqState", state).ok());
            QVERIFY(dm->cdsKQDetail.setValue(u"CreateDate", QDateTime::currentDateTime()).ok());
            QVERIFY(dm->cdsKQDetail.post().ok());
        };
        // A state the server refuses: the box, and everything stays pending.
        addDetail(QStringLiteral("24002"), 7);
        QVERIFY(!dm->SaveKQ());
        QStringList boxes = errorBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.first().startsWith(QStringLiteral("保存数据发生错误：")));
        QCOMPARE(dm->cdsKQInfo.changeCount(), 1);
        // Edits the detail just posted, which is still current, to state 1.
        QVERIFY(dm->cdsKQDetail.edit().ok());
        QVERIFY(dm->cdsKQDetail.setValue(u"KqState", 1).ok());
        QVERIFY(dm->cdsKQDetail.post().ok());
        addDetail(QStringLiteral("24003"), 3);

        // Both are stored: one record, no pending changes, and a real ID from the server.
        QVERIFY(dm->SaveKQ());
        QCOMPARE(dm->cdsKQInfo.recordCount(), 1);
        QCOMPARE(dm->cdsKQInfo.changeCount() + dm->cdsKQDetail.changeCount(), 0);
        const int id = int(dm->cdsKQInfo.asInteger(u"ID"));
        QVERIFY(id > 0);
        // 24002 in state 1 and 24003 in state 3 give {1, 0, 1}; counting leaves no filter on the
        // details, and an unknown ID gives all zeros.
        QCOMPARE(dm->CountKQStates(id), (TKQCounts{1, 0, 1}));
        QVERIFY(!dm->cdsKQDetail.isFiltered());
        QVERIFY(dm->cdsKQDetail.filter().isEmpty());
        QCOMPARE(dm->CountKQStates(id + 1000), (TKQCounts{}));

        // After the updates 24002 is in state 2 and 24003 in state 0, which is not counted: {0, 1,
        // 0}.
        QVERIFY(dm->UpdateKQPerson(id, 2, QStringLiteral("24002")));
        QVERIFY(dm->UpdateKQPerson(id, 0, QStringLiteral("24003"))); // present is not counted
        QVERIFY(dm->LoadClassKQ(g, c, QStringLiteral("2024")));
        QCOMPARE(dm->CountKQStates(id), (TKQCounts{0, 1, 0}));
        // State 9 is refused, with the save prefix.
        QVERIFY(!dm->UpdateKQPerson(id, 9, QStringLiteral("24002")));
        boxes = errorBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.first().startsWith(QStringLiteral("保存数据发生错误：")));

        QCOMPARE(dm->TeacherDisplayName(seed::codeA), QStringLiteral("甲老师"));
        QCOMPARE(dm->TeacherDisplayName(QStringLiteral("{unknown}")), QStringLiteral("{unknown}"));
        // An empty code gives an empty name.
        QCOMPARE(dm->TeacherDisplayName(QString()), QString()); // the user's code is not empty

        // The first delete succeeds, the second finds nothing and gives false without a box; a
        // reload shows no records.
        QVERIFY(dm->DeleteKQ(id));
        QVERIFY(!dm->DeleteKQ(id));
        QVERIFY(errorBoxes().isEmpty());
        QVERIFY(dm->LoadClassKQ(g, c, QStringLiteral("2024")));
        QVERIFY(dm->cdsKQInfo.isEmpty());
    }
};

// Runs the whole suite on SQLite, then on PostgreSQL when QUORIX_TEST_PG is set and not empty.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The results are OR-ed, so a failure in either run makes the exit code non-zero.
    int rc = 0;
    {
        // Each run has its own scope, so its server fixture is destroyed before the next run
        // starts.
        TestDmServer t(ServerFixture::Backend::Sqlite);
        rc |= QTest::qExec(&t, argc, argv);
    }
    if (!qEnvironmentVariableIsEmpty("QUORIX_TEST_PG")) {
        TestDmServer t(ServerFixture::Backend::Postgres);
        rc |= QTest::qExec(&t, argc, argv);
    }
    return rc;
}

#include "tst_dmserver.moc"
