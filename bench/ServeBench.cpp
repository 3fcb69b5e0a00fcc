// varek serve under load: requests per second for a 1000 by 700 PNG with N
// workers against one, up to the cores (goal: at least 0.8 N), and the
// 99th percentile of a request's latency under that load against a single
// request's (goal: at most 3 times). For each N the server is a real varek
// serve process on the sample archive with -j N, held to N cores of its
// own; N client threads, each with one kept-alive connection, run on the
// cores left, so that neither the clients nor a request's own use of more
// cores than its worker's counts for the server. The table adds the CPU
// time each side spent on a request: the server's shows what a request
// costs at N, the clients' that they were not what limited the rate; and
// how a loop of arithmetic alone runs on the same N cores at once against
// one, which is what the machine (its other loads, the cores its host
// gives it) allows at best.

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "SampleArchive.h"

namespace {

const char* const kTarget = "/render?category=1&geom=NC:4,CircuitiPA:4&measure=101:1250,102:800&fit=1000x700";

int g_nPort = 0;
std::atomic<long> g_nRequests{0};
std::mutex g_Mutex;
std::map<int, std::vector<double>> g_Latencies;  // by workers, guarded by g_Mutex

void BM_Png(benchmark::State& state) {
    httplib::Client client("127.0.0.1", g_nPort);
    client.set_keep_alive(true);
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
    g_nRequests += long(mine.size());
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

cpu_set_t Cores(int first, int count) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = first; c < first + count; ++c)
        CPU_SET(c, &set);
    return set;
}

// The CPU seconds a process has spent, from /proc.
double ProcessSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the command's name, which is in parentheses.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double OwnSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Figures {
    double serverMs = 0;  // server CPU a request
    double clientMs = 0;  // client CPU a request
    double machine = 0;   // the arithmetic loop's rate a core on N cores
};

