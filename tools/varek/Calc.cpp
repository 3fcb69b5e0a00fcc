// varek calc: one calculation pass over a dimension list, as the component
// runs it when the host asks for the values.
//
//   varek calc --dims dims.json --measure 10=140 --geom NC=4 --forced

#include "Cli.h"
#include "Commands.h"
#include "Fields.h"

#include "varek/component/VarekTRQ.h"

namespace varek::cli {

namespace {

int RunCalc(const Invocation& call) {
    if (!call.Operands().isEmpty())
        throw UsageError(QStringLiteral("unknown argument ") + call.Operands().front());
    geom g;
    SOpzioniDisegno options;
    MeasureProvider provider;
    CVarekTRQ component(nullptr, nullptr, QString(), nullptr, nullptr, nullptr);
    for (const QString& path : call.Values("dims"))
        component.m_ElencoQuote = ReadDims(path);
    for (const QString& measure : call.Values("measure"))
        provider.Add(measure);
    if (const std::optional<int32_t> id = call.IntValue("drawing-id"))
        component.m_nIDDisegno = *id;
    for (const QString& list : call.Values("geom"))
        AssignFields(g, list, QStringLiteral("--geom"));
    for (const QString& list : call.Values("opt"))
        AssignFields(options, list, QStringLiteral("--opt"));
    if (!call.IsSet("dims"))
        throw UsageError(QStringLiteral("missing --dims FILE.json"));
    component.m_pGeom = &g;
    component.m_pOpzioni = &options;
    component.m_pProvider = &provider;
    component.CalcolaValoreQuote(call.IsSet("forced"));

    Json json;
    json.BeginArray();
    for (const auto& q : component.m_ElencoQuote)
        WriteRecord(json, *q);
    json.EndArray();
    PrintLine(json.Text());
    return 0;
}

}  // namespace

Command CalcCommand() {
    return {"calc",
            nullptr,
            "",
            "one calculation pass over a dimension list, as the host asks for its values",
            Needs::Core,
            {
                {"dims", ValueKind::File, "FILE.json", "the dimension list: an array of SQuotaInfo objects"},
                {"forced", ValueKind::Switch, nullptr, "calculate every dimension, also those with a value"},
                {"measure", ValueKind::Text, "ID=VALUE", "the host's value of a measure, once for each"},
                {"drawing-id", ValueKind::Text, "ID", "the drawing's identifier, IDIMG in conditions"},
                {"geom", ValueKind::Text, "NAME=VALUE,...", "fields of the coil's record (geom)"},
                {"opt", ValueKind::Text, "NAME=VALUE,...", "fields of the drawing's options (SOpzioniDisegno)"},
            },
            RunCalc};
}

}  // namespace varek::cli
