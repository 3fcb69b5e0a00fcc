// varek values: a drawing's dimension values after the host's calls, and
// the text each one shows on the drawing.
//
//   varek values --db archive.db --bitmaps /srv/drawings/ --category 1 --measure 10=140 --stored

#include "Commands.h"
#include "Drawing.h"

#include "varek/render/Painting.h"

namespace varek::cli {

namespace {

int RunValues(const Invocation& call) {
    if (!call.Operands().isEmpty())
        throw UsageError(QStringLiteral("unknown argument ") + call.Operands().front());
    Drawing d;
    Values values;
    d.Read(call);
    values.Read(call);
    d.Set();
    CQuotaList& dims = values.Calculate(d);
    // Values read from an archive that refused a statement are not the
    // drawing's values.
    if (d.ReportRefusal("values"))
        return 1;
    PrintLine(ValuesJson(d, dims));
    return 0;
}

}  // namespace

QString ValuesJson(const Drawing& d, CQuotaList& dims) {
    const CVarekTRQ& c = *d.component;

    Json json;
    json.BeginObject();
    json.Key(QStringLiteral("placement")).BeginObject();
    json.Key(QStringLiteral("SizeX")).Value(c.m_nSizeX);
    json.Key(QStringLiteral("OffsetX")).Value(c.m_nOffsetX);
    json.Key(QStringLiteral("OffsetY")).Value(c.m_nOffsetY);
    json.EndObject();
    json.Key(QStringLiteral("dims")).BeginArray();
    for (const auto& q : dims) {
        json.BeginObject();
        WriteFields(json, *q);
        const QString drawn = DrawnText(*q);
        json.Key(QStringLiteral("drawn"));
        drawn.isNull() ? json.Null() : json.Value(drawn);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return json.Text();
}

Command ValuesCommand() {
    std::vector<Option> options = DrawingOptions();
    for (const Option& o : ValuesOptions())
        options.push_back(o);
    return {
        "values",    nullptr, "",       "a drawing's dimension values after the host's calls, and the text each shows",
        Needs::Core, options, RunValues};
}

}  // namespace varek::cli
