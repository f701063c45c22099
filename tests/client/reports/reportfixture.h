/*
 * Builds the report tests' school on a real server and gives the tests ways to write and read its
 * data through that server. prepareSchool adds the big class and 40 generated students to the
 * small seed, seeds the server, then calls startAndSignIn. startAndSignIn signs teacherA into the
 * client and into m_a, the fixture's own client on the server's current port. It must run again
 * after every server restart. give, addGroup, joinGroup and serverTotals all call through m_a,
 * while openClass and setGroupRule work on the data module they are handed.
 */
#pragma once

// The report tests' school: the seeded school, plus class 2024,0701,003 of 40 students
// (24101...24140) taught by teacherA, and a way to give evaluations on any day and to make groups
// through the real server.
#include "accountsession.h"
#include "clientsignin.h"
#include "datapacket.h"
#include "quorixpub.h"
#include "seededschooltest.h"
#include "serverfixture.h"

#include <QDateTime>

namespace reportseed {
inline const QString grade = QStringLiteral("0701");
inline const QString smallClass = QStringLiteral("001"); // 24001 李明, 24002 王芳, 24003 张伟, 24004 刘洋
inline const QString bigClass = QStringLiteral("003"); // 40 students
inline QString key(const QString& classCode)
{
    return QStringLiteral("2024,0701,") + classCode;
}
} // namespace reportseed

// One evaluation record as the test gives it.
struct TestRecord
{
    QString item;
    int value = 0; // signed: praise > 0, needs-improvement < 0
    QString objectType;
    QString objectCode;
    QDateTime at;
};

class ReportSchoolTest : public SeededSchoolTest
{
protected:
    // Replaced by startAndSignIn, so it follows the port of the server that method last started.
    TestClient m_a;

    // The application folder and the school; then the server starts and teacherA signs in.
    bool prepareSchool(QString* error, const QStringList& serveArgs = {})
    {
        if (const Status prepared = m_app.prepare(); !prepared) {
            *error = prepared.error();
            return false;
        }
        // Row i takes family (i-1)%8 and given (i-1)/8%4 plus i: i=1 and i=9 share a family but
        // differ in given, and the trailing number keeps all 40 names apart. Each row is code
        // 24100+i, name, gender, seat i, an empty field, then the class key.
        static const char* family[] = {"陈", "林", "黄", "周", "吴", "徐", "孙", "马"};
        static const char* given[] = {"晓", "子", "雨", "浩"};
        QStringList big;
        for (int i = 1; i <= 40; ++i) {
            const QString name = QString::fromUtf8(family[(i - 1) % 8]) +
                                 QString::fromUtf8(given[(i - 1) / 8 % 4]) + QString::number(i);
            big << QStringLiteral("%1,%2,男,%3,,2024,0701,003").arg(24100 + i).arg(name).arg(i);
        }
        SchoolSeed school = SchoolSeed::small();
        // The big class, headed by teachera, is added as a step ahead of its students file, both
        // on top of the small seed.
        school
            .then({QStringLiteral("add-class"), QStringLiteral("--school"), seed::school,
                   QStringLiteral("--class"), reportseed::key(reportseed::bigClass), QStringLiteral("--name"),
                   QStringLiteral("3班"), QStringLiteral("--head"), QStringLiteral("teachera")})
            .students(seed::school, big, QStringLiteral("big.csv"));
        // A seeding failure skips the start; either step fills error.
        return m_server.seed(school, error) && startAndSignIn(error, serveArgs);
    }

    // Starts the server (again) and signs teacherA in, in the client and in the test's own client.
    bool startAndSignIn(QString* error, const QStringList& serveArgs = {})
    {
        if (const Status signedIn =
                ::startAndSignIn(m_server, QStringLiteral("teachera"), seed::password, serveArgs);
            !signedIn) {
            *error = signedIn.error();
            return false;
        }
        // The client is rebuilt for the possibly new port; if login then fails, m_a is left
        // holding a client that is not signed in.
        m_a = TestClient(m_server.port());
        if (const Status s = m_a.login(QStringLiteral("teachera"), seed::password); !s) {
            *error = s.error();
            return false;
        }
        return true;
    }

