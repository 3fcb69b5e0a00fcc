// The selection dialog: its templates built as widgets, its opening, data
// exchange and closing, and its showing for the component's SelectDrawing.

#include "varek/ui/SelDisegnoDlg.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "framework/MessageBox.h"
#include "framework/Module.h"
#include "varek/component/Selection.h"
#include "varek/component/VarekTRQ.h"
#include "varek/data/Connection.h"
#include "varek/data/Language.h"
#include "varek/data/Statements.h"
#include "varek/ui/Bitmaps.h"
#include "varek/ui/Controls.h"

namespace {

// What a record's flag shows in a check box: 0 to 2 as they are, anything
// else unchecked.
int CheckFromFlag(int32_t flag) { return flag >= 0 && flag <= 2 ? flag : BST_UNCHECKED; }

}  // namespace

CSelDisegnoDlg::CSelDisegnoDlg(CVarekTRQ* pComponente, QWidget* pParent)
    : CSelDisegnoDlg(pComponente, pParent, DialogTemplate(IDD_SELDISEGNO)) {}

CSelDisegnoDlg::CSelDisegnoDlg(CVarekTRQ* pComponente, QWidget* pParent, int)
    : CSelDisegnoDlg(pComponente, pParent, DialogTemplate(IDD_SELDISEGNO_BATT)) {}

CSelDisegnoDlg::CSelDisegnoDlg(CVarekTRQ* pComponente, QWidget* pParent, const SDialogTemplate& t)
    : QDialog(pParent),
      m_bSceltaCategoria(false),
      m_cmbCategoria(nullptr),
      m_cmbDisegno(nullptr),
      m_cmbOpzione(nullptr),
      m_ctlDisegno(nullptr),
      // Until the dialog opens, Cancel has the component's own identifiers
      // to put back.
      m_nIDOpzioneIniziale(pComponente->m_nIDOpzione),
      m_nIDDisegnoIniziale(pComponente->m_nIDDisegno),
      m_bModificaQuote(false),
      m_nOpzioneScelta(1),
      m_btnEditQuote(QString(), nullptr),
      m_btnSalva(QString(), nullptr),
      m_btnAnnulla(QString(), nullptr),
      m_pComponente(pComponente),
      m_pTemplate(&t) {
    m_Font.CreatePointFont(80, QStringLiteral("Arial"), nullptr);
    CreateControls();
    Connect();
    qApp->installEventFilter(this);
}

CSelDisegnoDlg::~CSelDisegnoDlg() {
    qApp->removeEventFilter(this);
    DistruggiEdit();
}

std::unique_ptr<CSelDisegnoDlg> CSelDisegnoDlg::Create(CVarekTRQ* pComponente, QWidget* pParent) {
    if (pComponente->m_nModo == 1)
        return std::make_unique<CSelDisegnoDlg>(pComponente, pParent, 0);
    return std::make_unique<CSelDisegnoDlg>(pComponente, pParent);
}

