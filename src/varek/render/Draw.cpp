// Painting the drawing with its dimension values into the host's device
// context.

#include "framework/DC.h"
#include "framework/Profile.h"
#include "varek/component/VarekTRQ.h"
#include "varek/expr/Numbers.h"
#include "varek/render/Painting.h"

using varek::TruncToInt32;

void CVarekTRQ::Draw(CDC* pDC, CRect* pRect, bool bQuote, int16_t nSlot) {
    const QSize size = (nSlot == 2 ? m_Dib2 : m_Dib).GetSize();
    const int w = size.width();
    const int h = size.height();
    if (int64_t(w) * h == 0)
        return;
    CRect r;
    if (!pRect) {
        r.left = m_nOffsetX;
        r.top = m_nOffsetY;
        r.right = r.left + m_nSizeX;
    } else {
        r = *pRect;
        if (r.left == 0)
            r.left = m_nOffsetX;
        if (r.right == 0)
            r.right = m_nOffsetX + m_nSizeX;
    }
    // The height always follows the bitmap's proportions.
    r.bottom = r.top + TruncToInt32(double(r.Width()) / w * h);
    DrawDisQuote(pDC, r, r.left, r.top, bQuote, nSlot);
}

void CVarekTRQ::DrawInRect(CDC* pDC, CRect* pRect, bool bQuote, int16_t nSlot) {
    // The test is on the first slot whichever is selected: the dialog and
    // hosts keep the current drawing there.
    if (!m_Dib.IsLoaded() || !pRect)
        return;
    // The frame stands at the context's origin, not at the rectangle's corner.
    pDC->Draw3dRect(0, 0, pRect->Width(), pRect->Height(), RGB(255, 255, 255), RGB(128, 0, 128));
    CRect area = *pRect;
    area.DeflateRect(5);
    const QSize size = (nSlot == 2 ? m_Dib2 : m_Dib).GetSize();
    if (size.width() == 0 || size.height() == 0)
        return;
    const FittedDrawing fitted = FitDrawing(area, size.width(), size.height());
    if (m_bDisegnoDisponibile)
        DrawDisQuote(pDC, fitted.rect, fitted.dx, fitted.dy, bQuote, nSlot);
}

void CVarekTRQ::DrawDisQuote(CDC* pDC, CRect rect, int32_t nOffsetX, int32_t nOffsetY, bool bQuote,
                             int16_t nSlot) {
    CDib& dib = nSlot == 2 ? m_Dib2 : m_Dib;
    const QSize size = dib.GetSize();
    if (size.isEmpty())
        return;
    dib.Draw(pDC, &rect, nullptr, false);
    if (!bQuote)
        return;
    const double sx = double(rect.Width()) / size.width();
    const double sy = double(rect.Height()) / size.height();
    const int fontH = GetProfileInt(QStringLiteral("Options"), QStringLiteral("FontH"), 100);
    DrawDimensionTexts(pDC, m_ElencoQuote, sx, sy, nOffsetX, nOffsetY, fontH);
}
