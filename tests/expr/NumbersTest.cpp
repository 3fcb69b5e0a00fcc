#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include <QString>

#include "varek/expr/Numbers.h"

namespace {

using namespace std::literals;
using varek::LeadingDigits;
using varek::RoundToSingle;
using varek::ShortestText;
using varek::StrToDouble;
using varek::TruncToInt32;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Equal as values and in sign, so that -0 is told from 0; NaN matches NaN.
void ExpectSame(double actual, double expected) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
        return;
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(std::signbit(actual), std::signbit(expected));
}

TEST(ExprNumbers, TruncToInt32) {
    struct TruncCase {
        const char* name;
        double v;
        int32_t expected;
    };
    const TruncCase rows[] = {
        {"zero", 0.0, 0},
        {"negative zero", -0.0, 0},
        {"toward zero from above", 2.7, 2},
        {"toward zero from below", -2.7, -2},
        {"a denormal", 4.9406564584124654e-324, 0},
        {"INT32_MAX", 2147483647.0, kMax},
        {"just below INT32_MAX + 1", 2147483647.9999998, kMax},
        {"INT32_MAX + 1", 2147483648.0, kMin},
        {"INT32_MIN", -2147483648.0, kMin},
        {"just above INT32_MIN - 1", -2147483648.9999995, kMin},
        {"INT32_MIN - 1", -2147483649.0, kMin},
        {"far beyond", 1e300, kMin},
        {"far below", -1e300, kMin},
        {"infinity", kInf, kMin},
        {"minus infinity", -kInf, kMin},
        {"NaN", kNaN, kMin},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TruncToInt32(c.v), c.expected);
    }
}

TEST(ExprNumbers, RoundToSingle) {
    struct RoundCase {
        const char* name;
        double v;
        double expected;
    };
    const RoundCase rows[] = {
        {"one tenth", 0.1, 0.100000001490116119384765625},
        {"exact", 1.5, 1.5},
        {"negative zero", -0.0, -0.0},
        {"tie to even, down", 16777217.0, 16777216.0},
        {"tie to even, up", 16777219.0, 16777220.0},
        {"FLT_MAX", FLT_MAX, FLT_MAX},
        {"just below FLT_MAX plus half an ulp", 0x1.fffffefffffffp127, FLT_MAX},
        {"FLT_MAX plus half an ulp", 0x1.ffffffp127, kInf},
        {"minus FLT_MAX plus half an ulp", -0x1.ffffffp127, -kInf},
        {"beyond the float range", 1e300, kInf},
        {"below the float range", -1e300, -kInf},
        {"infinity", kInf, kInf},
        {"minus infinity", -kInf, -kInf},
        {"NaN", kNaN, kNaN},
        {"least denormal", 0x1p-149, 0x1p-149},
        {"half the least denormal ties to zero", 0x1p-150, 0.0},
        {"above half the least denormal", 0x1.8p-150, 0x1p-149},
        {"negative underflow keeps its sign", -1e-300, -0.0},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        ExpectSame(RoundToSingle(c.v), c.expected);
    }
}

TEST(ExprNumbers, StrToDouble) {
    struct ParseCase {
        const char* name;
        QStringView text;
        double value;
        qsizetype consumed;
    };
    const QString longDigits = QStringLiteral("1") + QString(99, u'0') + QStringLiteral("x");
    const ParseCase rows[] = {
        {"empty", u"", 0, 0},
        {"no number", u"abc", 0, 0},
        {"leading white space and trailing text", u" \t\n12.5xyz", 12.5, 7},
        {"minus", u"-3", -3, 2},
        {"plus", u"+7", 7, 2},
        {"exponent", u"1e5", 1e5, 3},
        {"negative exponent", u"2.5E-3", 0.0025, 6},
        {"exponent without digits", u"1e+", 1, 1},
        {"leading point", u".5", 0.5, 2},
        {"lone point", u".", 0, 0},
        {"lone sign", u"-", 0, 0},
        {"comma is no separator", u"1,5", 1, 1},
        {"hexadecimal with binary exponent", u"0x1p4", 16, 5},
        {"hexadecimal digits", u"0X1A", 26, 4},
        {"hexadecimal prefix only", u"0x", 0, 1},
        {"infinity", u"inf", kInf, 3},
        {"long infinity", u"-Infinity", -kInf, 9},
        {"infinity cut short", u"infinit", kInf, 3},
        {"NaN", u"nan", kNaN, 3},
        {"NaN with a payload", u"nan(123)", kNaN, 8},
        {"overflow", u"1e400", kInf, 5},
        {"negative overflow", u"-1e400", -kInf, 6},
        {"underflow", u"1e-400", 0, 6},
        {"no-break space is no white space", u"\u00a01", 0, 0},
        {"Arabic-Indic digit is no digit", u"\u0661", 0, 0},
        {"a character beyond Latin-1 stops it", u"2\u20ac", 2, 1},
        {"U+0000 stops it", u"1\u00002"sv, 1, 1},
        {"longer than the inline buffer", longDigits, 1e99, 100},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        qsizetype consumed = -1;
        ExpectSame(StrToDouble(c.text, &consumed), c.value);
        EXPECT_EQ(consumed, c.consumed);
        ExpectSame(StrToDouble(c.text), c.value);
    }
}

TEST(ExprNumbers, LeadingDigits) {
    struct DigitsCase {
        const char* name;
        QStringView text;
        int32_t expected;
    };
    const DigitsCase rows[] = {
        {"empty", u"", 0},
        {"digits then text", u"123abc", 123},
        {"leading zeros", u"007", 7},
        {"no sign", u"-5", 0},
        {"no white space", u" 5", 0},
        {"INT32_MAX", u"2147483647", kMax},
        {"saturates one beyond", u"2147483648", kMax},
        {"saturates far beyond", u"99999999999999999999999999", kMax},
        {"ASCII digits only", u"\u0661", 0},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LeadingDigits(c.text), c.expected);
    }
}

TEST(ExprNumbers, ShortestText) {
    struct TextCase {
        const char* name;
        double v;
        const char* expected;
    };
    const TextCase rows[] = {
        {"whole", 7, "7"},
        {"zero", 0.0, "0"},
        {"negative zero", -0.0, "-0"},
        {"one tenth", 0.1, "0.1"},
        {"negative", -0.5, "-0.5"},
        {"a third", 1.0 / 3.0, "0.3333333333333333"},
        {"single-precision tenth", 0.100000001490116119384765625, "0.10000000149011612"},
        {"large whole", 123456789012.0, "123456789012"},
        {"exponent when shorter", 1e21, "1e+21"},
        {"huge", 1e300, "1e+300"},
        {"largest", DBL_MAX, "1.7976931348623157e+308"},
        {"least denormal", 4.9406564584124654e-324, "5e-324"},
        {"infinity", kInf, "inf"},
        {"minus infinity", -kInf, "-inf"},
        {"NaN", kNaN, "nan"},
        {"NaN with the sign bit", -kNaN, "nan"},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        const QString text = ShortestText(c.v);
        EXPECT_EQ(text, QString::fromLatin1(c.expected));
        ExpectSame(StrToDouble(text), c.v);
    }
}

}  // namespace
