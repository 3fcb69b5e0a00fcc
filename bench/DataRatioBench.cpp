// The archive reads against raw SQLite: a statement prepared once, its key
// bound, its rows stepped through and every column read, as a host that
// skipped the library would read the same rows.

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QString>

#include "Ratios.h"
#include "SampleArchive.h"
#include "fixtures/TempDir.h"
#include "varek/data/Connection.h"
#include "varek/data/Language.h"
#include "varek/data/RecordSet.h"
#include "varek/data/Statements.h"

namespace {

struct Sample {
    TempDir dir;
    QString file;
    QString failure;
};

Sample& TheSample() {
    static Sample* sample = [] {
        auto* s = new Sample;
        const varek::sample::BuildResult built = varek::sample::BuildSampleArchive(s->dir.Path());
        s->failure = built.message;
        s->file = built.database;
        return s;
    }();
    return *sample;
}

// Steps through stmt's rows reading every column, then resets it.
void ReadAll(sqlite3_stmt* stmt) {
    while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            benchmark::DoNotOptimize(sqlite3_column_text16(stmt, i));
    sqlite3_reset(stmt);
}

void RunRaw(benchmark::State& state, const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
    Sample& s = TheSample();
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (!s.failure.isEmpty() ||
        sqlite3_open_v2(s.file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        state.SkipWithError("the sample archive does not open");
        sqlite3_close(db);
        return;
    }
    for (auto _ : state) {
        bind(stmt);
        ReadAll(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// The drawing-type path: a category's drawings, then its standard one.
void BM_OpenAndFind(benchmark::State& state) {
    Sample& s = TheSample();
    ADOConn conn;
    conn.Open(s.file);
    for (auto _ : state) {
        ADORecSet rs(&conn);
        rs.Open(adOpenKeyset, varek::data::statements::CategoryArchive(1), adLockReadOnly, adCmdText);
        benchmark::DoNotOptimize(rs.Find(QStringLiteral("STANDARD = true")));
    }
}
BENCHMARK(BM_OpenAndFind);

void BM_RawCategorySelect(benchmark::State& state) {
    RunRaw(state,
           "SELECT [ARCHIVIO DISEGNI].*, CATEGORIA.PATH AS CATPATH FROM [ARCHIVIO DISEGNI] "
           "INNER JOIN CATEGORIA ON [ARCHIVIO DISEGNI].IDCATEGORIA = CATEGORIA.IDCATEGORIA "
           "WHERE [ARCHIVIO DISEGNI].IDCATEGORIA = ?1 AND STANDARD <> 0",
           [](sqlite3_stmt* stmt) { sqlite3_bind_int(stmt, 1, 1); });
}
BENCHMARK(BM_RawCategorySelect);

void BM_LanguageSeek(benchmark::State& state) {
    Sample& s = TheSample();
    ADOConn conn;
    conn.Open(s.file);
    CLanguage language;
    language.Open(&conn, QStringLiteral("IT"), true);
    QString text;
    for (auto _ : state)
        benchmark::DoNotOptimize(language.GetDescrizione(43030, text));
}
BENCHMARK(BM_LanguageSeek);

void BM_RawLanguageSelect(benchmark::State& state) {
    RunRaw(state, "SELECT DESCRIZIONE FROM LINGUE WHERE LINGUA = ?1 AND IDDESCR = ?2", [](sqlite3_stmt* stmt) {
        sqlite3_bind_text(stmt, 1, "IT", 2, SQLITE_STATIC);
        sqlite3_bind_int(stmt, 2, 43030);
    });
}
BENCHMARK(BM_RawLanguageSelect);

const varek::bench::Ratio kRatios[] = {
    {"Open + Find of the drawing-type path, vs a raw prepared sqlite3 keyed select", "BM_OpenAndFind", 1,
     "BM_RawCategorySelect", 1, varek::bench::AtMost, 1.5},
    {"the language lookup's Seek, vs the same raw select", "BM_LanguageSeek", 1, "BM_RawLanguageSelect", 1,
     varek::bench::AtMost, 1.5},
};

}  // namespace

int main(int argc, char** argv) { return varek::bench::RunAndReport(argc, argv, kRatios); }
