// Loading the dimension list of the current drawing.

#include "varek/component/VarekTRQ.h"
#include "varek/data/Connection.h"
#include "varek/data/Errors.h"
#include "varek/data/RecordSet.h"
#include "varek/expr/Numbers.h"

namespace {

// Coil kind of the parametric definitions, from the geometry's coil type.
int32_t CoilKind(int32_t codiceBatteria) {
    if (codiceBatteria == 8 || codiceBatteria == 9 || codiceBatteria == 14)
        return 2;
    return codiceBatteria >= 28 ? 3 : 1;
}

}  // namespace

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
                             CoilKind(m_pGeom->CodiceBatteria));
    }

    ClearMemStruct();
    if (!m_pConnDisegni)
        return false;
    try {
        ADORecSet rs(m_pConnDisegni);
        const std::vector<CVariant> params{CVariant::I4(m_nIDDisegno)};
        rs.OpenQuery(adOpenKeyset, QStringLiteral("QUOTE PER DISEGNO"), &params, adLockOptimistic);
        const bool found = !rs.IsEOF();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto q = std::make_unique<SQuotaInfo>();
            const double valoreStd = rs.GetFieldValue(QStringLiteral("VALORE STD")).dblVal;
            q->ValoreInt = varek::TruncToInt32(valoreStd);
            q->IDMisuraStd = rs.GetFieldValue(QStringLiteral("ID VALORE")).lVal;
            q->IDQuoteDis = rs.GetFieldValue(QStringLiteral("IDQUOTEDIS")).lVal;
            q->IDQuota = rs.GetFieldValue(QStringLiteral("IDQUOTA")).lVal;
            q->Orientamento = rs.GetFieldValue(QStringLiteral("ORIENTAMENTO")).iVal;
            q->PosX = rs.GetFieldValue(QStringLiteral("POS X")).iVal;
            q->PosY = rs.GetFieldValue(QStringLiteral("POS Y")).iVal;
            q->Type = rs.GetFieldValue(QStringLiteral("TIPO QUOTA")).iVal;
            const CVariant formula = rs.GetFieldValue(QStringLiteral("FORMULA"));
            if (formula.vt != VT_NULL)
                q->Expr = formula.bstrVal;
            const CVariant cond = rs.GetFieldValue(QStringLiteral("COND"));
            // A condition of one character (a lone blank, typically) is none.
            if (cond.vt != VT_NULL && cond.bstrVal.size() > 1)
                q->Cond = cond.bstrVal;
            if (q->IDMisuraStd != 0)
                GetVal(q.get(), q->IDMisuraStd);
            else
                q->Valore = valoreStd;
            m_ElencoQuote.push_back(std::move(q));
        }
        ReadPlacement();
        return found;
    } catch (const CComError& e) {
        ShowDatabaseError(e);
        return false;
    }
}
