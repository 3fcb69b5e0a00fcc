// The postfix value formulas of dimension data, evaluated on a calculator
// with references into the dimension list.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/MessageBox.h"
#include "varek/dimensions/Calculation.h"
#include "varek/expr/Numbers.h"
#include "varek/expr/TextHash.h"

namespace varek {

namespace {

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

// One token of a formula, as the calculation uses it.
struct Step {
    enum Kind : uint8_t { Number, Reference, Measure, Add, Subtract, Multiply, Divide, Unknown };
    Kind kind = Number;
    int32_t id = 0;    // Reference: the dimension's index (-1 for "IN_0"); Measure: the identifier
    double value = 0;  // Number: the value pushed
};

// The token of text[0, n) at pos, pos moved past it; false when only white
// space is left. Each token's leading blanks, tabs and line breaks are
// skipped, but only U+0020 ends a token, so a tab between two numbers leaves
// them one token.
bool ReadStep(const char16_t* text, qsizetype n, qsizetype& pos, Step& step) {
    while (pos < n && IsFormulaSpace(text[pos]))
        ++pos;
    const qsizetype start = pos;
    while (pos < n && text[pos] != u' ')
        ++pos;
    const QStringView token(text + start, pos - start);
    if (token.isEmpty())
        return false;
    if (StartsWith(token, "IN_")) {
        step.kind = Step::Reference;
        step.id = LeadingDigits(token.mid(3)) - 1;  // LeadingDigits gives at most INT32_MAX
        return true;
    }
    if (StartsWith(token, "ID_DIM")) {
        step.kind = Step::Measure;
        step.id = LeadingDigits(token.mid(6));
        return true;
    }
    // Only a one-character operator operates; a longer token that starts
    // like one ("+5") is the calculator's unknown operator.
    const bool single = token.size() == 1;
    switch (token[0].unicode()) {
    case u'+': step.kind = single ? Step::Add : Step::Unknown; return true;
    case u'-': step.kind = single ? Step::Subtract : Step::Unknown; return true;
    case u'*': step.kind = single ? Step::Multiply : Step::Unknown; return true;
    case u'/': step.kind = single ? Step::Divide : Step::Unknown; return true;
    default: break;
    }
    step.kind = Step::Number;
    step.value = RoundToSingle(TokenNumber(token));
    return true;
}

// The characters of s, read in place. QString::utf16 would copy a text
// made by fromRawData, to end it with a U+0000.
const char16_t* Characters(const QString& s) { return reinterpret_cast<const char16_t*>(s.constData()); }

// A formula's steps, read once.
struct Program {
    // The formula. By identity: it shares the caller's characters, which
    // stay where they are and as they are while this copy holds them (a
    // change detaches the caller's string). Otherwise a copy of its own:
    // a literal's or a raw string's characters are not held by a copy.
    QString text;
    bool identity = false;
    std::vector<Step> steps;
};

// The formulas this thread read last, as their steps: a calculation pass
// runs the same dimension formulas again and again, and reading a token's
// text costs more than running it. This is an optimization; reading every
// formula from its text gives the same results.
class Programs {
public:
    // Formulas longer than this are read from their text each time, so that
    // the kept steps stay small.
    static constexpr qsizetype kLongest = 256;

    // formula's steps, read now unless this thread has them; nullptr for an
    // empty or a long formula. The steps stay valid until the outermost
    // calculation running on this thread ends.
    const Program* Find(const QString& formula) {
        const qsizetype n = formula.size();
        if (n == 0 || n > kLongest)
            return nullptr;
        const char16_t* chars = Characters(formula);
        // A string of the heap is found by where its characters are; the
        // others by what they are.
        const bool identity = formula.data_ptr().isMutable();
        // The table is made at the first formula, so that a thread that never
        // calculates has none.
        if (m_Slots.empty())
            m_Slots.resize(kSlots);
        std::unique_ptr<Program>& slot = m_Slots[HashSlot(identity ? HashWhere(chars, n) : HashText(chars, n), kSlotBits)];
        if (slot && slot->identity == identity && slot->text.size() == n) {
            const char16_t* kept = Characters(slot->text);
            if (identity ? kept == chars : SameText(chars, kept, n))
                return slot.get();
        }
        auto program = std::make_unique<Program>();
        program->text = identity ? formula : QString(formula.constData(), n);
        program->identity = identity;
        qsizetype pos = 0;
        Step step;
        while (ReadStep(chars, n, pos, step))
            program->steps.push_back(step);
        // A formula running on this thread may still read the steps pushed
        // out: they are let go once the outermost calculation ends.
        if (slot)
            m_Retired.push_back(std::move(slot));
        slot = std::move(program);
        return slot.get();
    }

