// Loading the dimension list of a section drawing.

#include "varek/data/Connection.h"
#include "varek/data/Errors.h"
#include "varek/data/RecordSet.h"
#include "varek/data/Statements.h"
#include "varek/dimensions/Loading.h"
#include "varek/expr/Numbers.h"

namespace varek {

void ClearList(CQuotaList& list) {
    // Swapping with an empty list frees the records and the storage; neither
    // can throw, so releasing the list never fails.
    CQuotaList().swap(list);
}

int32_t CoilKind(int32_t codiceBatteria) {
    if (codiceBatteria == 8 || codiceBatteria == 9 || codiceBatteria == 14)
        return 2;
    return codiceBatteria >= 28 ? 3 : 1;
}

SectionLoad LoadSectionDimensions(ADOConn* conn, int32_t idImg, const Measure& measure, CQuotaList& list) {
    ClearList(list);
    SectionLoad load;
    if (!conn)
        return load;
    try {
        ADORecSet rs(conn);
        const std::vector<CVariant> params{CVariant::I4(idImg)};
        rs.OpenQuery(adOpenKeyset, data::statements::DrawingDimensionsQuery(), &params, adLockOptimistic);
        load.found = !rs.IsEOF();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto q = std::make_unique<SQuotaInfo>();
            const double valoreStd = rs.GetFieldValue(QStringLiteral("VALORE STD")).dblVal;
            q->ValoreInt = TruncToInt32(valoreStd);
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
                measure(q.get(), q->IDMisuraStd);
            else
                q->Valore = valoreStd;
            list.push_back(std::move(q));
        }
        load.read = true;
    } catch (const CComError& e) {
        ShowDatabaseError(e);
    }
    return load;
}

}  // namespace varek
