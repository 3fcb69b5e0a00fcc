// Display conditions as the component evaluates them: the quantities of the
// drawing replaced, then the infix parser.

#include "FuzzCheck.h"

#include <memory>

#include "varek/component/VarekTRQ.h"
#include "varek/expr/FormulaParser.h"

namespace {

// The first bytes choose the quantities and which records are attached;
// the rest is the condition.
struct Setup {
    geom coil;
    SOpzioniDisegno options;
    bool withGeometry = false;
    bool withOptions = false;
    int32_t drawing = -1;
};

int32_t Quantity(uint8_t b) {
    // Mostly small counts, now and then the extremes.
    switch (b >> 6) {
    case 0: return b & 0x0f;
    case 1: return -(b & 0x0f);
    case 2: return (b & 1) ? INT32_MAX : INT32_MIN;
    default: return int32_t(b) * 1000;
    }
}

bool Contains(const QString& text, const char* name) { return text.contains(QLatin1String(name)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    Setup s;
    s.withGeometry = data[0] & 1;
    s.withOptions = data[0] & 2;
    s.options.Canale = (data[0] & 4) ? 1 : 0;
    s.drawing = Quantity(data[1]);
    s.coil.NC = Quantity(data[2]);
    s.coil.NCOLL = Quantity(data[3]);
    const QString cond = FuzzText(data + 4, size - 4);

    CVarekTRQ component(nullptr, nullptr, QString(), nullptr, &s.coil, nullptr);
    component.m_pGeom = s.withGeometry ? &s.coil : nullptr;
    component.m_pOpzioni = s.withOptions ? &s.options : nullptr;
    component.m_nIDDisegno = s.drawing;

    const QString prepared = component.PrepareCondition(cond);
    const QString what = QStringLiteral("'%1' prepared as '%2'").arg(cond, prepared);
    // Every quantity is replaced, also without the records attached, and
    // the numbers put in its place make no new name.
    FUZZ_CHECK(!Contains(prepared, "IDIMG") && !Contains(prepared, "NCOLL") && !Contains(prepared, "NC") &&
                   !Contains(prepared, "CANALE"),
               "a quantity is left: " + what);
    FUZZ_CHECK(
        component.PrepareCondition(prepared) == (prepared.startsWith(QLatin1Char('=')) ? prepared.mid(1) : prepared),
        "preparing again changes more than a leading '=': " + what);
    const bool plain = !Contains(cond, "IDIMG") && !Contains(cond, "NC") && !Contains(cond, "CANALE");
    if (plain)
        FUZZ_CHECK(prepared == (cond.startsWith(QLatin1Char('=')) ? cond.mid(1) : cond),
                   "a condition without quantities changed: " + what);

    // The value is the parser's for the prepared text, and the same again
    // and again: nothing of one evaluation reaches the next.
    quint16 position = 0;
    QString message;
    const double parsed = TheFormulaParser().Calculation(prepared, position, message);
    const double value = component.EvaluateExpression(cond);
    FUZZ_CHECK(SameDouble(value, parsed), QStringLiteral("value %1, the parser says %2: ").arg(value).arg(parsed) + what);
    FUZZ_CHECK(SameDouble(component.EvaluateExpression(cond), value), "a second evaluation differs: " + what);

    // A calculation pass gives the dimension the condition's value and
    // touches nothing else of it.
    auto q = std::make_unique<SQuotaInfo>();
    q->Type = 2;
    q->Valore = 17;
    q->Cond = cond;
    SQuotaInfo* const record = q.get();
    component.m_ElencoQuote.push_back(std::move(q));
    component.CalcolaValoreQuote(false);
    FUZZ_CHECK(component.m_ElencoQuote.size() == 1 && component.m_ElencoQuote[0].get() == record,
               "the pass changed the list: " + what);
    FUZZ_CHECK(cond.isEmpty() || SameDouble(record->ValoreCond, value), "ValoreCond differs: " + what);
    FUZZ_CHECK(record->Valore == 17 && record->Cond == cond, "the pass changed the dimension: " + what);
    return 0;
}
