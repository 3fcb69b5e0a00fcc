// Working out the values of the dimension list.

#include "varek/dimensions/Calculation.h"

#include "varek/expr/Numbers.h"

namespace varek {

double PostfixValue(const QString& formula, const Evaluation& e) {
    e.calculator.Clear();
    return ComputePostfix(formula, e) ? e.calculator.GetTop() : 0.0;
}

double StandardFormulaValue(const QString& formula, const Evaluation& e) {
    e.calculator.Clear();
    return ComputePostfix(formula, e) ? double(TruncToInt32(e.calculator.GetTop())) : 0.0;
}

void UpdateValues(bool forced, const Evaluation& e, const std::function<double(const QString&)>& condition) {
    // The whole pass shares one token budget: a formula's cost grows with
    // the formulas it refers to, and the pass evaluates one per dimension.
    const CalculationScope calculation(e.budget);
    // By index: a provider may be slow but never changes the list, and
    // formulas only change values, so the records stay where they are.
    for (size_t i = 0; i < e.list.size(); ++i) {
        SQuotaInfo* q = e.list[i].get();
        if (!q->Expr.isEmpty() && (FormulaRuns(*q) || forced))
            q->Valore = PostfixValue(q->Expr, e);
        if (forced && !q->ExprStd.isEmpty())
            q->Valore = PostfixValue(q->ExprStd, e);
        if (MeasuredEveryPass(*q) || forced)
            e.measure(q, q->IDMisuraStd);
        if (!q->Cond.isEmpty())
            q->ValoreCond = condition(q->Cond);
    }
}

}  // namespace varek
