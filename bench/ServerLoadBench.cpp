// A component's whole load (drawing type, bitmap, dimension list with
// stored values and header protrusions) from the sample archive on its file
// and on a PostgreSQL server over its Unix socket, with the round trips of
// one load on the server; and the loads per second of 1 and of 32 hosts at
// once, each host a process of its own.
//
// Without VAREK_BENCH_SERVER (a connection URI of a database that holds the
// sample archive, pushed with varek archive push) the program starts a
// server of its own, as the tests do.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "SampleArchive.h"
#include "fixtures/PgServer.h"
#include "fixtures/TempDir.h"
#include "varek/component/VarekTRQ.h"
#include "varek/data/ArchiveServer.h"
#include "varek/data/Connection.h"
#include "varek/data/PgEngine.h"
#include "varek/data/RecordSet.h"

namespace {

using varek::sample::SampleConfiguration;

class Measures : public COtherClass {
public:
    void GetVal(SQuotaInfo* pQuota, int32_t nIDMisura) override {
        const auto it = m_Values.find(nIDMisura);
        if (it != m_Values.end())
            pQuota->Valore = it->second;
    }
    std::map<int32_t, double> m_Values = varek::sample::SampleMeasures();
};

SampleConfiguration Stored() {
    for (const SampleConfiguration& c : varek::sample::SampleConfigurations()) {
        if (c.name == QLatin1String("coil-front-stored"))
            return c;
    }
    return varek::sample::SampleConfigurations().front();
}

// One load as a host makes it, on a connection it keeps open.
void Load(ADOConn& conn, const QString& folder, SampleConfiguration c) {
    Measures measures;
    CVarekTRQ component(&conn, &conn, folder, &conn, &c.coil, nullptr);
    component.m_nModo = c.mode;
    component.m_nVariante = c.variant;
    component.m_pOpzioni = &c.options;
    component.SetDrawingType(c.category, &c.coil, c.drawing, c.calculation);
    component.CreaElencoQuote(&measures, nullptr, true);
    component.ImpostaSporgenzeCollettori(c.coil.Ranghi, c.coil.DatoSporgenze, c.coil.Collettore1, c.coil.Collettore2, 1,
                                         &conn);
    benchmark::DoNotOptimize(component.GetElencoQuote());
}

// The server process that serves conn, or -1 when it cannot be asked.
int64_t BackendPid(ADOConn& conn) {
    ADORecSet rs(&conn);
    rs.Open(adOpenKeyset, QStringLiteral("SELECT pg_backend_pid() AS PID"), adLockReadOnly, adCmdText);
    return rs.IsEOF() ? -1 : rs.GetFieldValue(0).lVal;
}

// Nanoseconds process pid has run on a CPU, from the scheduler's own count;
// -1 for a process not on this machine (a server VAREK_BENCH_SERVER names
// elsewhere).
int64_t RunNanoseconds(int64_t pid) {
    QFile stat(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (pid < 0 || !stat.open(QIODevice::ReadOnly))
        return -1;
    return stat.readAll().split(' ').value(0).toLongLong();
}

int64_t OwnNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Archive {
    TempDir dir;
    QString file;
    QString uri;
    QString failure;
};

Archive& Sample() {
    static Archive* archive = [] {
        auto* a = new Archive;
        const varek::sample::BuildResult built = varek::sample::BuildSampleArchive(a->dir.Path());
        if (!built.ok) {
            a->failure = built.message;
            return a;
        }
        a->file = built.database;
        a->uri = qEnvironmentVariable("VAREK_BENCH_SERVER");
        if (a->uri.isEmpty()) {
            PgServer& server = PgServer::Instance();
            a->failure = server.Failure();
            if (a->failure.isEmpty())
                a->failure = varek::data::PushArchive(a->file, server.AdminUri()).message;
            a->uri = server.AdminUri();
        }
        return a;
    }();
    return *archive;
}

void BM_LoadFromFile(benchmark::State& state) {
    Archive& a = Sample();
    if (!a.failure.isEmpty()) {
        state.SkipWithError(a.failure.toUtf8().constData());
        return;
    }
    ADOConn conn;
    conn.Open(a.file);
    for (auto _ : state)
        Load(conn, a.dir.Path() + QLatin1Char('/'), Stored());
}
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMicrosecond);

void BM_LoadFromServer(benchmark::State& state) {
    Archive& a = Sample();
    if (!a.failure.isEmpty()) {
        state.SkipWithError(a.failure.toUtf8().constData());
        return;
    }
    ADOConn conn;
    const varek::data::Status s = conn.Open(a.uri);
    if (!s.ok()) {
        state.SkipWithError(s.message.toUtf8().constData());
        return;
    }
    auto* engine = dynamic_cast<varek::data::ServerEngine*>(conn.GetEngine());
    const int64_t backend = BackendPid(conn);
    const int64_t before = engine->RoundTrips();
    const int64_t serverBefore = RunNanoseconds(backend);
    for (auto _ : state)
        Load(conn, a.dir.Path() + QLatin1Char('/'), Stored());
    const double loads = static_cast<double>(state.iterations());
    state.counters["round_trips"] = benchmark::Counter(static_cast<double>(engine->RoundTrips() - before) / loads);
    // What the server process spent on the loads, beside the CPU column's
    // client time: together they bound the loads a machine's cores serve.
    if (serverBefore >= 0)
        state.counters["server_cpu_us"] = benchmark::Counter((RunNanoseconds(backend) - serverBefore) / loads / 1e3);
    if (conn.Refusals() != 0)
        state.SkipWithError(conn.LastRefusal()->message.toUtf8().constData());
}
BENCHMARK(BM_LoadFromServer)->Unit(benchmark::kMicrosecond);

// Hosts processes of this program load for two seconds at once; the
// counters are their loads per second together and the CPU a load cost
// the hosts and the server's processes.
void BM_Hosts(benchmark::State& state) {
    Archive& a = Sample();
    if (!a.failure.isEmpty()) {
        state.SkipWithError(a.failure.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VAREK_BENCH_HOST"), a.uri);
        env.insert(QStringLiteral("VAREK_BENCH_FOLDER"), a.dir.Path() + QLatin1Char('/'));
        std::vector<std::unique_ptr<QProcess>> hosts;
        for (int64_t i = 0; i < state.range(0); ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(), {});
            hosts.push_back(std::move(p));
        }
        double loads = 0;
        double clientNs = 0;
        double serverNs = 0;
        bool serverKnown = true;
        for (auto& p : hosts) {
            p->waitForFinished(120000);
            const QList<QByteArray> told = p->readAllStandardOutput().simplified().split(' ');
            loads += told.value(0).toDouble();
            clientNs += told.value(1).toDouble();
            serverNs += told.value(2).toDouble();
            serverKnown = serverKnown && told.value(2).toDouble() >= 0;
        }
        state.counters["loads_per_second"] = benchmark::Counter(loads / 2.0);
        if (loads > 0) {
            state.counters["client_cpu_us"] = benchmark::Counter(clientNs / loads / 1e3);
            if (serverKnown)
                state.counters["server_cpu_us"] = benchmark::Counter(serverNs / loads / 1e3);
        }
    }
}
BENCHMARK(BM_Hosts)->Arg(1)->Arg(32)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A host of BM_Hosts: loads for two seconds, after a first load to open the
// connection and warm up, and prints how many, with the nanoseconds of CPU
// they took here and in the server's process (-1 when it is elsewhere).
int RunHost(const QString& uri, const QString& folder) {
    ADOConn conn;
    if (!conn.Open(uri).ok())
        return 1;
    const int64_t backend = BackendPid(conn);
    Load(conn, folder, Stored());
    const int64_t clientBefore = OwnNanoseconds();
    const int64_t serverBefore = RunNanoseconds(backend);
    QElapsedTimer clock;
    clock.start();
    int loads = 0;
    while (clock.elapsed() < 2000) {
        Load(conn, folder, Stored());
        ++loads;
    }
    const int64_t server = serverBefore < 0 ? -1 : RunNanoseconds(backend) - serverBefore;
    std::printf("%d %lld %lld\n", conn.Refusals() == 0 ? loads : 0,
                static_cast<long long>(OwnNanoseconds() - clientBefore), static_cast<long long>(server));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("VAREK_BENCH_HOST"))
        return RunHost(qEnvironmentVariable("VAREK_BENCH_HOST"), qEnvironmentVariable("VAREK_BENCH_FOLDER"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
