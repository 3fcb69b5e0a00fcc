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

// Reads options with option (which returns false for one it does not know)
// up to the formula, which must come last; returns the formula.
template <typename Option>
QString OptionsThenFormula(Args& args, Option option) {
    while (!args.AtEnd()) {
        const QString a = args.Take();
        if (option(a))
            continue;
        if (a.startsWith(QLatin1String("--")))
            throw UsageError(QStringLiteral("unknown option ") + a);
        if (!args.AtEnd())
            throw UsageError(QStringLiteral("give one FORMULA, or - for standard input, last"));
        return a;
    }
    throw UsageError(QStringLiteral("missing FORMULA"));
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

int EvalInfix(Args& args) {
    const QString formula = OptionsThenFormula(args, [](const QString&) { return false; });
    for (const QString& f : FormulasFrom(formula)) {
        quint16 position = 0;
        QString message;
        const double value = TheFormulaParser().Calculation(f, position, message);
        PrintInfix(value, position, message);
    }
    return 0;
}

int EvalCondition(Args& args) {
    geom g;
    SOpzioniDisegno options;
    CVarekTRQ component(nullptr, nullptr, QString(), nullptr, nullptr, nullptr);
    const QString formula = OptionsThenFormula(args, [&](const QString& a) {
        if (a == QLatin1String("--drawing-id"))
            component.m_nIDDisegno = args.IntValue(a);
        else if (a == QLatin1String("--geom"))
            AssignFields(g, args.Value(a), a);
        else if (a == QLatin1String("--opt"))
            AssignFields(options, args.Value(a), a);
        else
            return false;
        return true;
    });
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

int EvalPostfix(Args& args) {
    CQuotaList dims;
    MeasureProvider provider;
    const QString formula = OptionsThenFormula(args, [&](const QString& a) {
        if (a == QLatin1String("--dims"))
            dims = ReadDims(args.Value(a));
        else if (a == QLatin1String("--measure"))
            provider.Add(args.Value(a));
        else
            return false;
        return true;
    });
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

int RunEval(const QStringList& list) {
    Args args(list);
    if (args.AtEnd())
        throw UsageError(QStringLiteral("expected infix, condition or postfix"));
    const QString language = args.Take();
    if (language == QLatin1String("infix"))
        return EvalInfix(args);
    if (language == QLatin1String("condition"))
        return EvalCondition(args);
    if (language == QLatin1String("postfix"))
        return EvalPostfix(args);
    throw UsageError(QStringLiteral("unknown formula language \"") + language +
                     QStringLiteral("\": expected infix, condition or postfix"));
}

}  // namespace varek::cli
