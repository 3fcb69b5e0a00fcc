// varek eval condition: a display condition as the component prepares and
// evaluates it for a drawing.
//
//   varek eval condition --geom NC=4,NCOLL=2 'NCOLL+NC'

#include "Cli.h"
#include "Commands.h"
#include "Fields.h"

#include "varek/component/VarekTRQ.h"
#include "varek/expr/FormulaParser.h"

namespace varek::cli {

namespace {

int EvalCondition(const Invocation& call) {
    geom g;
    SOpzioniDisegno options;
    CVarekTRQ component(nullptr, nullptr, QString(), nullptr, nullptr, nullptr);
    const QString formula = TheFormula(call);
    if (const std::optional<int32_t> id = call.IntValue("drawing-id"))
        component.m_nIDDisegno = *id;
    for (const QString& list : call.Values("geom"))
        AssignFields(g, list, QStringLiteral("--geom"));
    for (const QString& list : call.Values("opt"))
        AssignFields(options, list, QStringLiteral("--opt"));
    component.m_pGeom = &g;
    component.m_pOpzioni = &options;
    for (const QString& f : FormulasFrom(formula)) {
        // The parser's position and message belong to the prepared text,
        // which EvaluateExpression itself does not report.
        quint16 position = 0;
        QString message;
        const QString prepared = component.PrepareCondition(f);
        TheFormulaParser().Calculation(prepared, position, message);
        Json json;
        json.BeginObject();
        json.Key(QStringLiteral("value")).Value(component.EvaluateExpression(f));
        json.Key(QStringLiteral("position")).Value(int32_t(position));
        json.Key(QStringLiteral("message")).Value(message);
        json.Key(QStringLiteral("prepared")).Value(prepared);
        json.EndObject();
        PrintLine(json.Text());
    }
    return 0;
}

}  // namespace

Command EvalConditionCommand() {
    return {"eval",
            "condition",
            kFormulaOperand,
            "evaluate a condition as the component prepares it for a drawing",
            Needs::Core,
            {
                {"drawing-id", ValueKind::Text, "ID", "the drawing's identifier, IDIMG in the condition"},
                {"geom", ValueKind::Text, "NAME=VALUE,...", "fields of the coil's record (geom)"},
                {"opt", ValueKind::Text, "NAME=VALUE,...", "fields of the drawing's options (SOpzioniDisegno)"},
            },
            EvalCondition};
}

}  // namespace varek::cli
