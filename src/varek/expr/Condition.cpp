#include "varek/expr/Condition.h"

#include <charconv>
#include <iterator>

#include <QVarLengthArray>

#include "varek/expr/FormulaParser.h"

namespace varek {

namespace {

struct Name {
    const char* text;
    qsizetype size;
};
// In the order they are replaced: NCOLL before NC.
constexpr Name kNames[] = {{"IDIMG", 5}, {"NCOLL", 5}, {"NC", 2}, {"CANALE", 6}};

bool NameAt(const char16_t* text, qsizetype left, const Name& name) {
    if (left < name.size)
        return false;
    for (qsizetype k = 0; k < name.size; ++k)
        if (text[k] != char16_t(name.text[k]))
            return false;
    return true;
}

}  // namespace

namespace {

using Prepared = QVarLengthArray<char16_t, 256>;

// PrepareCondition's text: a view of cond when no name was replaced, else of
// prepared, which receives it.
QStringView Prepare(const QString& cond, const ConditionQuantities& quantities, Prepared& prepared) {
    // One scan in place of a replace pass for each name, with the same
    // result: no name can end where another begins except NC before CANALE
    // ("NCANALE"), where NC, replaced first, wins at the earlier position;
    // NCOLL is tried before NC where both start; the numbers put in never
    // form a name; and the leading "=" is never part of one. The text is
    // built on the stack, where the passes would allocate at every step.
    const int32_t values[] = {quantities.idImg, quantities.nColl, quantities.nc, quantities.canale};
    const char16_t* text = reinterpret_cast<const char16_t*>(cond.constData());
    const qsizetype n = cond.size();
    const qsizetype start = n > 0 && text[0] == u'=' ? 1 : 0;
    // Written through a pointer into room made beforehand: an append for
    // each character costs as much as the parse of the text. A name grows
    // to at most the 11 characters of a 32-bit number.
    constexpr qsizetype kLongestNumber = 11;
    prepared.resize(n + kLongestNumber);
    qsizetype length = 0;
    bool replaced = false;
    for (qsizetype i = start; i < n;) {
        const char16_t c = text[i];
        // The names that start with c, in kNames' order.
        size_t found = std::size(kNames);
        if (c == u'I' && NameAt(text + i, n - i, kNames[0]))
            found = 0;
        else if (c == u'N')
            found = NameAt(text + i, n - i, kNames[1]) ? 1 : NameAt(text + i, n - i, kNames[2]) ? 2 : found;
        else if (c == u'C' && NameAt(text + i, n - i, kNames[3]))
            found = 3;
        if (found == std::size(kNames)) {
            prepared[length++] = c;
            ++i;
            continue;
        }
        replaced = true;
        // What is left of the text, and the number, must fit.
        if (length + kLongestNumber + (n - i) > prepared.size())
            prepared.resize(2 * prepared.size() + kLongestNumber);
        char digits[16];
        const auto written = std::to_chars(digits, digits + sizeof digits, values[found]);
        for (const char* d = digits; d != written.ptr; ++d)
            prepared[length++] = char16_t(*d);
        i += kNames[found].size;
    }
    prepared.resize(length);
    if (!replaced)
        return QStringView(cond).mid(start);
    return QStringView(prepared.constData(), prepared.size());
}

}  // namespace

QString PrepareCondition(QString cond, const ConditionQuantities& quantities) {
    Prepared prepared;
    const QStringView text = Prepare(cond, quantities, prepared);
    if (text.utf16() != prepared.constData())
        return text.size() == cond.size() ? cond : cond.mid(1);
    return text.toString();
}

ConditionResult EvaluateCondition(QString cond, const ConditionQuantities& quantities) {
    ConditionResult r;
    Prepared prepared;
    r.value = TheFormulaParser().CalculationOnView(Prepare(cond, quantities, prepared), r.position, r.message);
    return r;
}

}  // namespace varek
