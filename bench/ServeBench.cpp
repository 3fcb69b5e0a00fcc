// varek serve under load: requests per second for a 1000 by 700 PNG with N
// client threads against one, up to the cores (goal: at least 0.8 N), and
// the 99th percentile of a request's latency under that load against a
// single request's (goal: at most 3 times). The server is a real varek
// serve process on the sample archive, with a worker for each core.

#include <benchmark/benchmark.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "SampleArchive.h"

namespace {

int g_nPort = 0;
const char* const kTarget = "/render?category=1&geom=NC:4,CircuitiPA:4&measure=101:1250,102:800&fit=1000x700";

std::mutex g_Mutex;
std::map<int, std::vector<double>> g_Latencies;  // by client threads, guarded by g_Mutex

void BM_Png(benchmark::State& state) {
    httplib::Client client("127.0.0.1", g_nPort);
    client.set_read_timeout(60, 0);
    std::vector<double> mine;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto res = client.Get(kTarget);
        mine.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!res || res->status != 200) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    const std::lock_guard<std::mutex> lock(g_Mutex);
    auto& all = g_Latencies[state.threads()];
    all.insert(all.end(), mine.begin(), mine.end());
}

double P99(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
}

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                m_Rates[int(r.threads)] = r.counters.at("items_per_second");
        benchmark::ConsoleReporter::ReportRuns(runs);
    }
    std::map<int, double> m_Rates;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // No dash or dot in the folder: the component counts them in bitmap paths.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/varekservebenchXXXXXX"));
    const varek::sample::BuildResult built = varek::sample::BuildSampleArchive(dir.path());
    if (!built.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(built.message));
        return 1;
    }
    const int cores = std::max(1, QThread::idealThreadCount());
    QProcess server;
    server.setStandardErrorFile(dir.filePath(QStringLiteral("serve.log")));
    server.start(QStringLiteral(VAREK_TOOL),
                 {QStringLiteral("serve"), QStringLiteral("--db"), built.database, QStringLiteral("--bitmaps"),
                  dir.path() + QLatin1Char('/'), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                  QStringLiteral("-j"), QString::number(cores)});
    const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
    for (int i = 0; g_nPort == 0 && i < 2000; ++i) {
        QFile log(dir.filePath(QStringLiteral("serve.log")));
        log.open(QIODevice::ReadOnly);
        const QRegularExpressionMatch m = listening.match(QString::fromUtf8(log.readAll()));
        if (m.hasMatch())
            g_nPort = m.captured(1).toInt();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (g_nPort == 0) {
        std::fprintf(stderr, "varek serve did not start\n");
        return 1;
    }
    std::vector<int> threads{1};
    for (int n = 2; n < cores; n *= 2)
        threads.push_back(n);
    if (cores > 1)
        threads.push_back(cores);
    for (const int n : threads)
        benchmark::RegisterBenchmark("BM_Png", BM_Png)->Threads(n)->UseRealTime()->MinTime(2.0);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ::kill(pid_t(server.processId()), SIGTERM);
    server.waitForFinished(30000);

    const double one = reporter.m_Rates[1];
    const double p99One = P99(g_Latencies[1]);
    std::printf("\n%-8s %12s %14s %10s %12s %12s\n", "threads", "requests/s", "vs N x one", "goal", "p99 ms", "vs one");
    for (const int n : threads) {
        const double rate = reporter.m_Rates[n];
        const double scaling = one > 0 ? rate / (n * one) : 0;
        const double p99 = P99(g_Latencies[n]);
        std::printf("%-8d %12.1f %14.2f %10s %12.1f %9.2f %s\n", n, rate, scaling, scaling >= 0.8 ? "met" : "MISSED",
                    p99 * 1000, p99One > 0 ? p99 / p99One : 0, p99One > 0 && p99 / p99One <= 3 ? "met" : "MISSED");
    }
    return 0;
}
