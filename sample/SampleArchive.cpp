#include "SampleArchive.h"

#include <functional>
#include <set>

#include <QDir>
#include <QFile>
#include <QImage>

#include "Drawings.h"
#include "SampleSql.h"
#include "varek/component/BitmapName.h"
#include "varek/data/ArchiveWriter.h"

namespace varek::sample {

namespace {

const QString kCoils = QStringLiteral("BATTERIE/");
const QString kSections = QStringLiteral("SEZIONI/");
const QString kPlaceholder = QStringLiteral("CONFIGURATION NOT AVAILABLE.bmp");

// One bitmap to write: its file name below the base folder and its painter.
struct Bitmap {
    QString file;
    std::function<QImage()> paint;
};

// The file name a configuration composes from a stored name, by the
// library's own rules, so that the bitmaps are saved under the names the
// component will look for.
QString Compose(const QString& folder, const QString& stored, int32_t variante, const SOpzioniDisegno& options,
                const geom* coil) {
    return ComposeBitmapName(folder + stored, variante, &options, coil, false).name;
}

void AddCoilBitmaps(std::vector<Bitmap>& out) {
    // Drawing 1: the circuits choose the name.
    const QString front = QStringLiteral("BAT-PA-FR-A1.bmp");
    struct Front {
        int32_t circuitiPA;
        int32_t disposizione;
        CoilFront picture;
    };
    const Front fronts[] = {
        {0, 0, {1, false}}, {2, 2, {2, true}}, {2, 1, {2, false}}, {3, 0, {3, false}}, {4, 0, {4, false}},
    };
    for (const Front& f : fronts) {
        geom g;
        g.CircuitiPA = f.circuitiPA;
        g.DisposizioneCircuiti = f.disposizione;
        out.push_back({Compose(kCoils, front, 1, {}, &g), [p = f.picture] { return PaintCoilFront(p); }});
    }

    // Drawing 2: the headers choose the name, or two circuits on four
    // headers.
    const QString side = QStringLiteral("BATCOLLED-STD-FR-A1.bmp");
    struct Side {
        int32_t circuitiPA;
        int32_t ncoll;
        int pairs;
    };
    const Side sides[] = {{0, 0, 1}, {0, 2, 1}, {0, 4, 2}, {0, 6, 3}, {2, 4, 2}};
    for (const Side& s : sides) {
        geom g;
        g.CircuitiPA = s.circuitiPA;
        g.NCOLL = s.ncoll;
        out.push_back({Compose(kCoils, side, 1, {}, &g), [pairs = s.pairs] { return PaintHeaderSide(pairs); }});
    }
    out.push_back({kCoils + kPlaceholder, PaintPlaceholder});
}

// The options record that asks for what the picture shows.
SOpzioniDisegno OptionsFor(const SectionView& v) {
    SOpzioniDisegno o;
    o.BacinellaPiana = v.pan == SectionView::Pan::Flat;
    o.BacinellaInclinata = v.pan == SectionView::Pan::Inclined;
    o.BacinellaIntermedia = v.intermediatePan;
    o.BordoAlto = v.highEdge;
    o.Canale = v.channel;
    o.TipoSeparatore = v.separator ? 3 : 0;
    o.PiastreEsterne = v.plates;
    return o;
}

void AddSection(std::vector<Bitmap>& out, const QString& stored, const SectionView& v) {
    out.push_back({Compose(kSections, stored, 1, OptionsFor(v), nullptr), [v] { return PaintSection(v); }});
}

void AddSectionBitmaps(std::vector<Bitmap>& out) {
    using Pan = SectionView::Pan;
    // Drawing 10 and its plates variant 12: every pan, with and without the
    // intermediate pan and the plates; the channel goes with a pan.
    for (const bool plates : {false, true}) {
        for (const bool intermediate : {false, true}) {
            for (const Pan pan : {Pan::None, Pan::Flat, Pan::Inclined}) {
                SectionView v;
                v.pan = pan;
                v.intermediatePan = intermediate;
                v.plates = plates;
                AddSection(out, QStringLiteral("SEZ-BAT-A1.bmp"), v);
                if (pan != Pan::None) {
                    v.channel = true;
                    AddSection(out, QStringLiteral("SEZ-BAT-A1.bmp"), v);
                }
            }
        }
    }
    // Drawing 11, the separator: it is only ever shown with its flag on.
    // Drawing 13: a top edge needs a pan to stand on. Both take the
    // intermediate pan and the plates as drawing 10 does.
    for (const bool plates : {false, true}) {
        for (const bool intermediate : {false, true}) {
            for (const Pan pan : {Pan::None, Pan::Flat, Pan::Inclined}) {
                SectionView v;
                v.pan = pan;
                v.intermediatePan = intermediate;
                v.plates = plates;
                v.separator = true;
                AddSection(out, QStringLiteral("SEZSEP-BAT-A1.bmp"), v);
                if (pan == Pan::None)
                    continue;
                v.separator = false;
                v.highEdge = true;
                AddSection(out, QStringLiteral("SEZBA-BAT-A1.bmp"), v);
            }
        }
    }
    // Drawing 14, connections on the far side: the plain picture, a flat pan
    // and plates; the other variants fall back to drawing 10's -A1 names.
    for (const auto& [pan, plates] : {std::pair{Pan::None, false}, {Pan::Flat, false}, {Pan::None, true}}) {
        SectionView v;
        v.pan = pan;
        v.plates = plates;
        v.farSide = true;
        AddSection(out, QStringLiteral("SEZ-BAT-A2.bmp"), v);
    }

    // Drawings 20 and 21: every arrangement with and without plates, bare
    // or with either kind of flange, named from the variant code.
    using Flange = ConnectionView::Flange;
    for (const int arrangement : {1, 2, 5, 6}) {
        for (const bool plates : {false, true}) {
            for (const Flange flange : {Flange::None, Flange::Welded, Flange::Threaded}) {
                const int32_t code = arrangement + (plates ? 10 : 0) +
                                     (flange == Flange::Welded ? 30 : flange == Flange::Threaded ? 50 : 0);
                const ConnectionView v{arrangement, plates, flange};
                out.push_back({Compose(kSections, QStringLiteral("SEZATT.bmp"), code, {}, nullptr),
                               [v] { return PaintConnections(v); }});
            }
        }
    }
    out.push_back({kSections + kPlaceholder, PaintPlaceholder});
}

}  // namespace

BuildResult BuildSampleArchive(const QString& folder) {
    BuildResult result;
    if (folder.contains(QLatin1Char('-')) || folder.contains(QLatin1Char('.'))) {
        result.message = folder + QStringLiteral(": the base folder must not contain \"-\" or \".\": the component "
                                                 "counts the dashes of the whole bitmap path and inserts "
                                                 "arrangement codes before its first \".\"");
        return result;
    }
    const QDir base(folder);
    if (!base.mkpath(kCoils) || !base.mkpath(kSections)) {
        result.message = folder + QStringLiteral(": cannot create the category folders");
        return result;
    }

    std::vector<Bitmap> bitmaps;
    AddCoilBitmaps(bitmaps);
    AddSectionBitmaps(bitmaps);
    std::set<QString> names;
    for (const Bitmap& b : bitmaps) {
        // Two pictures under one name: the naming rules no longer tell
        // these variants apart, and one of them could never be shown.
        if (!names.insert(b.file).second) {
            result.message = b.file + QStringLiteral(": composed for two different pictures");
            return result;
        }
    }
    for (const Bitmap& b : bitmaps) {
        const QString path = base.filePath(b.file);
        if (!b.paint().save(path, "BMP")) {
            result.message = path + QStringLiteral(": cannot be written");
            return result;
        }
        result.bitmaps << b.file;
    }

    result.database = base.filePath(QStringLiteral("archive.db"));
    if (QFile::exists(result.database) && !QFile::remove(result.database)) {
        result.message = result.database + QStringLiteral(": cannot replace the existing archive");
        return result;
    }
    data::Status s = data::CreateArchive(result.database);
    if (s.ok()) {
        s = data::LoadArchive(result.database,
                              {
                                  {QStringLiteral("coils.sql"), QString::fromUtf8(kCoilsSql)},
                                  {QStringLiteral("sections.sql"), QString::fromUtf8(kSectionsSql)},
                                  {QStringLiteral("calculations.sql"), QString::fromUtf8(kCalculationsSql)},
                                  {QStringLiteral("languages.sql"), QString::fromUtf8(kLanguagesSql)},
                              });
    }
    if (!s.ok()) {
        result.message = s.message;
        return result;
    }
    result.ok = true;
    return result;
}

namespace {

geom SampleCoil() {
    geom g;
    g.Nome = QStringLiteral("Batteria 4R 1250 x 800");
    g.NC = 1;
    g.Ranghi = 4;
    g.CodiceBatteria = 1;
    g.Collettore1 = 1;
    g.NCOLL = 2;
    g.Collettore2 = 1;
    return g;
}

// Appends a configuration of category 1 (coil mode) or 2 (section mode)
// on the sample coil, and gives it back for its particulars.
SampleConfiguration& Add(std::vector<SampleConfiguration>& list, int32_t category, const char* name,
                         const char* title, int32_t drawing, const char* bitmap) {
    SampleConfiguration c;
    c.name = QLatin1String(name);
    c.title = QLatin1String(title);
    c.category = category;
    c.drawing = drawing;
    c.mode = category == 1 ? 1 : 0;
    c.coil = SampleCoil();
    c.bitmap = (category == 1 ? kCoils : kSections) + QLatin1String(bitmap);
    list.push_back(c);
    return list.back();
}

}  // namespace

std::vector<SampleConfiguration> SampleConfigurations() {
    std::vector<SampleConfiguration> list;
    Add(list, 1, "coil-front", "Coil front, one circuit", -1, "BAT-PA-FR-A1.bmp");
    {
        SampleConfiguration& c = Add(list, 1, "coil-front-2-circuits", "Coil front, two circuits side by side", 1,
                                     "BAT-PA-2CIRC-FR-A1.bmp");
        c.coil.CircuitiPA = 2;
        c.coil.DisposizioneCircuiti = 2;
        c.coil.NC = 2;
    }
    {
        SampleConfiguration& c = Add(list, 1, "coil-front-2-circuits-stacked",
                                     "Coil front, two circuits one above the other", 1, "BAT-PA-2CIRCSOVR-FR-A1.bmp");
        c.coil.CircuitiPA = 2;
        c.coil.DisposizioneCircuiti = 1;
        c.coil.NC = 2;
    }
    for (const int circuits : {3, 4}) {
        const QByteArray name = "coil-front-" + QByteArray::number(circuits) + "-circuits";
        const QByteArray title = "Coil front, " + QByteArray(circuits == 3 ? "three" : "four") + " circuits";
        const QByteArray bitmap = "BAT-PA-" + QByteArray::number(circuits) + "CIRC-FR-A1.bmp";
        SampleConfiguration& c = Add(list, 1, name.constData(), title.constData(), 1, bitmap.constData());
        c.coil.CircuitiPA = circuits;
        c.coil.NC = circuits;
    }
    {
        SampleConfiguration& c = Add(list, 1, "coil-front-stored",
                                     "Coil front, protrusions from the header tables, values of calculation 1001", 1,
                                     "BAT-PA-FR-A1.bmp");
        c.coil.Collettore2 = 3;
        c.calculation = 1001;
        c.protrusions = true;
    }
    Add(list, 1, "coil-headers-2", "Coil header side, two headers", 2, "BATCOLLED-STD-FR-2CIRC-A1.bmp");
    Add(list, 1, "coil-headers-4", "Coil header side, four headers", 2, "BATCOLLED-STD-FR-4CIRC-A1.bmp").coil.NCOLL = 4;
    Add(list, 1, "coil-headers-6", "Coil header side, six headers", 2, "BATCOLLED-STD-FR-6CIRC-A1.bmp").coil.NCOLL = 6;
    {
        SampleConfiguration& c = Add(list, 1, "coil-headers-2-circuits",
                                     "Coil header side, two circuits on four headers", 2,
                                     "BATCOLLED-STD4COLL-FR-A1.bmp");
        c.coil.CircuitiPA = 2;
        c.coil.NCOLL = 4;
        c.coil.NC = 2;
    }
    Add(list, 1, "coil-headers-3-unavailable", "Coil header side, three headers: no picture", 2,
        "CONFIGURATION NOT AVAILABLE.bmp")
        .coil.NCOLL = 3;

    Add(list, 2, "section", "Coil section", -1, "SEZ-BAT-A1.bmp");
    Add(list, 2, "section-flat-pan", "Coil section, flat drip pan", 10, "SEZ-BAT-BAC-A1.bmp")
        .options.BacinellaPiana = 1;
    Add(list, 2, "section-inclined-pan", "Coil section, inclined drip pan", 10, "SEZ-BAT-BACINCL-A1.bmp")
        .options.BacinellaInclinata = 1;
    {
        SampleConfiguration& c = Add(list, 2, "section-intermediate-pan", "Coil section, two modules, intermediate pan",
                                     10, "SEZ-BAT-BI-BAC-A1.bmp");
        c.options.BacinellaIntermedia = 1;
        c.options.BacinellaPiana = 1;
    }
    {
        SampleConfiguration& c = Add(list, 2, "section-channel", "Coil section, flat pan draining through a channel",
                                     10, "SEZ-BAT-BAC-BCA-A1.bmp");
        c.options.BacinellaPiana = 1;
        c.options.Canale = 1;
    }
    {
        SampleConfiguration& c = Add(list, 2, "section-separator", "Coil section with droplet separator, flat pan", 11,
                                     "SEZSEP-BAT-BAC-SEP-A1.bmp");
        c.options.BacinellaPiana = 1;
        c.options.Separatore = 1;
        c.options.TipoSeparatore = 3;
    }
    Add(list, 2, "section-plates", "Coil section with external plates, inclined pan", 12, "SEZ-BAT-BACINCL-EST-A1.bmp")
        .options.BacinellaInclinata = 1;
    {
        SampleConfiguration& c = Add(list, 2, "section-high-edge", "Coil section, flat pan with a high edge", 13,
                                     "SEZBA-BAT-BA-BAC-A1.bmp");
        c.options.BordoAlto = 1;
        c.options.BacinellaPiana = 1;
    }
    Add(list, 2, "section-far-side", "Coil section, connections on the far side, flat pan", 14,
        "SEZ-BAT-BAC-A2.bmp")
        .options.BacinellaPiana = 1;
    Add(list, 2, "section-far-side-fallback",
        "Far side with an inclined pan: falls back to the near side's picture", 14, "SEZ-BAT-BACINCL-A1.bmp")
        .options.BacinellaInclinata = 1;
    Add(list, 2, "section-stored", "Coil section, values of calculation 2001", 10, "SEZ-BAT-A1.bmp")
        .calculation = 2001;
    Add(list, 2, "connections", "Connections, arrangement A1", 20, "SEZATT.bmp");
    Add(list, 2, "connections-a2-plates-welded", "Connections A2, external plates, welded flanges", 20,
        "SEZATTA2ESTFL1.bmp")
        .variant = 42;
    Add(list, 2, "connections-a5-threaded", "Connections A5 through the roof, threaded flanges", 20, "SEZATTA5FL2.bmp")
        .variant = 55;
    Add(list, 2, "connections-a6-plates", "Connections A6 through the roof, external plates", 20, "SEZATTA6EST.bmp")
        .variant = 16;
    {
        SampleConfiguration& c = Add(list, 2, "connections-4-headers",
                                     "Connections of a two-circuit coil on four headers", 20, "SEZATT.bmp");
        c.coil.NCOLL = 4;
        c.coil.NC = 2;
    }
    Add(list, 2, "section-box-unavailable", "Coil section in a box: no picture", 10, "CONFIGURATION NOT AVAILABLE.bmp")
        .options.Box = 1;
    return list;
}

std::map<int32_t, double> SampleMeasures() {
    return {
        {10, 150},    // first header protrusion
        {20, 160},    // second header protrusion
        {101, 1250},  // finned length
        {102, 800},   // finned height
        {103, 45},    // tube sheet
        {105, 150},   // coil depth in a section
        {201, 1600},  // section length
        {202, 1100},  // section height
        {205, 186},   // section weight
        {206, 2},     // circuits
    };
}

}  // namespace varek::sample
