#pragma once

// An edit field with its own text and background colours.
//
//   CEditH edit(false, RGB(0, 0, 128));
//   edit.Create(WS_CHILD | WS_BORDER | ES_WANTRETURN, CRect(10, 10, 50, 26), dialog, 101);
//   edit.SetTextColor(RGB(255, 255, 0));
//   edit.show();
//
// The colours hold in every state of the field, focused or not; the
// selection keeps the style's highlight so that selected text stays legible.

#include <cstdint>

#include <QLineEdit>

#include "framework/DC.h"
#include "framework/Rect.h"
#include "varek/varek_export.h"

// Window styles Create understands; other bits are ignored.
enum : uint32_t {
    ES_WANTRETURN = 0x1000,
    WS_BORDER = 0x00800000,
    WS_VISIBLE = 0x10000000,
    WS_CHILD = 0x40000000,
};

class VAREK_EXPORT CEditH : public QLineEdit {
public:
    // bReadOnly: the text can be read and selected but not changed.
    CEditH(bool bReadOnly, COLORREF background);

    // Makes the field a child of pParent at rect (the parent's client
    // coordinates) with the control identifier nID, visible only with
    // WS_VISIBLE and framed with a one-pixel line only with WS_BORDER.
    // Always true.
    bool Create(uint32_t style, const CRect& rect, QWidget* pParent, int nID);

    void SetTextColor(COLORREF text);
    COLORREF GetTextColor() const { return m_Text; }
    COLORREF GetBkColor() const { return m_Background; }
    int GetDlgCtrlID() const { return m_nID; }

private:
    void ApplyColours();

    COLORREF m_Background;
    COLORREF m_Text = RGB(0, 0, 0);
    bool m_bBorder = false;
    int m_nID = 0;
};

// An edit field of CEditH's colours for a number: the user can type a minus
// sign and digits, and with SetDouble a decimal point (".") and decimals.
// Text the program sets is not checked.
//
//   CEditHNum value(false, RGB(255, 255, 255));
//   value.SetDouble();   // 12.5 can be typed; ResetDouble: whole numbers only
class VAREK_EXPORT CEditHNum : public CEditH {
public:
    // A field for whole numbers.
    CEditHNum(bool bReadOnly, COLORREF background);

    // Decimals can be typed (m_bDouble 1).
    void SetDouble();
    // Whole numbers only (m_bDouble 0).
    void ResetDouble();

    int m_bDouble = 0;

private:
    void ApplyValidator();
};
