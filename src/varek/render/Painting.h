#pragma once

// What painting a drawing shares between the component and the picture
// control of the selection dialog: the number format of dimension values
// (FormatValue.h, which a host calls too), the fit of a bitmap into an
// area, and the writing of the values.

#include <QString>

#include "framework/Rect.h"
#include "varek/dimensions/QuotaInfo.h"
#include "varek/render/FormatValue.h"

class CDC;

// A bitmap of w by h pixels fitted into area and centred. It is never
// enlarged and keeps its proportions, except that a bitmap narrower but
// taller than the area is squeezed to the area's height. dx and dy are the
// centring offsets the fitted rectangle was moved by.
struct FittedDrawing {
    CRect rect;
    int dx = 0;
    int dy = 0;
};
FittedDrawing FitDrawing(const CRect& area, int w, int h);

// The text written on the drawing for q: its ValoreTesto when not empty,
// else FormatValue of its value with one decimal at most; a null text when
// q is not drawn (at 0, 0, or with a condition that evaluated to exactly 0).
QString DrawnText(const SQuotaInfo& q);

// Writes every placed, visible dimension of list in "Arial" of pointSize
// tenths of a point, at its position scaled by sx and sy plus the offsets,
// in the context's current text colour and alignment, horizontal or turned
// by 90 degrees. Skipped: a dimension at 0, 0, and one whose condition is
// not empty and evaluated to exactly 0.
void DrawDimensionTexts(CDC* pDC, const CQuotaList& list, double sx, double sy, int offsetX, int offsetY, int pointSize);
