// Painting against a bare QPainter::drawImage of the same bitmap into the
// same rectangle, the least a host could do to show a drawing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "Ratios.h"
#include "SampleArchive.h"
#include "fixtures/TempDir.h"
#include "framework/DC.h"
#include "tolvex/Dib.h"
#include "varek/component/VarekTRQ.h"
#include "varek/data/Connection.h"

namespace {

// An 8-bit line drawing of w by h as archives hold them: a grid of
// one-pixel lines on white.
QImage LineDrawing(int w, int h) {
    QImage image(w, h, QImage::Format_Indexed8);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(0, 0, 200)});
    image.fill(0);
    for (int y = 0; y < h; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < w; x += 7)
            line[x] = 1;
        if (y % 11 == 0)
            std::fill(line, line + w, uchar(2));
    }
    return image;
}

// The rectangle a dialog shows a w by h bitmap in: 400 wide, in proportion.
QRect DialogRect(int w, int h) { return QRect(5, 5, 400, 400 * h / w); }

struct Bitmap {
    TempDir dir;
    CDib dib;
};

Bitmap& Loaded(int w) {
    static std::map<int, std::unique_ptr<Bitmap>> bitmaps;
    std::unique_ptr<Bitmap>& b = bitmaps[w];
    if (!b) {
        b = std::make_unique<Bitmap>();
        const QString path = b->dir.File(QStringLiteral("drawing.bmp"));
        LineDrawing(w, w * 3 / 4).save(path, "BMP");
        b->dib.Load(path);
    }
    return *b;
}

void BM_Repaint(benchmark::State& state) {
    const CDib& dib = Loaded(int(state.range(0))).dib;
    const QRect r = DialogRect(dib.GetSize().width(), dib.GetSize().height());
    QImage page(410, 410, QImage::Format_RGB32);
    const CRect target(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    {
        // The first paint shrinks the bitmap; a repaint is every one after.
        CDC dc(&page);
        dib.Draw(&dc, &target, nullptr, false);
    }
    for (auto _ : state) {
        CDC dc(&page);
        dib.Draw(&dc, &target, nullptr, false);
    }
}
BENCHMARK(BM_Repaint)->Arg(1000)->Arg(8000);

void BM_DrawImage(benchmark::State& state) {
    const QImage& image = Loaded(int(state.range(0))).dib.Image();
    const QRect r = DialogRect(image.width(), image.height());
    QImage page(410, 410, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&page);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(r, image);
    }
}
BENCHMARK(BM_DrawImage)->Arg(1000)->Arg(8000);

// The whole way to a painted drawing of the sample: drawing type, bitmap,
// values with stored values and protrusions, DrawInRect.
struct Sample {
    TempDir dir;
    varek::sample::SampleConfiguration config;
    QString failure;
};

Sample& TheSample() {
    static Sample* sample = [] {
        auto* s = new Sample;
        const varek::sample::BuildResult built = varek::sample::BuildSampleArchive(s->dir.Path());
        s->failure = built.message;
        for (const varek::sample::SampleConfiguration& c : varek::sample::SampleConfigurations())
            if (c.name == QLatin1String("coil-front-stored"))
                s->config = c;
        return s;
    }();
    return *sample;
}

class Measures : public COtherClass {
public:
    void GetVal(SQuotaInfo* pQuota, int32_t nIDMisura) override {
        const auto it = m_Values.find(nIDMisura);
        if (it != m_Values.end())
            pQuota->Valore = it->second;
    }
    std::map<int32_t, double> m_Values = varek::sample::SampleMeasures();
};

void BM_LoadAndPaint(benchmark::State& state) {
    Sample& s = TheSample();
    if (!s.failure.isEmpty()) {
        state.SkipWithError(s.failure.toUtf8().constData());
        return;
    }
    ADOConn conn;
    conn.Open(s.dir.Path() + QStringLiteral("/archive.db"));
    const QString folder = s.dir.Path() + QLatin1Char('/');
    QImage page(600, 420, QImage::Format_RGB32);
    for (auto _ : state) {
        varek::sample::SampleConfiguration c = s.config;
        Measures measures;
        CVarekTRQ component(&conn, &conn, folder, &conn, &c.coil, nullptr);
        component.m_nModo = c.mode;
        component.m_nVariante = c.variant;
        component.m_pOpzioni = &c.options;
        component.SetDrawingType(c.category, &c.coil, c.drawing, c.calculation);
        component.CreaElencoQuote(&measures, nullptr, true);
        component.ImpostaSporgenzeCollettori(c.coil.Ranghi, c.coil.DatoSporgenze, c.coil.Collettore1,
                                             c.coil.Collettore2, 1, &conn);
        CDC dc(&page);
        CRect rect(0, 0, 600, 420);
        component.DrawInRect(&dc, &rect, true, 1);
    }
}
BENCHMARK(BM_LoadAndPaint);

void BM_ReadAndDrawImage(benchmark::State& state) {
    Sample& s = TheSample();
    const QString path = s.dir.Path() + QLatin1Char('/') + s.config.bitmap;
    QImage page(600, 420, QImage::Format_RGB32);
    for (auto _ : state) {
        const QImage image(path);
        QPainter p(&page);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(DialogRect(image.width(), image.height()), image);
    }
}
BENCHMARK(BM_ReadAndDrawImage);

const varek::bench::Ratio kRatios[] = {
    {"repaint at a dialog's size, 1000x750, vs a bare smooth drawImage", "BM_Repaint/1000", 1, "BM_DrawImage/1000", 1,
     varek::bench::AtMost, 1.2},
    {"repaint at a dialog's size, 8000x6000, vs a bare smooth drawImage", "BM_Repaint/8000", 1, "BM_DrawImage/8000", 1,
     varek::bench::AtMost, 1.2},
    {"full load + paint, vs reading the bitmap with QImage + a bare drawImage", "BM_LoadAndPaint", 1,
     "BM_ReadAndDrawImage", 1, varek::bench::AtMost, 1.2},
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    return varek::bench::RunAndReport(argc, argv, kRatios);
}
