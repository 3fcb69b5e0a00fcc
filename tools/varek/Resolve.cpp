// varek resolve: which drawing and which bitmap the host's first call
// chooses, and every name it tried on the way.
//
//   varek resolve --db archive.db --bitmaps /srv/drawings/ --category 1 --geom CircuitiPA=3

#include "Commands.h"
#include "Drawing.h"

namespace varek::cli {

namespace {

int RunResolve(const Invocation& call) {
    if (!call.Operands().isEmpty())
        throw UsageError(QStringLiteral("unknown argument ") + call.Operands().front());
    Drawing d;
    d.Read(call);
    const bool set = d.Set();
    PrintLine(ResolveJson(d, set));
    // The record shows what the load did; the exit code says it read a
    // damaged, locked or incomplete archive.
    return d.ReportRefusal("resolve") ? 1 : 0;
}

}  // namespace

QString ResolveJson(Drawing& d, bool set) {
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
    json.Key(QStringLiteral("refused"));
    load.strRifiuto.isEmpty() ? json.Null() : json.Value(load.strRifiuto);
    json.Key(QStringLiteral("file"));
    load.strFile.isEmpty() ? json.Null() : json.Value(load.strFile);
    // Set when the archive's name found its file only as Windows finds
    // names: the file to rename once and for all.
    json.Key(QStringLiteral("matched"));
    load.strCorrispondenza.isEmpty() ? json.Null() : json.Value(load.strCorrispondenza);
    json.Key(QStringLiteral("placeholder")).Value(load.bEseguito && !c.m_bDisegnoDisponibile);
    json.Key(QStringLiteral("DisegnoDisponibile")).Value(c.m_bDisegnoDisponibile);
    json.Key(QStringLiteral("options"));
    WriteRecord(json, d.options);
    json.EndObject();
    return json.Text();
}

Command ResolveCommand() {
    return {"resolve",   nullptr,
            "",          "which drawing and bitmap the host's first call chooses, and every name tried",
            Needs::Core, DrawingOptions(),
            RunResolve};
}

}  // namespace varek::cli
