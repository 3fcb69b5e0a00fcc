#pragma once

// The number format of dimension values, as the drawing writes them, so
// that a host writes a value beside the drawing with the same text.

#include <QString>

#include "varek/varek_export.h"

// The text of a dimension value: a whole value (one whose truncation to a
// 32-bit integer leaves nothing) without decimals, any other value with
// the fewest decimals from 1 up to maxDecimals that show it whole, else
// maxDecimals, rounded as fixed-point formatting rounds, "." as the
// separator: 1250 "1250", 12.34 "12.3", 12.96 "13.0", 0.04 "0.0", and a
// whole value beyond the 32-bit range "3000000000.0". Negative zero is
// written "0".
VAREK_EXPORT QString FormatValue(double value, int maxDecimals);
