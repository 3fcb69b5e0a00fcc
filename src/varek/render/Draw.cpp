// Painting the drawing with its dimension values into the host's device
// context.

#include "varek/render/Drawing.h"

#include "framework/DC.h"
#include "tolvex/Dib.h"
#include "varek/expr/Numbers.h"

namespace varek {

std::optional<CRect> DrawPlacement(const CRect* requested, QSize size, int32_t offsetX, int32_t offsetY, int32_t sizeX) {
    const int w = size.width();
    const int h = size.height();
    if (int64_t(w) * h == 0)
        return std::nullopt;
    CRect r;
    if (!requested) {
        r.left = offsetX;
        r.top = offsetY;
        r.right = r.left + sizeX;
    } else {
        r = *requested;
        if (r.left == 0)
            r.left = offsetX;
        if (r.right == 0)
            r.right = offsetX + sizeX;
    }
    r.bottom = r.top + TruncToInt32(double(r.Width()) / w * h);
    return r;
}

std::optional<FittedDrawing> PaintFrameAndFit(CDC* pDC, const CRect& client, QSize size) {
    pDC->Draw3dRect(0, 0, client.Width(), client.Height(), RGB(255, 255, 255), RGB(128, 0, 128));
    CRect area = client;
    area.DeflateRect(5);
    if (size.width() == 0 || size.height() == 0)
        return std::nullopt;
    return FitDrawing(area, size.width(), size.height());
}

void PaintDrawing(CDC* pDC, const CDib& dib, const CRect& rect, int32_t offsetX, int32_t offsetY,
                  const CQuotaList* values, int pointSize) {
    const QSize size = dib.GetSize();
    if (size.isEmpty())
        return;
    dib.Draw(pDC, &rect, nullptr, false);
    if (!values)
        return;
    const double sx = double(rect.Width()) / size.width();
    const double sy = double(rect.Height()) / size.height();
    DrawDimensionTexts(pDC, *values, sx, sy, offsetX, offsetY, pointSize);
}

}  // namespace varek
