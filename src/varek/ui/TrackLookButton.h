#pragma once

// A flat push button that comes alive under the pointer: flat while the
// pointer is elsewhere, raised while it is over the button or the button has
// the focus, sunken while pressed. It shows a small bitmap beside its
// caption, writes the caption blue while it has the focus and embossed while
// disabled, and sends clicked() itself when the left button is released
// over it.
//
//   CTrackLookButton edit(QStringLiteral("Edit Quote"), dialog);
//   edit.LoadBitmaps(IDB_EDIT_QUOTE, IDB_EDIT_QUOTE, IDB_EDIT_QUOTE);
//   edit.SetAlign(1);   // bitmap left, caption after it
//   QObject::connect(&edit, &QAbstractButton::clicked, [] { ... });
//
// The keyboard works as on any push button (Space clicks).

#include <cstdint>

#include <QAbstractButton>
#include <QImage>

#include "framework/Rect.h"
#include "varek/varek_export.h"

class CDC;

class VAREK_EXPORT CTrackLookButton : public QAbstractButton {
public:
    // Frame states.
    enum : int { kFlat = 0, kSunken = 1, kRaised = 2 };

    explicit CTrackLookButton(const QString& text = QString(), QWidget* parent = nullptr);
    ~CTrackLookButton() override;

    // Frees the bitmaps held, then loads the bitmap resources nNormal, nHot
    // and nDisabled (0: none; see Bitmaps.h). False as soon as one that is
    // given cannot be loaded, keeping those loaded before it; nNormal 0
    // always fails.
    bool LoadBitmaps(int nNormal, int nHot = 0, int nDisabled = 0);
    // The same with resource names; an empty name is none.
    bool LoadBitmaps(const QString& normal, const QString& hot = QString(), const QString& disabled = QString());
    // 0: caption then bitmap; 1: bitmap then caption; 2: bitmap on top,
    // caption centred at the bottom; 3: caption centred at the top, bitmap
    // below it.
    void SetAlign(int nAlign) { m_nAlign = nAlign; }

    // Paints the button into rect.
    void DrawItem(CDC* pDC, const CRect& rect);

    QSize sizeHint() const override;

    int m_bHot = 0;            // the hot bitmap is shown
    QImage m_bmpNormal;
    QImage m_bmpHot;           // none: m_bmpNormal stands in
    QImage m_bmpDisabled;      // none: no bitmap while disabled
    int m_nAlign = 0;
    int m_bDisabled = 0;
    int m_bFocus = 0;
    int m_bLButtonDown = 0;    // the left button went down on the button
    int m_nFrameState = kFlat;
    int m_bTracking = 0;       // following the pointer until it leaves

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The pointer left the button: back to flat, tracking ended.
    void PointerLeft();
    // Repaints at once, as the look must follow each event.
    void Redraw() { repaint(); }
    void TakeFocus() { setFocus(Qt::MouseFocusReason); }
    // Copies a block of B's size from bitmap to B, centred in the
    // directions asked: a bitmap larger than B is cropped, a smaller one
    // moved in.
    void DrawBitmap(CDC* pDC, const QImage& bitmap, const CRect& b, bool bCentreX, bool bCentreY);
};
