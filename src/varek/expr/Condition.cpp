#include "varek/expr/Condition.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <new>

#include <QVarLengthArray>

#include "varek/expr/FormulaParser.h"
#include "varek/expr/TextHash.h"

namespace varek {

namespace {

// Whether the text at p, with left characters from p on, holds name; its
// first character is known to match. Written for each name's fixed length,
// so that the comparison unrolls.
template <size_t N>
bool NameAt(const char16_t* p, qsizetype left, const char16_t (&name)[N]) {
    if (left < qsizetype(N - 1))
        return false;
    for (size_t k = 1; k + 1 < N; ++k)
        if (p[k] != name[k])
            return false;
    return true;
}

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
    const char16_t* text = reinterpret_cast<const char16_t*>(cond.constData());
    const qsizetype n = cond.size();
    const qsizetype start = n > 0 && text[0] == u'=' ? 1 : 0;
    // Written through a pointer into room made beforehand: an append for
    // each character costs as much as the parse of the text. A name grows
    // to at most the 11 characters of a 32-bit number.
    constexpr qsizetype kLongestNumber = 11;
    prepared.resize(n + kLongestNumber);
    char16_t* out = prepared.data();
    qsizetype length = 0;
    bool replaced = false;
    for (qsizetype i = start; i < n;) {
        const char16_t c = text[i];
        // Only C, I and N start a name: one test passes over every other
        // character.
        const unsigned letter = unsigned(c) - u'C';
        constexpr unsigned kFirstLetters = 1u << (u'C' - u'C') | 1u << (u'I' - u'C') | 1u << (u'N' - u'C');
        if (letter > unsigned(u'N' - u'C') || !(kFirstLetters >> letter & 1u)) {
            out[length++] = c;
            ++i;
            continue;
        }
        const char16_t* at = text + i;
        const qsizetype left = n - i;
        int32_t value;
        qsizetype size;
        if (c == u'I' && NameAt(at, left, u"IDIMG")) {
            value = quantities.idImg;
            size = 5;
        } else if (c == u'N' && NameAt(at, left, u"NCOLL")) {
            value = quantities.nColl;
            size = 5;
        } else if (c == u'N' && NameAt(at, left, u"NC")) {
            value = quantities.nc;
            size = 2;
        } else if (c == u'C' && NameAt(at, left, u"CANALE")) {
            value = quantities.canale;
            size = 6;
        } else {
            out[length++] = c;
            ++i;
            continue;
        }
        replaced = true;
        // What is left of the text, and the number, must fit.
        if (length + kLongestNumber + left > prepared.size()) {
            prepared.resize(2 * prepared.size() + kLongestNumber);
            out = prepared.data();
        }
        char digits[16];
        const auto written = std::to_chars(digits, digits + sizeof digits, value);
        for (const char* d = digits; d != written.ptr; ++d)
            out[length++] = char16_t(*d);
        i += size;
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

namespace {

// The answers to the short conditions this thread evaluated last, each
// under its condition and quantities: a host evaluates the same conditions
// at every pass over a drawing. The prepared text depends on the condition
// and the quantities alone, and its answer on the text alone, so an answer
// is kept once the parser keeps it (never one an exception stopped). This
// is an optimization: preparing and calculating every condition gives the
// same answers.
class KeptAnswers {
public:
    static constexpr qsizetype kLongest = 64;  // of a condition

    struct Entry {
        qsizetype condLength = -1;  // -1 for no entry
        char16_t cond[kLongest];
        ConditionQuantities quantities;
        ConditionResult answer;

        bool Holds(QStringView c, const ConditionQuantities& q) const {
            if (condLength != c.size() || quantities.idImg != q.idImg || quantities.nColl != q.nColl ||
                quantities.nc != q.nc || quantities.canale != q.canale)
                return false;
            return SameText(c.utf16(), cond, condLength);
        }
        void Keep(QStringView c, const ConditionQuantities& q, const ConditionResult& r) {
            std::copy(c.utf16(), c.utf16() + c.size(), cond);
            condLength = c.size();
            quantities = q;
            answer = r;
        }
    };

    // The entry for cond and q, which may hold another's answer; nullptr for
    // a long condition, or when this thread has no room for the entries.
    static Entry* For(QStringView cond, const ConditionQuantities& q) {
        if (cond.size() > kLongest)
            return nullptr;
        thread_local std::unique_ptr<KeptAnswers> answers;
        if (!answers) {
            answers.reset(new (std::nothrow) KeptAnswers);
            if (!answers)
                return nullptr;
        }
        const uint64_t seed = uint64_t(uint32_t(q.idImg)) << 32 ^ uint64_t(uint32_t(q.nColl)) << 16 ^
                              uint64_t(uint32_t(q.nc)) ^ uint64_t(uint32_t(q.canale)) << 48;
        return &answers->m_Entries[HashSlot(HashText(cond.utf16(), cond.size(), seed), kSlotBits)];
    }

private:
    static constexpr int kSlotBits = 6;
    Entry m_Entries[size_t(1) << kSlotBits];
};

}  // namespace

ConditionResult EvaluateCondition(QString cond, const ConditionQuantities& quantities) {
    KeptAnswers::Entry* kept = KeptAnswers::For(cond, quantities);
    if (kept && kept->Holds(cond, quantities))
        return kept->answer;
    ConditionResult r;
    Prepared prepared;
    const QStringView text = Prepare(cond, quantities, prepared);
    CFormulaParser& parser = TheFormulaParser();
    r.value = parser.CalculationOnView(text, r.position, r.message);
    if (kept && parser.Remembers(text))
        kept->Keep(cond, quantities, r);
    return r;
}

}  // namespace varek
