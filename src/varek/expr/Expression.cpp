// The two formula languages of dimension data, as the component evaluates
// them: postfix value formulas on its calculator, infix display conditions
// on the shared parser.

#include <vector>

#include "framework/MessageBox.h"
#include "varek/component/VarekTRQ.h"
#include "varek/expr/FormulaParser.h"
#include "varek/expr/Numbers.h"

namespace {

// A dimension's formula runs when it is always calculated (type 1), or
// calculated while it has no value yet (type 0 with value exactly 0).
bool FormulaRuns(const SQuotaInfo& q) { return q.Type == 1 || (q.Type == 0 && q.Valore == 0); }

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
    while (f.pos < n && varek::IsFormulaSpace(f.text[f.pos].unicode()))
        ++f.pos;
    const qsizetype start = f.pos;
    while (f.pos < n && f.text[f.pos] != QLatin1Char(' '))
        ++f.pos;
    return QStringView(f.text).mid(start, f.pos - start);
}

}  // namespace

CVarekTRQ::CCalculationScope::CCalculationScope(CVarekTRQ& component)
    : m_Component(component), m_bOpened(component.m_nTokensLeft < 0) {
    if (m_bOpened) {
        m_Component.m_nTokensLeft = kMaxCalculationTokens;
        m_Component.m_bTokensReported = false;
    }
}

CVarekTRQ::CCalculationScope::~CCalculationScope() {
    if (m_bOpened)
        m_Component.m_nTokensLeft = -1;
}

bool CVarekTRQ::ComputeExpression(QString strExpr) {
    // A call outside a pass or a load is a calculation of its own.
    const CCalculationScope calculation(*this);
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
            if (!ended && m_nTokensLeft == 0) {
                if (!m_bTokensReported) {
                    m_bTokensReported = true;
                    AfxMessageBox(QStringLiteral("Dimension formulas stopped after %1 steps: the drawing's "
                                                 "dimensions refer to each other too often. The formulas "
                                                 "not worked out give 0.")
                                      .arg(kMaxCalculationTokens),
                                  MB_OK);
                }
                ok = false;
                ended = true;
            } else if (!ended) {
                --m_nTokensLeft;
            }
            if (!ended && token.startsWith(QLatin1String("IN_"))) {
                const int64_t i = int64_t(varek::LeadingDigits(token.mid(3))) - 1;
                if (i < 0 || i >= int64_t(m_ElencoQuote.size())) {
                    ok = false;
                    ended = true;
                } else {
                    SQuotaInfo* d = m_ElencoQuote[size_t(i)].get();
                    if (!d->Expr.isEmpty() && FormulaRuns(*d)) {
                        if (open.size() != m_ElencoQuote.size())
                            open.assign(m_ElencoQuote.size(), false);
                        if (open[size_t(i)]) {
                            ok = false;
                            ended = true;
                        } else {
                            open[size_t(i)] = true;
                            const double top = m_Calculator.GetTop();
                            frames.push_back({d->Expr, 0, size_t(i), top});
                            continue;
                        }
                    } else {
                        if (d->IDMisuraStd != 0 && FormulaRuns(*d))
                            GetVal(d, d->IDMisuraStd);
                        m_Calculator.Push(d->Valore);
                    }
                }
            } else if (!ended && token.startsWith(QLatin1String("ID_DIM"))) {
                SQuotaInfo scratch;
                GetVal(&scratch, varek::LeadingDigits(token.mid(6)));
                m_Calculator.Push(scratch.Valore);
            } else if (!ended) {
                switch (token[0].unicode()) {
                case '+':
                case '-':
                case '*':
                case '/':
                    m_Calculator.Operate(token.toString());
                    break;
                default:
                    m_Calculator.Push(varek::RoundToSingle(varek::StrToDouble(token)));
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
            SQuotaInfo* d = m_ElencoQuote[done.dimension].get();
            if (ok) {
                d->Valore = m_Calculator.GetTop();
                m_Calculator.Push(done.rememberedTop);
                m_Calculator.Push(d->Valore);
            } else {
                m_Calculator.Push(done.rememberedTop);
                d->Valore = 0;
            }
            ok = true;
        }
        return ok;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}

QString CVarekTRQ::PrepareCondition(QString strCond) const {
    const auto substitute = [&strCond](QLatin1String name, auto value) {
        if (strCond.contains(name))
            strCond.replace(name, QString::number(value()));
    };
    // NCOLL before NC, so that both can be used. Without a geometry or an
    // options record attached the quantities read 0: the condition still
    // evaluates instead of failing.
    substitute(QLatin1String("IDIMG"), [this] { return m_nIDDisegno; });
    substitute(QLatin1String("NCOLL"), [this] { return m_pGeom ? m_pGeom->NCOLL : 0; });
    substitute(QLatin1String("NC"), [this] { return m_pGeom ? m_pGeom->NC : 0; });
    substitute(QLatin1String("CANALE"), [this] { return m_pOpzioni && m_pOpzioni->Canale ? 1 : 0; });
    if (strCond.startsWith(QLatin1Char('=')))
        strCond.remove(0, 1);
    return strCond;
}

double CVarekTRQ::EvaluateExpression(QString strCond) {
    quint16 position = 0;
    QString message;
    return TheFormulaParser().Calculation(PrepareCondition(std::move(strCond)), position, message);
}
