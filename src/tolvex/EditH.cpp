#include "tolvex/EditH.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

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

CEditHNum::CEditHNum(bool bReadOnly, COLORREF background) : CEditH(bReadOnly, background) { ApplyValidator(); }

void CEditHNum::SetDouble() {
    m_bDouble = 1;
    ApplyValidator();
}

void CEditHNum::ResetDouble() {
    m_bDouble = 0;
    ApplyValidator();
}

void CEditHNum::ApplyValidator() {
    // The patterns take partial numbers ("-", "12."), so that typing can
    // pass through them.
    const QRegularExpression number(m_bDouble ? QStringLiteral("-?[0-9]*\\.?[0-9]*") : QStringLiteral("-?[0-9]*"));
    const QValidator* old = validator();
    setValidator(new QRegularExpressionValidator(number, this));
    delete old;
}
