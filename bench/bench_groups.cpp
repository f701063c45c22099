// Groups of a class of 50 students against a local quorix-server:
//   - random grouping into 8 groups up to the drag dialog showing its columns (what the teacher
//     waits for after "开始分组");
//   - saving such a regrouping (old groups out, 8 groups and 50 memberships in, one call).
//
//   bench_groups [google benchmark options]     (QUORIX_SERVER_BIN names the server program)

#include "accountsession.h"
#include "benchsupport.h"
#include "quorixpub.h"
#include "serverfixture.h"
#include "uDM.h"
#include "uFrameDragGroupItem.h"
#include "ufrmDragGroup.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Students = 50;
constexpr int Groups = 8;
const QString Grade = QStringLiteral("0701");
const QString Class = QStringLiteral("003");
const QString School = QStringLiteral("44030500001");
const QString Password = QStringLiteral("bench-password");

Tdm* g_dm = nullptr;

// One teacher and the class of Students students, seeded before the server starts.
bool prepareServer(ServerFixture& server, QString* error)
{
    QStringList students;
    for (int i = 0; i < Students; ++i)
        students << QStringLiteral("%1,学生%2,%3,%4,,2024,0701,003")
                        .arg(2403000 + i)
                        .arg(i + 1)
                        .arg(i % 2 ? QStringLiteral("女") : QStringLiteral("男"))
                        .arg(i + 1);
    SchoolSeed school = SchoolSeed::bare(School, QStringLiteral("基准学校"));
    school
        .then({"add-user", "--school", School, "--login", "bench", "--name", "基准老师", "--password",
               Password})
        .students(School, students)
        .then({"add-grade", "--school", School, "--grade", Grade, "--year", "2024", "--name", "七年级"})
        .then({"add-class", "--school", School, "--class", "2024,0701,003", "--name", "3班", "--head",
               "bench"});
    return server.seed(school, error) && server.start(error);
}

// "开始分组" to the columns on screen; the grouping is thrown away again (as on cancel).
void BM_RandomGroupingToDragColumns(benchmark::State& state)
{
    Tdm& dm = *g_dm;
    for (auto _ : state) {
        if (!dm.MakeRandomGroups(Groups, 2024, Grade, Class)) {
            state.SkipWithError("random grouping failed");
            break;
        }
        TfrmDragGroup dialog(dm);
        dialog.show();
        QCoreApplication::processEvents();
        if (dialog.columns().size() != Groups + 1) {
            state.SkipWithError("the columns were not shown");
            break;
        }
        state.PauseTiming();
        dialog.close();
        dm.CancelGroupChanges();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RandomGroupingToDragColumns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

// "保存分组" of a fresh random grouping (the previous one is replaced on the server).
void BM_SaveRegrouping(benchmark::State& state)
{
    Tdm& dm = *g_dm;
    for (auto _ : state) {
        state.PauseTiming();
        if (!dm.MakeRandomGroups(Groups, 2024, Grade, Class)) {
            state.SkipWithError("random grouping failed");
            break;
        }
        state.ResumeTiming();
        if (!dm.SaveRegrouping()) {
            state.SkipWithError("the save failed");
            break;
        }
    }
}
BENCHMARK(BM_SaveRegrouping)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    AppFolder appDir;
    bench::prepareClient(appDir);
    ServerFixture server(ServerFixture::Backend::Sqlite);
    QString error;
    if (!prepareServer(server, &error)) {
        std::fprintf(stderr, "server: %s\n", qPrintable(error));
        return 1;
    }
    const Status signedIn = AccountSession::instance().signIn(QStringLiteral("127.0.0.1"), server.port(),
                                                              QStringLiteral("bench"), Password);
    if (!signedIn) {
        std::fprintf(stderr, "sign-in: %s\n", qPrintable(signedIn.error()));
        return 1;
    }
    Result<std::unique_ptr<Tdm>> dm = Tdm::create(nullptr);
    if (!dm || !(*dm)->LoadClassStudents(QStringLiteral("2024,0701,003")) ||
        !(*dm)->LoadGroups(Grade, Class, QStringLiteral("2024")) ||
        (*dm)->cdsStudents.recordCount() != Students) {
        std::fprintf(stderr, "cannot open the class\n");
        return 1;
    }
    g_dm = dm->get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_dm = nullptr;
    return 0;
}