    // Marks a calculation running on this thread for its lifetime.
    class Running {
    public:
        explicit Running(Programs& programs) : m_Programs(programs) { ++m_Programs.m_Running; }
        ~Running() {
            if (--m_Programs.m_Running == 0)
                m_Programs.m_Retired.clear();
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        Programs& m_Programs;
    };

    static Programs& OfThisThread() {
        thread_local Programs programs;
        return programs;
    }

private:
    static constexpr int kSlotBits = 8;
    static constexpr size_t kSlots = size_t(1) << kSlotBits;

    static uint64_t HashWhere(const char16_t* chars, qsizetype n) {
        return (uint64_t(reinterpret_cast<uintptr_t>(chars)) ^ uint64_t(n)) * 0x9e3779b97f4a7c15u;
    }

    std::vector<std::unique_ptr<Program>> m_Slots;
    std::vector<std::unique_ptr<Program>> m_Retired;
    int m_Running = 0;  // calculations running on this thread, one inside another
};

// Where a formula is being read: its kept steps, or its text.
struct Reader {
    const Step* step = nullptr;
    const Step* end = nullptr;
    const char16_t* text = nullptr;  // when there are no steps
    qsizetype size = 0;
    qsizetype pos = 0;
    Step scanned;  // the step last read from the text

    static Reader Of(const Program* program, const QString& text) {
        Reader r;
        if (program) {
            r.step = program->steps.data();
            r.end = r.step + program->steps.size();
        } else {
            r.text = Characters(text);
            r.size = text.size();
        }
        return r;
    }

    // The next step, or nullptr at the end of the formula.
    const Step* Next() {
        if (!text)
            return step != end ? step++ : nullptr;
        return ReadStep(text, size, pos, scanned) ? &scanned : nullptr;
    }
};

// A nested formula being read, and what its reference needs once it ends.
struct Frame {
    Reader beneath;        // the formula that refers, where it goes on
    QString text;          // the nested formula when read from its text, shared with the dimension's Expr
    size_t dimension = 0;  // index of the dimension this formula belongs to
    double rememberedTop = 0;
};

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
    Programs& programs = Programs::OfThisThread();
    const Programs::Running running(programs);
    // An explicit stack of formulas instead of one recursion per token and
    // per reference: a long formula or a deep chain of references cannot
    // exhaust the thread's stack.
    Scratch own;
    const ScratchUse use(own);
    std::vector<Frame>& frames = (*use).frames;
    std::vector<bool>& open = (*use).open;
    try {
        Reader reader = Reader::Of(programs.Find(strExpr), strExpr);
        bool ok = true;
        for (;;) {
            const Step* step = reader.Next();
            bool ended = step == nullptr;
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
            if (!ended) {
                switch (step->kind) {
                case Step::Reference: {
                    const int64_t i = step->id;
                    if (i < 0 || i >= int64_t(list.size())) {
                        ok = false;
                        ended = true;
                        break;
                    }
                    SQuotaInfo* d = list[size_t(i)].get();
                    if (!d->Expr.isEmpty() && FormulaRuns(*d)) {
                        if (open.size() != list.size())
                            open.assign(list.size(), false);
                        if (open[size_t(i)]) {
                            ok = false;
                            ended = true;
                            break;
                        }
                        open[size_t(i)] = true;
                        const double top = calculator.GetTop();
                        frames.push_back({reader, QString(), size_t(i), top});
                        const Program* program = programs.Find(d->Expr);
                        if (!program)
                            frames.back().text = d->Expr;
                        reader = Reader::Of(program, frames.back().text);
                        continue;
                    }
                    if (d->IDMisuraStd != 0 && FormulaRuns(*d))
                        e.measure(d, d->IDMisuraStd);
                    calculator.Push(d->Valore);
                    break;
                }
                case Step::Measure: {
                    SQuotaInfo scratch;
                    e.measure(&scratch, step->id);
                    calculator.Push(scratch.Valore);
                    break;
                }
                case Step::Add: calculator.Add(); break;
                case Step::Subtract: calculator.Subtract(); break;
                case Step::Multiply: calculator.Multiply(); break;
                case Step::Divide: calculator.Divide(); break;
                // Operate refuses every text but the four one-character
                // operators, the empty one as a token like "+5".
                case Step::Unknown: calculator.Operate(QString()); break;
                case Step::Number: calculator.Push(step->value); break;
                }
            }
            if (!ended)
                continue;

            // The formula being read ended, true when read to its end. A
            // nested formula's result goes to the reference that opened it,
            // which absorbs a failure; the outermost one's is the answer.
            if (frames.empty())
                return ok;
            const Frame done = std::move(frames.back());
            frames.pop_back();
            reader = done.beneath;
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
    } catch (const std::exception& ex) {
        ReportException(ex);
        return false;
    }
}

}  // namespace varek
