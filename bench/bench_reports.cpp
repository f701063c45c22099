// The report page over a busy period: 100 000 evaluation records of one 50-student class in one
// week (student records with group and whole-class records mixed in), on a local quorix-server.
// Times "筛选" to both views built, split into the read of the period's sums (the server's own
// time for QDPSummary from its call log, and the transfer), the read of the first item's records
// for the class view's record list (QDPDetailsFor) and the build of the class and personal
// views; then the personal list's sort and highlight; side by side, the same item sums done by
// SQLite on the server's database with a GROUP BY over the same rows; and last the same step
// against a server without the summed read, where every record travels (QDPDetails).
//
//   bench_reports [--runs N] [--records N]     (defaults 10 and 100000; offscreen)

#include "accountsession.h"
#include "benchsupport.h"
#include "datapacket.h"
#include "localzone.h"
#include "quorixpub.h"
#include "recordset.h"
#include "serverfixture.h"
#include "uDM.h"
#include "uReportPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const QString kSchool = QStringLiteral("S0001");
const QString kGrade = QStringLiteral("0701");
const QString kClass = QStringLiteral("005");
const QString kLogin = QStringLiteral("teachera");
const QString kPassword = QStringLiteral("secret-pw");
const QDate kWeek(2025, 9, 7); // a Sunday
constexpr int kStudents = 50;
constexpr int kGroups = 5;

// CPU time of this thread: on a machine shared with other work the wall time also counts the
// waits for a core, this counts only the work.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms.isEmpty() ? 0 : ms.at(ms.size() / 2);
}

void report(const char* what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %8.2f ms   min %8.2f   max %8.2f   (%lld runs)\n", what, median(ms), ms.first(),
                ms.last(), static_cast<long long>(ms.size()));
}

QString groupId(int g)
{
    return QStringLiteral("{00000000-0000-0000-0000-0000000000%1}").arg(0xC0 + g, 2, 16);
}

// The school, the class of 50 and its five groups of ten, through the server's own commands and calls.
bool prepareSchool(ServerFixture& server)
{
    QStringList students;
    for (int i = 1; i <= kStudents; ++i)
        students << QStringLiteral("%1,学生%2,男,%2,,2024,0701,005").arg(25000 + i).arg(i);
    SchoolSeed school = SchoolSeed::small();
    school
        .then({QStringLiteral("add-class"), QStringLiteral("--school"), kSchool, QStringLiteral("--class"),
               QStringLiteral("2024,0701,005"), QStringLiteral("--name"), QStringLiteral("5班"),
               QStringLiteral("--head"), kLogin})
        .students(kSchool, students, QStringLiteral("class.csv"));
    QString error;
    if (!server.seed(school, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    if (!server.start(&error, {QStringLiteral("--update-port"), QStringLiteral("0")})) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    TestClient client(server.port());
    if (!client.login(kLogin, kPassword))
        return false;
    const QString update = QStringLiteral("QuorixDPUpdate.DPUpdate");
    Delta members;
    members.fields = {{QStringLiteral("GroupID"), FieldType::String},
                      {QStringLiteral("StudentCode"), FieldType::String}};
    for (int g = 0; g < kGroups; ++g) {
        if (!client.call(update, QStringLiteral("AddGroup"),
                         {groupId(g), RemoteArg::ref(QStringLiteral("第%1组").arg(g + 1)), kSchool,
                          RemoteArg::ref(kGrade), RemoteArg::ref(kClass), seed::codeA,
                          RemoteArg::ref(QStringLiteral("group")), RemoteArg::ref(qint64(2024))}))
            return false;
        for (int m = 0; m < kStudents / kGroups; ++m)
            members.inserts << Row{groupId(g), QString::number(25001 + g * (kStudents / kGroups) + m)};
    }
    if (!client.call(update, QStringLiteral("UpGroupItems"),
                     {RemoteArg(QVariant::fromValue(members)), RemoteArg::ref(qint64(0))}))
        return false;
    server.stop();
    return true;
}

// The records go straight into the server's database while it is stopped: the benchmark times
// reading them, and storing them one by one through the server would only take long.
bool writeRecords(const QString& databasePath, int count)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(databasePath);
    if (!db.open())
        return false;
    static const char* praise[] = {"积极发言", "认真听讲", "作业优秀", "乐于助人", "勇于提问", "团结合作",
                                   "进步明显", "遵守纪律", "卫生值日", "阅读之星", "书写工整", "坐姿端正",
                                   "思维敏捷", "主动帮助", "按时完成", "课堂专注", "小组之星", "热爱劳动",
                                   "文明礼貌", "诚实守信", "积极锻炼", "创意之星"};
    static const char* improve[] = {"上课讲话", "作业未交", "迟到",     "不守纪律",
                                    "打闹",     "乱扔垃圾", "作业潦草", "走神"};
    QRandomGenerator random(20250907);
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO dp_records (school_code, grade_code, class_code, in_year, item_name, item_type, "
        "item_value,"
        " object_type, object_code, teacher_code, create_date) VALUES (?, ?, ?, 2024, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < count; ++i) {
        const bool isPraise = random.bounded(100) < 75;
        const QString item = QString::fromUtf8(isPraise ? praise[random.bounded(int(std::size(praise)))]
                                                        : improve[random.bounded(int(std::size(improve)))]);
        const int value = isPraise ? 1 + int(random.bounded(3)) : -1 - int(random.bounded(2));
        const int kind = int(random.bounded(100));
        QString objectType = QStringLiteral("S");
        QString objectCode = QString::number(25001 + random.bounded(kStudents));
        if (kind < 2) {
            objectType = QStringLiteral("C");
            objectCode = QStringLiteral("ALL");
        } else if (kind < 6) {
            objectType = QStringLiteral("G");
            objectCode = groupId(int(random.bounded(kGroups)));
        }
        const QDateTime at(kWeek.addDays(random.bounded(7)), QTime(8, 0).addSecs(random.bounded(9 * 3600)));
        for (const QVariant& v :
             {QVariant(kSchool), QVariant(kGrade), QVariant(kClass), QVariant(item),
              QVariant(isPraise ? QStringLiteral("+") : QStringLiteral("-")), QVariant(value),
              QVariant(objectType), QVariant(objectCode), QVariant(seed::codeA),
              QVariant(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))})
            insert.addBindValue(v);
        if (!insert.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(insert.lastError().text()));
            return false;
        }
    }
    return db.commit();
}

