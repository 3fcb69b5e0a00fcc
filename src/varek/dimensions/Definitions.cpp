// The parametric dimension definitions of coil drawings.

#include "framework/MessageBox.h"
#include "varek/data/Connection.h"
#include "varek/data/Errors.h"
#include "varek/data/RecordSet.h"
#include "varek/data/Statements.h"
#include "varek/dimensions/Loading.h"
#include "varek/expr/Numbers.h"

namespace varek {

bool LoadCoilDefinitions(ADOConn* conn, int32_t nIDDisegno, int32_t nParam2, int32_t nParam3, int32_t nParam4,
                         int32_t nTipo, const Evaluation& e) {
    if (nIDDisegno == -1)
        return false;
    CQuotaList& list = e.list;
    ClearList(list);

    std::vector<CVariant> params;
    if (nTipo != 2) {
        params = {CVariant::I4(nIDDisegno), CVariant::I4(nParam2), CVariant::I4(nParam3), CVariant::I4(nParam4),
                  CVariant::I4(nTipo)};
    } else if (nIDDisegno >= 9 && nIDDisegno <= 16) {
        AfxMessageBox(QStringLiteral("Disegno non paramido per batterie TRQ"), MB_OK);
        return false;
    } else {
        // The TRQ line's definitions do not depend on the geometry.
        params = {CVariant::I4(nIDDisegno), CVariant::I4(1), CVariant::I4(1), CVariant::I4(1), CVariant::I4(2)};
    }
    if (!conn)
        return false;

    try {
        CSnapshot snapshot(conn);
        ADORecSet rs(conn);
        rs.OpenQuery(adOpenKeyset, data::statements::CoilDefinitionsQuery(), &params, adLockReadOnly);
        const auto integer = [&rs](const char* column) { return rs.GetFieldValue(QLatin1String(column)).lVal; };
        const auto shortInt = [&rs](const char* column) { return int32_t(rs.GetFieldValue(QLatin1String(column)).iVal); };
        const auto text = [&rs](const char* column) { return rs.GetFieldValue(QLatin1String(column)).bstrVal; };
        // The standard formulas of the load share one token budget.
        const CalculationScope calculation(e.budget);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto q = std::make_unique<SQuotaInfo>();
            q->Variabile = integer("VARIABILE");
            q->IDMisuraStd = integer("IDMISURASTD");
            q->IDQuoteDis = integer("IDQUOTEDIS");
            q->Max = integer("MAX");
            q->Min = integer("MIN");
            q->Orientamento = shortInt("ORIENTAMENTO");
            q->PosX = shortInt("POSX");
            q->PosY = shortInt("POSY");
            q->PosXP = shortInt("POSXP");
            q->PosYP = shortInt("POSYP");
            q->Type = shortInt("TYPE");
            q->Descrizione = text("DESCRIZIONE");
            q->Expr = text("EXPR");
            q->ExprMin = text("EXPRMIN");
            q->ExprMax = text("EXPRMAX");
            q->ExprStd = text("EXPRSTD");

            switch (q->Variabile) {
            case 0:
                q->ValoreStd = rs.GetFieldValue(QStringLiteral("VALSTD")).dblVal;
                q->ValoreInt = TruncToInt32(q->ValoreStd);
                break;
            case -1:
            case 2:
                e.measure(q.get(), q->Variabile == -1 ? 10 : 20);
                q->ValoreStd = q->Valore;
                q->ValoreInt = TruncToInt32(q->Valore);
                break;
            default:
                break;
            }

            // Appended only afterwards: a reference in a standard formula
            // reaches the rows before this one.
            if (q->IDMisuraStd != 0)
                e.measure(q.get(), q->IDMisuraStd);
            else if (!q->ExprStd.isEmpty())
                q->Valore = StandardFormulaValue(q->ExprStd, e);
            else
                q->Valore = q->ValoreStd;
            list.push_back(std::move(q));
        }

        // Second-header protrusions start from the provider's first-header
        // measure, 10, not from the 20 asked for above; archives are drawn
        // to match.
        for (const auto& q : list) {
            if (q->Variabile != 2)
                continue;
            SQuotaInfo scratch;
            e.measure(&scratch, 10);
            q->ValoreStd = scratch.Valore;
            q->ValoreInt = TruncToInt32(scratch.Valore);
            q->Valore = double(q->ValoreInt);
        }
        return true;
    } catch (const CComError& ex) {
        ShowDatabaseError(ex);
    } catch (const std::exception& ex) {
        ReportException(ex);
    }
    ClearList(list);
    return false;
}

}  // namespace varek
