#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>
#include <vector>

#include <QString>

#include "fixtures/SmallStack.h"
#include "varek/expr/FormulaParser.h"

namespace {

using namespace std::literals;

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Outcome {
    double value;
    int position;
    QString message;
};

// The out-parameters start with values Calculation must overwrite.
Outcome Evaluate(CFormulaParser& parser, const QString& formula) {
    quint16 position = 999;
    QString message = QStringLiteral("stale");
    const double value = parser.Calculation(formula, position, message);
    return {value, position, message};
}

// head, then piece repeated times times, then tail.
QString Repeat(QStringView head, QStringView piece, int times, QStringView tail = {}) {
    QString s;
    s.reserve(head.size() + piece.size() * times + tail.size());
    s += head;
    for (int i = 0; i < times; ++i)
        s += piece;
    s += tail;
    return s;
}

struct InfixCase {
    const char* name;
    QStringView formula;
    double value;
    int position;
    const char* message;
};

// One parser for the whole table: each row also shows that nothing of the
// row before it carries over.
void ExpectRows(const std::vector<InfixCase>& rows) {
    CFormulaParser parser;
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        const Outcome r = Evaluate(parser, c.formula.toString());
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.position, c.position);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    }
}

TEST(ExprParser, OperatorsAndPrecedence) {
    ExpectRows({
        {"multiplication binds tighter", u"2+3*4", 14, 0, ""},
        {"subtraction from the left", u"8-3-2", 3, 0, ""},
        {"powers from the left", u"2^3^2", 64, 0, ""},
        {"the sign belongs to the primary", u"-2^2", 4, 0, ""},
        {"negative exponent", u"2^-1", 0.5, 0, ""},
        {"odd power of a negative base", u"(-2)^3", -8, 0, ""},
        {"minus times", u"2*-3", -6, 0, ""},
        {"minus minus", u"2--3", 5, 0, ""},
        {"a second leading minus subtracts", u"--2", -2, 0, ""},
        {"a leading plus adds to 0", u"+2", 2, 0, ""},
        {"a function binds tighter than a power", u"SQR16^2", 16, 0, ""},
        {"negated function", u"-SQR16", -4, 0, ""},
        {"empty parentheses", u"()", 0, 0, ""},
        {"blanks anywhere between tokens", u"  2 *  ( 3 + 4 ) ", 14, 0, ""},
        {"white space trimmed at both ends", u"\t\r\n 2+3 \n", 5, 0, ""},
        {"a leading no-break space is no white space", u"\u00a02+3", 0, 1, "Error an Position 1 gefunden!"},
        {"nor a trailing one", u"2+3\u00a0", 5, 4, "Error an Position 4 gefunden!"},
        {"nor a form feed", u"\f2", 0, 1, "Error an Position 1 gefunden!"},
    });
}

TEST(ExprParser, ComparisonsAndLogic) {
    ExpectRows({
        {"comparison takes the whole rest", u"1<2+3", 1, 0, ""},
        {"sum before greater", u"1+1>3", 0, 0, ""},
        {"equality binds like multiplication", u"2+2=4", 2, 0, ""},
        {"product compared", u"2*3=6", 1, 0, ""},
        {"comparison then multiplied", u"6=2*3", 0, 0, ""},
        {"inequality", u"3#3", 0, 0, ""},
        {"right operand ends at its parenthesis", u"(1<2)+5", 6, 0, ""},
        {"comparisons nest to the right", u"1<2<3", 0, 0, ""},
        {"and 1 0", u"1&0", 0, 0, ""},
        {"and 0 1", u"0&1", 0, 0, ""},
        {"and 0 0", u"0&0", 0, 0, ""},
        {"and of nonzero values", u"2&3", 1, 0, ""},
        {"or 0 1", u"0|1", 1, 0, ""},
        {"or 2 0", u"2|0", 1, 0, ""},
        {"or 0 0", u"0|0", 0, 0, ""},
        {"decided and still evaluates its right side", u"0&SQR(-1)", 0, 0, " Errore)"},
        {"decided or still evaluates its right side", u"1|5/0", 1, 0, " (Division durch Null)"},
        {"display condition", u"4=4&6>2", 1, 0, ""},
        // 0 * -inf is NaN: every comparison with it is false but "#".
        {"NaN equals nothing", u"(LN0*0)=(LN0*0)", 0, 0, ""},
        {"NaN differs from everything", u"(LN0*0)#1", 1, 0, ""},
        {"NaN is not less", u"(LN0*0)<1", 0, 0, ""},
        {"NaN is not greater", u"(LN0*0)>1", 0, 0, ""},
        {"NaN is true for and", u"(LN0*0)&1", 1, 0, ""},
    });
}

