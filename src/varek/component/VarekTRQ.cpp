// The component's members hand their work to the layers below: the
// calculation and the loading of dimensions, the display conditions, the
// painting.

#include "varek/component/VarekTRQ.h"

#include "framework/DC.h"
#include "framework/Profile.h"
#include "varek/data/Connection.h"
#include "varek/data/RecordSet.h"
#include "varek/dimensions/Calculation.h"
#include "varek/dimensions/Loading.h"
#include "varek/expr/Condition.h"
#include "varek/render/Drawing.h"

CVarekTRQ::CVarekTRQ(ADOConn* pConnCalcoli, ADOConn* pConnDisegni, QString strPath,
                     ADOConn* pConnCollettori, geom* pGeom, CLanguage* pLanguage)
    : m_nIDCliente(-1),
      m_pLanguage(pLanguage),
      m_bDisegnoDisponibile(true),
      m_pRsArchivio(nullptr),
      m_nVariante(1),
      m_pOpzioni(nullptr),
      m_pProvider(nullptr),
      m_pConnCollettori(pConnCollettori),
      m_pGeomHost(pGeom),
      m_strPath(std::move(strPath)),
      m_nIDDisegno(-1),
      m_nIDOpzione(-1),
      m_pConnCalcoli(pConnCalcoli),
      m_pConnDisegni(pConnDisegni ? pConnDisegni : pConnCalcoli) {}

CVarekTRQ::~CVarekTRQ() {
    CloseRecordset();
    ClearMemStruct();
}

void CVarekTRQ::ClearMemStruct() { varek::ClearList(m_ElencoQuote); }

varek::Evaluation CVarekTRQ::Evaluation() { return {m_ElencoQuote, m_Calculator, m_Measure, m_Budget}; }

void CVarekTRQ::GetVal(SQuotaInfo* pQuota, int32_t nIDMisura) {
    if (m_pProvider)
        m_pProvider->GetVal(pQuota, nIDMisura);
}

bool CVarekTRQ::ComputeExpression(QString strExpr) { return varek::ComputePostfix(std::move(strExpr), Evaluation()); }

varek::ConditionQuantities CVarekTRQ::Quantities() const {
    // Without a geometry or an options record attached the quantities read
    // 0: the condition still evaluates instead of failing.
    varek::ConditionQuantities quantities;
    quantities.idImg = m_nIDDisegno;
    quantities.nColl = m_pGeom ? m_pGeom->NCOLL : 0;
    quantities.nc = m_pGeom ? m_pGeom->NC : 0;
    quantities.canale = m_pOpzioni && m_pOpzioni->Canale ? 1 : 0;
    return quantities;
}

QString CVarekTRQ::PrepareCondition(QString strCond) const {
    return varek::PrepareCondition(std::move(strCond), Quantities());
}

double CVarekTRQ::EvaluateExpression(QString strCond) {
    return varek::EvaluateCondition(std::move(strCond), Quantities()).value;
}

void CVarekTRQ::CalcolaValoreQuote(bool bForzato) {
    varek::UpdateValues(bForzato, Evaluation(), [this](const QString& cond) { return EvaluateExpression(cond); });
}

CQuotaList* CVarekTRQ::GetElencoQuote() {
    CalcolaValoreQuote(false);
    return &m_ElencoQuote;
}

bool CVarekTRQ::LoadQuoteInfo(int32_t nIDDisegno, int32_t nParam2, int32_t nParam3, int32_t nParam4, int32_t nTipo) {
    return varek::LoadCoilDefinitions(m_pConnDisegni, nIDDisegno, nParam2, nParam3, nParam4, nTipo, Evaluation());
}

bool CVarekTRQ::CaricaValoriQuote(ADOConn* pConn, int32_t nIDCalcolo) {
    if (nIDCalcolo == -1)
        nIDCalcolo = m_nIDCalcolo;
    if (nIDCalcolo == -1)
        return false;
    const bool passed = pConn != nullptr;
    if (!pConn)
        pConn = m_pConnCalcoli;
    if (!pConn)
        return false;
    return varek::LoadStoredValues(pConn, passed, nIDCalcolo, m_nCategoria, m_ElencoQuote);
}

