#include "varek/ui/TrackLookButton.h"

#include <algorithm>

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "framework/DC.h"
#include "varek/ui/Bitmaps.h"
#include "varek/ui/Controls.h"

namespace {

// The caption's placement for each arrangement, as the framework's
// single-line text formats put it.
int CaptionFlags(int nAlign) {
    switch (nAlign) {
    case 2: return Qt::TextSingleLine | Qt::AlignHCenter | Qt::AlignBottom;
    case 3: return Qt::TextSingleLine | Qt::AlignHCenter | Qt::AlignTop;
    default: return Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

CTrackLookButton::CTrackLookButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    // The button takes the focus itself when pressed, as the framework's
    // does; Qt's click focus would come before the press and change its look.
    setFocusPolicy(Qt::TabFocus);
    // Moves without a pressed button reach the button only with tracking on.
    setMouseTracking(true);
    m_bDisabled = !isEnabled();
}

CTrackLookButton::~CTrackLookButton() = default;

namespace {

// LoadBitmaps for either kind of resource key; none is the key of no bitmap.
template <typename Key>
bool LoadThree(CTrackLookButton& b, const Key& normal, const Key& hot, const Key& disabled, const Key& none) {
    b.m_bmpNormal = QImage();
    b.m_bmpHot = QImage();
    b.m_bmpDisabled = QImage();
    b.m_bmpNormal = LoadBitmapResource(normal);
    if (b.m_bmpNormal.isNull())
        return false;
    if (hot != none) {
        b.m_bmpHot = LoadBitmapResource(hot);
        if (b.m_bmpHot.isNull())
            return false;
    }
    if (disabled != none) {
        b.m_bmpDisabled = LoadBitmapResource(disabled);
        if (b.m_bmpDisabled.isNull())
            return false;
    }
    return true;
}

}  // namespace

bool CTrackLookButton::LoadBitmaps(int nNormal, int nHot, int nDisabled) {
    return LoadThree(*this, nNormal, nHot, nDisabled, 0);
}

bool CTrackLookButton::LoadBitmaps(const QString& normal, const QString& hot, const QString& disabled) {
    return LoadThree(*this, normal, hot, disabled, QString());
}

QSize CTrackLookButton::sizeHint() const {
    const QFontMetrics fm(font());
    const QSize caption(fm.horizontalAdvance(text()), fm.height());
    const QSize bitmap = m_bmpNormal.size();
    const bool beside = m_nAlign < 2;
    const int w = beside ? caption.width() + (bitmap.isEmpty() ? 0 : bitmap.width() + 5)
                         : std::max(caption.width(), bitmap.width());
    const int h = beside ? std::max(caption.height(), bitmap.height())
                         : caption.height() + (bitmap.isEmpty() ? 0 : bitmap.height() + 5);
    return {w + 10, h + 4};
}

void CTrackLookButton::DrawBitmap(CDC* pDC, const QImage& bitmap, const CRect& b, bool bCentreX, bool bCentreY) {
    const int dx = (bitmap.width() - b.Width()) / 2;
    const int dy = (bitmap.height() - b.Height()) / 2;
    int srcX = 0;
    int srcY = 0;
    int dstX = b.left;
    int dstY = b.top;
    if (bCentreX) {
        if (dx > 0)
            srcX = dx;
        else
            dstX -= dx;
    }
    if (bCentreY) {
        if (dy > 0)
            srcY = dy;
        else
            dstY -= dy;
    }
    // The block is B's size; where it reaches past the bitmap's edge the
    // button keeps what it shows there.
    const int w = std::min(b.Width(), bitmap.width() - srcX);
    const int h = std::min(b.Height(), bitmap.height() - srcY);
    if (w > 0 && h > 0)
        pDC->GetPainter()->drawImage(QPoint(dstX, dstY), bitmap, QRect(srcX, srcY, w, h));
}

void CTrackLookButton::DrawItem(CDC* pDC, const CRect& rect) {
    pDC->SaveDC();
    QPainter* painter = pDC->GetPainter();
    CRect r = rect;
    const QString caption = text();
    pDC->SetBkMode(TRANSPARENT);
    const int flags = CaptionFlags(m_nAlign);

    const COLORREF face = GetSysColor(COLOR_BTNFACE, this);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW, this);
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT, this);
    switch (m_nFrameState) {
    case kSunken: pDC->Draw3dRect(r, shadow, highlight); break;
    case kRaised: pDC->Draw3dRect(r, highlight, shadow); break;
    default: pDC->Draw3dRect(r, face, face); break;
    }
    r.DeflateRect(5, 2);

