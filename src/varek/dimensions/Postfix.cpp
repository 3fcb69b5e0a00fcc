// The postfix value formulas of dimension data, evaluated on a calculator
// with references into the dimension list.

#include <vector>

#include "framework/MessageBox.h"
#include "varek/dimensions/Calculation.h"
#include "varek/expr/Numbers.h"

namespace varek {

namespace {

// The formula being read, and for a nested one what its reference needs
// once it ends.
struct Frame {
    QString text;           // shared with the dimension's Expr, not copied
    qsizetype pos = 0;
    size_t dimension = 0;   // index of the dimension this formula belongs to (nested only)
    double rememberedTop = 0;
};

// Next blank-separated token of frame f, or an empty view at the end. Each
// token's leading blanks, tabs and line breaks are skipped, but only U+0020
// ends a token, so a tab between two numbers leaves them one token.
QStringView NextToken(Frame& f) {
    const qsizetype n = f.text.size();
    while (f.pos < n && IsFormulaSpace(f.text[f.pos].unicode()))
        ++f.pos;
    const qsizetype start = f.pos;
    while (f.pos < n && f.text[f.pos] != QLatin1Char(' '))
        ++f.pos;
    return QStringView(f.text).mid(start, f.pos - start);
}

}  // namespace

bool ComputePostfix(QString strExpr, const Evaluation& e) {
    // A call outside a pass or a load is a calculation of its own.
    const CalculationScope calculation(e.budget);
    CQuotaList& list = e.list;
    CCalculator& calculator = e.calculator;
    // An explicit stack of formulas instead of one recursion per token and
    // per reference: a long formula or a deep chain of references cannot
    // exhaust the thread's stack.
    std::vector<Frame> frames;
    // Dimensions whose formulas are open in frames; reaching one again
    // would nest without end.
    std::vector<bool> open;
    try {
        frames.push_back({std::move(strExpr)});
        bool ok = true;
        while (!frames.empty()) {
            Frame& f = frames.back();
            const QStringView token = NextToken(f);
            bool ended = token.isEmpty();
            // Past the budget the formula fails as at a cycle. Remembering a
            // referenced dimension's value instead of running its formula at
            // every reference would change results: the formula runs on the
            // caller's stack (what it leaves beneath its value, and what it
            // takes from below, depend on the caller), a type-0 dimension
            // stops running once it has a value, and the provider is asked
            // at every reference.
            if (!ended && e.budget.left == 0) {
                if (!e.budget.reported) {
                    e.budget.reported = true;
                    AfxMessageBox(QStringLiteral("Dimension formulas stopped after %1 steps: the drawing's "
                                                 "dimensions refer to each other too often. The formulas "
                                                 "not worked out give 0.")
                                      .arg(kMaxCalculationTokens),
                                  MB_OK);
                }
                ok = false;
                ended = true;
            } else if (!ended) {
                --e.budget.left;
            }
            if (!ended && token.startsWith(QLatin1String("IN_"))) {
                const int64_t i = int64_t(LeadingDigits(token.mid(3))) - 1;
                if (i < 0 || i >= int64_t(list.size())) {
                    ok = false;
                    ended = true;
                } else {
                    SQuotaInfo* d = list[size_t(i)].get();
                    if (!d->Expr.isEmpty() && FormulaRuns(*d)) {
                        if (open.size() != list.size())
                            open.assign(list.size(), false);
                        if (open[size_t(i)]) {
                            ok = false;
                            ended = true;
                        } else {
                            open[size_t(i)] = true;
                            const double top = calculator.GetTop();
                            frames.push_back({d->Expr, 0, size_t(i), top});
                            continue;
                        }
                    } else {
                        if (d->IDMisuraStd != 0 && FormulaRuns(*d))
                            e.measure(d, d->IDMisuraStd);
                        calculator.Push(d->Valore);
                    }
                }
            } else if (!ended && token.startsWith(QLatin1String("ID_DIM"))) {
                SQuotaInfo scratch;
                e.measure(&scratch, LeadingDigits(token.mid(6)));
                calculator.Push(scratch.Valore);
            } else if (!ended) {
                switch (token[0].unicode()) {
                case '+':
                case '-':
                case '*':
                case '/':
                    calculator.Operate(token.toString());
                    break;
                default:
                    calculator.Push(RoundToSingle(StrToDouble(token)));
                }
            }
            if (!ended)
                continue;

            // The formula on top ended, true when read to its end. A nested
            // formula's result goes to the reference that opened it, which
            // absorbs a failure; the outermost one's is the answer.
            const Frame done = std::move(frames.back());
            frames.pop_back();
            if (frames.empty())
                return ok;
            open[done.dimension] = false;
            SQuotaInfo* d = list[done.dimension].get();
            if (ok) {
                d->Valore = calculator.GetTop();
                calculator.Push(done.rememberedTop);
                calculator.Push(d->Valore);
            } else {
                calculator.Push(done.rememberedTop);
                d->Valore = 0;
            }
            ok = true;
        }
        return ok;
    } catch (const std::exception& ex) {
        ReportException(ex);
        return false;
    }
}

}  // namespace varek
