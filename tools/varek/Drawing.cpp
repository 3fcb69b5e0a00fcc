#include "Drawing.h"

#include <sys/stat.h>

#include <algorithm>

#include <QFile>

#include "varek/data/PgEngine.h"

namespace varek::cli {

namespace {

void OpenDb(ADOConn& conn, const QString& path, const char* option) {
    const varek::data::Status s = conn.Open(path);
    if (!s.ok())
        throw UsageError(QLatin1String(option) + QStringLiteral(": ") + s.message);
}

}  // namespace

std::optional<KeptArchives::FileId> KeptArchives::IdOf(const QString& path) {
    if (varek::data::IsServerConnection(path))
        return std::nullopt;
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return FileId{0, 0};
    return FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

ADOConn& KeptArchives::Open(const QString& path, const char* option) {
    const std::optional<FileId> file = IdOf(path);
    const auto kept = std::find_if(m_Kept.begin(), m_Kept.end(), [&](const Kept& k) { return k.path == path; });
    if (kept != m_Kept.end()) {
        if (kept->file == file)
            return *kept->conn;
        m_Kept.erase(kept);
    }
    auto conn = std::make_unique<ADOConn>();
    OpenDb(*conn, path, option);
    m_Kept.push_back({path, file, std::move(conn)});
    return *m_Kept.back().conn;
}

void Drawing::Read(const Invocation& call) {
    db = call.Value("db");
    calcDb = call.Value("calc-db");
    headersDb = call.Value("headers-db");
    bitmaps = call.Value("bitmaps");
    if (const std::optional<int32_t> n = call.IntValue("category"))
        category = *n;
    drawing = call.IntValue("drawing").value_or(drawing);
    calc = call.IntValue("calc").value_or(calc);
    mode = call.IntValue("mode").value_or(mode);
    variant = call.IntValue("variant").value_or(variant);
    for (const QString& list : call.Values("geom"))
        AssignFields(g, list, QStringLiteral("--geom"));
    for (const QString& list : call.Values("opt"))
        AssignFields(options, list, QStringLiteral("--opt"));
    noDims = call.IsSet("no-dims");
}

bool Drawing::Set() {
    if (db.isEmpty())
        throw UsageError(QStringLiteral("missing --db FILE"));
    if (!category)
        throw UsageError(QStringLiteral("missing --category C"));
    const auto open = [this](ADOConn& own, const QString& path, const char* option) -> ADOConn* {
        if (kept)
            return &kept->Open(path, option);
        OpenDb(own, path, option);
        return &own;
    };
    ADOConn* drawingConn = open(drawings, db, "--db");
    drawingsSnapshot.emplace(drawingConn);
    ADOConn* calcConn = drawingConn;
    ADOConn* headerConn = drawingConn;
    if (!calcDb.isEmpty()) {
        calcConn = open(calcs, calcDb, "--calc-db");
        calcsSnapshot.emplace(calcConn);
    }
    if (!headersDb.isEmpty()) {
        headerConn = open(headers, headersDb, "--headers-db");
        headersSnapshot.emplace(headerConn);
    }
    component = std::make_unique<CVarekTRQ>(calcConn, drawingConn, bitmaps, headerConn, &g, nullptr);
    component->m_nModo = mode;
    component->m_nVariante = variant;
    component->m_pOpzioni = &options;
    const bool set = component->SetDrawingType(*category, &g, drawing, calc);
    if (noDims)
        component->LoadDrawing(component->GetIDDisegno(), true, &g, 1);
    return set;
}

std::optional<QString> Drawing::Refusal() const {
    const struct {
        const std::optional<CSnapshot>& snapshot;
        const QString& path;
    } archives[] = {{drawingsSnapshot, db}, {calcsSnapshot, calcDb}, {headersSnapshot, headersDb}};
    for (const auto& a : archives) {
        if (const varek::data::Status* refused = a.snapshot ? a.snapshot->Refusal() : nullptr)
            return a.path + QStringLiteral(": ") + refused->message;
    }
    return std::nullopt;
}

bool Drawing::ReportRefusal(const char* command) const {
    const std::optional<QString> refusal = Refusal();
    if (refusal)
        PrintError(QLatin1String(command), *refusal);
    return refusal.has_value();
}

void Values::Read(const Invocation& call) {
    for (const QString& measure : call.Values("measure"))
        provider.Add(measure);
    stored = call.IsSet("stored");
    protrusions = call.IsSet("protrusions");
}

CQuotaList& Values::Calculate(Drawing& d) {
    CVarekTRQ& c = *d.component;
    c.CreaElencoQuote(&provider, nullptr, stored);
    if (protrusions)
        c.ImpostaSporgenzeCollettori(d.g.Ranghi, d.g.DatoSporgenze, d.g.Collettore1, d.g.Collettore2, 1,
                                     c.m_pConnCollettori);
    return *c.GetElencoQuote();
}

std::vector<Option> DrawingOptions() {
    return {
        {"db", ValueKind::File, "FILE", "the drawing archive"},
        {"calc-db", ValueKind::File, "FILE", "the archive of stored calculations (the --db archive)"},
        {"headers-db", ValueKind::File, "FILE", "the archive of the header tables (the --db archive)"},
        {"bitmaps", ValueKind::Folder, "DIR", "the bitmaps' base folder, ending in /"},
        {"category", ValueKind::Text, "C", "the drawing category"},
        {"drawing", ValueKind::Text, "ID", "the drawing to load (-1: the one the category's rules choose)"},
        {"calc", ValueKind::Text, "ID", "the stored calculation (-1: none)"},
        {"mode", ValueKind::Text, "N", "1: coil mode (the default), other values: section mode"},
        {"variant", ValueKind::Text, "N", "the variant: arrangement number plus construction offsets (1)"},
        {"geom", ValueKind::Text, "NAME=VALUE,...", "fields of the coil's record (geom)"},
        {"opt", ValueKind::Text, "NAME=VALUE,...", "fields of the drawing's options (SOpzioniDisegno)"},
        {"no-dims", ValueKind::Switch, nullptr, "load the drawing once more without its dimensions"},
    };
}

std::vector<Option> ValuesOptions() {
    return {
        {"measure", ValueKind::Text, "ID=VALUE", "the host's value of a measure, once for each"},
        {"stored", ValueKind::Switch, nullptr, "read the values of the stored calculation"},
        {"protrusions", ValueKind::Switch, nullptr, "add the header protrusions from the header tables"},
    };
}

}  // namespace varek::cli
