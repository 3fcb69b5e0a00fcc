#pragma once

// The picture of the selection dialog: the component's current drawing,
// fitted and centred in the control, with the dimension values written on
// it, and the placement of its last paint for edit fields laid over it.
//
//   CDisegnoCtl picture(dialog);
//   picture.m_pDib = component.GetDisegnoBMP(1);
//   picture.m_pElencoQuote = &component.m_ElencoQuote;
//   picture.m_pDisponibile = &component.m_bDisegnoDisponibile;
//   picture.Invalidate();
//   // after it painted:
//   CPoint at = picture.MapDrawingPoint(q.PosX, q.PosY);   // where q's value was written
//
// It paints as DrawInRect does, with two differences: the bitmap is
// smoothed when enlarged, and the values are always 10-point Arial (the
// "FontH" setting is not read). While m_pDisponibile says the drawing is
// the placeholder, the placeholder is shown without values: those of the
// list belong to the drawing before it. On a screen of more than one device
// pixel to the pixel the bitmap is sampled at the device's resolution, so
// its lines stay as sharp as the values written over it.

#include <cstdint>

#include <QWidget>

#include "framework/Rect.h"
#include "varek/dimensions/QuotaInfo.h"

class CDC;
class CDib;

class CDisegnoCtl : public QWidget {
public:
    explicit CDisegnoCtl(QWidget* parent = nullptr);
    ~CDisegnoCtl() override;

    // Repaints the whole control, background included. Without a bitmap
    // nothing is painted, not even the background.
    void Invalidate() { update(); }

    // Fills the client area but its outer 3 pixels with white; always true.
    bool OnEraseBkgnd(CDC* pDC);
    // Paints the frame, the fitted bitmap and the dimension values, and
    // stores the offsets and scales. Nothing while the bitmap is not loaded;
    // nothing after the frame for a bitmap of no width or height.
    void OnPaint(CDC* pDC);

    // A point of the bitmap (such as a dimension's PosX, PosY) in client
    // coordinates, by the last paint: the point at which that paint wrote a
    // value placed there. Before the first paint the scales are 1 and the
    // offsets 0.
    CPoint MapDrawingPoint(int32_t x, int32_t y) const;

    const CQuotaList* m_pElencoQuote = nullptr;  // the component's list; not owned
    int32_t m_nOffsetY = 0;                      // centring offsets of the last paint
    int32_t m_nOffsetX = 0;
    double m_dScalaX = 1;                        // bitmap pixels to client pixels, last paint
    double m_dScalaY = 1;
    CDib* m_pDib = nullptr;                      // the component's first slot; not owned
    // The component's m_bDisegnoDisponibile; null: the drawing is available.
    const bool* m_pDisponibile = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};
