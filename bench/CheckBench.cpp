// varek check on an archive of 10 000 configurations generated as SQL, on
// one thread and on every core, and on the sample archive. Goals: the large
// archive in under a minute on one core, the sample in under a second.
//
// The archive: 760 coil drawings whose parametric dimensions select by nine
// numbers of rows (ten configurations each, 7 600), and 100 section drawings
// whose names take the 24 variant codes (2 400), over 58 bitmap files that
// many drawings share, as the drawings of one product line share theirs.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include "SampleArchive.h"
#include "fixtures/TempDir.h"
#include "varek/data/ArchiveWriter.h"

namespace {

constexpr int kCoilDrawings = 760;
constexpr int kRows = 9;
constexpr int kSectionDrawings = 100;
constexpr int kCoilFiles = 10;
constexpr int kSectionFamilies = 2;
const QSize kBitmapSize(800, 560);

const char* const kArrangements[] = {"", "A2", "A5", "A6"};
const char* const kPlates[] = {"", "EST"};
const char* const kFlanges[] = {"", "FL1", "FL2"};

QString GeneratedSql() {
    QString sql = QStringLiteral("INSERT INTO CATEGORIA VALUES (1, 'Coils', 'C/'), (2, 'Sections', 'S/');\n");
    QStringList drawings, parametric, dimensions, places;
    int par = 0;
    for (int d = 1; d <= kCoilDrawings; ++d) {
        drawings
            << QStringLiteral("(%1, 1, 'coil %1', 'COIL%2.bmp', %3, 800)").arg(d).arg(d % kCoilFiles).arg(d == 1 ? -1 : 0);
        // Six dimensions in a row, two of them worked out from the first;
        // [ORDER] keeps the first first when a row for its number of rows
        // takes the general one's place.
        const char* const formulas[] = {"NULL", "'IN_1 2 *'", "NULL", "'IN_1 IN_2 + 10 -'", "NULL", "'ID_DIM17'"};
        for (int k = 0; k < 6; ++k)
            parametric << QStringLiteral("(%1, %2, %3, NULL, %4, %5, 0, %6, %7, %8, %9)")
                              .arg(++par)
                              .arg(d)
                              .arg(100 + k)
                              .arg(60 + 120 * k)
                              .arg(k % 2 ? 300 : 120)
                              .arg(QLatin1String(formulas[k]))
                              .arg(formulas[k][0] == 'N' ? 0 : 1)
                              .arg(1000 + 10 * k)
                              .arg(k);
        for (int r = 1; r <= kRows; ++r)
            parametric
                << QStringLiteral("(%1, %2, 100, %3, 60, 120, 0, NULL, 0, %4, 0)").arg(++par).arg(d).arg(r).arg(100 * r);
    }
    const char* const conditions[] = {"NULL", "'NC>1'", "'NCOLL<3'", "'NCOLL>2'", "'CANALE'", "'IDIMG>0 & NC<9'"};
    for (int k = 0; k < 6; ++k)
        dimensions << QStringLiteral("(%1, NULL, %2, 0, %3)").arg(300 + k).arg(QLatin1String(conditions[k])).arg(500 + k);
    int place = 0;
    for (int d = 0; d < kSectionDrawings; ++d) {
        const int id = 10000 + d;
        drawings << QStringLiteral("(%1, 2, 'section %1', 'SEC%2.bmp', %3, 800)")
                        .arg(id)
                        .arg(d % kSectionFamilies)
                        .arg(d == 0 ? -1 : 0);
        for (int k = 0; k < 6; ++k)
            places << QStringLiteral("(%1, %2, %3, %4, %5)")
                          .arg(++place)
                          .arg(id)
                          .arg(300 + k)
                          .arg(60 + 120 * k)
                          .arg(k % 2 ? 300 : 120);
    }
    sql += QStringLiteral(
               "INSERT INTO [ARCHIVIO DISEGNI] (IDIMG, IDCATEGORIA, DESCR, NOMEFILE, STANDARD, SIZEX) "
               "VALUES\n") +
           drawings.join(QStringLiteral(",\n")) + QStringLiteral(";\n");
    sql += QStringLiteral(
               "INSERT INTO [QUOTE PARAMETRICHE] (IDQUOTEPAR, IDIMG, IDQUOTEDIS, RANGHI, POSX, POSY, "
               "ORIENTAMENTO, EXPR, TYPE, VALSTD, [ORDER]) VALUES\n") +
           parametric.join(QStringLiteral(",\n")) + QStringLiteral(";\n");
    sql += QStringLiteral(
               "INSERT INTO [QUOTE DISEGNO] (IDQUOTEDIS, FORMULA, COND, [TIPO QUOTA], [VALORE STD]) "
               "VALUES\n") +
           dimensions.join(QStringLiteral(",\n")) + QStringLiteral(";\n");
    sql += QStringLiteral("INSERT INTO [POSIZIONI QUOTE] (IDQUOTA, IDIMG, IDQUOTEDIS, [POS X], [POS Y]) VALUES\n") +
           places.join(QStringLiteral(",\n")) + QStringLiteral(";\n");
    return sql;
}

// A line drawing: a frame and a grid in black on white, 8 bits a pixel.
void WriteDrawing(const QString& path) {
    QImage image(kBitmapSize, QImage::Format_Indexed8);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (x % 80 == 0 || y % 70 == 0 || x == image.width() - 1 || y == image.height() - 1)
                image.setPixel(x, y, 1);
    if (!image.save(path, "BMP"))
        throw std::runtime_error("cannot write " + path.toStdString());
}

struct Archive {
    TempDir dir;
    QString failure;
    QString db;
};

Archive& Large() {
    static Archive large = [] {
        Archive a;
        a.db = a.dir.File(QStringLiteral("large.db"));
        varek::data::Status s = varek::data::CreateArchive(a.db);
        if (s.ok())
            s = varek::data::LoadArchive(a.db, {{QStringLiteral("generated.sql"), GeneratedSql()}});
        a.failure = s.message;
        QDir().mkpath(a.dir.File(QStringLiteral("C")));
        QDir().mkpath(a.dir.File(QStringLiteral("S")));
        for (int f = 0; f < kCoilFiles; ++f)
            WriteDrawing(a.dir.File(QStringLiteral("C/COIL%1.bmp").arg(f)));
        for (int f = 0; f < kSectionFamilies; ++f)
            for (const char* arrangement : kArrangements)
                for (const char* plates : kPlates)
                    for (const char* flanges : kFlanges)
                        WriteDrawing(
                            a.dir.File(QStringLiteral("S/SEC%1%2%3%4.bmp").arg(f).arg(arrangement, plates, flanges)));
        return a;
    }();
    return large;
}

Archive& Sample() {
    static Archive sample = [] {
        Archive a;
        a.failure = varek::sample::BuildSampleArchive(a.dir.Path()).message;
        a.db = a.dir.File(QStringLiteral("archive.db"));
        return a;
    }();
    return sample;
}

void Check(benchmark::State& state, Archive& a) {
    if (!a.failure.isEmpty()) {
        state.SkipWithError(a.failure.toUtf8().constData());
        return;
    }
    int configurations = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral(VAREK_TOOL),
                {QStringLiteral("check"), QStringLiteral("--db"), a.db, QStringLiteral("--bitmaps"),
                 a.dir.Path() + QLatin1Char('/'), QStringLiteral("-j"), QString::number(state.range(0))});
        // Exit 1 (findings) is a finished check as well.
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() > 1) {
            state.SkipWithError("varek check failed");
            return;
        }
        static const QRegularExpression summary(QStringLiteral("varek check: (\\d+) configurations, (\\d+) findings"));
        const QRegularExpressionMatch m = summary.match(QString::fromUtf8(p.readAllStandardError()));
        configurations = m.captured(1).toInt();
        state.counters["findings"] = m.captured(2).toDouble();
    }
    state.counters["configurations"] = configurations;
    state.SetItemsProcessed(state.iterations() * configurations);
}

void BM_CheckLarge(benchmark::State& state) { Check(state, Large()); }
BENCHMARK(BM_CheckLarge)->Arg(1)->Arg(QThread::idealThreadCount())->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_CheckSample(benchmark::State& state) { Check(state, Sample()); }
BENCHMARK(BM_CheckSample)->Arg(1)->Arg(QThread::idealThreadCount())->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
