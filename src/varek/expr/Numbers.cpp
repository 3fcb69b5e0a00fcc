#include "varek/expr/Numbers.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <locale.h>

namespace varek {

int32_t TruncToInt32(double v) {
    // The negated test also catches NaN, for which every comparison is false.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

double RoundToSingle(double v) {
    if (std::isnan(v))
        return v;
    // FLT_MAX plus half of its unit in the last place: from here on IEEE
    // rounding gives the infinity (the tie goes to the infinity because
    // FLT_MAX has an odd significand). Below it the value rounds to FLT_MAX;
    // clamping first keeps the conversion inside the float range, where C++
    // defines it.
    constexpr double kOverflow = 0x1.ffffffp127;
    const double magnitude = std::fabs(v);
    if (magnitude >= kOverflow)
        return std::copysign(std::numeric_limits<double>::infinity(), v);
    if (magnitude > FLT_MAX)
        return std::copysign(static_cast<double>(FLT_MAX), v);
    return static_cast<double>(static_cast<float>(v));
}

namespace {

locale_t ClassicLocale() {
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

}  // namespace

double StrToDouble(QStringView text, qsizetype* consumed) {
    // strtod reads bytes. Every character it could accept is ASCII, so a
    // Latin-1 copy converts the same prefix as the wide text would; other
    // characters become bytes it stops at. Most texts are short numbers,
    // which fit the buffer without an allocation.
    char small[64];
    std::string large;
    char* bytes = small;
    const qsizetype n = text.size();
    if (n >= qsizetype(sizeof small)) {
        large.resize(size_t(n));
        bytes = large.data();
    }
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        bytes[i] = c < 0x100 ? char(c) : '?';
    }
    bytes[n] = '\0';

    char* end = bytes;
    const double v = strtod_l(bytes, &end, ClassicLocale());
    if (consumed)
        *consumed = end - bytes;
    return v;
}

int32_t LeadingDigits(QStringView text) {
    int64_t v = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        v = v * 10 + (c.unicode() - u'0');
        if (v > std::numeric_limits<int32_t>::max())
            return std::numeric_limits<int32_t>::max();
    }
    return int32_t(v);
}

QString ShortestText(double v) {
    // to_chars would write "-nan" for a NaN with its sign bit set.
    if (std::isnan(v))
        return QStringLiteral("nan");
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

}  // namespace varek
