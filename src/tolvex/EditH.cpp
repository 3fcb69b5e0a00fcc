#include "tolvex/EditH.h"

namespace {

QString Css(COLORREF c) { return ToQColor(c).name(QColor::HexRgb); }

}  // namespace

CEditH::CEditH(bool bReadOnly, COLORREF background) : m_Background(background) {
    setReadOnly(bReadOnly);
    ApplyColours();
}

bool CEditH::Create(uint32_t style, const CRect& rect, QWidget* pParent, int nID) {
    setParent(pParent);
    m_nID = nID;
    m_bBorder = (style & WS_BORDER) != 0;
    setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    ApplyColours();
    setVisible((style & WS_VISIBLE) != 0);
    return true;
}

void CEditH::SetTextColor(COLORREF text) {
    m_Text = text;
    ApplyColours();
}

void CEditH::ApplyColours() {
    // A style sheet, not the palette: styles such as Fusion draw a focused
    // field's frame and background their own way, and a small field over a
    // drawing needs its whole height for the text.
    setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: %3; padding: 0px; }")
                      .arg(Css(m_Background), Css(m_Text),
                           m_bBorder ? QStringLiteral("1px solid black") : QStringLiteral("none")));
}
