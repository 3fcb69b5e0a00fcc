#include "varek/render/DrawingControl.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include "framework/DC.h"
#include "tolvex/Dib.h"
#include "varek/expr/Numbers.h"
#include "varek/render/Drawing.h"

using varek::TruncToInt32;

namespace {

// Paints dib stretched into r, sampled once at the device's own resolution.
// Stretched to r's size in pixels, it would be enlarged again by a device
// of more than one device pixel to the pixel: a coarse copy, its thin lines
// thickened and merged, under values written sharply. A painter that scales
// of its own is left to draw the bitmap as it always does.
void DrawAtDeviceResolution(CDC* pDC, const CDib& dib, const CRect& r) {
    const qreal ratio = pDC->GetDevice()->devicePixelRatioF();
    if (ratio == 1 || !pDC->GetPainter()->transform().isIdentity()) {
        dib.Draw(pDC, &r, nullptr, true);
        return;
    }
    QImage device(qRound(r.Width() * ratio), qRound(r.Height() * ratio), QImage::Format_ARGB32_Premultiplied);
    if (device.isNull())
        return;
    device.fill(Qt::transparent);
    {
        CDC dc(&device);
        const CRect all(0, 0, device.width(), device.height());
        dib.Draw(&dc, &all, nullptr, true);
    }
    device.setDevicePixelRatio(ratio);
    pDC->GetPainter()->drawImage(QPointF(r.left, r.top), device);
}

}  // namespace

CDisegnoCtl::CDisegnoCtl(QWidget* parent) : QWidget(parent) {}

CDisegnoCtl::~CDisegnoCtl() = default;

bool CDisegnoCtl::OnEraseBkgnd(CDC* pDC) {
    CRect r(0, 0, width(), height());
    r.DeflateRect(3);
    const QBrush old = pDC->SelectBrush(QBrush(Qt::white));
    pDC->PatBlt(r.left, r.top, r.Width(), r.Height());
    pDC->SelectBrush(old);
    return true;
}

void CDisegnoCtl::OnPaint(CDC* pDC) {
    if (!m_pDib || !m_pDib->IsLoaded())
        return;
    const QSize size = m_pDib->GetSize();
    const std::optional<FittedDrawing> painted = varek::PaintFrameAndFit(pDC, CRect(0, 0, width(), height()), size);
    if (!painted)
        return;
    const FittedDrawing& fitted = *painted;
    const int w = size.width();
    const int h = size.height();
    m_nOffsetX = fitted.dx;
    m_nOffsetY = fitted.dy;
    DrawAtDeviceResolution(pDC, *m_pDib, fitted.rect);
    m_dScalaX = double(fitted.rect.Width()) / w;
    m_dScalaY = double(fitted.rect.Height()) / h;
    const bool available = !m_pDisponibile || *m_pDisponibile;
    if (m_pElencoQuote && available)
        DrawDimensionTexts(pDC, *m_pElencoQuote, m_dScalaX, m_dScalaY, m_nOffsetX, m_nOffsetY, 100);
}

CPoint CDisegnoCtl::MapDrawingPoint(int32_t x, int32_t y) const {
    return {TruncToInt32(x * m_dScalaX) + m_nOffsetX, TruncToInt32(y * m_dScalaY) + m_nOffsetY};
}

void CDisegnoCtl::paintEvent(QPaintEvent*) {
    // The framework erases the background when painting begins, and a
    // control without a bitmap does not begin painting.
    if (!m_pDib)
        return;
    CDC dc(this);
    OnEraseBkgnd(&dc);
    OnPaint(&dc);
}
