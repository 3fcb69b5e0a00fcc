// The choices of the selection dialog, each applied to the component at once
// so that the picture always shows the current choice. A choice that reads
// the archive reads one version of it: the lists, the drawing and its
// dimensions agree even while a writer commits.

#include "framework/WaitCursor.h"
#include "varek/component/VarekTRQ.h"
#include "varek/data/Connection.h"
#include "varek/data/RecordSet.h"
#include "varek/data/Statements.h"
#include "varek/ui/Controls.h"
#include "varek/ui/SelDisegnoDlg.h"

namespace {

int32_t Flag(bool on) { return on ? 1 : 0; }

}  // namespace

bool CSelDisegnoDlg::Reload() {
    CVarekTRQ& c = *m_pComponente;
    return c.LoadDrawing(c.m_nIDDisegno, false, c.m_pGeomHost, 1);
}

void CSelDisegnoDlg::RedrawDialog() {
    update();
    m_ctlDisegno.Invalidate();
}

void CSelDisegnoDlg::OnSelchangeDisegno() {
    CWaitCursor wait;
    CVarekTRQ& c = *m_pComponente;
    CSnapshot snapshot(c.m_pConnDisegni);
    c.LoadDrawing(m_cmbDisegno.RetrieveValue(), false, c.m_pGeomHost, 1);
    m_ctlDisegno.m_pDib = c.GetDisegnoBMP(1);
    c.LoadElencoQuote();
    c.CalcolaValoreQuote(true);
    if (c.m_nModo == 1 && c.m_pGeomHost) {
        const geom& g = *c.m_pGeomHost;
        c.ImpostaSporgenzeCollettori(g.Ranghi, g.DatoSporgenze, g.Collettore1, g.Collettore2, 1, c.m_pConnCollettori);
    }
    c.CalcolaValoreQuote(false);
    RedrawDialog();
}

void CSelDisegnoDlg::OnSelchangeOpzione() {
    CSnapshot snapshot(m_pComponente->m_pConnDisegni);
    UpdateData(true);
    FillDrawingCombo();
    OnSelchangeDisegno();
    m_cmbDisegno.setFocus();
}

void CSelDisegnoDlg::OnSelchangeCategoria() {
    CVarekTRQ& c = *m_pComponente;
    CSnapshot snapshot(c.m_pConnDisegni);
    COtherClass* provider = c.m_pProvider;
    c.SetDrawingType(m_cmbCategoria.RetrieveValue(), c.m_pGeom, -1, -1);
    c.CreaElencoQuote(provider, nullptr, true);
    m_cmbOpzione.SetColumns(c.m_pConnDisegni, 0, 1);
    m_cmbOpzione.Open(QStringLiteral("OPZIONI PER CATEGORIA"), CDAOCombo::kStoredQuery, c.m_nCategoria);
    m_cmbOpzione.Load(0, nullptr, nullptr);
    UpdateData(true);
    FillDrawingCombo();
    OnSelchangeDisegno();
    m_cmbDisegno.setFocus();
}

void CSelDisegnoDlg::OnDisposizione() {
    CVarekTRQ& c = *m_pComponente;
    const std::pair<int, int32_t> arrangements[] = {{IDC_A1, 1}, {IDC_A2, 2}, {IDC_A5, 5}, {IDC_A6, 6}};
    for (const auto& [id, number] : arrangements) {
        if (IsDlgButtonChecked(id) == BST_CHECKED) {
            c.m_nVariante = number;
            break;
        }
    }
    Reload();
    RedrawDialog();
    for (const auto& [id, number] : arrangements)
        if (c.m_nVariante == number)
            CheckRadioButton(IDC_A1, IDC_A6, id);
}

void CSelDisegnoDlg::OnPiastreEsterne() {
    CVarekTRQ& c = *m_pComponente;
    const bool checked = IsDlgButtonChecked(IDC_PIASTRE_ESTERNE) == BST_CHECKED;
    if (c.m_pOpzioni)
        c.m_pOpzioni->PiastreEsterne = Flag(checked);
    c.m_nVariante += checked ? 10 : -10;
    Reload();
    c.CalcolaValoreQuote(false);
    RedrawDialog();
}

void CSelDisegnoDlg::OnFlangeSaldare() {
    CVarekTRQ& c = *m_pComponente;
    if (IsDlgButtonChecked(IDC_FLANGE_FILETTATE) == BST_CHECKED) {
        CheckDlgButton(IDC_FLANGE_FILETTATE, BST_UNCHECKED);
        c.m_nVariante -= 50;
    }
    c.m_nVariante += IsDlgButtonChecked(IDC_FLANGE_SALDARE) == BST_CHECKED ? 30 : -30;
    Reload();
    RedrawDialog();
}

