// varek eval infix and postfix: formulas as the library evaluates them, for
// the people who maintain drawing archives; eval condition, which asks the
// component, is in EvalCondition.cpp.
//
//   varek eval infix '2+3*4'
//   varek eval postfix --dims dims.json --measure 17=250 'IN_1 ID_DIM17 +'

#include "Cli.h"
#include "Commands.h"
#include "Fields.h"

#include "varek/dimensions/Calculation.h"
#include "varek/expr/Calculator.h"
#include "varek/expr/FormulaParser.h"

namespace varek::cli {

QString TheFormula(const Invocation& call) {
    if (call.Operands().isEmpty())
        throw UsageError(QStringLiteral("missing FORMULA"));
    if (call.Operands().size() > 1)
        throw UsageError(QStringLiteral("give one FORMULA, or - for standard input, last"));
    return call.Operands().front();
}

namespace {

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

Command EvalInfixCommand() {
    const char* const summary = "evaluate infix formulas: value, error position and message";
    return {"eval", "infix", kFormulaOperand, summary, Needs::Core, {}, EvalInfix};
}

Command EvalPostfixCommand() {
    return {"eval",
            "postfix",
            kFormulaOperand,
            "run postfix formulas on the calculator over a dimension list",
            Needs::Core,
            {
                {"dims", ValueKind::File, "FILE.json", "the dimension list: an array of SQuotaInfo objects"},
                {"measure", ValueKind::Text, "ID=VALUE", "the host's value of a measure, once for each"},
            },
            EvalPostfix};
}

}  // namespace varek::cli
