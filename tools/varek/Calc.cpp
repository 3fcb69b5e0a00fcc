// varek calc: one calculation pass over a dimension list, as the component
// runs it when the host asks for the values.
//
//   varek calc --dims dims.json --measure 10=140 --geom NC=4 --forced

#include "Cli.h"
#include "Commands.h"
#include "Fields.h"

#include "varek/component/VarekTRQ.h"

namespace varek::cli {

int RunCalc(const QStringList& list) {
    Args args(list);
    geom g;
    SOpzioniDisegno options;
    MeasureProvider provider;
    CVarekTRQ component(nullptr, nullptr, QString(), nullptr, nullptr, nullptr);
    bool forced = false;
    bool haveDims = false;
    while (!args.AtEnd()) {
        const QString a = args.Take();
        if (a == QLatin1String("--dims")) {
            component.m_ElencoQuote = ReadDims(args.Value(a));
            haveDims = true;
        } else if (a == QLatin1String("--forced")) {
            forced = true;
        } else if (a == QLatin1String("--measure")) {
            provider.Add(args.Value(a));
        } else if (a == QLatin1String("--drawing-id")) {
            component.m_nIDDisegno = args.IntValue(a);
        } else if (a == QLatin1String("--geom")) {
            AssignFields(g, args.Value(a), a);
        } else if (a == QLatin1String("--opt")) {
            AssignFields(options, args.Value(a), a);
        } else {
            throw UsageError(QStringLiteral("unknown argument ") + a);
        }
    }
    if (!haveDims)
        throw UsageError(QStringLiteral("missing --dims FILE.json"));
    component.m_pGeom = &g;
    component.m_pOpzioni = &options;
    component.m_pProvider = &provider;
    component.CalcolaValoreQuote(forced);

    Json json;
    json.BeginArray();
    for (const auto& q : component.m_ElencoQuote)
        WriteRecord(json, *q);
    json.EndArray();
    PrintLine(json.Text());
    return 0;
}

}  // namespace varek::cli