// The class view's item sums by SQLite: weighted as the report weights them under group rule 0.
QHash<QString, qint64> sqliteItemSums(QSqlDatabase& db, double* ms)
{
    QElapsedTimer clock;
    clock.start();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT r.item_name, SUM(r.item_value * CASE r.object_type WHEN 'C' THEN ? "
                                 "WHEN 'G' THEN COALESCE(g.n, 0)"
                                 " ELSE 1 END) FROM dp_records r LEFT JOIN (SELECT group_id, COUNT(*) AS n "
                                 "FROM group_members GROUP BY group_id) g"
                                 " ON r.object_type = 'G' AND g.group_id = r.object_code"
                                 " WHERE r.school_code = ? AND r.in_year = 2024 AND r.grade_code = ? AND "
                                 "r.class_code = ? AND r.teacher_code = ?"
                                 " AND r.create_date >= ? AND r.create_date < ? GROUP BY r.item_name"));
    for (const QVariant& v : {QVariant(kStudents), QVariant(kSchool), QVariant(kGrade), QVariant(kClass),
                              QVariant(seed::codeA), QVariant(kWeek.toString(QStringLiteral("yyyy-MM-dd"))),
                              QVariant(kWeek.addDays(7).toString(QStringLiteral("yyyy-MM-dd")))})
        query.addBindValue(v);
    QHash<QString, qint64> sums;
    if (query.exec()) {
        while (query.next())
            sums.insert(query.value(0).toString(), query.value(1).toLongLong());
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
    }
    *ms = clock.nsecsElapsed() / 1e6;
    return sums;
}

// The summed read's own SQL (as the server runs it for QDPSummary), on the benchmark's
// connection: how much of the server's time is the database's grouping.
double sqliteSummaryMs(QSqlDatabase& db)
{
    QElapsedTimer clock;
    clock.start();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT item_name, item_type, SUM(item_value), object_type, object_code, COUNT(*), MIN(create_date)"
        " FROM dp_records WHERE school_code = ? AND in_year = ? AND grade_code = ? AND class_code = ?"
        " AND teacher_code = ? AND create_date >= ? AND create_date < ?"
        " GROUP BY object_code, item_name, item_type, object_type"));
    for (const QVariant& v : {QVariant(kSchool), QVariant(qint64(2024)), QVariant(kGrade), QVariant(kClass),
                              QVariant(seed::codeA), QVariant(kWeek.toString(QStringLiteral("yyyy-MM-dd"))),
                              QVariant(kWeek.addDays(7).toString(QStringLiteral("yyyy-MM-dd")))})
        query.addBindValue(v);
    int rows = 0;
    if (query.exec()) {
        while (query.next())
            ++rows;
    }
    return rows > 0 ? clock.nsecsElapsed() / 1e6 : -1;
}

