// The infix parser of display conditions on arbitrary text: it always
// answers, and its position and message tell the same story.

#include "FuzzCheck.h"

#include "varek/expr/FormulaParser.h"
#include "varek/expr/Numbers.h"

namespace {

struct Answer {
    double value = 0;
    quint16 position = 0;
    QString message;
};

// The caller's position survives only an exception; a marker shows whether
// Calculation set it.
constexpr quint16 kUnset = 54321;

Answer Calculate(CFormulaParser& parser, const QString& formula) {
    Answer a;
    a.position = kUnset;
    a.value = parser.Calculation(formula, a.position, a.message);
    return a;
}

bool Same(const Answer& a, const Answer& b) {
    return SameDouble(a.value, b.value) && a.position == b.position && a.message == b.message;
}

QString Describe(const Answer& a) {
    return QStringLiteral("value %1, position %2, message \"%3\"").arg(a.value).arg(a.position).arg(a.message);
}

// The texts a computation error can leave, the empty one for none.
bool IsComputationError(const QString& e) {
    return e.isEmpty() || e == QLatin1String(" (Division durch Null)") ||
           e == QLatin1String(" (keine Wurzel aus neg. Zahl)") || e == QLatin1String(" Errore)") ||
           e == QLatin1String(" (nesting deeper than 256 levels)");
}

// The formula without the blanks the parser skips around it (a form feed
// or a no-break space is no blank to it).
QString TrimFormula(const QString& formula) {
    qsizetype first = 0;
    qsizetype last = formula.size();
    while (first < last && varek::IsFormulaSpace(formula[first].unicode()))
        ++first;
    while (last > first && varek::IsFormulaSpace(formula[last - 1].unicode()))
        --last;
    return formula.mid(first, last - first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString formula = FuzzText(data, size);
    const QString trimmed = TrimFormula(formula);

    const Answer shared = Calculate(TheFormulaParser(), formula);
    const QString what = QStringLiteral("'%1': %2").arg(formula, Describe(shared));
    FUZZ_CHECK(shared.position != kUnset, "no position given: " + what);

    if (shared.position == 0) {
        const bool tooLong = shared.message.startsWith(QLatin1String("Formula too long: "));
        FUZZ_CHECK(IsComputationError(shared.message) || tooLong, "whole formula read, unknown message: " + what);
        FUZZ_CHECK(!tooLong || trimmed.size() > CFormulaParser::kMaxFormulaLength, "refused as too long: " + what);
    } else {
        // The position names a character of the trimmed formula where the
        // grammar could not go on: never a blank (the parse passes over
        // them) and never a U+0000 (the formula ends there).
        FUZZ_CHECK(shared.position <= trimmed.size(), "position past the formula: " + what);
        if (shared.position <= trimmed.size()) {
            const QChar at = trimmed[shared.position - 1];
            FUZZ_CHECK(at != QLatin1Char(' ') && at != QChar(0), "position on a blank or the end: " + what);
        }
        const QString head = QStringLiteral("Error an Position %1 gefunden").arg(shared.position);
        FUZZ_CHECK(shared.message.startsWith(head) && shared.message.endsWith(QLatin1Char('!')) &&
                       IsComputationError(shared.message.mid(head.size()).chopped(1)),
                   "position and message disagree: " + what);
    }

    // Nothing carries over from the calculations before: a parser of its
    // own agrees with the shared one, and white space around the formula
    // changes nothing (positions count in the trimmed text).
    CFormulaParser fresh;
    const Answer own = Calculate(fresh, formula);
    FUZZ_CHECK(Same(own, shared), "a fresh parser gives " + Describe(own) + " for " + what);
    const Answer padded = Calculate(TheFormulaParser(), QStringLiteral(" \t") + formula + QStringLiteral("\n "));
    FUZZ_CHECK(Same(padded, shared), "padded with white space: " + Describe(padded) + " for " + what);
    return 0;
}