    const QImage& hot = m_bmpHot.isNull() ? m_bmpNormal : m_bmpHot;
    COLORREF textColour = GetSysColor(COLOR_WINDOWFRAME, this);
    const QImage* bitmap = &m_bmpNormal;
    if (m_bFocus) {
        textColour = RGB(0, 0, 255);
        bitmap = &hot;
    }
    if (m_bHot)
        bitmap = &hot;
    m_bDisabled = !isEnabled();
    if (m_bDisabled)
        bitmap = &m_bmpDisabled;
    else if (m_bLButtonDown)
        r.OffsetRect(1, 1);

    CRect c = r;
    CRect b = r;
    if (!bitmap->isNull()) {
        painter->setFont(font());
        const QFontMetrics fm(font());
        switch (m_nAlign) {
        case 0:
            b.OffsetRect(fm.horizontalAdvance(caption) + 5, 0);
            DrawBitmap(pDC, *bitmap, b, false, true);
            break;
        case 1:
            DrawBitmap(pDC, *bitmap, b, false, true);
            c.OffsetRect(bitmap->width() + 5, 0);
            break;
        case 2:
            DrawBitmap(pDC, *bitmap, b, true, false);
            break;
        case 3:
            b.OffsetRect(0, fm.height() + 5);
            DrawBitmap(pDC, *bitmap, b, true, false);
            break;
        default: break;
        }
    }

    painter->setFont(font());
    const auto write = [&](const CRect& at, COLORREF colour) {
        painter->setPen(ToQColor(colour));
        painter->drawText(QRect(at.left, at.top, at.Width(), at.Height()), flags, caption);
    };
    if (m_bDisabled) {
        CRect embossed = c;
        embossed.OffsetRect(1, 1);
        write(embossed, highlight);
        textColour = shadow;
    }
    write(c, textColour);
    pDC->RestoreDC();
}

void CTrackLookButton::paintEvent(QPaintEvent*) {
    CDC dc(this);
    DrawItem(&dc, CRect(0, 0, width(), height()));
}

void CTrackLookButton::PointerLeft() {
    m_nFrameState = kFlat;
    m_bLButtonDown = 0;
    m_bHot = 0;
    Redraw();
    m_bTracking = 0;
}

void CTrackLookButton::mouseMoveEvent(QMouseEvent* event) {
    const bool inside = rect().contains(event->position().toPoint());
    if (m_bTracking && m_nFrameState != kFlat) {
        if (!inside)
            PointerLeft();
        return;
    }
    // Once the button let the pointer go, moves outside belong to
    // whatever lies under the pointer.
    if (!inside) {
        event->ignore();
        return;
    }
    m_bLButtonDown = (event->buttons() & Qt::LeftButton) ? 1 : 0;
    m_nFrameState = m_bLButtonDown ? kSunken : kRaised;
    m_bTracking = 1;
    m_bHot = 1;
    Redraw();
}

void CTrackLookButton::leaveEvent(QEvent* event) {
    // With no button pressed the pointer leaves without a move outside.
    if (m_bTracking)
        PointerLeft();
    QAbstractButton::leaveEvent(event);
}

void CTrackLookButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_bLButtonDown = 1;
    m_bHot = 0;
    if (hasFocus()) {
        m_nFrameState = kSunken;
        Redraw();
    } else {
        TakeFocus();
    }
}

void CTrackLookButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // After the pointer left, the button gave the pointer up: a release
    // outside it arrives elsewhere and clicks nothing.
    if (!m_bTracking && !rect().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    m_bLButtonDown = 0;
    m_bHot = 1;
    if (hasFocus()) {
        m_nFrameState = kRaised;
        Redraw();
    } else {
        TakeFocus();
    }
    emit clicked(false);
}

void CTrackLookButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_bLButtonDown = 1;
    if (hasFocus()) {
        m_nFrameState = kSunken;
        Redraw();
        m_nFrameState = kFlat;
    } else {
        TakeFocus();
    }
}

void CTrackLookButton::focusInEvent(QFocusEvent* event) {
    m_nFrameState = m_bLButtonDown ? kSunken : kRaised;
    m_bFocus = 1;
    m_bHot = 1;
    QAbstractButton::focusInEvent(event);
    Redraw();
}

void CTrackLookButton::focusOutEvent(QFocusEvent* event) {
    m_nFrameState = kFlat;
    m_bFocus = 0;
    m_bHot = 0;
    QAbstractButton::focusOutEvent(event);
    Redraw();
}

void CTrackLookButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        m_bDisabled = !isEnabled();
    QAbstractButton::changeEvent(event);
}
