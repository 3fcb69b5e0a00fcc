// Postfix dimension formulas over a dimension list, and a calculation pass
// over the whole list.
//
// Input: the first byte's low bit chooses a forced pass; then one
// dimension a line, "<type><value><Expr>\t<ExprStd>\t<Cond>": the type
// digit's remainder by 3 is the Type, the value digit the starting Valore
// and, for a digit from 5 up, the IDMisuraStd.

#include "FuzzCheck.h"

#include <vector>

#include "varek/component/VarekTRQ.h"

namespace {

constexpr int kMaxDimensions = 32;

class Component : public CVarekTRQ {
public:
    Component() : CVarekTRQ(nullptr, nullptr, QString(), nullptr, nullptr, nullptr) {}
    using CVarekTRQ::ComputeExpression;
};

// Answers measures 1 to 99 with a quarter of their number.
class Provider : public COtherClass {
public:
    void GetVal(SQuotaInfo* pQuota, int32_t nIDMisura) override {
        if (nIDMisura > 0 && nIDMisura < 100)
            pQuota->Valore = nIDMisura * 0.25;
    }
};

void Build(Component& c, const QStringList& lines) {
    for (const QString& line : lines) {
        if (int(c.m_ElencoQuote.size()) == kMaxDimensions)
            break;
        auto q = std::make_unique<SQuotaInfo>();
        const int digit = line.size() > 1 ? line[1].unicode() % 10 : 0;
        q->Type = line.isEmpty() ? 1 : line[0].unicode() % 3;
        q->Valore = digit;
        q->IDMisuraStd = digit >= 5 ? digit * 3 : 0;
        const QStringList parts = line.mid(2).split(QLatin1Char('\t'));
        q->Expr = parts.value(0);
        q->ExprStd = parts.value(1);
        q->Cond = parts.value(2);
        c.m_ElencoQuote.push_back(std::move(q));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool forced = data[0] & 1;
    const QStringList lines = FuzzText(data + 1, size - 1).split(QLatin1Char('\n'));
    Provider provider;

    Component a;
    a.m_pProvider = &provider;
    Build(a, lines);
    std::vector<SQuotaInfo*> records;
    std::vector<SQuotaInfo> before;
    for (const auto& q : a.m_ElencoQuote) {
        records.push_back(q.get());
        before.push_back(*q);
    }

    a.CalcolaValoreQuote(forced);
    const QString what = QStringLiteral("a %1 pass over %2 dimensions")
                             .arg(forced ? QStringLiteral("forced") : QStringLiteral("ordinary"))
                             .arg(records.size());
    FUZZ_CHECK(a.m_ElencoQuote.size() == records.size(), "the pass changed the list's size: " + what);
    for (size_t i = 0; i < records.size() && i < a.m_ElencoQuote.size(); ++i) {
        const SQuotaInfo& q = *a.m_ElencoQuote[i];
        const SQuotaInfo& old = before[i];
        const QString which = QStringLiteral(" (dimension %1, Expr '%2'): ").arg(i + 1).arg(old.Expr) + what;
        FUZZ_CHECK(&q == records[i], "a record was replaced" + which);
        FUZZ_CHECK(q.Expr == old.Expr && q.ExprStd == old.ExprStd && q.Cond == old.Cond && q.Type == old.Type &&
                       q.IDMisuraStd == old.IDMisuraStd,
                   "a formula or setting changed" + which);
        // Entered and stored values survive an ordinary pass: only type 1,
        // and type 0 while its value is 0, are calculated.
        const bool calculated = q.Type == 1 || (q.Type == 0 && old.Valore == 0);
        if (!forced && !calculated)
            FUZZ_CHECK(SameDouble(q.Valore, old.Valore),
                       QStringLiteral("value %1 became %2").arg(old.Valore).arg(q.Valore) + which);
    }

    // The same list calculated again from the start gives the same values.
    Component b;
    b.m_pProvider = &provider;
    Build(b, lines);
    b.CalcolaValoreQuote(forced);
    for (size_t i = 0; i < b.m_ElencoQuote.size() && i < a.m_ElencoQuote.size(); ++i)
        FUZZ_CHECK(SameDouble(a.m_ElencoQuote[i]->Valore, b.m_ElencoQuote[i]->Valore) &&
                       SameDouble(a.m_ElencoQuote[i]->ValoreCond, b.m_ElencoQuote[i]->ValoreCond),
                   QStringLiteral("dimension %1 differs between two equal passes: ").arg(i + 1) + what);

    // Only a dimension reference can fail a formula.
    for (const auto& q : b.m_ElencoQuote) {
        if (q->Expr.contains(QLatin1String("IN_")))
            continue;
        b.m_Calculator.Clear();
        FUZZ_CHECK(b.ComputeExpression(q->Expr), "'" + q->Expr + "' failed without a reference");
    }
    return 0;
}