void CSelDisegnoDlg::CreateControls() {
    const SDialogTemplate& t = *m_pTemplate;
    setFont(DialogFont(t));
    m_Units = DialogBaseUnits(font());
    setWindowTitle(QString::fromLatin1(t.caption));
    const CRect client = m_Units.MapDialogRect(0, 0, t.cx, t.cy);
    setFixedSize(client.Width(), client.Height());

    const std::map<int, QWidget*> attached = {
        {IDC_CMB_CATEGORIA, &m_cmbCategoria}, {IDC_CMB_DISEGNO, &m_cmbDisegno},  {IDC_CMB_OPZIONE, &m_cmbOpzione},
        {IDC_DISEGNO, &m_ctlDisegno},         {IDC_EDIT_QUOTE, &m_btnEditQuote}, {IDC_SALVA, &m_btnSalva},
        {IDC_ANNULLA, &m_btnAnnulla},
    };

    // Every control joins the dialog in the template's order, the members
    // too, so the keyboard goes through them in that order and the dialog
    // opens on the first, OK.
    const QFontMetrics fm(font());
    for (const SDialogItem& item : t) {
        const QString text = QString::fromLatin1(item.text);
        CRect r = m_Units.MapDialogRect(item.x, item.y, item.cx, item.cy);
        const auto found = attached.find(item.nID);
        QWidget* w = found != attached.end() ? found->second : nullptr;
        switch (item.kind) {
        case ControlKind::DefPushButton:
        case ControlKind::PushButton: {
            auto* b = new QPushButton(text, this);
            b->setDefault(item.kind == ControlKind::DefPushButton);
            w = b;
            break;
        }
        case ControlKind::OwnerDrawButton:
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                b->setText(text);
            break;
        case ControlKind::EtchedFrame:
            if (!w) {
                auto* f = new QFrame(this);
                f->setFrameStyle(QFrame::Box | QFrame::Sunken);
                w = f;
            }
            break;
        case ControlKind::Text: {
            auto* l = new QLabel(text, this);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            l->setWordWrap(true);
            w = l;
            break;
        }
        case ControlKind::DropDownCombo: {
            // The template's height is that of the dropped list; the
            // closed box is as high as its font makes it.
            auto* c = static_cast<QComboBox*>(w);
            if (!c)
                break;
            const int closed = c->sizeHint().height();
            c->setMaxVisibleItems(std::max(1, (r.Height() - closed) / fm.height()));
            r.bottom = r.top + closed;
            break;
        }
        case ControlKind::RadioGroupStart:
        case ControlKind::Radio:
            w = new CDialogRadioButton(text, this);
            break;
        case ControlKind::CheckBox:
            w = new CDialogCheckBox(text, this);
            break;
        }
        if (!w)
            continue;
        w->setParent(this);
        // Static controls let clicks through to what lies below them, as the
        // radio buttons inside the etched frame.
        if (item.kind == ControlKind::EtchedFrame || item.kind == ControlKind::Text)
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->setGeometry(r.left, r.top, r.Width(), r.Height());
        w->setEnabled(!(item.state & kDisabled));
        w->setVisible(!(item.state & kHidden));
        if (item.nID != IDC_STATIC)
            m_Controls[item.nID] = w;
    }
    // A member the template does not place stays hidden, as a member
    // without a window would.
    for (const auto& [id, w] : attached) {
        if (!w->parentWidget()) {
            w->setParent(this);
            w->hide();
        }
    }
}

void CSelDisegnoDlg::Connect() {
    connect(&m_btnEditQuote, &QAbstractButton::clicked, this, [this] { OnEditQuote(); });
    connect(&m_btnSalva, &QAbstractButton::clicked, this, [this] { OnSalvaModifiche(); });
    connect(&m_btnAnnulla, &QAbstractButton::clicked, this, [this] { OnAnnullaModifiche(); });
    // activated: the user's choices only, as the framework notifies them;
    // filling and selecting from code changes nothing.
    connect(&m_cmbOpzione, &QComboBox::activated, this, [this] { OnSelchangeOpzione(); });
    connect(&m_cmbDisegno, &QComboBox::activated, this, [this] { OnSelchangeDisegno(); });
    connect(&m_cmbCategoria, &QComboBox::activated, this, [this] { OnSelchangeCategoria(); });
    if (auto* ok = qobject_cast<QPushButton*>(GetDlgItem(IDOK)))
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    if (auto* cancel = qobject_cast<QPushButton*>(GetDlgItem(IDCANCEL)))
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    const std::pair<int, void (CSelDisegnoDlg::*)()> handlers[] = {
        {IDC_A1, &CSelDisegnoDlg::OnDisposizione},
        {IDC_A2, &CSelDisegnoDlg::OnDisposizione},
        {IDC_A5, &CSelDisegnoDlg::OnDisposizione},
        {IDC_A6, &CSelDisegnoDlg::OnDisposizione},
        {IDC_PIASTRE_ESTERNE, &CSelDisegnoDlg::OnPiastreEsterne},
        {IDC_FLANGE_SALDARE, &CSelDisegnoDlg::OnFlangeSaldare},
        {IDC_FLANGE_FILETTATE, &CSelDisegnoDlg::OnFlangeFilettate},
        {IDC_BACINELLA_PIANA, &CSelDisegnoDlg::OnBacinellaPiana},
        {IDC_BACINELLA_INCLINATA, &CSelDisegnoDlg::OnBacinellaInclinata},
        {IDC_SEPARATORE, &CSelDisegnoDlg::OnSeparatore},
        {IDC_BORDO_ALTO, &CSelDisegnoDlg::OnBordoAlto},
        {IDC_BACINELLA_INTERMEDIA, &CSelDisegnoDlg::OnBacinellaIntermedia},
    };
    for (const auto& [id, handler] : handlers)
        if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
            connect(b, &QAbstractButton::clicked, this, [this, h = handler] { (this->*h)(); });
}

