// Evaluation speed of the two formula languages of dimension data.
//
// The display conditions are given as the parser receives them: with the
// drawing's named quantities (NC, NCOLL, IDIMG, CANALE) already replaced
// by their numbers.

#include <benchmark/benchmark.h>

#include <memory>

#include <QString>

#include "varek/dimensions/Calculation.h"
#include "varek/dimensions/QuotaInfo.h"
#include "varek/expr/Calculator.h"
#include "varek/expr/FormulaParser.h"

namespace {

const char* const kConditions[] = {
    "4=4&6>2",          // NC=4&NCOLL>2
    "(2+3)*4<21",
    "12#3",             // IDIMG#3
    "0=0|2=1",          // CANALE=0|NC=1
    "8>4&8<12&0=0",     // NC>4&NC<12&CANALE=0
    "INT(7/2)=3",
    "ABS(2-6)>3",
};

// A 20-character condition without functions: the parse-and-evaluate time
// to keep below 200 ns.
const char kCondition20[] = "(2+3)*4<21&6>2|4#4.5";
static_assert(sizeof kCondition20 - 1 == 20);

void RunCalculation(benchmark::State& state, const QString& formula) {
    CFormulaParser parser;
    quint16 position = 0;
    QString message;
    for (auto _ : state) {
        double v = parser.Calculation(formula, position, message);
        benchmark::DoNotOptimize(v);
    }
    if (position != 0 || !message.isEmpty())
        state.SkipWithError("the formula did not evaluate cleanly");
}

void BM_DisplayCondition(benchmark::State& state) {
    const char* condition = kConditions[state.range(0)];
    state.SetLabel(condition);
    RunCalculation(state, QString::fromLatin1(condition));
}
BENCHMARK(BM_DisplayCondition)->DenseRange(0, std::size(kConditions) - 1);

void BM_Condition20Characters(benchmark::State& state) {
    state.SetLabel(kCondition20);
    RunCalculation(state, QString::fromLatin1(kCondition20));
}
BENCHMARK(BM_Condition20Characters);

// Value formulas over a small dimension list: two stored values and one
// dimension calculated from them, reached through a reference.
const char* const kValueFormulas[] = {
    "IN_1 IN_2 + 2 /",
    "IN_3 25.4 *",
    "100 IN_1 * 3 - 12.5 +",
    "IN_1 IN_2 - 2 / IN_3 +",
};

std::unique_ptr<SQuotaInfo> Dimension(double value, int32_t type, const char* expr) {
    auto q = std::make_unique<SQuotaInfo>();
    q->Valore = value;
    q->Type = type;
    q->Expr = QString::fromLatin1(expr);
    return q;
}

void BM_ValueFormula(benchmark::State& state) {
    const char* formula = kValueFormulas[state.range(0)];
    state.SetLabel(formula);
    const QString text = QString::fromLatin1(formula);
    CQuotaList list;
    list.push_back(Dimension(600, 2, ""));
    list.push_back(Dimension(450, 2, ""));
    list.push_back(Dimension(0, 1, "IN_1 IN_2 +"));
    CCalculator calculator;
    const varek::Measure measure = [](SQuotaInfo*, int32_t) {};
    varek::TokenBudget budget;
    const varek::Evaluation e{list, calculator, measure, budget};
    bool ok = true;
    for (auto _ : state) {
        calculator.Clear();
        ok = varek::ComputePostfix(text, e) && ok;
        double v = calculator.GetTop();
        benchmark::DoNotOptimize(v);
    }
    if (!ok)
        state.SkipWithError("the formula did not evaluate to its end");
}
BENCHMARK(BM_ValueFormula)->DenseRange(0, std::size(kValueFormulas) - 1);

}  // namespace

BENCHMARK_MAIN();
