#pragma once

// The drawing selection dialog: the component's current drawing with its
// dimension values, and the choices of another drawing (by drawing type in
// coil mode; by category, option, drawing type and construction options in
// section mode), each applied to the component at once. "Edit Quote" lays
// edit fields over the values; OK keeps the chosen identifiers, Cancel puts
// back those the dialog found.
//
//   std::unique_ptr<CSelDisegnoDlg> dlg = CSelDisegnoDlg::Create(&component, parent);
//   dlg->m_bSceltaCategoria = true;
//   if (dlg->DoModal() == IDOK)
//       keep(component.GetIDDisegno());
//
// Hosts call CVarekTRQ::SelectDrawing, which does just this.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QDialog>
#include <QEvent>

#include "framework/DC.h"
#include "tolvex/DAOCombo.h"
#include "tolvex/EditH.h"
#include "varek/render/DrawingControl.h"
#include "varek/ui/DialogTemplate.h"
#include "varek/ui/TrackLookButton.h"

class CVarekTRQ;
class CDialogCheckBox;

class CSelDisegnoDlg : public QDialog {
public:
    // "Move to the next editable field", posted to the dialog; its
    // parameters are none.
    static constexpr QEvent::Type kQuotaSuccessivaEvent = QEvent::Type(QEvent::User + 300);
    // Identifier of the first edit field; the field of dimension i is 101 + i.
    static constexpr int kFirstEditID = 101;

    // Section mode: template 1000.
    CSelDisegnoDlg(CVarekTRQ* pComponente, QWidget* pParent);
    // Coil mode: template 1001. The integer is not used.
    CSelDisegnoDlg(CVarekTRQ* pComponente, QWidget* pParent, int nNonUsato);
    ~CSelDisegnoDlg() override;

    // The dialog for the component's mode: template 1001 in coil mode
    // (m_nModo 1), template 1000 otherwise.
    static std::unique_ptr<CSelDisegnoDlg> Create(CVarekTRQ* pComponente, QWidget* pParent);

    // Runs the dialog modally: IDOK or IDCANCEL.
    int DoModal();

    // The template the dialog was built from, and its dialog units.
    const SDialogTemplate& Template() const { return *m_pTemplate; }
    const SDialogUnits& Units() const { return m_Units; }
    // The control nID of the template; null when the template has none.
    QWidget* GetDlgItem(int nID) const;
    // The check state of button nID (BST_UNCHECKED, BST_CHECKED or
    // BST_INDETERMINATE); 0 for a control that is not a check box or radio.
    int IsDlgButtonChecked(int nID) const;
    void CheckDlgButton(int nID, int nCheck);
    // Checks nID and unchecks the other radio buttons from nFirst to nLast.
    void CheckRadioButton(int nFirst, int nLast, int nID);

    bool m_bSceltaCategoria;        // the category list is offered (section mode)
    CDAOCombo m_cmbCategoria;       // 1008
    CDAOCombo m_cmbDisegno;         // 1005
    CDAOCombo m_cmbOpzione;         // 1007, section mode only
    CDisegnoCtl m_ctlDisegno;       // 1001
    int32_t m_nIDOpzioneIniziale;   // the component's option when the dialog opened
    int32_t m_nIDDisegnoIniziale;   // the component's drawing when the dialog opened
    bool m_bModificaQuote;          // dimension editing in progress
    int32_t m_nOpzioneScelta;       // exchanged with the option list
    int32_t m_nQuotaCorrente = 0;   // the dimension whose field has the focus
    CTrackLookButton m_btnEditQuote;  // 1002
    CTrackLookButton m_btnSalva;      // 1003
    CTrackLookButton m_btnAnnulla;    // 1004
    CFont m_Font;                   // 8-point Arial, the edit fields' font
    int32_t m_nOffsetY = 0;         // the picture's place in the dialog's client area
    int32_t m_nOffsetX = 0;
    CVarekTRQ* m_pComponente;       // not owned
    std::vector<std::unique_ptr<CEditH>> m_arEdit;  // one field per dimension while editing

protected:
    // The value exchanges with the controls: the construction-option boxes
    // from the options record (loading only), the option list with
    // m_nOpzioneScelta.
    void DoDataExchange(bool bSaveAndValidate);
    bool UpdateData(bool bSaveAndValidate = true);
    bool OnInitDialog();
    void OnOK();
    void OnCancel();

    // The handlers of the choices.
    void OnSelchangeDisegno();
    void OnSelchangeOpzione();
    void OnSelchangeCategoria();
    void OnDisposizione();
    void OnPiastreEsterne();
    void OnFlangeSaldare();
    void OnFlangeFilettate();
    void OnBacinellaPiana();
    void OnBacinellaInclinata();
    void OnBacinellaIntermedia();
    void OnSeparatore();
    void OnBordoAlto();

    // Dimension editing.
    void OnEditQuote();
    void OnSalvaModifiche();
    void OnAnnullaModifiche();
    int OnQuotaSuccessiva();
    void DistruggiEdit();

    void accept() override;
    void reject() override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Enter is the dialog's own key: it neither presses OK nor closes the
    // dialog, and its release moves to the next edit field.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSelDisegnoDlg(CVarekTRQ* pComponente, QWidget* pParent, const SDialogTemplate& t);
    void CreateControls();
    void Connect();
    CDialogCheckBox* CheckBox(int nID) const;

    void FillDrawingCombo();
    bool Reload();
    void RedrawDialog();
    void RedrawPicture() { m_ctlDisegno.Invalidate(); }
    void ApplyPan();
    void SearchStandardDrawing();
    void NextEditableField();
    void SetEditing(bool bEditing);

    const SDialogTemplate* m_pTemplate;
    SDialogUnits m_Units;
    std::map<int, QWidget*> m_Controls;
    bool m_bInitialised = false;
};
