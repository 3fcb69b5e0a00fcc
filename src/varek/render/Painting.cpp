#include "varek/render/Painting.h"

#include <cmath>

#include "framework/DC.h"
#include "varek/expr/Numbers.h"

using varek::TruncToInt32;

FittedDrawing FitDrawing(const CRect& area, int w, int h) {
    FittedDrawing f;
    f.rect = area;
    const int cx = area.Width();
    const int cy = area.Height();
    const double sx = double(cx) / w;
    const double sy = double(cy) / h;
    if (cx > w) {
        f.rect.right = f.rect.left + w;
        if (cy > h)
            f.rect.bottom = f.rect.top + h;
    } else if (sx <= sy) {
        f.rect.bottom = f.rect.top + TruncToInt32(sx * h);
    } else {
        f.rect.right = f.rect.left + TruncToInt32(sy * w);
    }
    f.dx = (cx - f.rect.Width()) / 2;
    f.dy = (cy - f.rect.Height()) / 2;
    f.rect.OffsetRect(f.dx, f.dy);
    return f;
}

QString DrawnText(const SQuotaInfo& q) {
    if (q.PosX == 0 && q.PosY == 0)
        return {};
    if (!q.Cond.isEmpty() && q.ValoreCond == 0)
        return {};
    return q.ValoreTesto.isEmpty() ? FormatValue(q.Valore, 1) : q.ValoreTesto;
}

void DrawDimensionTexts(CDC* pDC, const CQuotaList& list, double sx, double sy, int offsetX, int offsetY,
                        int pointSize) {
    CFont horizontal;
    horizontal.CreatePointFont(pointSize, QStringLiteral("Arial"), pDC);
    LOGFONT lf = horizontal.GetLogFont();
    lf.lfEscapement = 900;
    CFont vertical;
    vertical.CreateFontIndirect(lf);

    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    for (const auto& q : list) {
        const QString text = DrawnText(*q);
        if (text.isNull())
            continue;
        const double x = q->PosX * sx + offsetX;
        const double y = q->PosY * sy + offsetY;
        CFont* old = pDC->SelectObject(q->Orientamento != 0 ? &vertical : &horizontal);
        pDC->TextOut(TruncToInt32(x), TruncToInt32(y), text);
        pDC->SelectObject(old);
    }
    pDC->SetBkMode(oldMode);
}
