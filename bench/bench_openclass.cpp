// Opening a class of 50 students through the data module against a local quorix-server: the
// students, this week's records, the score totals, the groups and members, and the name keys
// (pinyin initials) the board sorts by. Prints the median and spread of the wall time per opening.
//
//   bench_openclass [--runs N]     (default 40; QUORIX_SERVER_BIN names the server program)

#include "accountsession.h"
#include "benchsupport.h"
#include "quorixpub.h"
#include "serverfixture.h"
#include "uDM.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Builds a class of Students students on a local server and times how long the data module takes
// to open it again and again. prepareServer seeds the school, teacher, students, grade and class
// before the server starts. fillWeek then stores a week of records and a random grouping, so each
// opening has real rows to load. openClass repeats what the class list does: it loads the
// students, writes a pinyin-initial name key into sNo and sorts by it, then loads the week's
// records, the score totals and the groups.
constexpr int Students = 50;
const QString Grade = QStringLiteral("0701");
const QString Class = QStringLiteral("003");
const QString Password = QStringLiteral("bench-password");

// Student i takes surname i % 10 and given name (i / 10 + i) % 10. For example, i = 13 gives
// surname 3 and given name 4. Rows ten apart share a surname, but their given-name index moves on
// by one, so all 50 names differ.
const char* const Surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
const char* const Given[] = {"子涵", "欣怡", "浩然", "梓萱", "宇轩", "思源", "雨桐", "俊杰", "佳琪", "明轩"};

// One teacher and the class of Students students, seeded before the server starts.
bool prepareServer(ServerFixture& server, QString* error)
{
    QStringList students;
    // The multi-argument arg fills %2, %3 and %4 together, after %1 has taken the code, so %5
    // receives i + 1. Codes run from 2403000 to 2403049, and the gender value alternates with the
    // parity of i.
    for (int i = 0; i < Students; ++i)
        students << QStringLiteral("%1,%2%3,%4,%5,,2024,0701,003")
                        .arg(2403000 + i)
                        .arg(QString::fromUtf8(Surnames[i % 10]), QString::fromUtf8(Given[(i / 10 + i) % 10]),
                             i % 2 ? QStringLiteral("女") : QStringLiteral("男"))
                        .arg(i + 1);
    SchoolSeed school = SchoolSeed::bare(QStringLiteral("44030500001"), QStringLiteral("基准学校"));
    school
        .then({"add-user", "--school", "44030500001", "--login", "bench", "--name", "基准老师", "--password",
               Password})
        .students(QStringLiteral("44030500001"), students)
        .then(
            {"add-grade", "--school", "44030500001", "--grade", Grade, "--year", "2024", "--name", "七年级"})
        .then({"add-class", "--school", "44030500001", "--class", "2024,0701,003", "--name", "3班", "--head",
               "bench"});
    // The short circuit keeps the server from starting when seeding fails.
    return server.seed(school, error) && server.start(error);
}

// A week of classroom use: 150 student records, a few whole-class ones, six groups.
bool fillWeek(Tdm& dm, QString* error)
{
    // The class's students, records, scores and groups must be loaded before records and groups
    // are added to them.
    if (!dm.LoadClassStudents(QStringLiteral("2024,0701,003")) || !dm.LoadWeekDPDetails(Grade, Class, 2024) ||
        !dm.LoadDPScores(Grade, Class, 2024) || !dm.LoadGroups(Grade, Class, QStringLiteral("2024"))) {
        *error = QStringLiteral("cannot open the class");
        return false;
    }
    for (int i = 0; i < 150; ++i) {
        // Rewinding and stepping i % Students rows lands on student i % 50, so the 150 records
        // give each student three. Three records in four are praise worth 2, and the rest are -1.
        // That makes 112 praise records and 38 others, since i = 0, 4, …, 148 are the exceptions.
        dm.cdsStudents.first();
        dm.cdsStudents.moveBy(i % Students);
        const bool praise = i % 4 != 0;
        dm.AddDPRecord(Grade, Class, praise ? QStringLiteral("积极发言") : QStringLiteral("上课讲话"),
                       praise ? QStringLiteral("+") : QStringLiteral("-"), dm.cdsStudents.asString(u"sCode"),
                       2024, praise ? QStringLiteral("2") : QStringLiteral("-1"), QStringLiteral("S"));
    }
    // These five records carry the object code ALL and type C, so they belong to the class, not to
    // a student.
    for (int i = 0; i < 5; ++i)
        dm.AddDPRecord(Grade, Class, QStringLiteral("团结合作"), QStringLiteral("+"), QStringLiteral("ALL"),
                       2024, QStringLiteral("1"), QStringLiteral("C"));
    // AddDPRecord's results are not checked one by one. The records are stored together by
    // SaveDPDetails, and the six-group grouping is stored by SaveRegrouping.
    if (!dm.MakeRandomGroups(6, 2024, Grade, Class) || !dm.SaveDPDetails() || !dm.SaveRegrouping()) {
        *error = QStringLiteral("cannot store the week");
        return false;
    }
    return true;
}

