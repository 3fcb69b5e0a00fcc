#include "varek/expr/FormulaParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>

#include "varek/expr/Numbers.h"
#include "varek/expr/TextHash.h"

namespace {

constexpr int kFunctionCount = 28;  // with the unused entry 0

// The current character at the end of the formula. A U+0000 inside the
// formula reads the same way, so the text ends there as a C string would.
constexpr int32_t kEnd = 0;
// The current character once the nesting bound has stopped the parse: no
// grammar level accepts it, so every level returns what it has, and the
// position stays on the character that would have opened the level.
constexpr int32_t kStopped = -1;

QStringView Trimmed(QStringView text) {
    while (!text.isEmpty() && varek::IsFormulaSpace(text.front().unicode()))
        text = text.mid(1);
    while (!text.isEmpty() && varek::IsFormulaSpace(text.back().unicode()))
        text.chop(1);
    return text;
}

constexpr bool IsNumberChar(int32_t c) {
    return (c >= u'0' && c <= u'9') || c == u'.';
}

constexpr char16_t AsciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

// The value of a number's text, which holds only digits, points and blanks:
// its longest prefix of the form digits, point, digits, as the C library
// converts it ("1.2.3" is 1.2, "12 34" is 12, "." is 0). Kept out of line so
// that its buffer does not enlarge the frames of the recursive descent.
[[gnu::noinline]] double NumberValue(const char16_t* text, int32_t length) {
    // The digits as one integer, and how many of them follow the point.
    uint64_t mantissa = 0;
    int32_t digits = 0;
    int32_t fraction = 0;
    int32_t n = 0;
    bool point = false;
    for (; n < length; ++n) {
        const char16_t c = text[n];
        if (c >= u'0' && c <= u'9') {
            if (digits < 19)
                mantissa = mantissa * 10 + (c - u'0');
            ++digits;
            fraction += point;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return 0.0;

    // Both the integer and the power of ten are exact doubles, so the one
    // rounding of the division gives the correctly rounded value. This is an
    // optimization for the short numbers of display conditions; the
    // conversions below give the same values.
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (digits <= 19 && mantissa <= (uint64_t(1) << 53) && fraction <= 22) {
        const double whole = double(int64_t(mantissa));
        return fraction == 0 ? whole : whole / kPowersOfTen[fraction];
    }

    // Up to 64 characters can neither overflow nor underflow; longer runs
    // go to the C library, which gives the infinity or the denormal.
    char bytes[64];
    if (n > int32_t(sizeof bytes))
        return varek::StrToDouble(QStringView(text, n));
    for (int32_t i = 0; i < n; ++i)
        bytes[i] = char(text[i]);
    double v = 0.0;
    std::from_chars(bytes, bytes + n, v, std::chars_format::fixed);
    return v;
}

enum class Fault { DivisionByZero, NegativeRoot, Domain, Nesting };

// Out of line: the temporary strings would otherwise get frame space (and
// sanitizer red zones) in every recursive level that can record a fault.
[[gnu::noinline]] void Record(QString& error, Fault fault) {
    switch (fault) {
    case Fault::DivisionByZero: error = QStringLiteral(" (Division durch Null)"); break;
    case Fault::NegativeRoot: error = QStringLiteral(" (keine Wurzel aus neg. Zahl)"); break;
    case Fault::Domain: error = QStringLiteral(" Errore)"); break;
    case Fault::Nesting: error = QStringLiteral(" (nesting deeper than 256 levels)"); break;
    }
}

// Term, Power, SignedPrimary, Operand and Number are inlined into Expression
// when optimizing: a call less per level on the way to every number, and one
// frame per nesting level instead of four. Unoptimized builds would give
// every inlined copy its own stack slots, so there they stay calls.
#ifdef __OPTIMIZE__
#define VAREK_LEVEL [[gnu::always_inline]] inline
#else
#define VAREK_LEVEL
#endif

// One calculation: the trimmed formula and the parse state that every
// grammar level shares and advances. The levels run from the lowest binding
// (Expression) to the highest (Primary); only those two recurse, and no
// level has addressable locals (sanitizers would pad them), so that one
// nesting level costs few stack bytes.
class Descent {
public:
    Descent(QStringView formula, const QString* nameTable, QString& errorText)
        : text(formula.utf16()),
          length(int32_t(formula.size())),
          readable(std::min(length, int32_t(CFormulaParser::kMaxFormulaLength))),
          names(nameTable),
          error(errorText) {
        Next();
    }

    const char16_t* const text;  // without an end marker: position length + 1 reads as one
    const int32_t length;
    const int32_t readable;  // the last position the parse may read: length, or the 16-bit bound
    int32_t position = 0;  // 1-based index of c; wide enough for length + 1
    int32_t c = kEnd;      // the current character
    int32_t depth = 0;     // levels open; the formula itself is level 0
    bool tooLong = false;  // the parse reached a character past the 16-bit positions

    // The next-character step: blanks are passed over, any other white
    // space is an ordinary character. A character past position
    // kMaxFormulaLength would wrap the 16-bit positions: the parse stops
    // there instead. Only formulas whose parse gets that far are refused,
    // so a deep nesting or a stray character near the start of a long text
    // still gets its position.
    void Next() {
        do {
            ++position;
            if (position > readable) {
                // One test on the way through the text; past readable either
                // the formula ended or it is too long.
                if (position > length) {
                    c = kEnd;
                } else {
                    tooLong = true;
                    c = kStopped;
                }
                return;
            }
            c = text[position - 1];
        } while (c == u' ');
    }

    double Expression() {
        double left = Term();
        for (;;) {
            const int32_t op = c;
            if (op == u'+' || op == u'-') {
                Next();
                const double right = Term();
                left = op == u'+' ? left + right : left - right;
            } else if (op == u'<' || op == u'>' || op == u'&' || op == u'|') {
                // The right operand is a whole expression, read and evaluated
                // even when the left value alone decides the result.
                if (!Open())
                    return left;
                Next();
                const double right = Expression();
                --depth;
                bool result;
                if (op == u'<')
                    result = left < right;
                else if (op == u'>')
                    result = left > right;
                else if (op == u'&')
                    result = left != 0.0 && right != 0.0;
                else
                    result = left != 0.0 || right != 0.0;
                left = result ? 1.0 : 0.0;
            } else {
                return left;
            }
        }
    }

private:
    const QString* const names;  // the function-name table
    QString& error;              // the last computation error

    // Opens one nesting level, or stops the parse at the current character
    // when CFormulaParser::kMaxNesting levels are open already.
    bool Open() {
        if (depth == CFormulaParser::kMaxNesting) {
            Record(error, Fault::Nesting);
            c = kStopped;
            return false;
        }
        ++depth;
        return true;
    }

    // Each level calls the next from one place in its loop, so that the
    // inlined copies stay few.
    VAREK_LEVEL double Term() {
        double left = Power();
        for (;;) {
            const int32_t op = c;
            if (op != u'*' && op != u'/' && op != u'=' && op != u'#')
                return left;
            Next();
            const double right = Power();
            if (op == u'*')
                left *= right;
            else if (op == u'/' && right == 0.0)
                Record(error, Fault::DivisionByZero);
            else if (op == u'/')
                left /= right;
            else if (op == u'=')
                left = left == right ? 1.0 : 0.0;
            else
                left = left != right ? 1.0 : 0.0;
        }
    }

    VAREK_LEVEL double Power() {
        double left = SignedPrimary();
        while (c == u'^') {
            Next();
            const double exponent = SignedPrimary();
            if (left > 0.0 || std::isnan(left)) {
                left = std::pow(left, exponent);
            } else if (std::fabs(exponent) <= 1.0 ||
                       double(varek::TruncToInt32(exponent)) != exponent) {
                // A root of a non-positive base, or an exponent beyond the
                // 32-bit range, which counts as not whole.
                Record(error, Fault::NegativeRoot);
            } else {
                left = std::pow(left, exponent);
            }
        }
        return left;
    }

    VAREK_LEVEL double SignedPrimary() {
        if (c == u'-') {
            Next();
            return -1.0 * Operand();
        }
        return Operand();
    }

    // A number is read where it stands, a call less on the way to each;
    // everything else goes to Primary.
    VAREK_LEVEL double Operand() { return IsNumberChar(c) ? Number() : Primary(); }

    // The number at the current character.
    VAREK_LEVEL double Number() {
        const int32_t first = position - 1;
        do
            Next();
        while (IsNumberChar(c));
        // Up to 9 digits ended by the run's end or a blank are the value as
        // they stand: NumberValue gives the same, after a second scan and a
        // call. This is an optimization for the small whole numbers of
        // display conditions.
        const int32_t end = position - 1;
        uint32_t whole = 0;
        int32_t i = first;
        while (i < end && i - first < 9 && text[i] >= u'0' && text[i] <= u'9')
            whole = whole * 10 + uint32_t(text[i++] - u'0');
        if (i > first && (i == end || text[i] == u' '))
            return double(whole);
        return NumberValue(text + first, end - first);
    }

    double Primary() {
        if (IsNumberChar(c))
            return Number();

        if (c == u'(') {
            if (!Open())
                return 0.0;
            Next();
            const double v = Expression();
            if (c == u')')
                Next();
            --depth;
            return v;
        }

        const int index = FindFunction();
        if (index == 0)
            return 0.0;  // not consumed: the caller stops at this character
        if (!Open())
            return 0.0;
        // From the name's last character the step moves to its argument.
        position += int32_t(names[index].size()) - 1;
        Next();
        const double x = Primary();
        --depth;
        return Function(index, x);
    }

    // The table index of the function name at the current character, 0 for
    // none. Names are compared without regard to ASCII case, and only in
    // full: a name cut short by the end of the formula does not match.
    // Out of line, as are Function and NumberValue: leaves kept apart from
    // the recursion, whose frames they would otherwise enlarge.
    [[gnu::noinline]] int FindFunction() const {
        const int32_t start = position - 1;
        const int32_t remaining = length - start;
        if (remaining <= 0)
            return 0;
        const char16_t first = AsciiUpper(text[start]);
        for (int index = 1; index < kFunctionCount; ++index) {
            const QString& name = names[index];
            const int32_t n = int32_t(name.size());
            if (name.front() != first || n > remaining)
                continue;
            int32_t i = 1;
            while (i < n && AsciiUpper(text[start + i]) == name[i].unicode())
                ++i;
            if (i == n)
                return index;
        }
        return 0;
    }

    // Applies function index to x; on a domain error the argument is the value.
    [[gnu::noinline]] double Function(int index, double x) {
        bool domainError = false;
        double v = x;
        switch (index) {
        case 1: v = std::fabs(x); break;
        case 2:
            if (x < 0.0 || std::isnan(x))
                domainError = true;
            else
                v = std::sqrt(x);
            break;
        case 3:
            if (x < 0.0 || std::isnan(x))
                domainError = true;
            else
                v = std::log(x);
            break;
        case 4:
            if (x < 0.0 || std::isnan(x))
                domainError = true;
            else
                v = std::log10(x);
            break;
        case 5:
            if (x > 41.0 || std::isnan(x))
                domainError = true;
            else
                v = std::exp(x);
            break;
        case 6: v = std::sin(x); break;
        case 7: v = std::cos(x); break;
        case 8:
            if (std::cos(x) == 0.0)
                domainError = true;
            else
                v = std::tan(x);
            break;
        case 9: v = double(varek::TruncToInt32(x)); break;
        default: break;  // a recognised name without a computation of its own
        }
        if (domainError)
            Record(error, Fault::Domain);
        return v;
    }
};

}  // namespace

// One kept answer: a trimmed text and what its calculation gave.
struct CFormulaParser::MemoEntry {
    static constexpr int32_t kLongest = 64;  // longer formulas are calculated each time

    int32_t length = 0;  // 0 for no answer: an empty formula is not kept
    char16_t text[kLongest];
    double value = 0;
    quint16 position = 0;
    QString message;
};

// The answers to short formulas, each kept under its trimmed text: a host
// evaluates the same display conditions at every pass over a drawing. The
// answer depends on the text alone (nothing of one calculation reaches the
// next), so a kept answer is the one a calculation would give. This is an
// optimization: calculating every formula gives the same results.
struct CFormulaParser::Memo {
    using Entry = MemoEntry;
    static constexpr int kSlotBits = 7;

    static size_t Slot(QStringView text) {
        return varek::HashSlot(varek::HashText(text.utf16(), text.size()), kSlotBits);
    }
    Entry& For(QStringView text) { return entries[Slot(text)]; }

    static bool Holds(const Entry& e, QStringView text) {
        return e.length == text.size() && varek::SameText(text.utf16(), e.text, e.length);
    }

    Entry entries[size_t(1) << kSlotBits];
};

CFormulaParser::CFormulaParser()
    : m_strNames{
          QString(),
          QStringLiteral("ABS"),        QStringLiteral("SQR"),        QStringLiteral("LN"),
          QStringLiteral("LOG"),        QStringLiteral("EXP"),        QStringLiteral("SIN"),
          QStringLiteral("COS"),        QStringLiteral("TAN"),        QStringLiteral("INT"),
          QStringLiteral("PRTABLE"),    QStringLiteral("DBTABLE"),    QStringLiteral("ISBATTERIA"),
          QStringLiteral("ISTRATTAMENTO"), QStringLiteral("ISFILTER"), QStringLiteral("ISPLENUM"),
          QStringLiteral("IF"),         QStringLiteral("MAX"),        QStringLiteral("TIPOSECT"),
          QStringLiteral("TMTABLE"),    QStringLiteral("ISPEZ"),      QStringLiteral("ISOMEGA"),
          QStringLiteral("ISISPEZIONE"), QStringLiteral("GETSEZDATO"), QStringLiteral("SECTTYPE"),
          QStringLiteral("ISBACINELLA"), QStringLiteral("ISLAST"),    QStringLiteral("ISULTIMA"),
      } {
    static_assert(sizeof m_strNames / sizeof m_strNames[0] == kFunctionCount);
}

CFormulaParser::~CFormulaParser() = default;

double CFormulaParser::Calculation(QString formula, quint16& position, QString& message) {
    return CalculationOnView(formula, position, message);
}

double CFormulaParser::CalculationOnView(QStringView formula, quint16& position, QString& message) {
    const QStringView text = Trimmed(formula);
    MemoEntry* kept = nullptr;
    if (!text.isEmpty() && text.size() <= MemoEntry::kLongest) {
        // Without the room for the answers every formula is calculated.
        if (!m_pMemo)
            m_pMemo.reset(new (std::nothrow) Memo);
        if (m_pMemo) {
            kept = &m_pMemo->For(text);
            if (Memo::Holds(*kept, text)) {
                message = kept->message;
                position = kept->position;
                return kept->value;
            }
        }
    }
    return Calculate(text, kept, position, message);
}

bool CFormulaParser::Remembers(QStringView formula) const {
    const QStringView text = Trimmed(formula);
    return m_pMemo && !text.isEmpty() && text.size() <= MemoEntry::kLongest &&
           Memo::Holds(m_pMemo->entries[Memo::Slot(text)], text);
}

// Out of line, so that an answer from the memo does not pay for the frame
// of a calculation.
[[gnu::noinline]] double CFormulaParser::Calculate(QStringView text, MemoEntry* kept, quint16& position,
                                                   QString& message) {
    try {
        if (!m_strError.isEmpty())
            m_strError.clear();
        Descent s(text, m_strNames, m_strError);
        const double value = s.Expression();
        if (s.tooLong) {
            message = QStringLiteral("Formula too long: %1 characters, at most %2")
                          .arg(text.size())
                          .arg(kMaxFormulaLength);
            position = 0;
            return 0.0;
        }
        if (s.c == kEnd) {
            message = m_strError;
            position = 0;
        } else {
            // Built before position is written, so that a failure here leaves
            // the caller's position as it was.
            message = QStringLiteral("Error an Position %1 gefunden").arg(s.position) + m_strError +
                      u'!';
            position = quint16(s.position);
        }
        if (kept) {
            std::copy(text.utf16(), text.utf16() + text.size(), kept->text);
            kept->length = int32_t(text.size());
            kept->value = value;
            kept->position = position;
            kept->message = message;
        }
        return value;
    } catch (const std::exception& e) {
        // With memory exhausted even this text may not fit; the message is
        // then left empty rather than letting the exception reach the host.
        try {
            message = QStringLiteral("Error in Calculation() weil ") +
                      QString::fromLocal8Bit(e.what()).left(254);
        } catch (const std::bad_alloc&) {
            message.clear();
        }
        return 0.0;
    }
}
