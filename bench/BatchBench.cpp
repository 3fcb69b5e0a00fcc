// varek batch on the sample archive: the jobs per second of 1 000 jobs with
// -j 1 up to the machine's cores, the largest resident size of a batch, and
// against them the cost of one varek render process of a configuration.
// With -j N a batch should reach 0.8 x N times the rate of -j 1, one job
// should cost at most 0.3 x a render process, and the resident size should
// follow N, not the number of jobs. The table at the end compares each N
// with -j 1 in rounds that alternate the two, since a batch of a third of
// a second sees this machine's drift as much as its own cost.
// VAREK_BATCH_BENCH_JOBS sets another number of jobs, to tell what a batch
// costs once from what each job costs.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "SampleArchive.h"
#include "fixtures/TempDir.h"

namespace {

const int kJobs = [] {
    bool ok = false;
    const int jobs = qEnvironmentVariableIntValue("VAREK_BATCH_BENCH_JOBS", &ok);
    return ok && jobs > 0 ? jobs : 1000;
}();

// A line for each kind of configuration the sample shows: coil fronts, the
// header side, stored values, sections and the placeholder.
const char* const kLines[] = {
    R"({"category": 1})",
    R"({"category": 1, "drawing": 1, "geom": {"NC": 4, "CircuitiPA": 4}, "measure": {"101": 1250, "102": 800}})",
    R"({"category": 1, "drawing": 2, "geom": {"NCOLL": 4}})",
    R"({"category": 1, "drawing": 1, "calc": 1001, "stored": true, "protrusions": true, "geom": {"Collettore2": 3}})",
    R"({"category": 2, "mode": 0, "drawing": 10})",
    R"({"category": 1, "drawing": 2, "geom": {"NCOLL": 3}})",
};

struct Sample {
    TempDir dir;
    QString failure;
    QString jobs;
};

Sample MakeSample() {
    Sample s;
    s.failure = varek::sample::BuildSampleArchive(s.dir.Path()).message;
    QByteArray lines;
    for (int i = 0; i < kJobs; ++i)
        lines += QByteArray("{\"name\": \"job") + QByteArray::number(i) + "\", " +
                 QByteArray(kLines[i % std::size(kLines)]).mid(1) + '\n';
    s.jobs = s.dir.Write(QStringLiteral("jobs.jsonl"), lines);
    return s;
}

Sample& TheSample() {
    static Sample s = MakeSample();
    return s;
}

QStringList Common(const Sample& s) {
    return {QStringLiteral("--db"), s.dir.File(QStringLiteral("archive.db")), QStringLiteral("--bitmaps"),
            s.dir.Path() + QLatin1Char('/')};
}

// Each run writes to a folder of its own, kept to the end: a file system
// such as ext4 without a journal reuses no inode freed in the last half
// minute, and a batch run right after the pictures of the one before were
// deleted spends half a second more in the kernel looking for free ones, a
// cost that -j 1 pays alone and -j N shares out.
QStringList BatchArgs(Sample& s, int threads) {
    static int runs = 0;
    return QStringList{QStringLiteral("batch")} + Common(s) +
           QStringList{s.jobs, QStringLiteral("--out"), s.dir.File(QStringLiteral("out%1").arg(++runs)),
                       QStringLiteral("-j"), QString::number(threads)};
}

bool Run(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(VAREK_TOOL), args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_Batch(benchmark::State& state) {
    Sample& s = TheSample();
    if (!s.failure.isEmpty()) {
        state.SkipWithError(s.failure.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        if (!Run(BatchArgs(s, int(state.range(0))))) {
            state.SkipWithError("the batch failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // The largest of every batch so far: the runs go from -j 1 upwards.
    state.counters["max_rss_mb"] = double(usage.ru_maxrss) / 1024;
}
// 1, 2, 4 and so on, and the cores: the goal holds up to them, and they
// are seldom a power of two.
std::vector<int> Threads() {
    const int cores = QThread::idealThreadCount();
    std::vector<int> threads;
    for (int n = 1; n <= cores; n *= 2)
        threads.push_back(n);
    if (threads.back() != cores)
        threads.push_back(cores);
    return threads;
}

BENCHMARK(BM_Batch)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const int n : Threads())
            b->Arg(n);
    })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One varek render process of the second line's configuration.
void BM_RenderProcess(benchmark::State& state) {
    Sample& s = TheSample();
    if (!s.failure.isEmpty()) {
        state.SkipWithError(s.failure.toUtf8().constData());
        return;
    }
    const QStringList args = QStringList{QStringLiteral("render")} + Common(s) +
                             QStringList{QStringLiteral("--category"), QStringLiteral("1"),
                                         QStringLiteral("--drawing"),  QStringLiteral("1"),
                                         QStringLiteral("--geom"),     QStringLiteral("NC=4,CircuitiPA=4"),
                                         QStringLiteral("--measure"),  QStringLiteral("101=1250"),
                                         QStringLiteral("--measure"),  QStringLiteral("102=800"),
                                         QStringLiteral("-o"),         s.dir.File(QStringLiteral("render.png"))};
    for (auto _ : state) {
        if (!Run(args)) {
            state.SkipWithError("render failed");
            return;
        }
    }
}
BENCHMARK(BM_RenderProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The seconds a whole batch of -j threads takes, into a new folder.
double Seconds(Sample& s, int threads) {
    QElapsedTimer timer;
    timer.start();
    return Run(BatchArgs(s, threads)) ? double(timer.nsecsElapsed()) * 1e-9 : 0;
}

// For each N, the median over rounds of -j 1's time over -j N's, each
// round running the two one after the other.
void PrintScaling() {
    Sample& s = TheSample();
    if (!s.failure.isEmpty())
        return;
    constexpr int kRounds = 3;
    std::printf("\n%d jobs, -j N against -j 1 in %d alternating rounds (medians)\n", kJobs, kRounds);
    std::printf("%-8s %10s %12s %8s\n", "threads", "jobs/s", "vs N x one", "goal");
    for (const int n : Threads()) {
        std::vector<double> ratios, times;
        for (int round = 0; round < kRounds; ++round) {
            const double one = Seconds(s, 1);
            const double many = n == 1 ? one : Seconds(s, n);
            if (one <= 0 || many <= 0) {
                std::printf("%-8d the batch failed\n", n);
                return;
            }
            ratios.push_back(one / many / n);
            times.push_back(many);
        }
        std::sort(ratios.begin(), ratios.end());
        std::sort(times.begin(), times.end());
        const double scaling = ratios[kRounds / 2];
        std::printf("%-8d %10.1f %12.2f %8s\n", n, kJobs / times[kRounds / 2], scaling,
                    scaling >= 0.8 ? "met" : "MISSED");
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintScaling();
    return 0;
}
