#include "varek/ui/DialogTemplate.h"

#include <cmath>
#include <iterator>

#include <QFontDatabase>
#include <QFontMetrics>

#include "framework/DC.h"

namespace {

using K = ControlKind;

const SDialogItem kItems1000[] = {
    {IDOK, K::DefPushButton, "OK", 388, 265, 50, 14, 0},
    {IDCANCEL, K::PushButton, "Cancel", 442, 265, 50, 14, 0},
    {IDC_DISEGNO, K::EtchedFrame, "", 107, 47, 384, 216, 0},
    {IDC_EDIT_QUOTE, K::OwnerDrawButton, "Edit Quote", 106, 265, 77, 14, 0},
    {IDC_SALVA, K::OwnerDrawButton, "Salva modifiche", 188, 265, 77, 14, kDisabled},
    {IDC_ANNULLA, K::OwnerDrawButton, "Annulla modifiche", 270, 265, 77, 14, kDisabled},
    {IDC_CMB_DISEGNO, K::DropDownCombo, "", 109, 24, 373, 157, 0},
    {IDC_LBL_TIPO_DISEGNO, K::Text, "Tipo disegno", 7, 27, 93, 8, 0},
    {IDC_LBL_CATEGORIA, K::Text, "Categoria", 7, 10, 86, 9, 0},
    {IDC_CMB_OPZIONE, K::DropDownCombo, "", 109, 7, 175, 240, 0},
    {IDC_A1, K::RadioGroupStart, "A1", 13, 180, 29, 9, 0},
    {IDC_A2, K::Radio, "A2", 48, 180, 29, 9, kHidden},
    {IDC_A5, K::Radio, "A5", 13, 196, 29, 9, kHidden},
    {IDC_A6, K::Radio, "A6", 48, 196, 29, 9, kHidden},
    {IDC_STATIC, K::EtchedFrame, "", 7, 47, 97, 216, 0},
    {IDC_PIASTRE_ESTERNE, K::CheckBox, "Piastre esterne", 12, 49, 84, 10, kDisabled},
    {IDC_FLANGE_SALDARE, K::CheckBox, "Flange a saldare", 12, 146, 84, 10, kDisabled},
    {IDC_FLANGE_FILETTATE, K::CheckBox, "Flange filettate", 12, 163, 84, 10, kDisabled},
    {IDC_CMB_CATEGORIA, K::DropDownCombo, "", 287, 6, 195, 240, kHidden},
    {IDC_BACINELLA_PIANA, K::CheckBox, "Bacinella piana", 12, 83, 84, 10, kDisabled},
    {IDC_BACINELLA_INCLINATA, K::CheckBox, "Bacinella inclinata", 12, 100, 84, 10, kDisabled},
    {IDC_SEPARATORE, K::CheckBox, "Separatore di gocce", 12, 130, 84, 10, kDisabled},
    {IDC_BORDO_ALTO, K::CheckBox, "Bordo alto", 12, 66, 84, 10, kDisabled},
    {IDC_BACINELLA_INTERMEDIA, K::CheckBox, "Bacinella interm", 12, 115, 84, 10, kDisabled},
};

// The coil template keeps the construction-option boxes of the section
// template, hidden, so that the code that shows their state runs on both.
const SDialogItem kItems1001[] = {
    {IDOK, K::DefPushButton, "OK", 359, 288, 50, 14, 0},
    {IDCANCEL, K::PushButton, "Cancel", 413, 288, 50, 14, 0},
    {IDC_DISEGNO, K::EtchedFrame, "", 7, 26, 503, 255, 0},
    {IDC_EDIT_QUOTE, K::OwnerDrawButton, "Edit Quote", 7, 288, 77, 14, 0},
    {IDC_SALVA, K::OwnerDrawButton, "Salva modifiche", 89, 288, 77, 14, kDisabled},
    {IDC_ANNULLA, K::OwnerDrawButton, "Annulla modifiche", 171, 288, 77, 14, kDisabled},
    {IDC_CMB_DISEGNO, K::DropDownCombo, "", 65, 4, 374, 157, 0},
    {IDC_LBL_TIPO_DISEGNO, K::Text, "Tipo disegno", 7, 6, 57, 8, 0},
    {IDC_CMB_CATEGORIA, K::DropDownCombo, "", 331, 18, 161, 240, kHidden},
    {IDC_PIASTRE_ESTERNE, K::CheckBox, "Piastre esterne", 12, 49, 84, 10, kHidden | kDisabled},
    {IDC_FLANGE_SALDARE, K::CheckBox, "Flange a saldare", 12, 146, 84, 10, kHidden | kDisabled},
    {IDC_FLANGE_FILETTATE, K::CheckBox, "Flange filettate", 12, 163, 84, 10, kHidden | kDisabled},
    {IDC_BACINELLA_PIANA, K::CheckBox, "Bacinella piana", 12, 83, 84, 10, kHidden | kDisabled},
    {IDC_BACINELLA_INCLINATA, K::CheckBox, "Bacinella inclinata", 12, 100, 84, 10, kHidden | kDisabled},
    {IDC_SEPARATORE, K::CheckBox, "Separatore di gocce", 12, 130, 84, 10, kHidden | kDisabled},
    {IDC_BORDO_ALTO, K::CheckBox, "Bordo alto", 12, 66, 84, 10, kHidden | kDisabled},
    {IDC_BACINELLA_INTERMEDIA, K::CheckBox, "Bacinella interm", 12, 115, 84, 10, kHidden | kDisabled},
    {IDC_LBL_CATEGORIA, K::Text, "Categoria", 15, 22, 86, 9, kHidden},
};

const SDialogTemplate kTemplate1000 = {
    IDD_SELDISEGNO, 505, 289, "Dialog", "MS Sans Serif", 80, kItems1000, std::size(kItems1000)};
const SDialogTemplate kTemplate1001 = {
    IDD_SELDISEGNO_BATT, 517, 309, "Dialog", "MS Sans Serif", 80, kItems1001, std::size(kItems1001)};

// MulDiv: the product divided with rounding to the nearest, halves away
// from zero.
int MulDiv(int a, int b, int c) { return int(std::lround(double(a) * b / c)); }

}  // namespace

const SDialogItem* SDialogTemplate::Find(int nItemID) const {
    for (const SDialogItem& item : *this)
        if (item.nID == nItemID)
            return &item;
    return nullptr;
}

const SDialogTemplate& DialogTemplate(int nID) {
    return nID == IDD_SELDISEGNO_BATT ? kTemplate1001 : kTemplate1000;
}

QFont DialogFont(const SDialogTemplate& t) {
    const QString face = QString::fromLatin1(t.fontFace);
    CFont font;
    font.CreatePointFont(t.nPointSize, QFontDatabase::hasFamily(face) ? face : QStringLiteral("Arial"), nullptr);
    return font.ToQFont();
}

SDialogUnits DialogBaseUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, fm.height()};
}

int SDialogUnits::MapX(int x) const { return MulDiv(x, cxChar, 4); }

int SDialogUnits::MapY(int y) const { return MulDiv(y, cyChar, 8); }

CRect SDialogUnits::MapDialogRect(int x, int y, int cx, int cy) const {
    return {MapX(x), MapY(y), MapX(x + cx), MapY(y + cy)};
}
