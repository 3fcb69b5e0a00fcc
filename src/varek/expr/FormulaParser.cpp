#include "varek/expr/FormulaParser.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>

#include "varek/expr/Numbers.h"

namespace {

// The current character at the end of the formula. A U+0000 inside the
// formula reads the same way, so the text ends there as a C string would.
constexpr int32_t kEnd = 0;
// The current character once the nesting bound has stopped the parse: no
// grammar level accepts it, so every level returns what it has, and the
// position stays on the character that would have opened the level.
constexpr int32_t kStopped = -1;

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
    int32_t n = 0;
    bool digits = false;
    while (n < length && text[n] >= u'0' && text[n] <= u'9') {
        ++n;
        digits = true;
    }
    if (n < length && text[n] == u'.') {
        ++n;
        while (n < length && text[n] >= u'0' && text[n] <= u'9') {
            ++n;
            digits = true;
        }
    }
    if (!digits)
        return 0.0;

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

}  // namespace

struct CFormulaParser::State {
    const char16_t* text;  // the trimmed formula, without an end marker
    int32_t length;
    int32_t position = 0;  // 1-based index of c; wide enough for length + 1
    int32_t c = kEnd;      // the current character
    int32_t depth = 0;     // levels open; the formula itself is level 0

    // The next-character step: blanks are passed over, any other white
    // space is an ordinary character.
    void Next() {
        do {
            ++position;
            c = position > length ? kEnd : text[position - 1];
        } while (c == u' ');
    }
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
      } {}

double CFormulaParser::Calculation(QString formula, quint16& position, QString& message) {
    try {
        if (!m_strError.isEmpty())
            m_strError.clear();

        const QStringView text = QStringView(formula).trimmed();
        if (text.size() > kMaxFormulaLength) {
            message = QStringLiteral("Formula too long: %1 characters, at most %2")
                          .arg(text.size())
                          .arg(kMaxFormulaLength);
            position = 0;
            return 0.0;
        }

        State s{text.utf16(), int32_t(text.size())};
        s.Next();
        const double value = Expression(s);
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
        return value;
    } catch (const std::exception& e) {
        message = QStringLiteral("Error in Calculation() weil ") +
                  QString::fromLocal8Bit(e.what()).left(254);
        return 0.0;
    }
}

bool CFormulaParser::Open(State& s) {
    if (s.depth == kMaxNesting) {
        Record(m_strError, Fault::Nesting);
        s.c = kStopped;
        return false;
    }
    ++s.depth;
    return true;
}

double CFormulaParser::Expression(State& s) {
    double left = Term(s);
    for (;;) {
        const int32_t op = s.c;
        switch (op) {
        case u'+':
            s.Next();
            left += Term(s);
            break;
        case u'-':
            s.Next();
            left -= Term(s);
            break;
        case u'<':
        case u'>':
        case u'&':
        case u'|': {
            // The right operand is a whole expression, read and evaluated
            // even when the left value alone decides the result.
            if (!Open(s))
                return left;
            s.Next();
            const double right = Expression(s);
            --s.depth;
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
            break;
        }
        default:
            return left;
        }
    }
}

inline double CFormulaParser::Term(State& s) {
    double left = Power(s);
    for (;;) {
        switch (s.c) {
        case u'*':
            s.Next();
            left *= Power(s);
            break;
        case u'/': {
            s.Next();
            const double right = Power(s);
            if (right == 0.0)
                Record(m_strError, Fault::DivisionByZero);
            else
                left /= right;
            break;
        }
        case u'=':
            s.Next();
            left = left == Power(s) ? 1.0 : 0.0;
            break;
        case u'#':
            s.Next();
            left = left != Power(s) ? 1.0 : 0.0;
            break;
        default:
            return left;
        }
    }
}

inline double CFormulaParser::Power(State& s) {
    double left = SignedPrimary(s);
    while (s.c == u'^') {
        s.Next();
        const double exponent = SignedPrimary(s);
        if (left > 0.0 || std::isnan(left)) {
            left = std::pow(left, exponent);
        } else if (std::fabs(exponent) <= 1.0 ||
                   double(varek::TruncToInt32(exponent)) != exponent) {
            // A root of a non-positive base, or an exponent beyond the 32-bit
            // range, which counts as not whole.
            Record(m_strError, Fault::NegativeRoot);
        } else {
            left = std::pow(left, exponent);
        }
    }
    return left;
}

inline double CFormulaParser::SignedPrimary(State& s) {
    if (s.c == u'-') {
        s.Next();
        return -1.0 * Primary(s);
    }
    return Primary(s);
}

double CFormulaParser::Primary(State& s) {
    if (IsNumberChar(s.c)) {
        const int32_t first = s.position - 1;
        do
            s.Next();
        while (IsNumberChar(s.c));
        return NumberValue(s.text + first, s.position - 1 - first);
    }

    if (s.c == u'(') {
        if (!Open(s))
            return 0.0;
        s.Next();
        const double v = Expression(s);
        if (s.c == u')')
            s.Next();
        --s.depth;
        return v;
    }

    const int index = FindFunction(s);
    if (index == 0)
        return 0.0;  // not consumed: the caller stops at this character
    if (!Open(s))
        return 0.0;
    // From the name's last character the step moves to its argument.
    s.position += m_strNames[index].size() - 1;
    s.Next();
    const double x = Primary(s);
    --s.depth;
    return Function(index, x);
}

int CFormulaParser::FindFunction(const State& s) const {
    // The names are compared without regard to ASCII case, and only in full:
    // a name cut short by the end of the formula does not match.
    const int32_t start = s.position - 1;
    const int32_t remaining = s.length - start;
    if (remaining <= 0)
        return 0;
    const char16_t first = AsciiUpper(s.text[start]);
    for (int index = 1; index < kFunctionCount; ++index) {
        const QString& name = m_strNames[index];
        const int32_t n = int32_t(name.size());
        if (name.front() != first || n > remaining)
            continue;
        int32_t i = 1;
        while (i < n && AsciiUpper(s.text[start + i]) == name[i].unicode())
            ++i;
        if (i == n)
            return index;
    }
    return 0;
}

double CFormulaParser::Function(int index, double x) {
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
        Record(m_strError, Fault::Domain);
    return v;
}
