// The postfix value formulas of dimension data, evaluated on a calculator
// with references into the dimension list.

#include <cstdint>
#include <vector>

#include "framework/MessageBox.h"
#include "varek/dimensions/Calculation.h"
#include "varek/expr/Numbers.h"

namespace varek {

namespace {

// The formula being read, and for a nested one what its reference needs
// once it ends.
struct Frame {
    QString text;  // shared with the dimension's Expr, not copied
    qsizetype pos = 0;
    size_t dimension = 0;  // index of the dimension this formula belongs to (nested only)
    double rememberedTop = 0;
};

// Next blank-separated token of frame f, or an empty view at the end. Each
// token's leading blanks, tabs and line breaks are skipped, but only U+0020
// ends a token, so a tab between two numbers leaves them one token.
// Read through a const reference: the non-const operator[] would detach,
// copying the dimension's formula at every call.
QStringView NextToken(Frame& f) {
    const QString& text = f.text;
    const qsizetype n = text.size();
    while (f.pos < n && IsFormulaSpace(text[f.pos].unicode()))
        ++f.pos;
    const qsizetype start = f.pos;
    while (f.pos < n && text[f.pos] != QLatin1Char(' '))
        ++f.pos;
    return QStringView(text).mid(start, f.pos - start);
}

// Whether token starts with prefix, compared here: Qt's comparison is a
// call into the library for each token, which costs as much as the token.
template <size_t N>
bool StartsWith(QStringView token, const char (&prefix)[N]) {
    if (token.size() < qsizetype(N - 1))
        return false;
    for (size_t i = 0; i + 1 < N; ++i)
        if (token[qsizetype(i)].unicode() != char16_t(prefix[i]))
            return false;
    return true;
}

// A number token's value: the C library's conversion of it (StrToDouble).
// This is an optimization for the plain decimals formulas hold, digits with
// at most one point: their digits as one integer and the power of ten are
// exact doubles, so the one rounding of the division gives the correctly
// rounded value, which the C library gives too. Anything else (an exponent,
// hexadecimal, a trailing letter, too many digits) goes to the C library.
double TokenNumber(QStringView token) {
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    bool point = false;
    for (const QChar c : token) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            if (++digits > 19)
                return StrToDouble(token);
            mantissa = mantissa * 10 + (u - u'0');
            fraction += point;
        } else if (u == u'.' && !point) {
            point = true;
        } else {
            return StrToDouble(token);
        }
    }
    if (digits == 0 || mantissa > (uint64_t(1) << 53) || fraction > 22)
        return StrToDouble(token);
    const double whole = double(int64_t(mantissa));
    return fraction == 0 ? whole : whole / kPowersOfTen[fraction];
}

// The frames and open marks of the calculation running on this thread,
// kept so that their memory is allocated once, not at every formula. A
// measure provider that calculates again while one runs gets its own.
struct Scratch {
    std::vector<Frame> frames;
    // Dimensions whose formulas are open in frames; reaching one again
    // would nest without end.
    std::vector<bool> open;
    bool busy = false;
};

// Takes this thread's scratch while it is free, else fallback; hands it
// back emptied, also when a formula throws.
class ScratchUse {
public:
    explicit ScratchUse(Scratch& fallback) : m_Scratch(Shared().busy ? fallback : Shared()) { m_Scratch.busy = true; }
    ~ScratchUse() {
        m_Scratch.frames.clear();
        m_Scratch.open.clear();
        m_Scratch.busy = false;
    }
    ScratchUse(const ScratchUse&) = delete;
    ScratchUse& operator=(const ScratchUse&) = delete;

    Scratch& operator*() const { return m_Scratch; }

private:
    static Scratch& Shared() {
        thread_local Scratch scratch;
        return scratch;
    }

    Scratch& m_Scratch;
};

}  // namespace

bool ComputePostfix(QString strExpr, const Evaluation& e) {
    // A call outside a pass or a load is a calculation of its own.
    const CalculationScope calculation(e.budget);
    CQuotaList& list = e.list;
    CCalculator& calculator = e.calculator;
    // An explicit stack of formulas instead of one recursion per token and
    // per reference: a long formula or a deep chain of references cannot
    // exhaust the thread's stack.
    Scratch own;
    const ScratchUse use(own);
    std::vector<Frame>& frames = (*use).frames;
    std::vector<bool>& open = (*use).open;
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
            if (!ended && StartsWith(token, "IN_")) {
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
            } else if (!ended && StartsWith(token, "ID_DIM")) {
                SQuotaInfo scratch;
                e.measure(&scratch, LeadingDigits(token.mid(6)));
                calculator.Push(scratch.Valore);
            } else if (!ended) {
                // A one-character operator goes straight to its operation;
                // a longer token that starts like one ("+5") is Operate's
                // error.
                switch (token.size() == 1 ? token[0].unicode() : u'\0') {
                case u'+': calculator.Add(); break;
                case u'-': calculator.Subtract(); break;
                case u'*': calculator.Multiply(); break;
                case u'/': calculator.Divide(); break;
                default:
                    switch (token[0].unicode()) {
                    case u'+':
                    case u'-':
                    case u'*':
                    case u'/': calculator.Operate(token.toString()); break;
                    default: calculator.Push(RoundToSingle(TokenNumber(token)));
                    }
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