void CSelDisegnoDlg::OnFlangeFilettate() {
    CVarekTRQ& c = *m_pComponente;
    if (IsDlgButtonChecked(IDC_FLANGE_SALDARE) == BST_CHECKED) {
        CheckDlgButton(IDC_FLANGE_SALDARE, BST_UNCHECKED);
        c.m_nVariante -= 30;
    }
    c.m_nVariante += IsDlgButtonChecked(IDC_FLANGE_FILETTATE) == BST_CHECKED ? 50 : -50;
    Reload();
    RedrawDialog();
}

void CSelDisegnoDlg::ApplyPan() {
    CVarekTRQ& c = *m_pComponente;
    SOpzioniDisegno none;
    SOpzioniDisegno& o = c.m_pOpzioni ? *c.m_pOpzioni : none;
    o.BacinellaPiana = Flag(IsDlgButtonChecked(IDC_BACINELLA_PIANA) == BST_CHECKED);
    if (o.BacinellaPiana == 1)
        CheckDlgButton(IDC_BACINELLA_INCLINATA, BST_UNCHECKED);
    o.BacinellaInclinata = Flag(IsDlgButtonChecked(IDC_BACINELLA_INCLINATA) == BST_CHECKED);
    if (o.BacinellaInclinata == 1) {
        CheckDlgButton(IDC_BACINELLA_PIANA, BST_UNCHECKED);
        o.BacinellaPiana = 0;
    }
    if (!Reload()) {
        o.BacinellaPiana = 0;
        CheckDlgButton(IDC_BACINELLA_PIANA, BST_UNCHECKED);
        Reload();
    }
    c.CalcolaValoreQuote(true);
    RedrawPicture();
}

void CSelDisegnoDlg::OnBacinellaPiana() { ApplyPan(); }

void CSelDisegnoDlg::OnBacinellaInclinata() {
    CheckDlgButton(IDC_BACINELLA_PIANA, BST_UNCHECKED);
    ApplyPan();
}

void CSelDisegnoDlg::OnBacinellaIntermedia() {
    CVarekTRQ& c = *m_pComponente;
    SOpzioniDisegno none;
    SOpzioniDisegno& o = c.m_pOpzioni ? *c.m_pOpzioni : none;
    o.BacinellaIntermedia = IsDlgButtonChecked(IDC_BACINELLA_INTERMEDIA);
    if (!Reload()) {
        o.BacinellaIntermedia = 0;
        CheckDlgButton(IDC_BACINELLA_INTERMEDIA, BST_UNCHECKED);
        Reload();
    }
    c.CalcolaValoreQuote(true);
    RedrawPicture();
}

void CSelDisegnoDlg::OnSeparatore() {
    CVarekTRQ& c = *m_pComponente;
    if (SOpzioniDisegno* o = c.m_pOpzioni) {
        o->Separatore = IsDlgButtonChecked(IDC_SEPARATORE);
        if (o->Separatore == 0) {
            o->TipoSeparatore = 0;
        } else {
            o->TipoSeparatore = 3;
            o->DatoSeparatore = 0;
        }
    }
    SearchStandardDrawing();
    c.CalcolaValoreQuote(true);
    RedrawPicture();
}

void CSelDisegnoDlg::OnBordoAlto() {
    CVarekTRQ& c = *m_pComponente;
    UpdateData(true);
    if (c.m_pOpzioni)
        c.m_pOpzioni->BordoAlto = Flag(IsDlgButtonChecked(IDC_BORDO_ALTO) == BST_CHECKED);
    SearchStandardDrawing();
    c.CalcolaValoreQuote(false);
    RedrawDialog();
}

void CSelDisegnoDlg::SearchStandardDrawing() {
    CVarekTRQ& c = *m_pComponente;
    if (!c.m_pConnDisegni)
        return;
    const bool separatore = IsDlgButtonChecked(IDC_SEPARATORE) == BST_CHECKED;
    const bool bordoAlto = IsDlgButtonChecked(IDC_BORDO_ALTO) == BST_CHECKED;
    CSnapshot snapshot(c.m_pConnDisegni);
    ADORecSet rs(c.m_pConnDisegni);
    rs.Open(adOpenKeyset, varek::data::statements::StandardDrawing(c.m_nIDOpzione, c.m_nCategoria, separatore, bordoAlto),
            adLockOptimistic, adCmdText);
    if (!rs.IsEOF()) {
        m_cmbDisegno.SelectValue(rs.GetFieldValue(0).lVal);
        rs.Close();
        OnSelchangeDisegno();
    }
}
