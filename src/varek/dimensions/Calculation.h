#pragma once

// Working out the values of a dimension list: the postfix value formulas,
// with their references to other dimensions and to the host's measures,
// and the pass over the list that updates every value and condition.
//
//   CQuotaList list = ...;
//   CCalculator calculator;
//   varek::TokenBudget budget;
//   const varek::Evaluation e{list, calculator, measure, budget};
//   calculator.Clear();
//   if (varek::ComputePostfix(QStringLiteral("IN_1 2 *"), e)) use(calculator.GetTop());

#include <cstdint>
#include <functional>

#include <QString>

#include "varek/dimensions/QuotaInfo.h"
#include "varek/dimensions/TokenBudget.h"
#include "varek/expr/Calculator.h"

namespace varek {

// The rules of a dimension's Type, the one place they are written:
// 1 always calculated, 0 calculated while it has no value, any other only
// when a pass is forced.

// Whether q is always calculated: type 1.
inline bool AlwaysCalculated(const SQuotaInfo& q) { return q.Type == 1; }
// Whether q's formula runs in an unforced pass or through a reference: it
// is always calculated, or has no value yet (type 0 with value exactly 0).
inline bool FormulaRuns(const SQuotaInfo& q) { return AlwaysCalculated(q) || (q.Type == 0 && q.Valore == 0); }
// Whether an unforced pass asks the provider for q's measure: only when it
// is always calculated.
inline bool MeasuredEveryPass(const SQuotaInfo& q) { return q.IDMisuraStd != 0 && AlwaysCalculated(q); }
// Whether a stored row of q's key stops at q: one without a formula, or a
// type-0 one (its formula stops once it has a value). It takes the row's
// value unless it is always calculated.
inline bool ClaimsStoredRow(const SQuotaInfo& q) { return q.Expr.isEmpty() || q.Type == 0; }
// Whether the user edits q's value in the dialog: type 0.
inline bool EditedByUser(const SQuotaInfo& q) { return q.Type == 0; }
// Whether q's edit field is shown while editing: types 0 and 2.
inline bool EditFieldShown(const SQuotaInfo& q) { return q.Type == 0 || q.Type == 2; }

// Asks the host for measure id into a record; may leave the record as it is.
using Measure = std::function<void(SQuotaInfo* record, int32_t id)>;

// What the formulas of one calculation work on. The list, the calculator,
// the measure and the budget belong to the caller.
struct Evaluation {
    CQuotaList& list;
    CCalculator& calculator;
    const Measure& measure;
    TokenBudget& budget;
};

// Evaluates a postfix formula on e.calculator, leaving its value on top.
// A token "IN_<n>" refers to dimension n (1-based) of e.list: its formula,
// when it runs by FormulaRuns, is evaluated on the same calculator and its
// result stored in its Valore and pushed; otherwise its measure is asked
// for (when it has one and its formula would run) and its value pushed.
// "ID_DIM<n>" pushes measure n, asked into a scratch record; "+", "-", "*"
// and "/" operate; any other token is a number rounded to single precision
// ("x" gives 0).
//
// False when a dimension reference lies outside the list, or closes a
// cycle: a dimension whose formula is being evaluated through a reference
// is referred to again while its formula would run again. The reading
// stops there; a false nested evaluation is absorbed by the reference that
// started it, which stores 0 and pushes nothing.
//
// One calculation (a CalculationScope, or this call when none is open)
// evaluates at most kMaxCalculationTokens tokens, those of referenced
// formulas included. Once the budget is spent, every formula of the
// calculation fails at its next token as at a cycle, and the calculation
// shows, once, the application box "Dimension formulas stopped after <n>
// steps: the drawing's dimensions refer to each other too often. The
// formulas not worked out give 0." with n = kMaxCalculationTokens.
// An exception (memory exhausted) is reported and gives false.
bool ComputePostfix(QString formula, const Evaluation& e);

// The value of a postfix formula on an emptied calculator: its top, or 0
// when the evaluation failed.
double PostfixValue(const QString& formula, const Evaluation& e);
// The same for a standard-value formula, whose value is whole: the top
// truncated toward zero.
double StandardFormulaValue(const QString& formula, const Evaluation& e);

// One pass over e.list in order, on one token budget: each dimension's
// value formula runs by FormulaRuns (every one when forced), then when
// forced its standard formula; its measure is asked for by
// MeasuredEveryPass (every one when forced); a non-empty condition gets
// condition's value.
void UpdateValues(bool forced, const Evaluation& e, const std::function<double(const QString&)>& condition);

}  // namespace varek