QWidget* CSelDisegnoDlg::GetDlgItem(int nID) const {
    const auto it = m_Controls.find(nID);
    return it == m_Controls.end() ? nullptr : it->second;
}

CDialogCheckBox* CSelDisegnoDlg::CheckBox(int nID) const { return dynamic_cast<CDialogCheckBox*>(GetDlgItem(nID)); }

int CSelDisegnoDlg::IsDlgButtonChecked(int nID) const {
    if (const CDialogCheckBox* c = CheckBox(nID))
        return c->GetCheck();
    if (const auto* b = qobject_cast<const QAbstractButton*>(GetDlgItem(nID)))
        return b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    return BST_UNCHECKED;
}

void CSelDisegnoDlg::CheckDlgButton(int nID, int nCheck) {
    if (CDialogCheckBox* c = CheckBox(nID)) {
        c->SetCheck(nCheck);
    } else if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(nID))) {
        // A radio button of an exclusive group refuses to be unchecked.
        const bool exclusive = b->autoExclusive();
        b->setAutoExclusive(false);
        b->setChecked(nCheck == BST_CHECKED);
        b->setAutoExclusive(exclusive);
    }
}

void CSelDisegnoDlg::CheckRadioButton(int nFirst, int nLast, int nID) {
    for (int id = nFirst; id <= nLast; ++id)
        CheckDlgButton(id, id == nID ? BST_CHECKED : BST_UNCHECKED);
}

int CSelDisegnoDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void CSelDisegnoDlg::DoDataExchange(bool bSaveAndValidate) {
    // The controls were attached to their members when the template was
    // built. The boxes show the options record; what they hold is read by
    // their handlers, never written back here.
    if (!bSaveAndValidate) {
        const SOpzioniDisegno none;
        const SOpzioniDisegno& o = m_pComponente->m_pOpzioni ? *m_pComponente->m_pOpzioni : none;
        CheckDlgButton(IDC_BACINELLA_PIANA, CheckFromFlag(o.BacinellaPiana));
        CheckDlgButton(IDC_PIASTRE_ESTERNE, CheckFromFlag(o.PiastreEsterne));
        CheckDlgButton(IDC_SEPARATORE, o.TipoSeparatore != 0 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_BACINELLA_INCLINATA, CheckFromFlag(o.BacinellaInclinata));
        CheckDlgButton(IDC_BORDO_ALTO, CheckFromFlag(o.BordoAlto));
    }
    if (m_pComponente->m_nModo != 1) {
        if (bSaveAndValidate)
            m_nOpzioneScelta = m_cmbOpzione.RetrieveValue();
        else
            m_cmbOpzione.SelectValue(m_nOpzioneScelta);
    }
}

bool CSelDisegnoDlg::UpdateData(bool bSaveAndValidate) {
    DoDataExchange(bSaveAndValidate);
    return true;
}