// The server's own time for the calls of one method in the log, in order.
QList<double> serverTimes(const QString& log, const QString& method)
{
    const QRegularExpression line(QStringLiteral("\\.%1 .* ([0-9.]+)ms ok").arg(method));
    QList<double> ms;
    for (auto m = line.globalMatch(log); m.hasNext();)
        ms.append(m.next().captured(1).toDouble());
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    localzone::readSystemZoneOnce();          // as the client does at start
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as it comes
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuorixInstallFonts();
    const int runs = bench::runsArgument(10);
    int records = 100000;
    if (const qsizetype i = app.arguments().indexOf(QStringLiteral("--records"));
        i > 0 && i + 1 < app.arguments().size())
        records = std::max(1, app.arguments().at(i + 1).toInt());

    AppFolder appDir;
    bench::prepareClient(appDir);
    ServerFixture server(ServerFixture::Backend::Sqlite);
    const QString database = server.databasePath();
    if (!prepareSchool(server) || !writeRecords(database, records)) {
        std::fprintf(stderr, "the school could not be prepared\n");
        return 1;
    }
    // Starts the server (with further options) and signs the teacher in; false after saying why not.
    auto startSignedIn = [&server](QStringList options) {
        QString error;
        options << QStringLiteral("--update-port") << QStringLiteral("0");
        if (!server.start(&error, options)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        const Status s =
            AccountSession::instance().signIn(QStringLiteral("127.0.0.1"), server.port(), kLogin, kPassword);
        if (!s)
            std::fprintf(stderr, "%s\n", qPrintable(s.error()));
        return bool(s);
    };
    if (!startSignedIn({}))
        return 1;
    Result<std::unique_ptr<Tdm>> created = Tdm::create(nullptr);
    if (!created) {
        std::fprintf(stderr, "%s\n", qPrintable(created.error()));
        return 1;
    }
    Tdm& dm = **created;
    dm.LoadParams();
    dm.settings.groupRule = 0;
    if (!dm.LoadSchoolData() || !dm.LoadClassStudents(QStringLiteral("2024,0701,005")) ||
        !dm.LoadGroups(kGrade, kClass, QStringLiteral("2024"))) {
        std::fprintf(stderr, "the class could not be opened\n");
        return 1;
    }

    TReportPage page(dm, [] { return QStringLiteral("2024,0701,005"); });
    page.today = [] { return kWeek.addDays(6); };
    page.resize(1280, 720);
    page.show();
    QCoreApplication::processEvents();
    page.ShowView(0);
    page.OpenPage(); // warms fonts, pictures and the connection up; not counted
    (void)server.serverLog();
    std::printf(
        "%d records of one class in one week (about 2%% whole-class, 4%% group records), %d students\n",
        page.recordCount(), kStudents);

    QList<double> total, read, detail, build, buildCpu, cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        page.Query();
        QCoreApplication::processEvents(); // what is painted at once
        total.append(clock.nsecsElapsed() / 1e6);
        cpu.append(threadCpuMs() - cpuStart);
        read.append(page.lastQueryTimings().readMs);
        detail.append(page.lastQueryTimings().detailMs);
        build.append(page.lastQueryTimings().buildMs);
        buildCpu.append(page.lastQueryTimings().buildCpuMs);
    }
    const QString log = server.serverLog();
    const QList<double> serverMs = serverTimes(log, QStringLiteral("QDPSummary"));
    const QList<double> detailServerMs = serverTimes(log, QStringLiteral("QDPDetailsFor"));
    QList<double> transfer;
    for (int i = 0; i < read.size() && i < serverMs.size(); ++i)
        transfer.append(read.at(i) - serverMs.at(i));
    report("筛选 to both views built", total);
    if (!serverMs.isEmpty())
        report("  query (server's time for QDPSummary)", serverMs);
    if (!transfer.isEmpty())
        report("  transfer of the sums", transfer);
    report("  first item's records (QDPDetailsFor)", detail);
    if (!detailServerMs.isEmpty())
        report("    of which the server's time", detailServerMs);
    report("  build (class and personal views)", build);
    report("  build's CPU time", buildCpu);
    report("client's CPU time for the whole step", cpu);
    std::printf("%lld summed rows for %d records\n", static_cast<long long>(page.reportRows().size()),
                page.recordCount());

    // The whole read (export, and the query against an older server) taken apart: the remote call
    // alone (loopback, inflating, decoding the packet) and loading the decoded packet into the
    // record set.
    QList<double> callOnly, loadOnly;
    for (int i = 0; i < runs; ++i) {
        QList<RemoteArg> args{kSchool,
                              RemoteArg::ref(kGrade),
                              RemoteArg::ref(kClass),
                              kWeek.toString(QStringLiteral("yyyy-MM-dd")),
                              kWeek.addDays(7).toString(QStringLiteral("yyyy-MM-dd")),
                              seed::codeA,
                              qint64(2024)};
        QElapsedTimer clock;
        clock.start();
        const Result<QVariant> reply = dm.callQuery(remote::QDPDetails, args);
        callOnly.append(clock.nsecsElapsed() / 1e6);
        if (!reply)
            break;
        RecordSet scratch;
        clock.restart();
        (void)scratch.loadFromPacket(reply->value<DataPacket>());
        loadOnly.append(clock.nsecsElapsed() / 1e6);
    }
    const QList<double> callServer = serverTimes(server.serverLog(), QStringLiteral("QDPDetails"));
    QList<double> wire;
    for (int i = 0; i < callOnly.size() && i < callServer.size(); ++i)
        wire.append(callOnly.at(i) - callServer.at(i));
    if (!callServer.isEmpty())
        report("whole read: server's time for QDPDetails", callServer);
    if (!wire.isEmpty())
        report("  loopback, inflate, decode", wire);
    if (!loadOnly.isEmpty())
        report("  loading the record set", loadOnly);

    // The personal list: a column click (sort and refill) and a highlight value.
    page.ShowView(1);
    QList<double> sort, highlight;
    QHeaderView* header = page.lvStudentList->header();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        emit header->sectionClicked(2 + i % 3);
        page.lvStudentList->repaint();
        sort.append(clock.nsecsElapsed() / 1e6);
        clock.restart();
        page.edtPersonFindValue->setText(QString::number(100 + i));
        page.lvStudentList->repaint();
        highlight.append(clock.nsecsElapsed() / 1e6);
    }
    report("personal list: sort by a column", sort);
    report("personal list: highlight rule", highlight);

    // The same item sums by SQLite on the server's database.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("groupby"));
    db.setDatabaseName(database);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(database));
        return 1;
    }
    QList<double> groupBy;
    QList<double> groupByCpu;
    QHash<QString, qint64> sums;
    for (int i = 0; i < runs; ++i) {
        double ms = 0;
        const double cpuStart = threadCpuMs();
        sums = sqliteItemSums(db, &ms);
        groupByCpu.append(threadCpuMs() - cpuStart);
        groupBy.append(ms);
    }
    report("SQLite GROUP BY of the same item sums", groupBy);
    report("  its CPU time", groupByCpu);
    QList<double> summarySql;
    for (int i = 0; i < runs; ++i)
        summarySql.append(sqliteSummaryMs(db));
    report("SQLite GROUP BY of QDPSummary's rows", summarySql);
    bool same = sums.size() == page.classReport().items.size();
    for (const TReportItem& item : page.classReport().items)
        same = same && sums.value(item.name) == item.sum;
    std::printf("item sums %s SQLite's\n", same ? "equal" : "DIFFER FROM");
    std::printf("client build / SQLite GROUP BY: %.2f wall, %.2f CPU\n",
                median(build) / std::max(0.001, median(groupBy)),
                median(buildCpu) / std::max(0.001, median(groupByCpu)));

    // The same step against a server without the summed read: every record travels and the
    // views are built from the records, as before the summed read existed.
    const TDPReport summed = page.classReport();
    page.ShowView(0);
    server.stop();
    if (!startSignedIn({QStringLiteral("--without-methods"), QStringLiteral("QDPSummary,QDPDetailsFor")}))
        return 1;
    dm.sconnDPQuery.close();
    dm.sconnDPQuery.setPort(quint16(server.port()));
    QList<double> oldTotal, oldBuild;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        page.Query();
        QCoreApplication::processEvents();
        oldTotal.append(clock.nsecsElapsed() / 1e6);
        oldBuild.append(page.lastQueryTimings().buildMs);
    }
    report("older server: 筛选 to both views built", oldTotal);
    if (const QList<double> ms = serverTimes(server.serverLog(), QStringLiteral("QDPDetails")); !ms.isEmpty())
        report("  query (server's time for QDPDetails)", ms);
    report("  build from every record", oldBuild);
    bool sameViews = !page.summarised() && page.classReport().items.size() == summed.items.size() &&
                     page.classReport().totals.total() == summed.totals.total();
    for (int i = 0; sameViews && i < summed.items.size(); ++i)
        sameViews = page.classReport().items.at(i).name == summed.items.at(i).name &&
                    page.classReport().items.at(i).sum == summed.items.at(i).sum;
    std::printf("views from every record %s those from the sums\n", sameViews ? "equal" : "DIFFER FROM");

    SetUserLogout();
    server.stop();
    return same && sameViews ? 0 : 1;
}