// Rounds of a loop of arithmetic a second, on each of cores [0, n) at once,
// averaged over the cores.
double ArithmeticRate(int n) {
    std::atomic<bool> stop{false};
    std::vector<double> rates(static_cast<size_t>(n));
    std::vector<std::thread> threads;
    for (int c = 0; c < n; ++c)
        threads.emplace_back([&, c] {
            const cpu_set_t core = Cores(c, 1);
            pthread_setaffinity_np(pthread_self(), sizeof(core), &core);
            uint64_t x = uint64_t(c) + 1;
            long rounds = 0;
            const auto start = std::chrono::steady_clock::now();
            while (!stop.load(std::memory_order_relaxed)) {
                for (int i = 0; i < 100000; ++i)
                    x = (x * 6364136223846793005u + 1442695040888963407u) ^ (x >> 13);
                benchmark::DoNotOptimize(x);
                ++rounds;
            }
            rates[size_t(c)] = double(rounds) /
                               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
    for (std::thread& t : threads)
        t.join();
    double sum = 0;
    for (const double r : rates)
        sum += r;
    return sum / n;
}

// A server with workers threads on cores [0, workers), until it is stopped.
class Server {
public:
    Server(const QTemporaryDir& dir, const varek::sample::BuildResult& built, int workers)
        : m_Log(dir.filePath(QStringLiteral("serve%1.log").arg(workers))) {
        m_Process.setStandardErrorFile(m_Log);
        const cpu_set_t cores = Cores(0, workers);
        m_Process.setChildProcessModifier([cores] { sched_setaffinity(0, sizeof(cores), &cores); });
        m_Process.start(QStringLiteral(VAREK_TOOL),
                        {QStringLiteral("serve"), QStringLiteral("--db"), built.database, QStringLiteral("--bitmaps"),
                         dir.path() + QLatin1Char('/'), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("-j"), QString::number(workers)});
    }
    ~Server() {
        ::kill(pid_t(m_Process.processId()), SIGTERM);
        m_Process.waitForFinished(30000);
    }

    // The port it listens on, or 0 when it did not start.
    int Port() {
        const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
        for (int i = 0; i < 2000; ++i) {
            QFile log(m_Log);
            log.open(QIODevice::ReadOnly);
            const QRegularExpressionMatch m = listening.match(QString::fromUtf8(log.readAll()));
            if (m.hasMatch())
                return m.captured(1).toInt();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    qint64 Pid() const { return m_Process.processId(); }

private:
    QString m_Log;
    QProcess m_Process;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // No dash or dot in the folder: the component counts them in bitmap paths.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/varekservebenchXXXXXX"));
    const varek::sample::BuildResult built = varek::sample::BuildSampleArchive(dir.path());
    if (!built.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(built.message));
        return 1;
    }
    // A fifth of the cores for the clients, which spend a small part of a
    // request's time (the table shows how much); the rest for the server.
    const int cores = std::max(2, QThread::idealThreadCount());
    const int clientCores = std::max(1, cores / 5);
    const int serverCores = cores - clientCores;
    const cpu_set_t clients = Cores(serverCores, clientCores);
    sched_setaffinity(0, sizeof(clients), &clients);

    std::vector<int> threads{1};
    for (int n = 2; n < serverCores; n *= 2)
        threads.push_back(n);
    if (serverCores > 1)
        threads.push_back(serverCores);
    Reporter reporter;
    std::map<int, Figures> figures;
    for (const int n : threads) {
        Server server(dir, built, n);
        g_nPort = server.Port();
        if (g_nPort == 0) {
            std::fprintf(stderr, "varek serve did not start\n");
            return 1;
        }
        // Every worker's first requests, which load the bitmaps and fonts,
        // before the clock.
        {
            std::vector<std::thread> warm;
            for (int i = 0; i < n; ++i)
                warm.emplace_back([] {
                    httplib::Client client("127.0.0.1", g_nPort);
                    for (int k = 0; k < 3; ++k)
                        client.Get(kTarget);
                });
            for (std::thread& t : warm)
                t.join();
        }
        g_nRequests = 0;
        const double server0 = ProcessSeconds(server.Pid());
        const double client0 = OwnSeconds();
        benchmark::RegisterBenchmark("BM_Png", BM_Png)->Threads(n)->UseRealTime()->MinTime(2.0);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::ClearRegisteredBenchmarks();
        const double requests = double(std::max(1L, g_nRequests.load()));
        figures[n] = {(ProcessSeconds(server.Pid()) - server0) / requests * 1000,
                      (OwnSeconds() - client0) / requests * 1000, 0};
    }
    // After the servers, on their cores.
    const double arithmeticOne = ArithmeticRate(1);
    for (const int n : threads)
        figures[n].machine = ArithmeticRate(n) / arithmeticOne;

    const double one = reporter.m_Rates[1];
    const double p99One = P99(g_Latencies[1]);
    std::printf("\nserver on cores 0-%d (N of them), clients on %d-%d\n", serverCores - 1, serverCores, cores - 1);
    std::printf("%-8s %12s %12s %8s %10s %8s %8s %14s %14s %9s\n", "workers", "requests/s", "vs N x one", "goal",
                "p99 ms", "vs one", "goal", "server CPU ms", "client CPU ms", "machine");
    for (const int n : threads) {
        const double rate = reporter.m_Rates[n];
        const double scaling = one > 0 ? rate / (n * one) : 0;
        const double p99 = P99(g_Latencies[n]);
        std::printf("%-8d %12.1f %12.2f %8s %10.1f %8.2f %8s %14.2f %14.2f %9.2f\n", n, rate, scaling,
                    scaling >= 0.8 ? "met" : "MISSED", p99 * 1000, p99One > 0 ? p99 / p99One : 0,
                    p99One > 0 && p99 / p99One <= 3 ? "met" : "MISSED", figures[n].serverMs, figures[n].clientMs,
                    figures[n].machine);
    }
    return 0;
}