TEST(ExprParser, ComputationErrors) {
    ExpectRows({
        {"zero squared", u"0^2", 0, 0, ""},
        {"zero to the first", u"0^1", 0, 0, " (keine Wurzel aus neg. Zahl)"},
        {"cube root of a negative base", u"(-8)^(1/3)", -8, 0, " (keine Wurzel aus neg. Zahl)"},
        {"square root as a power", u"4^0.5", 2, 0, ""},
        {"negative base, exponent -1", u"(-2)^-1", -2, 0, " (keine Wurzel aus neg. Zahl)"},
        {"negative base, exponent -2", u"(-2)^-2", 0.25, 0, ""},
        {"exponent INT32_MIN is whole", u"(-1)^-2147483648", 1, 0, ""},
        {"exponent past INT32_MAX is not whole", u"(-1)^2147483648", -1, 0,
         " (keine Wurzel aus neg. Zahl)"},
        {"huge positive base overflows", u"10^400", kInf, 0, ""},
        {"division by zero keeps the dividend", u"5/0", 5, 0, " (Division durch Null)"},
        {"parsing goes on after a division by zero", u"5/0+1", 6, 0, " (Division durch Null)"},
        {"the last error wins", u"5/0+SQR(-1)", 4, 0, " Errore)"},
        {"computation error in a position error", u"5/0)", 5, 4,
         "Error an Position 4 gefunden (Division durch Null)!"},
        {"an error is not carried to the next formula", u"1", 1, 0, ""},
    });
}

TEST(ExprParser, Functions) {
    ExpectRows({
        {"lower case name", u"sqr(16)", 4, 0, ""},
        {"argument after a blank", u"SQR 16", 4, 0, ""},
        {"argument right after the name", u"SQR16", 4, 0, ""},
        {"mixed case name", u"sQr16", 4, 0, ""},
        {"the argument is one primary", u"SQR16+9", 13, 0, ""},
        {"square root of a negative", u"SQR(-4)", -4, 0, " Errore)"},
        {"exp beyond 41", u"EXP(42)", 42, 0, " Errore)"},
        {"exp at 41", u"EXP41", std::exp(41.0), 0, ""},
        {"int truncates toward zero", u"INT(-2.7)", -2, 0, ""},
        {"int beyond the 32-bit range", u"INT(10^300)", -2147483648.0, 0, ""},
        {"int of NaN", u"INT(LN0*0)", -2147483648.0, 0, ""},
        {"ln of 0", u"LN(0)", -kInf, 0, ""},
        {"ln of a negative", u"LN(-1)", -1, 0, " Errore)"},
        {"log before ln is not confused", u"LOG100", 2, 0, ""},
        {"log of 0", u"LOG0", -kInf, 0, ""},
        {"abs", u"ABS(-5)", 5, 0, ""},
        {"an argument cannot begin with a minus", u"ABS -5", -5, 0, ""},
        {"sine", u"SIN0", 0, 0, ""},
        {"cosine", u"COS0", 1, 0, ""},
        {"tangent", u"TAN0", 0, 0, ""},
        {"a name without computation yields its argument", u"ISBATTERIA(7)", 7, 0, ""},
        {"a second argument stops the parse", u"MAX(1,2)", 1, 6, "Error an Position 6 gefunden!"},
        {"the last entry of the table", u"isultima 3", 3, 0, ""},
        {"a name at the end reads 0", u"SQR", 0, 0, ""},
        {"a name cut short", u"SQ", 0, 1, "Error an Position 1 gefunden!"},
        {"no blank inside a name", u"S QR4", 0, 1, "Error an Position 1 gefunden!"},
        {"only ASCII letters fold", u"\u0131nt(2.5)", 0, 1, "Error an Position 1 gefunden!"},
        {"an exponent letter is a name", u"1E5", 1, 2, "Error an Position 2 gefunden!"},
    });
}

