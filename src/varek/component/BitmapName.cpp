#include "varek/component/BitmapName.h"

#include <algorithm>

namespace {

// Inserting past the end appends, as the framework's strings do; QString
// would pad with blanks instead.
void InsertAt(QString& s, qsizetype pos, QLatin1String text) {
    s.insert(std::clamp<qsizetype>(pos, 0, s.size()), text);
}

QLatin1String ArrangementCode(int32_t arrangement) {
    switch (arrangement) {
    case 2: return QLatin1String("A2");
    case 3: return QLatin1String("ID");
    case 4: return QLatin1String("IS");
    case 5: return QLatin1String("A5");
    case 6: return QLatin1String("A6");
    default: return QLatin1String();
    }
}

QLatin1String HeadersCode(int32_t ncoll, int32_t disposizione) {
    switch (ncoll) {
    case 4: return QLatin1String("4CIRC-");
    case 6: return QLatin1String("6CIRC-");
    case 3: return QLatin1String("3CIRC-");
    case 2: return disposizione == 4 ? QLatin1String("2CIRCSOVR-") : QLatin1String("2CIRC-");
    default: return QLatin1String();
    }
}

// The geometry's variants of a name with dashes; returns the cut they take,
// or keeps the given one when no rule applies.
qsizetype ApplyGeometry(QString& n, const geom& g, qsizetype cut) {
    const uint32_t circuits = uint32_t(g.CircuitiPA);
    const uint32_t headers = uint32_t(g.NCOLL);
    if (circuits == 2) {
        if (g.DisposizioneCircuiti > 0) {
            n.replace(QLatin1String("-PA-"), g.DisposizioneCircuiti == 2 ? QLatin1String("-PA-2CIRC-")
                                                                          : QLatin1String("-PA-2CIRCSOVR-"));
            return NthDash(n, 4);
        }
        n.replace(QLatin1String("-STD-"), QLatin1String("-STD4COLL-"));
        return NthDash(n, 3);
    }
    if (circuits > 2) {
        n.replace(QLatin1String("-PA-"), circuits == 3 ? QLatin1String("-PA-3CIRC-") : QLatin1String("-PA-4CIRC-"));
        return NthDash(n, 4);
    }
    if (circuits == 0 && headers > 1) {
        const qsizetype q = n.indexOf(QLatin1String("ED-STD"));
        if (q >= 0) {
            InsertAt(n, q + 10, HeadersCode(g.NCOLL, g.DisposizioneCircuiti));
            return NthDash(n, 4);
        }
    }
    return cut;
}

}  // namespace

qsizetype NthDash(const QString& text, int n) {
    qsizetype pos = -1;
    for (int i = 0; i < n; ++i)
        pos = text.indexOf(QLatin1Char('-'), pos + 1);
    return pos;
}

VariantCode DecodeVariant(int32_t variante, const SOpzioniDisegno* options) {
    VariantCode code;
    int32_t v = variante;
    // 70 to 79 take 80 off, not 70: such codes end up negative and insert
    // no arrangement. Stored drawings are named after this reading.
    if (v >= 70 && v <= 79) {
        v -= 80;
        code.threadedFlanges = true;
    }
    if (v >= 50 && v <= 69) {
        v -= 50;
        code.threadedFlanges = true;
    }
    if (v >= 30 && v <= 49) {
        v -= 30;
        code.weldedFlanges = true;
    }
    if (v >= 10 && v <= 20) {
        v -= 10;
        code.externalPlates = true;
    }
    if (options && options->PiastreEsterne)
        code.externalPlates = true;
    code.arrangement = v;
    return code;
}

BitmapName ComposeBitmapName(const QString& name, int32_t variante, const SOpzioniDisegno* options,
                             const geom* g, bool withoutDimensions) {
    BitmapName result;
    const VariantCode code = DecodeVariant(variante, options);

    QString n = name;
    QString m = name;
    result.suffix = m.mid(std::max<qsizetype>(m.lastIndexOf(QLatin1Char('-')), 0), 100);
    SOpzioniDisegno opt = options ? *options : SOpzioniDisegno{};
    const qsizetype est = m.indexOf(QLatin1String("-EST"));
    if (est >= 0) {
        result.externalPlatesInName = true;
        opt.PiastreEsterne = 1;
        m.remove(est, 4);
    }

    const int dashes = int(std::min<qsizetype>(m.count(QLatin1Char('-')), 3));
    if (dashes > 0) {
        result.dashForm = true;
        qsizetype cut = NthDash(m, dashes);
        if (g)
            cut = ApplyGeometry(n, *g, cut);
        result.cut = cut;

        n = n.left(std::max<qsizetype>(cut, 0));
        if (options) {
            const std::pair<int32_t, QLatin1String> suffixes[] = {
                {opt.BordoAlto, QLatin1String("-BA")},
                {opt.BacinellaIntermedia, QLatin1String("-BI")},
                {opt.Box, QLatin1String("-BOX")},
                {opt.BacinellaPiana, QLatin1String("-BAC")},
                {opt.BacinellaInclinata, QLatin1String("-BACINCL")},
                {opt.TipoSeparatore, QLatin1String("-SEP")},
                {opt.PiastreEsterne, QLatin1String("-EST")},
                {opt.UnCircuito, QLatin1String("-1CIRC")},
                {opt.Canale, QLatin1String("-BCA")},
            };
            for (const auto& [flag, suffix] : suffixes) {
                if (flag)
                    n += suffix;
            }
        }
        if (withoutDimensions)
            n += QLatin1String("-NQ");
        n += result.suffix;
    } else {
        const auto insertBeforeDot = [&n](QLatin1String text) {
            InsertAt(n, n.indexOf(QLatin1Char('.')), text);
        };
        if (code.arrangement >= 2 && code.arrangement <= 6)
            insertBeforeDot(ArrangementCode(code.arrangement));
        if (code.externalPlates)
            insertBeforeDot(QLatin1String("EST"));
        if (code.weldedFlanges)
            insertBeforeDot(QLatin1String("FL1"));
        if (code.threadedFlanges)
            insertBeforeDot(QLatin1String("FL2"));
    }
    result.name = n;
    return result;
}