bool CVarekTRQ::CreaElencoQuote(COtherClass* pProvider, ADOConn* pConn, bool bValoriSalvati) {
    m_pProvider = pProvider;
    varek::ApplyStandardValues(Evaluation());
    if (!bValoriSalvati)
        return true;
    // Stored values come after the standard ones and before the update, so
    // a stored nonzero value of a type-0 dimension survives it.
    const bool stored = CaricaValoriQuote(pConn, -1);
    CalcolaValoreQuote(false);
    return stored;
}

void CVarekTRQ::ImpostaSporgenzeCollettori(int32_t nRanghi, int32_t, int32_t nCollettore1, int32_t nCollettore2,
                                           int32_t nTipoBatteria, ADOConn* pConn) {
    if (m_nModo != 1 || !m_pConnDisegni)
        return;
    varek::SetHeaderProtrusions(m_ElencoQuote, m_pConnDisegni, pConn, nRanghi, nCollettore1, nCollettore2, nTipoBatteria);
}

void CVarekTRQ::ReadPlacement() {
    m_bQuoteCaricate = true;
    // The archive stands on the current drawing's row. A host that closed
    // the archive keeps the placement it had.
    if (!m_pRsArchivio)
        return;
    m_nSizeX = m_pRsArchivio->GetFieldValue(QStringLiteral("SIZEX")).lVal;
    m_nOffsetY = m_pRsArchivio->GetFieldValue(QStringLiteral("OFFSETY")).lVal;
    m_nOffsetX = m_pRsArchivio->GetFieldValue(QStringLiteral("OFFSETX")).lVal;
}

bool CVarekTRQ::LoadElencoQuote() {
    if (m_nIDDisegno == -1)
        return false;
    // The dimensions of one version of the archive; the host that shows the
    // drawing learns from the load's record why they are missing.
    CSnapshot snapshot(m_pConnDisegni);
    const bool loaded = ReadElencoQuote();
    if (const varek::data::Status* refused = snapshot.Refusal())
        m_UltimoCaricamento.strRifiuto = refused->message;
    return loaded;
}

bool CVarekTRQ::ReadElencoQuote() {
    if (m_nModo == 1) {
        // The coil's definitions are selected by its geometry; without one
        // there is nothing to select them by.
        if (!m_pGeom)
            return false;
        ReadPlacement();
        return LoadQuoteInfo(m_nIDDisegno, m_pGeom->Ranghi, m_pGeom->ParametroQuote3, m_pGeom->Collettore1 + 1,
                             varek::CoilKind(m_pGeom->CodiceBatteria));
    }
    const varek::SectionLoad load = varek::LoadSectionDimensions(m_pConnDisegni, m_nIDDisegno, m_Measure, m_ElencoQuote);
    if (load.read)
        ReadPlacement();
    return load.found;
}

void CVarekTRQ::Draw(CDC* pDC, CRect* pRect, bool bQuote, int16_t nSlot) {
    const std::optional<CRect> r = varek::DrawPlacement(pRect, (nSlot == 2 ? m_Dib2 : m_Dib).GetSize(), m_nOffsetX,
                                                        m_nOffsetY, m_nSizeX);
    if (r)
        DrawDisQuote(pDC, *r, r->left, r->top, bQuote, nSlot);
}

void CVarekTRQ::DrawInRect(CDC* pDC, CRect* pRect, bool bQuote, int16_t nSlot) {
    // The test is on the first slot whichever is selected: the dialog and
    // hosts keep the current drawing there.
    if (!m_Dib.IsLoaded() || !pRect)
        return;
    const std::optional<FittedDrawing> fitted = varek::PaintFrameAndFit(pDC, *pRect,
                                                                        (nSlot == 2 ? m_Dib2 : m_Dib).GetSize());
    if (fitted && m_bDisegnoDisponibile)
        DrawDisQuote(pDC, fitted->rect, fitted->dx, fitted->dy, bQuote, nSlot);
}

void CVarekTRQ::DrawDisQuote(CDC* pDC, CRect rect, int32_t nOffsetX, int32_t nOffsetY, bool bQuote, int16_t nSlot) {
    const int fontH = bQuote ? GetProfileInt(QStringLiteral("Options"), QStringLiteral("FontH"), 100) : 0;
    varek::PaintDrawing(pDC, nSlot == 2 ? m_Dib2 : m_Dib, rect, nOffsetX, nOffsetY, bQuote ? &m_ElencoQuote : nullptr,
                        fontH);
}
