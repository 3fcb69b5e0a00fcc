#include "Drawing.h"

#include <cstdio>

namespace varek::cli {

namespace {

void OpenDb(ADOConn& conn, const QString& path, const char* option) {
    const varek::data::Status s = conn.Open(path);
    if (!s.ok())
        throw UsageError(QLatin1String(option) + QStringLiteral(": ") + s.message);
}

}  // namespace

bool Drawing::Take(const QString& a, Args& args) {
    if (a == QLatin1String("--db"))
        db = args.Value(a);
    else if (a == QLatin1String("--calc-db"))
        calcDb = args.Value(a);
    else if (a == QLatin1String("--headers-db"))
        headersDb = args.Value(a);
    else if (a == QLatin1String("--bitmaps"))
        bitmaps = args.Value(a);
    else if (a == QLatin1String("--category"))
        category = args.IntValue(a);
    else if (a == QLatin1String("--drawing"))
        drawing = args.IntValue(a);
    else if (a == QLatin1String("--calc"))
        calc = args.IntValue(a);
    else if (a == QLatin1String("--mode"))
        mode = args.IntValue(a);
    else if (a == QLatin1String("--variant"))
        variant = args.IntValue(a);
    else if (a == QLatin1String("--geom"))
        AssignFields(g, args.Value(a), a);
    else if (a == QLatin1String("--opt"))
        AssignFields(options, args.Value(a), a);
    else if (a == QLatin1String("--no-dims"))
        noDims = true;
    else
        return false;
    return true;
}

bool Drawing::Set() {
    if (db.isEmpty())
        throw UsageError(QStringLiteral("missing --db FILE"));
    if (!category)
        throw UsageError(QStringLiteral("missing --category C"));
    OpenDb(drawings, db, "--db");
    drawingsSnapshot.emplace(&drawings);
    ADOConn* calcConn = &drawings;
    ADOConn* headerConn = &drawings;
    if (!calcDb.isEmpty()) {
        OpenDb(calcs, calcDb, "--calc-db");
        calcsSnapshot.emplace(&calcs);
        calcConn = &calcs;
    }
    if (!headersDb.isEmpty()) {
        OpenDb(headers, headersDb, "--headers-db");
        headersSnapshot.emplace(&headers);
        headerConn = &headers;
    }
    component = std::make_unique<CVarekTRQ>(calcConn, &drawings, bitmaps, headerConn, &g, nullptr);
    component->m_nModo = mode;
    component->m_nVariante = variant;
    component->m_pOpzioni = &options;
    const bool set = component->SetDrawingType(*category, &g, drawing, calc);
    if (noDims)
        component->LoadDrawing(component->GetIDDisegno(), true, &g, 1);
    return set;
}

bool Drawing::ReportRefusal(const char* command) const {
    const struct {
        const std::optional<CSnapshot>& snapshot;
        const QString& path;
    } archives[] = {{drawingsSnapshot, db}, {calcsSnapshot, calcDb}, {headersSnapshot, headersDb}};
    for (const auto& a : archives) {
        const varek::data::Status* refused = a.snapshot ? a.snapshot->Refusal() : nullptr;
        if (refused) {
            std::fprintf(stderr, "varek %s: %s: %s\n", command, a.path.toUtf8().constData(),
                         refused->message.toUtf8().constData());
            return true;
        }
    }
    return false;
}

bool Values::Take(const QString& a, Args& args) {
    if (a == QLatin1String("--measure"))
        provider.Add(args.Value(a));
    else if (a == QLatin1String("--stored"))
        stored = true;
    else if (a == QLatin1String("--protrusions"))
        protrusions = true;
    else
        return false;
    return true;
}

CQuotaList& Values::Calculate(Drawing& d) {
    CVarekTRQ& c = *d.component;
    c.CreaElencoQuote(&provider, nullptr, stored);
    if (protrusions)
        c.ImpostaSporgenzeCollettori(d.g.Ranghi, d.g.DatoSporgenze, d.g.Collettore1, d.g.Collettore2, 1,
                                     c.m_pConnCollettori);
    return *c.GetElencoQuote();
}

}  // namespace varek::cli
