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

QString PrepareCondition(QString cond, const ConditionQuantities& quantities) {
    // One scan in place of a replace pass for each name, with the same
    // result: no name can end where another begins except NC before CANALE
    // ("NCANALE"), where NC, replaced first, wins at the earlier position;
    // NCOLL is tried before NC where both start; the numbers put in never
    // form a name; and the leading "=" is never part of one. The text is
    // built on the stack and becomes a string once, where the passes would
    // allocate at every step.
    const int32_t values[] = {quantities.idImg, quantities.nColl, quantities.nc, quantities.canale};
    const char16_t* text = reinterpret_cast<const char16_t*>(cond.utf16());
    const qsizetype n = cond.size();
    const qsizetype start = n > 0 && text[0] == u'=' ? 1 : 0;
    QVarLengthArray<char16_t, 256> prepared;
    bool replaced = false;
    for (qsizetype i = start; i < n;) {
        const char16_t c = text[i];
        size_t found = std::size(kNames);
        if (c == u'I' || c == u'N' || c == u'C') {
            for (size_t k = 0; k < std::size(kNames); ++k)
                if (NameAt(text + i, n - i, kNames[k])) {
                    found = k;
                    break;
                }
        }
        if (found == std::size(kNames)) {
            prepared.append(c);
            ++i;
            continue;
        }
        replaced = true;
        char digits[16];
        const auto written = std::to_chars(digits, digits + sizeof digits, values[found]);
        for (const char* d = digits; d != written.ptr; ++d)
            prepared.append(char16_t(*d));
        i += kNames[found].size;
    }
    if (!replaced)
        return start ? cond.mid(1) : cond;
    return QString(reinterpret_cast<const QChar*>(prepared.constData()), prepared.size());
}

ConditionResult EvaluateCondition(QString cond, const ConditionQuantities& quantities) {
    ConditionResult r;
    r.value = TheFormulaParser().Calculation(PrepareCondition(std::move(cond), quantities), r.position, r.message);
    return r;
}

}  // namespace varek
