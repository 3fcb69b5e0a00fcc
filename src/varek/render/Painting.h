#pragma once

// What painting a drawing shares between the component and the picture
// control of the selection dialog: the number format of dimension values,
// the fit of a bitmap into an area, and the writing of the values.

#include <QString>

#include "framework/Rect.h"
#include "varek/dimensions/QuotaInfo.h"
#include "varek/varek_export.h"

class CDC;

// The text of a dimension value: a whole value (one whose truncation to a
// 32-bit integer leaves nothing) without decimals, any other value with
// the fewest decimals from 1 up to maxDecimals that show it whole, else
// maxDecimals, rounded as fixed-point formatting rounds, "." as the
// separator: 1250 "1250", 12.34 "12.3", 12.96 "13.0", 0.04 "0.0", and a
// whole value beyond the 32-bit range "3000000000.0". Negative zero is
// written "0".
VAREK_EXPORT QString FormatValue(double value, int maxDecimals);

// A bitmap of w by h pixels fitted into area and centred. It is never
// enlarged and keeps its proportions, except that a bitmap narrower but
// taller than the area is squeezed to the area's height. dx and dy are the
// centring offsets the fitted rectangle was moved by.
struct VAREK_EXPORT FittedDrawing {
    CRect rect;
    int dx = 0;
    int dy = 0;
};
VAREK_EXPORT FittedDrawing FitDrawing(const CRect& area, int w, int h);

// The text written on the drawing for q: its ValoreTesto when not empty,
// else FormatValue of its value with one decimal at most; a null text when
// q is not drawn (at 0, 0, or with a condition that evaluated to exactly 0).
VAREK_EXPORT QString DrawnText(const SQuotaInfo& q);

// Writes every placed, visible dimension of list in "Arial" of pointSize
// tenths of a point, at its position scaled by sx and sy plus the offsets,
// in the context's current text colour and alignment, horizontal or turned
// by 90 degrees. Skipped: a dimension at 0, 0, and one whose condition is
// not empty and evaluated to exactly 0.
VAREK_EXPORT void DrawDimensionTexts(CDC* pDC, const CQuotaList& list, double sx, double sy, int offsetX,
                                     int offsetY, int pointSize);