bool CSelDisegnoDlg::OnInitDialog() {
    CVarekTRQ& c = *m_pComponente;
    UpdateData(false);

    m_ctlDisegno.m_pDib = c.GetDisegnoBMP(1);
    m_ctlDisegno.m_pElencoQuote = &c.m_ElencoQuote;
    m_ctlDisegno.m_pDisponibile = &c.m_bDisegnoDisponibile;

    m_btnEditQuote.LoadBitmaps(IDB_EDIT_QUOTE, IDB_EDIT_QUOTE, IDB_EDIT_QUOTE);
    m_btnSalva.LoadBitmaps(IDB_SALVA, IDB_SALVA, IDB_SALVA);
    m_btnAnnulla.LoadBitmaps(IDB_ANNULLA, IDB_ANNULLA, IDB_ANNULLA);
    m_btnEditQuote.SetAlign(1);
    m_btnSalva.SetAlign(1);
    m_btnAnnulla.SetAlign(1);

    m_nIDOpzioneIniziale = c.m_nIDOpzione;
    m_nIDDisegnoIniziale = c.m_nIDDisegno;

    if (c.m_pGeomHost)
        setWindowTitle(c.m_pGeomHost->Nome);

    if (c.m_nIDOpzione == 3)
        for (int id : {IDC_BACINELLA_PIANA, IDC_BACINELLA_INTERMEDIA, IDC_BACINELLA_INCLINATA, IDC_SEPARATORE})
            if (QWidget* w = GetDlgItem(id))
                w->setEnabled(false);

    // The lists filled here and the drawing the first choice loads read one
    // version of the archive.
    CSnapshot snapshot(c.m_pConnDisegni);
    if (c.m_nModo == 1) {
        m_cmbDisegno.SetColumns(c.m_pConnDisegni, 0, 1);
        m_cmbDisegno.Open(varek::data::statements::EveryDrawing(), CDAOCombo::kStatement, 0);
        m_cmbDisegno.Load(0, nullptr, nullptr);
        m_cmbDisegno.SelectValue(c.m_nIDDisegno);
    } else {
        if (m_bSceltaCategoria) {
            m_cmbCategoria.SetColumns(c.m_pConnDisegni, 0, 1);
            m_cmbCategoria.Open(varek::data::statements::Categories(), CDAOCombo::kStatement, 0);
            m_cmbCategoria.Load(0, nullptr, nullptr);
            m_cmbCategoria.SelectValue(c.m_nCategoria);
            m_cmbCategoria.show();
        }
        m_cmbOpzione.SetColumns(c.m_pConnDisegni, 0, 1);
        m_cmbOpzione.Open(varek::data::statements::CategoryOptionsQuery(), CDAOCombo::kStoredQuery, c.m_nCategoria);
        m_cmbOpzione.Load(0, nullptr, nullptr);
        if (c.m_nIDOpzione != -1)
            m_cmbOpzione.SelectValue(c.m_nIDOpzione);
        FillDrawingCombo();
        m_cmbDisegno.SelectValue(m_nIDDisegnoIniziale);

        // The variant code: construction offsets first, then what is left
        // is the arrangement.
        int32_t code = c.m_nVariante;
        if (code >= 10 && code <= 29)
            CheckDlgButton(IDC_PIASTRE_ESTERNE, BST_CHECKED);
        if (code >= 30 && code <= 49)
            CheckDlgButton(IDC_FLANGE_SALDARE, BST_CHECKED);
        if (code >= 50 && code <= 69)
            CheckDlgButton(IDC_FLANGE_FILETTATE, BST_CHECKED);
        while (code > 10)
            code -= 10;
        while (code < 0)
            code += 10;
        switch (code) {
        case 1: CheckDlgButton(IDC_A1, BST_CHECKED); break;
        case 2: CheckDlgButton(IDC_A2, BST_CHECKED); break;
        case 3:
        case 4:
        case 5: CheckDlgButton(IDC_A5, BST_CHECKED); break;
        case 6: CheckDlgButton(IDC_A6, BST_CHECKED); break;
        default: break;
        }
    }

    if (c.m_nCategoria == 4)
        for (int id : {IDC_BACINELLA_PIANA, IDC_BACINELLA_INCLINATA, IDC_SEPARATORE, IDC_BACINELLA_INTERMEDIA})
            if (QWidget* w = GetDlgItem(id))
                w->hide();

    if (c.m_pLanguage) {
        const std::pair<int, int32_t> texts[] = {
            {IDC_BACINELLA_PIANA, 43070}, {IDC_BACINELLA_INCLINATA, 43080}, {IDC_PIASTRE_ESTERNE, 43000},
            {IDC_SEPARATORE, 43060},      {IDC_BACINELLA_INTERMEDIA, 43100}, {IDC_BORDO_ALTO, 43030},
            {IDC_LBL_CATEGORIA, 22040},   {IDC_LBL_TIPO_DISEGNO, 22050},
        };
        QString storage;
        for (const auto& [id, descr] : texts) {
            const QString text(c.m_pLanguage->GetDescrizione(descr, storage), -1);
            if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
                b->setText(text);
            else if (auto* l = qobject_cast<QLabel*>(GetDlgItem(id)))
                l->setText(text);
        }
    }
    return true;
}

