// The composition of a bitmap's name from the stored name, the geometry and
// the construction options: deterministic, and inside the drawing's folder
// whenever the stored name has what the rules count on.
//
// Input: 8 bytes choose the variant code, the options (and whether there
// are any), the geometry (and whether there is one) and the
// without-dimensions flag; the rest is the stored file name.

#include "FuzzCheck.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "varek/component/BitmapName.h"

namespace {

// The base and category folders as they stand in front of every stored
// name; no dash and no dot, so that every cut and insertion falls in the
// stored name.
const QString kFolder = QStringLiteral("/srv/drawings/CATONE/");

int32_t Small(uint8_t b) { return (b & 0x80) ? -int32_t(b & 0x7f) : int32_t(b & 0x7f) % 8; }

bool Same(const BitmapName& a, const BitmapName& b) {
    return a.name == b.name && a.suffix == b.suffix && a.cut == b.cut && a.dashForm == b.dashForm &&
           a.externalPlatesInName == b.externalPlatesInName;
}

// The option suffixes in the order they are appended.
QString OptionSuffixes(const SOpzioniDisegno& o, bool est) {
    QString s;
    const std::pair<int32_t, const char*> table[] = {
        {o.BordoAlto, "-BA"},
        {o.BacinellaIntermedia, "-BI"},
        {o.Box, "-BOX"},
        {o.BacinellaPiana, "-BAC"},
        {o.BacinellaInclinata, "-BACINCL"},
        {o.TipoSeparatore, "-SEP"},
        {o.PiastreEsterne || est, "-EST"},
        {o.UnCircuito, "-1CIRC"},
        {o.Canale, "-BCA"},
    };
    for (const auto& [flag, text] : table)
        if (flag)
            s += QLatin1String(text);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8)
        return 0;
    const int32_t variante = int32_t(data[0]) - 20;  // -20 to 235: every range of the decoding
    SOpzioniDisegno options;
    const uint16_t flags = uint16_t(data[1] | data[2] << 8);
    options.BordoAlto = flags & 1;
    options.BacinellaIntermedia = (flags >> 1) & 1;
    options.Box = (flags >> 2) & 1;
    options.BacinellaPiana = (flags >> 3) & 1;
    options.BacinellaInclinata = (flags >> 4) & 1;
    options.TipoSeparatore = (flags >> 5) & 1;
    options.PiastreEsterne = (flags >> 6) & 1;
    options.UnCircuito = (flags >> 7) & 1;
    options.Canale = (flags >> 8) & 1;
    const bool withOptions = (flags >> 9) & 1;
    const bool withGeometry = (flags >> 10) & 1;
    const bool withoutDimensions = (flags >> 11) & 1;
    geom g;
    g.CircuitiPA = Small(data[3]);
    g.NCOLL = Small(data[4]);
    g.DisposizioneCircuiti = Small(data[5]);
    const QString stored = FuzzText(data + 8, size - 8);
    const QString name = kFolder + stored;

    const SOpzioniDisegno* pOptions = withOptions ? &options : nullptr;
    const geom* pGeom = withGeometry ? &g : nullptr;
    const SOpzioniDisegno optionsBefore = options;
    const BitmapName b = ComposeBitmapName(name, variante, pOptions, pGeom, withoutDimensions);
    const QString what = QStringLiteral("'%1' (variant %2, options %3, geometry %4/%5/%6, NQ %7) gives '%8', cut %9")
                             .arg(stored)
                             .arg(variante)
                             .arg(withOptions ? flags & 0x1ff : -1)
                             .arg(withGeometry ? g.CircuitiPA : -1)
                             .arg(g.NCOLL)
                             .arg(g.DisposizioneCircuiti)
                             .arg(withoutDimensions)
                             .arg(b.name)
                             .arg(b.cut);

    FUZZ_CHECK(Same(b, ComposeBitmapName(name, variante, pOptions, pGeom, withoutDimensions)),
               "a second composition differs: " + what);
    FUZZ_CHECK(std::memcmp(&options, &optionsBefore, sizeof options) == 0, "the options record changed: " + what);
    FUZZ_CHECK(b.externalPlatesInName == name.contains(QLatin1String("-EST")), "-EST not seen: " + what);
    const qsizetype lastDash = name.lastIndexOf(QLatin1Char('-'));
    FUZZ_CHECK(b.suffix == name.mid(std::max<qsizetype>(lastDash, 0), 100), "suffix: " + what);

    // Names stay in the folder: the name as composed starts with it and
    // adds no folder of its own. The rules' one way out is a counted search
    // that finds too few dashes (cut -1 keeps nothing of the name), and a
    // dashless name without a "." gets its codes in front of everything.
    const bool subfolder = stored.contains(QLatin1Char('/'));
    if (b.dashForm) {
        FUZZ_CHECK(lastDash >= kFolder.size(), "dash form without a dash: " + what);
        FUZZ_CHECK(b.name.endsWith(b.suffix), "the composed name lost its suffix: " + what);
        const QString middle = (pOptions ? OptionSuffixes(options, b.externalPlatesInName) : QString()) +
                               (withoutDimensions ? QStringLiteral("-NQ") : QString());
        FUZZ_CHECK(b.name.endsWith(middle + b.suffix), "options or -NQ missing before the suffix: " + what);
        if (b.cut >= 0) {
            FUZZ_CHECK(b.cut >= kFolder.size() && b.name.startsWith(kFolder), "cut into the folder: " + what);
            if (!subfolder)
                FUZZ_CHECK(b.name.lastIndexOf(QLatin1Char('/')) == kFolder.size() - 1, "a new subfolder: " + what);
            if (!pGeom)
                FUZZ_CHECK(b.name == name.left(b.cut) + middle + b.suffix, "not the stored name cut: " + what);
        } else {
            FUZZ_CHECK(pGeom && b.name == middle + b.suffix, "a cut of -1 without geometry, or more kept: " + what);
        }
    } else {
        QString withoutEst = name;
        if (b.externalPlatesInName)
            withoutEst.remove(name.indexOf(QLatin1String("-EST")), 4);
        FUZZ_CHECK(!withoutEst.contains(QLatin1Char('-')) && b.cut == -1, "dashless form with a dash: " + what);
        const VariantCode code = DecodeVariant(variante, pOptions);
        const int inserted = (code.arrangement >= 2 && code.arrangement <= 6 ? 2 : 0) + 3 * code.externalPlates +
                             3 * code.weldedFlanges + 3 * code.threadedFlanges;
        FUZZ_CHECK(b.name.size() == name.size() + inserted, "codes inserted: " + what);
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            FUZZ_CHECK(b.name.startsWith(name.left(dot)) && b.name.endsWith(name.mid(dot)),
                       "codes not before the first dot: " + what);
        } else {
            FUZZ_CHECK(b.name.endsWith(name), "codes not in front of a name without a dot: " + what);
        }
    }
    return 0;
}