// One opening as the class list does it; the name key replaces sNo.
bool openClass(Tdm& dm)
{
    if (!dm.LoadClassStudents(QStringLiteral("2024,0701,003")) || dm.cdsStudents.isEmpty())
        return false;
    // Each character of the name contributes its initial from PinyinInitial. The key is then
    // written through edit, setValue and post.
    for (dm.cdsStudents.first(); !dm.cdsStudents.eof(); dm.cdsStudents.next()) {
        const QString name = dm.cdsStudents.asString(u"sName");
        QString key;
        for (const QChar c : name)
            key += dm.PinyinInitial(QString(c));
        if (!dm.cdsStudents.edit() || !dm.cdsStudents.setValue(u"sNo", key) || !dm.cdsStudents.post())
            return false;
    }
    // Merging the change log folds the key edits into the rows, so that they do not stay behind as
    // pending changes.
    dm.cdsStudents.mergeChangeLog();
    (void)dm.cdsStudents.setIndexFieldNames(QStringLiteral("sNo"));
    // At least 150 records, because fillWeek stored 155, and exactly one group membership per
    // student, or the opening counts as failed.
    return dm.LoadWeekDPDetails(Grade, Class, 2024) && dm.LoadDPScores(Grade, Class, 2024) &&
           dm.LoadGroups(Grade, Class, QStringLiteral("2024")) && dm.cdsDPDetail.recordCount() >= 150 &&
           dm.cdsGroupItems.recordCount() == Students;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int runs = bench::runsArgument(40);

    AppFolder appDir;
    bench::prepareClient(appDir);

    ServerFixture server(ServerFixture::Backend::Sqlite);
    QString error;
    if (!prepareServer(server, &error)) {
        std::fprintf(stderr, "server: %s\n", qPrintable(error));
        return 1;
    }
    if (Status s = AccountSession::instance().signIn(QStringLiteral("127.0.0.1"), server.port(),
                                                     QStringLiteral("bench"), Password);
        !s) {
        std::fprintf(stderr, "sign-in: %s\n", qPrintable(s.error()));
        return 1;
    }
    Result<std::unique_ptr<Tdm>> created = Tdm::create(nullptr);
    if (!created) {
        std::fprintf(stderr, "data module: %s\n", qPrintable(created.error()));
        return 1;
    }
    Tdm& dm = **created;
    if (!fillWeek(dm, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    // The warm-up is untimed, and its result is ignored.
    openClass(dm); // warm-up
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!openClass(dm)) {
            std::fprintf(stderr, "opening the class failed\n");
            return 1;
        }
        ms.append(timer.nsecsElapsed() / 1e6);
    }
    // With the default 40 runs, the median is ms[20] and p90 is ms[36].
    std::sort(ms.begin(), ms.end());
    std::printf("open a class of %d students (%lld records, %lld groups): median %.2f ms, min %.2f ms, "
                "p90 %.2f ms, max %.2f ms over %d runs\n",
                Students, qlonglong(dm.cdsDPDetail.recordCount()), qlonglong(dm.cdsGroupInfo.recordCount()),
                ms.at(ms.size() / 2), ms.first(), ms.at(int(ms.size() * 9 / 10)), ms.last(), runs);
    SetUserLogout();
    server.stop();
    return 0;
}
