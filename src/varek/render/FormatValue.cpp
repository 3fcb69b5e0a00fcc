#include "varek/render/FormatValue.h"

#include <charconv>
#include <cmath>

#include "varek/expr/Numbers.h"

using varek::TruncToInt32;

QString FormatValue(double value, int maxDecimals) {
    int decimals = 0;
    if (value - TruncToInt32(value) != 0) {
        decimals = 1;
        while (decimals < maxDecimals) {
            const double scaled = value * std::pow(10.0, decimals);
            if (scaled == TruncToInt32(scaled))
                break;
            ++decimals;
        }
    }
    // A formula like '0 1 *' with a negative factor yields -0, which fixed
    // formatting would write "-0" on the drawing.
    if (value == 0)
        value = 0;
    char buffer[512];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, r.ptr - buffer);
}