    // The data module as a class opening leaves it: students, groups, parameters, teachers.
    bool openClass(Tdm& dm, const QString& classCode)
    {
        // Students load by the joined key, groups by grade, class code and year separately; each
        // load runs only if the ones before it succeeded.
        return dm.LoadSchoolData().ok() && dm.LoadClassStudents(reportseed::key(classCode)).ok() &&
               dm.LoadGroups(reportseed::grade, classCode, QStringLiteral("2024"));
    }

    bool give(const QString& classCode, const QList<TestRecord>& records)
    {
        // All records go in one Delta with a null first column, year 2024 and teacher codeA. The
        // sign column is "+" for value >= 0, so a 0-point record counts as praise.
        Delta d;
        d.fields = evaluationRecordFields();
        for (const TestRecord& r : records)
            d.inserts << Row{QVariant(),
                             seed::school,
                             reportseed::grade,
                             classCode,
                             qint64(2024),
                             r.item,
                             r.value >= 0 ? QStringLiteral("+") : QStringLiteral("-"),
                             qint64(r.value),
                             r.objectType,
                             r.objectCode,
                             seed::codeA,
                             r.at};
        // The third argument is passed by reference starting at -1; give succeeds only when the
        // call succeeds and the server writes 0 back into it.
        QList<RemoteArg> args{RemoteArg(QVariant::fromValue(d)), RemoteArg::ref(qint64(0)),
                              RemoteArg::ref(qint64(-1))};
        const auto reply =
            m_a.call(QStringLiteral("QuorixDPUpdate.DPUpdate"), QStringLiteral("UpDPDetails"), args);
        if (!reply)
            qWarning() << reply.error();
        return reply.ok() && args.at(2).value.toLongLong() == 0;
    }

    bool addGroup(const QString& classCode, const QString& id, const QString& name,
                  const QStringList& members)
    {
        // The group is created first, and members are added only if that call succeeded.
        const auto made = m_a.call(QStringLiteral("QuorixDPUpdate.DPUpdate"), QStringLiteral("AddGroup"),
                                   {id, RemoteArg::ref(name), seed::school, RemoteArg::ref(reportseed::grade),
                                    RemoteArg::ref(classCode), seed::codeA,
                                    RemoteArg::ref(QStringLiteral("group")), RemoteArg::ref(qint64(2024))});
        if (!made) {
            qWarning() << made.error();
            return false;
        }
        return joinGroup(id, members);
    }

    bool joinGroup(const QString& id, const QStringList& members)
    {
        Delta d;
        d.fields = {{QStringLiteral("GroupID"), FieldType::String},
                    {QStringLiteral("StudentCode"), FieldType::String}};
        // One (GroupID, StudentCode) row per member; an empty list still sends an empty Delta.
        for (const QString& member : members)
            d.inserts << Row{id, member};
        const auto joined =
            m_a.call(QStringLiteral("QuorixDPUpdate.DPUpdate"), QStringLiteral("UpGroupItems"),
                     {RemoteArg(QVariant::fromValue(d)), RemoteArg::ref(qint64(0))});
        if (!joined)
            qWarning() << joined.error();
        return joined.ok();
    }

    bool setGroupRule(Tdm& dm, int rule)
    {
        // The in-memory rule changes before the save and stays changed even if saving fails; only
        // the save decides the result.
        dm.settings.groupRule = rule;
        return dm.SaveParam(QStringLiteral("GroupRule"), QString::number(rule));
    }

    // The server's totals of a student: praise and needs-improvement.
    QPair<qint64, qint64> serverTotals(const QString& classCode, const QString& student)
    {
        // Reads every row of the class and returns the first whose StudentCode matches, as
        // (BYScore praise, PPScore needs-improvement).
        const auto reply = m_a.call(QStringLiteral("QuorixDPQuery.DPQuery"), QStringLiteral("QDPScore"),
                                    {seed::school, RemoteArg::ref(reportseed::grade),
                                     RemoteArg::ref(classCode), seed::codeA, qint64(2024)});
        if (!reply)
            return {-999, -999};
        for (const QVariantMap& row : rowsOf(packetOf(*reply))) {
            if (row.value(QStringLiteral("StudentCode")).toString() == student)
                return {row.value(QStringLiteral("BYScore")).toLongLong(),
                        row.value(QStringLiteral("PPScore")).toLongLong()};
        }
        // -998 marks a student with no row.
        return {-998, -998};
    }
};
