// Values stored with the host's calculations, and the standard values a
// drawing's values start from.

#include "varek/data/Connection.h"
#include "varek/data/Errors.h"
#include "varek/data/RecordSet.h"
#include "varek/data/Statements.h"
#include "varek/dimensions/Loading.h"

namespace varek {

bool LoadStoredValues(ADOConn* pConn, bool passed, int32_t nIDCalcolo, int32_t category, CQuotaList& list) {
    try {
        // Both tries read one version of the archive, so the values put
        // back never mix two of the host's saves.
        CSnapshot snapshot(pConn);
        ADORecSet rs(pConn);
        const QString sql = data::statements::StoredValues(nIDCalcolo, category);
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
            for (const auto& q : list) {
                if (q->IDQuoteDis != id || !ClaimsStoredRow(*q))
                    continue;
                // The first that qualifies decides: one always calculated
                // takes nothing, and the row is done.
                if (!AlwaysCalculated(*q)) {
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

void ApplyStandardValues(const Evaluation& e) {
    for (size_t i = 0; i < e.list.size(); ++i) {
        SQuotaInfo* q = e.list[i].get();
        if (q->Variabile == -1)
            e.measure(q, 10);
        else if (q->Variabile == 2)
            e.measure(q, 20);
        if (q->IDMisuraStd != 0)
            e.measure(q, q->IDMisuraStd);
        else if (!q->ExprStd.isEmpty() && q->Valore == 0)
            q->Valore = StandardFormulaValue(q->ExprStd, e);
    }
}

}  // namespace varek
