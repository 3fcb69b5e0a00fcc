#include "varek/render/DrawingControl.h"

#include <QPaintEvent>

#include "framework/DC.h"
#include "tolvex/Dib.h"
#include "varek/expr/Numbers.h"
#include "varek/render/Painting.h"

using varek::TruncToInt32;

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
    pDC->Draw3dRect(0, 0, width(), height(), RGB(255, 255, 255), RGB(128, 0, 128));
    CRect area(0, 0, width(), height());
    area.DeflateRect(5);
    const QSize size = m_pDib->GetSize();
    const int w = size.width();
    const int h = size.height();
    if (w == 0 || h == 0)
        return;
    const FittedDrawing fitted = FitDrawing(area, w, h);
    m_nOffsetX = fitted.dx;
    m_nOffsetY = fitted.dy;
    m_pDib->Draw(pDC, &fitted.rect, nullptr, true);
    m_dScalaX = double(fitted.rect.Width()) / w;
    m_dScalaY = double(fitted.rect.Height()) / h;
    if (m_pElencoQuote)
        DrawDimensionTexts(pDC, *m_pElencoQuote, m_dScalaX, m_dScalaY, m_nOffsetX, m_nOffsetY, 100);
}

CPoint CDisegnoCtl::MapDrawingPoint(int32_t x, int32_t y) const {
    return {TruncToInt32(x * m_dScalaX) + m_nOffsetX, TruncToInt32(y * m_dScalaY) + m_nOffsetY};
}

void CDisegnoCtl::paintEvent(QPaintEvent*) {
    CDC dc(this);
    OnEraseBkgnd(&dc);
    OnPaint(&dc);
}
