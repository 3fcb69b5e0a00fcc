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
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include "SampleArchive.h"
#include "fixtures/PgServer.h"
#include "fixtures/TempDir.h"
#include "varek/component/VarekTRQ.h"
#include "varek/data/ArchiveServer.h"
#include "varek/data/Connection.h"
#include "varek/data/PgEngine.h"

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
    const int64_t before = engine->RoundTrips();
    for (auto _ : state)
        Load(conn, a.dir.Path() + QLatin1Char('/'), Stored());
    state.counters["round_trips"] = benchmark::Counter(static_cast<double>(engine->RoundTrips() - before) /
                                                       static_cast<double>(state.iterations()));
    if (conn.Refusals() != 0)
        state.SkipWithError(conn.LastRefusal()->message.toUtf8().constData());
}
BENCHMARK(BM_LoadFromServer)->Unit(benchmark::kMicrosecond);

// Hosts processes of this program load for two seconds at once; the
// counter is their loads per second together.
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
        for (auto& p : hosts) {
            p->waitForFinished(120000);
            loads += QString::fromUtf8(p->readAllStandardOutput()).trimmed().toDouble();
        }
        state.counters["loads_per_second"] = benchmark::Counter(loads / 2.0);
    }
}
BENCHMARK(BM_Hosts)->Arg(1)->Arg(32)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A host of BM_Hosts: loads for two seconds, after a first load to open the
// connection and warm up, and prints how many.
int RunHost(const QString& uri, const QString& folder) {
    ADOConn conn;
    if (!conn.Open(uri).ok())
        return 1;
    Load(conn, folder, Stored());
    QElapsedTimer clock;
    clock.start();
    int loads = 0;
    while (clock.elapsed() < 2000) {
        Load(conn, folder, Stored());
        ++loads;
    }
    std::printf("%d\n", conn.Refusals() == 0 ? loads : 0);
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
