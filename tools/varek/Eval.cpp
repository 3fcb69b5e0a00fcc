// varek eval: formulas as the library evaluates them, for the people who
// maintain drawing archives.
//
//   varek eval infix '2+3*4'
//   varek eval condition --geom NC=4,NCOLL=2 'NCOLL+NC'
//   varek eval postfix --dims dims.json --measure 17=250 'IN_1 ID_DIM17 +'

#include "Cli.h"
#include "Commands.h"
#include "Fields.h"

#include "varek/component/VarekTRQ.h"
#include "varek/dimensions/Calculation.h"
#include "varek/expr/Calculator.h"
#include "varek/expr/FormulaParser.h"

namespace varek::cli {

namespace {

// The one formula, or "-" for standard input.
QString TheFormula(const Invocation& call) {
    if (call.Operands().isEmpty())
        throw UsageError(QStringLiteral("missing FORMULA"));
    if (call.Operands().size() > 1)
        throw UsageError(QStringLiteral("give one FORMULA, or - for standard input, last"));
    return call.Operands().front();
}

void PrintInfix(double value, quint16 position, const QString& message) {
    Json json;
    json.BeginObject();
    json.Key(QStringLiteral("value")).Value(value);
    json.Key(QStringLiteral("position")).Value(int32_t(position));
    json.Key(QStringLiteral("message")).Value(message);
    json.EndObject();
    PrintLine(json.Text());
}

int EvalInfix(const Invocation& call) {
    for (const QString& f : FormulasFrom(TheFormula(call))) {
        quint16 position = 0;
        QString message;
        const double value = TheFormulaParser().Calculation(f, position, message);
        PrintInfix(value, position, message);
    }
    return 0;
}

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

int EvalPostfix(const Invocation& call) {
    CQuotaList dims;
    MeasureProvider provider;
    const QString formula = TheFormula(call);
    for (const QString& path : call.Values("dims"))
        dims = ReadDims(path);
    for (const QString& text : call.Values("measure"))
        provider.Add(text);
    const varek::Measure measure = [&provider](SQuotaInfo* q, int32_t id) { provider.GetVal(q, id); };
    for (const QString& f : FormulasFrom(formula)) {
        // Each formula on a fresh list, calculator and budget, as on a new component.
        CQuotaList list = CopyDims(dims);
        CCalculator calculator;
        varek::TokenBudget budget;
        const bool ok = varek::ComputePostfix(f, {list, calculator, measure, budget});
        Json json;
        json.BeginObject();
        json.Key(QStringLiteral("ok")).Value(ok);
        json.Key(QStringLiteral("top")).Value(calculator.GetTop());
        json.Key(QStringLiteral("stack")).BeginArray();
        for (double v : calculator.Stack())
            json.Value(v);
        json.EndArray();
        json.Key(QStringLiteral("dims")).BeginArray();
        for (const auto& q : list)
            json.Value(q->Valore);
        json.EndArray();
        json.EndObject();
        PrintLine(json.Text());
    }
    return 0;
}

}  // namespace

std::vector<Command> EvalCommands() {
    const char* const formula = "FORMULA|-";
    return {
        {"eval", "infix", formula, "evaluate infix formulas: value, error position and message", Needs::Core, {}, EvalInfix},
        {"eval",
         "condition",
         formula,
         "evaluate a condition as the component prepares it for a drawing",
         Needs::Core,
         {
             {"drawing-id", ValueKind::Text, "ID", "the drawing's identifier, IDIMG in the condition"},
             {"geom", ValueKind::Text, "NAME=VALUE,...", "fields of the coil's record (geom)"},
             {"opt", ValueKind::Text, "NAME=VALUE,...", "fields of the drawing's options (SOpzioniDisegno)"},
         },
         EvalCondition},
        {"eval",
         "postfix",
         formula,
         "run postfix formulas on the calculator over a dimension list",
         Needs::Core,
         {
             {"dims", ValueKind::File, "FILE.json", "the dimension list: an array of SQuotaInfo objects"},
             {"measure", ValueKind::Text, "ID=VALUE", "the host's value of a measure, once for each"},
         },
         EvalPostfix},
    };
}

}  // namespace varek::cli