TEST(ExprParser, Numbers) {
    ExpectRows({
        {"the blank stops the conversion, not the scan", u"12 34", 12, 0, ""},
        {"digits after the blank are consumed", u"1 2+3", 4, 0, ""},
        {"second point", u"1.2.3", 1.2, 0, ""},
        {"leading point", u".5", 0.5, 0, ""},
        {"trailing point", u"12.", 12, 0, ""},
        {"a lone point", u".", 0, 0, ""},
        {"two points first", u"..5", 0, 0, ""},
        {"leading zeros", u"007", 7, 0, ""},
        {"nearest double", u"0.1", 0.1, 0, ""},
        {"64 digits", Repeat(u"1", u"0", 63), 1e63, 0, ""},
        {"65 digits", Repeat(u"1", u"0", 64), 1e64, 0, ""},
        {"long digits before a second point", Repeat(u"1", u"0", 70, u".5.5"), 1e70, 0, ""},
        {"overflow to infinity", Repeat(u"1", u"0", 400), kInf, 0, ""},
        {"underflow to the least denormal", Repeat(u"0.", u"0", 323, u"5"), 4.9406564584124654e-324,
         0, ""},
        {"underflow to zero", Repeat(u"0.", u"0", 400, u"1"), 0, 0, ""},
    });
}

TEST(ExprParser, PositionErrors) {
    ExpectRows({
        {"empty formula", u"", 0, 0, ""},
        {"blank formula", u"   ", 0, 0, ""},
        {"missing right operand", u"2+", 2, 0, ""},
        {"missing closing parenthesis", u"(2+3", 5, 0, ""},
        {"stray closing parenthesis", u"2)", 2, 2, "Error an Position 2 gefunden!"},
        {"a lone closing parenthesis", u")", 0, 1, "Error an Position 1 gefunden!"},
        {"unknown name", u"X", 0, 1, "Error an Position 1 gefunden!"},
        {"position counted in the trimmed text", u"   2+X", 2, 3, "Error an Position 3 gefunden!"},
        {"position counts blanks", u"2 + 3 X", 5, 7, "Error an Position 7 gefunden!"},
        {"a tab inside stops the parse", u"1\t+2", 1, 2, "Error an Position 2 gefunden!"},
        {"parenthesis after a parenthesis", u"(2)(3)", 2, 4, "Error an Position 4 gefunden!"},
        {"name after a parenthesis", u"(2)SQR4", 2, 4, "Error an Position 4 gefunden!"},
        {"parenthesis after a number", u"2 (3)", 2, 3, "Error an Position 3 gefunden!"},
        {"U+0000 ends the formula", u"1+2\0X"sv, 3, 0, ""},
    });
}

TEST(ExprParser, AFormulaCalculatedAgainGetsTheWholeAnswer) {
    // A parser keeps the answers to the short formulas it calculated. Each
    // round gives every row again, after more other formulas than it keeps
    // answers for.
    const InfixCase rows[] = {
        {"a value", u"4=4&6>2", 1, 0, ""},
        {"a computation error", u"5/0", 5, 0, " (Division durch Null)"},
        {"a position error", u"2)", 2, 2, "Error an Position 2 gefunden!"},
        {"both", u"5/0)", 5, 4, "Error an Position 4 gefunden (Division durch Null)!"},
        {"the same trimmed text", u"  5/0) ", 5, 4, "Error an Position 4 gefunden (Division durch Null)!"},
        {"no error after an error", u"1", 1, 0, ""},
    };
    CFormulaParser parser;
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : rows) {
            SCOPED_TRACE(testing::Message() << c.name << ", round " << round);
            const Outcome r = Evaluate(parser, c.formula.toString());
            EXPECT_EQ(r.value, c.value);
            EXPECT_EQ(r.position, c.position);
            EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        }
        for (int i = 0; i < 1000; ++i) {
            const Outcome r = Evaluate(parser, QStringLiteral("%1/%2").arg(i).arg(round));
            EXPECT_EQ(r.value, round == 0 ? i : double(i) / round);
        }
    }

    char16_t text[] = u"2*3";
    const QString raw = QString::fromRawData(reinterpret_cast<const QChar*>(text), 3);
    EXPECT_EQ(Evaluate(parser, raw).value, 6);
    text[2] = u'4';
    EXPECT_EQ(Evaluate(parser, raw).value, 8) << "the characters under a raw string changed";
    text[1] = u')';
    const Outcome r = Evaluate(parser, raw);
    EXPECT_EQ(r.value, 2);
    EXPECT_EQ(r.position, 2);
    EXPECT_EQ(r.message, QStringLiteral("Error an Position 2 gefunden!"));
}

