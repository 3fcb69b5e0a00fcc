#pragma once

// The dialog templates of the selection dialog, as tables of their controls
// in dialog units, and the framework's conversion of dialog units to pixels.
//
//   const SDialogTemplate& t = DialogTemplate(IDD_SELDISEGNO);
//   const QFont font = DialogFont(t);
//   const SDialogUnits units = DialogBaseUnits(font);
//   for (const SDialogItem& item : t.Items())
//       CRect r = units.MapDialogRect(item.x, item.y, item.cx, item.cy);
//
// A dialog unit is a quarter of the dialog font's average character width
// across and an eighth of its height down.

#include <cstddef>

#include <QFont>
#include <QString>

#include "framework/MessageBox.h"
#include "framework/Rect.h"

enum : int {
    IDD_SELDISEGNO = 1000,       // section mode: categories, options, drawings, construction options
    IDD_SELDISEGNO_BATT = 1001,  // coil mode: drawings only
};

// Control identifiers of the two templates; OK and Cancel are IDOK and
// IDCANCEL (framework/MessageBox.h).
enum : int {
    IDC_STATIC = -1,
    IDC_DISEGNO = 1001,
    IDC_EDIT_QUOTE = 1002,
    IDC_SALVA = 1003,
    IDC_ANNULLA = 1004,
    IDC_CMB_DISEGNO = 1005,
    IDC_LBL_CATEGORIA = 1006,
    IDC_CMB_OPZIONE = 1007,
    IDC_CMB_CATEGORIA = 1008,
    IDC_A1 = 1009,
    IDC_A2 = 1010,
    IDC_A5 = 1011,
    IDC_A6 = 1012,
    IDC_PIASTRE_ESTERNE = 1013,
    IDC_FLANGE_SALDARE = 1014,
    IDC_FLANGE_FILETTATE = 1015,
    IDC_LBL_TIPO_DISEGNO = 1016,
    IDC_BACINELLA_PIANA = 1017,
    IDC_BACINELLA_INCLINATA = 1018,
    IDC_SEPARATORE = 1019,
    IDC_BORDO_ALTO = 1020,
    IDC_BACINELLA_INTERMEDIA = 1021,
};

enum class ControlKind {
    DefPushButton,    // the default push button
    PushButton,
    OwnerDrawButton,  // a button that paints itself
    EtchedFrame,      // a static etched rectangle
    Text,             // static text, left-aligned
    DropDownCombo,    // cy is the height with the list dropped down
    RadioGroupStart,  // the first radio button of a group
    Radio,
    CheckBox,
};

// States a control has in the template; visible and enabled without them.
enum : unsigned {
    kHidden = 1,
    kDisabled = 2,
};

struct SDialogItem {
    int nID;
    ControlKind kind;
    const char* text;
    int x, y, cx, cy;
    unsigned state;
};

struct SDialogTemplate {
    int nID;
    int cx, cy;
    const char* caption;
    const char* fontFace;
    int nPointSize;  // tenths of a point
    const SDialogItem* items;
    size_t count;

    const SDialogItem* begin() const { return items; }
    const SDialogItem* end() const { return items + count; }
    // The item nID, or null when the template has none.
    const SDialogItem* Find(int nItemID) const;
};

// Template 1000 or 1001; any other number gives 1000.
const SDialogTemplate& DialogTemplate(int nID);

// The template's font: its face when the system has it, else a face with
// the same widths ("MS Sans Serif" has Arial's proportions, and "Arial"
// resolves to a metric-compatible face where it is not installed), at its
// point size for a 96-dpi screen.
QFont DialogFont(const SDialogTemplate& t);

struct SDialogUnits {
    int cxChar = 0;  // average character width of the dialog font, pixels
    int cyChar = 0;  // character height of the dialog font, pixels

    // A rectangle of the template in dialog units in client pixels: each
    // edge converted on its own and rounded to the nearest pixel, as the
    // framework does, so that adjacent controls stay adjacent.
    CRect MapDialogRect(int x, int y, int cx, int cy) const;
    int MapX(int x) const;
    int MapY(int y) const;
};

// The base units of font: the average width of the 52 letters of the
// alphabet, rounded as the framework rounds it, and the font's height.
SDialogUnits DialogBaseUnits(const QFont& font);