void CSelDisegnoDlg::FillDrawingCombo() {
    CVarekTRQ& c = *m_pComponente;
    m_cmbDisegno.SetColumns(c.m_pConnDisegni, 0, 1);
    const QString sql = varek::data::statements::OptionDrawings(m_cmbOpzione.RetrieveValue(), c.m_nCategoria);
    m_cmbDisegno.Open(sql, CDAOCombo::kStatement, 0);
    m_cmbDisegno.Load(0, nullptr, nullptr);
}

void CSelDisegnoDlg::OnOK() {
    CVarekTRQ& c = *m_pComponente;
    // An empty list names no drawing: the component keeps the one it shows
    // rather than taking -1 from a list the user never chose from. A list
    // with entries gives its selection, -1 when none is selected.
    if (m_cmbDisegno.count() > 0)
        c.m_nIDDisegno = m_cmbDisegno.RetrieveValue();
    if (c.m_nModo != 1 && m_cmbOpzione.count() > 0)
        c.m_nIDOpzione = m_cmbOpzione.RetrieveValue();
    UpdateData(true);
    QDialog::accept();
}

void CSelDisegnoDlg::OnCancel() {
    CVarekTRQ& c = *m_pComponente;
    c.m_nIDDisegno = m_nIDDisegnoIniziale;
    if (c.m_nModo != 1)
        c.m_nIDOpzione = m_nIDOpzioneIniziale;
    QDialog::reject();
}

void CSelDisegnoDlg::accept() { OnOK(); }

void CSelDisegnoDlg::reject() { OnCancel(); }

void CSelDisegnoDlg::showEvent(QShowEvent* event) {
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

bool CSelDisegnoDlg::event(QEvent* event) {
    if (event->type() == kQuotaSuccessivaEvent) {
        OnQuotaSuccessiva();
        return true;
    }
    return QDialog::event(event);
}

bool CSelDisegnoDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // The dialog and its controls only: an open drop-down list is a window
    // of its own, where Enter picks the entry.
    if (!w || (w != this && !isAncestorOf(w)))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat())
        OnQuotaSuccessiva();
    return true;
}

namespace {

void ShowSelection(CVarekTRQ& component, QWidget* pParent, int32_t nSceltaCategoria) {
    // Widgets need a QApplication; a host without one has no dialog to show.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    std::unique_ptr<CSelDisegnoDlg> dlg = CSelDisegnoDlg::Create(&component, pParent);
    dlg->m_bSceltaCategoria = nSceltaCategoria != 0;
    dlg->DoModal();
}

void Start() { varek::SetDrawingSelector(&ShowSelection); }

void Stop() { varek::SetDrawingSelector(nullptr); }

// The component's SelectDrawing shows this dialog while the library is loaded.
const CExtensionModule g_module("varek dialog", &Start, &Stop);

}  // namespace