TEST(ExprParser, NestingBound) {
    const QString deepest = Repeat(u"", u"(", 256, u"7") + Repeat(u"", u")", 256);
    ExpectRows({
        {"256 parentheses", deepest, 7, 0, ""},
        {"levels close again", deepest + QLatin1Char('+') + deepest, 14, 0, ""},
        {"the 257th parenthesis", Repeat(u"", u"(", 257, u"7"), 0, 257,
         "Error an Position 257 gefunden (nesting deeper than 256 levels)!"},
        {"256 function arguments", Repeat(u"", u"ABS", 256, u"7"), 7, 0, ""},
        {"the 257th function name", Repeat(u"", u"ABS", 257, u"7"), 0, 769,
         "Error an Position 769 gefunden (nesting deeper than 256 levels)!"},
        {"256 right operands", Repeat(u"", u"0|", 256, u"1"), 1, 0, ""},
        {"the 257th comparison", Repeat(u"", u"1<", 257, u"1"), 0, 514,
         "Error an Position 514 gefunden (nesting deeper than 256 levels)!"},
        {"the operator that would open the level", Repeat(u"", u"1&", 256, u"1|1"), 1, 514,
         "Error an Position 514 gefunden (nesting deeper than 256 levels)!"},
        {"the bound replaces an earlier computation error", Repeat(u"5/0+", u"(", 257), 5, 261,
         "Error an Position 261 gefunden (nesting deeper than 256 levels)!"},
    });
}

TEST(ExprParser, LengthBound) {
    const QString sum = Repeat(u"1", u"+0", CFormulaParser::kMaxFormulaLength / 2);
    ASSERT_EQ(sum.size(), CFormulaParser::kMaxFormulaLength);
    const QString lastBad = Repeat(u"", u"0", CFormulaParser::kMaxFormulaLength - 1, u"X");
    ExpectRows({
        {"the longest formula is read to its end", sum, 1, 0, ""},
        {"blanks around it are trimmed first", Repeat(u"  ", sum, 1, u"\t"), 1, 0, ""},
        {"an error at the last position fits 16 bits", lastBad, 0, 65535,
         "Error an Position 65535 gefunden!"},
        {"one character more", sum + QLatin1Char('0'), 0, 0,
         "Formula too long: 65536 characters, at most 65535"},
        {"a megabyte of garbage is answered at its first character", Repeat(u"", u"\u00ff", 1 << 20), 0, 1,
         "Error an Position 1 gefunden!"},
        {"a megabyte of sums", Repeat(u"1", u"+1", 1 << 19), 0, 0,
         "Formula too long: 1048577 characters, at most 65535"},
        {"blanks count", Repeat(u"1", u" ", 70000, u"+1"), 0, 0,
         "Formula too long: 70003 characters, at most 65535"},
    });
}

TEST(ExprParser, DeepNestingOnASmallStack) {
    struct DeepCase {
        const char* name;
        QStringView piece;
        int times;
        QStringView tail;
        int position;
        const char* message;
    };
    const char* const nesting = "gefunden (nesting deeper than 256 levels)!";
    const DeepCase rows[] = {
        {"parentheses", u"(", 65535, u"", 257, nesting},
        {"negated parentheses", u"-(", 32767, u"", 514, nesting},
        {"function names", u"SIN", 21845, u"", 769, nesting},
        {"comparisons", u"1<", 32767, u"1", 514, nesting},
        {"a million parentheses", u"(", 1000000, u"", 257, nesting},
        {"a million negated parentheses", u"-(", 500000, u"", 514, nesting},
        {"a million function names", u"SIN", 333334, u"", 769, nesting},
        {"a million comparisons", u"1<", 500000, u"1", 514, nesting},
    };
    std::vector<QString> formulas;
    for (const auto& c : rows)
        formulas.push_back(Repeat(u"", c.piece, c.times, c.tail));

    std::vector<Outcome> outcomes;
    auto body = [&] {
        CFormulaParser parser;
        for (const QString& f : formulas)
            outcomes.push_back(Evaluate(parser, f));
    };
    RunOnSmallStack(body);

    ASSERT_EQ(outcomes.size(), std::size(rows));
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const DeepCase& c = rows[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcomes[i].value, 0.0);
        EXPECT_EQ(outcomes[i].position, c.position);
        EXPECT_EQ(outcomes[i].message, QStringLiteral("Error an Position %1 ").arg(c.position) + QLatin1String(c.message));
    }
}

}  // namespace
