// Overwriting dimension values on the picture: an edit field over each
// value, Enter from one editable field to the next, save or discard.

#include <cstdio>

#include "varek/component/VarekTRQ.h"
#include "varek/dimensions/Calculation.h"
#include "varek/expr/Numbers.h"
#include "varek/ui/SelDisegnoDlg.h"

namespace {

// The value as the field first shows it: rounded to a whole number by the
// C library's fixed-point formatting.
QString WholeText(double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return QString::fromLatin1(buffer);
}

}  // namespace

void CSelDisegnoDlg::SetEditing(bool bEditing) {
    for (int id : {int(IDOK), int(IDCANCEL), int(IDC_CMB_DISEGNO), int(IDC_EDIT_QUOTE)})
        if (QWidget* w = GetDlgItem(id))
            w->setEnabled(!bEditing);
    for (int id : {IDC_SALVA, IDC_ANNULLA})
        if (QWidget* w = GetDlgItem(id))
            w->setEnabled(bEditing);
}

void CSelDisegnoDlg::OnEditQuote() {
    const CQuotaList& list = m_pComponente->m_ElencoQuote;
    if (list.empty())
        return;
    SetEditing(true);
    m_bModificaQuote = true;

    // The fields go where the picture wrote the values, so its last paint
    // must be the current one.
    m_ctlDisegno.repaint();
    // Both in client coordinates: the fields are placed in the dialog's
    // client area, which starts below the caption.
    const QPoint picture = m_ctlDisegno.mapTo(this, QPoint(0, 0));
    m_nOffsetY = picture.y();
    m_nOffsetX = picture.x();

    for (size_t i = 0; i < list.size(); ++i) {
        const SQuotaInfo& q = *list[i];
        const CPoint at = m_ctlDisegno.MapDrawingPoint(q.PosX, q.PosY);
        auto edit = std::make_unique<CEditH>(false, RGB(0, 0, 128));
        const int left = m_nOffsetX + at.x;
        const int top = m_nOffsetY + at.y;
        edit->Create(WS_CHILD | WS_BORDER | ES_WANTRETURN, CRect(left, top, left + 40, top + 16), this,
                     kFirstEditID + int(i));
        edit->SetTextColor(RGB(255, 255, 0));
        edit->setFont(m_Font.ToQFont());
        edit->setText(WholeText(q.Valore));
        if (varek::EditFieldShown(q))
            edit->show();
        m_arEdit.push_back(std::move(edit));
    }
    m_nQuotaCorrente = 0;
    NextEditableField();
}

void CSelDisegnoDlg::NextEditableField() {
    if (!m_bModificaQuote)
        return;
    const CQuotaList& list = m_pComponente->m_ElencoQuote;
    const size_t n = list.size();
    // A choice made while editing can reload the list under the fields: only
    // a dimension that still has a field can take the focus.
    for (size_t k = 1; k <= n; ++k) {
        const size_t i = (size_t(m_nQuotaCorrente) + k) % n;
        if (varek::EditedByUser(*list[i]) && i < m_arEdit.size()) {
            m_nQuotaCorrente = int32_t(i);
            m_arEdit[i]->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

int CSelDisegnoDlg::OnQuotaSuccessiva() {
    NextEditableField();
    return 1;
}

void CSelDisegnoDlg::OnSalvaModifiche() {
    m_bModificaQuote = false;
    CQuotaList& list = m_pComponente->m_ElencoQuote;
    for (size_t i = 0; i < m_arEdit.size(); ++i) {
        const QString text = m_arEdit[i]->text();
        if (i < list.size() && varek::EditedByUser(*list[i]))
            list[i]->Valore = varek::StrToDouble(text);
    }
    DistruggiEdit();
    m_pComponente->CalcolaValoreQuote(false);
    RedrawDialog();
    SetEditing(false);
}

void CSelDisegnoDlg::OnAnnullaModifiche() {
    DistruggiEdit();
    m_bModificaQuote = false;
    SetEditing(false);
}

void CSelDisegnoDlg::DistruggiEdit() {
    for (auto& edit : m_arEdit) {
        edit->hide();
        edit.reset();
    }
    m_arEdit.clear();
    m_arEdit.shrink_to_fit();
}
