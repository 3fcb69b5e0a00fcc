// varek resolve and varek values: the host's first calls on an archive, for
// the people who maintain it.
//
//   varek resolve --db archive.db --bitmaps /srv/drawings/ --category 1 --geom CircuitiPA=3
//   varek values --db archive.db --bitmaps /srv/drawings/ --category 1 --measure 10=140 --stored

#include <memory>
#include <optional>

#include "Cli.h"
#include "Commands.h"
#include "Fields.h"

#include "varek/component/VarekTRQ.h"
#include "varek/data/Connection.h"

namespace varek::cli {

namespace {

// The options resolve and values share, and the component they build.
struct Drawing {
    QString db, calcDb, headersDb, bitmaps;
    std::optional<int32_t> category;
    int32_t drawing = -1;
    int32_t calc = -1;
    int32_t mode = 1;
    int32_t variant = 1;
    bool noDims = false;
    geom g;
    SOpzioniDisegno options;

    ADOConn drawings, calcs, headers;
    std::unique_ptr<CVarekTRQ> component;

    // Takes option a (already read) when it is one of these; false otherwise.
    bool Take(const QString& a, Args& args) {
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

    static void OpenDb(ADOConn& conn, const QString& path, const char* option) {
        const varek::data::Status s = conn.Open(path);
        if (!s.ok())
            throw UsageError(QLatin1String(option) + QStringLiteral(": ") + s.message);
    }

    // Opens the databases, builds the component and chooses the drawing;
    // returns what SetDrawingType returned.
    bool Set() {
        if (db.isEmpty())
            throw UsageError(QStringLiteral("missing --db FILE"));
        if (!category)
            throw UsageError(QStringLiteral("missing --category C"));
        OpenDb(drawings, db, "--db");
        ADOConn* calcConn = &drawings;
        ADOConn* headerConn = &drawings;
        if (!calcDb.isEmpty()) {
            OpenDb(calcs, calcDb, "--calc-db");
            calcConn = &calcs;
        }
        if (!headersDb.isEmpty()) {
            OpenDb(headers, headersDb, "--headers-db");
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
};

}  // namespace

int RunResolve(const QStringList& list) {
    Args args(list);
    Drawing d;
    while (!args.AtEnd()) {
        const QString a = args.Take();
        if (!d.Take(a, args))
            throw UsageError(QStringLiteral("unknown argument ") + a);
    }
    const bool set = d.Set();
    const CVarekTRQ& c = *d.component;
    const CVarekTRQ::SCaricamento& load = c.m_UltimoCaricamento;

    Json json;
    json.BeginObject();
    json.Key(QStringLiteral("set")).Value(set);
    json.Key(QStringLiteral("result"));
    load.bEseguito ? json.Value(load.bEsito) : json.Null();
    json.Key(QStringLiteral("IDDisegno")).Value(c.m_nIDDisegno);
    json.Key(QStringLiteral("IDOpzione")).Value(c.m_nIDOpzione);
    json.Key(QStringLiteral("tried")).BeginArray();
    for (const QString& name : load.lstProvati)
        json.Value(name);
    json.EndArray();
    json.Key(QStringLiteral("file"));
    load.strFile.isEmpty() ? json.Null() : json.Value(load.strFile);
    json.Key(QStringLiteral("placeholder")).Value(load.bEseguito && !c.m_bDisegnoDisponibile);
    json.Key(QStringLiteral("DisegnoDisponibile")).Value(c.m_bDisegnoDisponibile);
    json.Key(QStringLiteral("options"));
    WriteRecord(json, d.options);
    json.EndObject();
    PrintLine(json.Text());
    return 0;
}

int RunValues(const QStringList& list) {
    Args args(list);
    Drawing d;
    MeasureProvider provider;
    bool stored = false;
    bool protrusions = false;
    while (!args.AtEnd()) {
        const QString a = args.Take();
        if (d.Take(a, args))
            continue;
        if (a == QLatin1String("--measure"))
            provider.Add(args.Value(a));
        else if (a == QLatin1String("--stored"))
            stored = true;
        else if (a == QLatin1String("--protrusions"))
            protrusions = true;
        else
            throw UsageError(QStringLiteral("unknown argument ") + a);
    }
    d.Set();
    CVarekTRQ& c = *d.component;
    c.CreaElencoQuote(&provider, nullptr, stored);
    if (protrusions)
        c.ImpostaSporgenzeCollettori(d.g.Ranghi, d.g.DatoSporgenze, d.g.Collettore1, d.g.Collettore2, 1,
                                     c.m_pConnCollettori);
    CQuotaList& dims = *c.GetElencoQuote();

    Json json;
    json.BeginObject();
    json.Key(QStringLiteral("placement")).BeginObject();
    json.Key(QStringLiteral("SizeX")).Value(c.m_nSizeX);
    json.Key(QStringLiteral("OffsetX")).Value(c.m_nOffsetX);
    json.Key(QStringLiteral("OffsetY")).Value(c.m_nOffsetY);
    json.EndObject();
    json.Key(QStringLiteral("dims")).BeginArray();
    for (const auto& q : dims)
        WriteRecord(json, *q);
    json.EndArray();
    json.EndObject();
    PrintLine(json.Text());
    return 0;
}

}  // namespace varek::cli
