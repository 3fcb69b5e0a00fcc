// The formula paths against muparser, the compiled parser a host would
// otherwise embed. Our precedence differs from muparser's (a comparison
// takes the whole rest), so each pair is written to compute the same
// value in both languages; the program checks that before it measures.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <muParser.h>

#include <QString>

#include "Ratios.h"
#include "varek/component/VarekTRQ.h"
#include "varek/expr/FormulaParser.h"

namespace {

// A display condition as a dimension record stores it, with the
// quantities it names, and muparser's expression of the same value.
const char kCondition[] = "=NC=4&NCOLL>2";
const char kMuCondition[] = "(NC==4)&&(NCOLL>2)";
// The same with the quantities replaced, as the parser receives it.
const char kPrepared[] = "4=4&6>2";

// A postfix value formula of 9 tokens, 4 of them operators, and muparser's
// expression of it over variables (constants would be folded away).
const char kPostfix[] = "IN_1 IN_2 + 2 * IN_3 - 4 /";
constexpr double kPostfixTokens = 9;
const char kMuArithmetic[] = "((a+b)*c-d)/e";
constexpr double kMuOperators = 4;

class Component : public CVarekTRQ {
public:
    Component() : CVarekTRQ(nullptr, nullptr, QString(), nullptr, &m_Coil, nullptr) {
        m_Coil.NC = 4;
        m_Coil.NCOLL = 6;
        m_pGeom = &m_Coil;
        m_nIDDisegno = 12;
        for (double value : {600.0, 450.0, 25.0}) {
            auto q = std::make_unique<SQuotaInfo>();
            q->Valore = value;
            q->Type = 2;
            m_ElencoQuote.push_back(std::move(q));
        }
    }
    using CVarekTRQ::ComputeExpression;

private:
    geom m_Coil;
};

struct MuVariables {
    double nc = 4, ncoll = 6, a = 600, b = 450, c = 2, d = 25, e = 4;

    void Define(mu::Parser& p) {
        p.DefineVar("NC", &nc);
        p.DefineVar("NCOLL", &ncoll);
        p.DefineVar("a", &a);
        p.DefineVar("b", &b);
        p.DefineVar("c", &c);
        p.DefineVar("d", &d);
        p.DefineVar("e", &e);
    }
};

void BM_ConditionThroughEvaluateExpression(benchmark::State& state) {
    Component component;
    const QString condition = QString::fromLatin1(kCondition);
    for (auto _ : state)
        benchmark::DoNotOptimize(component.EvaluateExpression(condition));
}
BENCHMARK(BM_ConditionThroughEvaluateExpression);

void BM_CalculationOnPreparedText(benchmark::State& state) {
    CFormulaParser parser;
    const QString text = QString::fromLatin1(kPrepared);
    quint16 position = 0;
    QString message;
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.Calculation(text, position, message));
}
BENCHMARK(BM_CalculationOnPreparedText);

void BM_Postfix(benchmark::State& state) {
    Component component;
    const QString formula = QString::fromLatin1(kPostfix);
    for (auto _ : state) {
        component.m_Calculator.Clear();
        benchmark::DoNotOptimize(component.ComputeExpression(formula));
    }
}
BENCHMARK(BM_Postfix);

void RunMuCompiled(benchmark::State& state, const char* expression) {
    MuVariables v;
    mu::Parser p;
    v.Define(p);
    p.SetExpr(expression);
    p.Eval();  // the first Eval compiles to bytecode
    for (auto _ : state)
        benchmark::DoNotOptimize(p.Eval());
}

void BM_MuConditionCompiled(benchmark::State& state) { RunMuCompiled(state, kMuCondition); }
BENCHMARK(BM_MuConditionCompiled);

void BM_MuArithmeticCompiled(benchmark::State& state) { RunMuCompiled(state, kMuArithmetic); }
BENCHMARK(BM_MuArithmeticCompiled);

void BM_MuConditionOneShot(benchmark::State& state) {
    MuVariables v;
    mu::Parser p;
    v.Define(p);
    for (auto _ : state) {
        p.SetExpr(kMuCondition);
        benchmark::DoNotOptimize(p.Eval());
    }
}
BENCHMARK(BM_MuConditionOneShot);

// Both sides of each pair must compute the same value, or the ratio
// compares different work.
bool SameValues() {
    Component component;
    MuVariables v;
    mu::Parser p;
    v.Define(p);
    p.SetExpr(kMuCondition);
    const double mu = p.Eval();
    const double ours = component.EvaluateExpression(QString::fromLatin1(kCondition));
    p.SetExpr(kMuArithmetic);
    const double muValue = p.Eval();
    component.m_Calculator.Clear();
    component.ComputeExpression(QString::fromLatin1(kPostfix));
    const double postfix = component.m_Calculator.GetTop();
    if (ours != mu || std::fabs(postfix - muValue) > 1e-9 * std::fabs(muValue)) {
        std::fprintf(stderr, "the pairs differ: condition %g and %g, arithmetic %g and %g\n", ours, mu, postfix, muValue);
        return false;
    }
    return true;
}

const varek::bench::Ratio kRatios[] = {
    {"condition through EvaluateExpression, vs muparser compiled Eval", "BM_ConditionThroughEvaluateExpression", 1,
     "BM_MuConditionCompiled", 1, varek::bench::AtMost, 3},
    {"the same, vs muparser one-shot (SetExpr + Eval)", "BM_ConditionThroughEvaluateExpression", 1,
     "BM_MuConditionOneShot", 1, varek::bench::AtLeastFaster, 100},
    {"Calculation on a prepared text, vs muparser compiled Eval", "BM_CalculationOnPreparedText", 1,
     "BM_MuConditionCompiled", 1, varek::bench::AtMost, 2},
    {"postfix per token, vs muparser compiled Eval per operator", "BM_Postfix", kPostfixTokens,
     "BM_MuArithmeticCompiled", kMuOperators, varek::bench::AtMost, 1.5},
};

}  // namespace

int main(int argc, char** argv) {
    if (!SameValues())
        return EXIT_FAILURE;
    return varek::bench::RunAndReport(argc, argv, kRatios);
}
