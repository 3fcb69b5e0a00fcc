// Values stored with the host's calculations, and the host's entry for
// building a drawing's values.

#include "varek/component/VarekTRQ.h"
#include "varek/data/Connection.h"
#include "varek/data/Errors.h"
#include "varek/data/RecordSet.h"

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

    try {
        // Both tries read one version of the archive, so the values put
        // back never mix two of the host's saves.
        CSnapshot snapshot(pConn);
        ADORecSet rs(pConn);
        const QString sql = QString::asprintf("SELECT * FROM QUOTE WHERE IDCALCOLO = %d AND TIPOCALCOLO = %d",
                                              nIDCalcolo, m_nCategoria);
        rs.Open(adOpenForwardOnly, sql, adLockReadOnly, adCmdText);
        if (rs.IsEOF()) {
            rs.Close();
            // A connection the caller passed gets a second try: its rows
            // may be written just now by the host.
            if (!passed)
                return false;
            rs.Open(adOpenForwardOnly, sql, adLockReadOnly, adCmdText);
            if (rs.IsEOF())
                return true;
        }
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const int32_t id = rs.GetFieldValue(QStringLiteral("IDQUOTEDIS")).lVal;
            for (const auto& q : m_ElencoQuote) {
                if (q->IDQuoteDis != id || !(q->Expr.isEmpty() || q->Type == 0))
                    continue;
                // The first that qualifies decides: a type-1 one takes
                // nothing, and the row is done.
                if (q->Type != 1) {
                    q->Valore = rs.GetFieldValue(QStringLiteral("VALORE")).dblVal;
                    q->ValoreTesto = rs.GetFieldValue(QStringLiteral("VALORES")).bstrVal;
                }
                break;
            }
        }
        return true;
    } catch (const CComError& e) {
        ShowDatabaseError(e);
        return false;
    }
}

bool CVarekTRQ::CreaElencoQuote(COtherClass* pProvider, ADOConn* pConn, bool bValoriSalvati) {
    m_pProvider = pProvider;
    for (size_t i = 0; i < m_ElencoQuote.size(); ++i) {
        SQuotaInfo* q = m_ElencoQuote[i].get();
        if (q->Variabile == -1)
            GetVal(q, 10);
        else if (q->Variabile == 2)
            GetVal(q, 20);
        if (q->IDMisuraStd != 0)
            GetVal(q, q->IDMisuraStd);
        else if (!q->ExprStd.isEmpty() && q->Valore == 0)
            q->Valore = StandardFormulaValue(q->ExprStd);
    }
    if (!bValoriSalvati)
        return true;
    // Stored values come after the standard ones and before the update, so
    // a stored nonzero value of a type-0 dimension survives it.
    const bool stored = CaricaValoriQuote(pConn, -1);
    CalcolaValoreQuote(false);
    return stored;
}
