// Working out the values of the dimension list.

#include "varek/component/VarekTRQ.h"

void CVarekTRQ::GetVal(SQuotaInfo* pQuota, int32_t nIDMisura) {
    if (m_pProvider)
        m_pProvider->GetVal(pQuota, nIDMisura);
}

double CVarekTRQ::PostfixValue(const QString& strExpr) {
    m_Calculator.Clear();
    return ComputeExpression(strExpr) ? m_Calculator.GetTop() : 0.0;
}

void CVarekTRQ::CalcolaValoreQuote(bool bForzato) {
    // The whole pass shares one token budget: a formula's cost grows with
    // the formulas it refers to, and the pass evaluates one per dimension.
    const CCalculationScope calculation(*this);
    // By index: a provider may be slow but never changes the list, and
    // formulas only change values, so the records stay where they are.
    for (size_t i = 0; i < m_ElencoQuote.size(); ++i) {
        SQuotaInfo* q = m_ElencoQuote[i].get();
        const bool runs = q->Type == 1 || (q->Type == 0 && q->Valore == 0) || bForzato;
        if (!q->Expr.isEmpty() && runs)
            q->Valore = PostfixValue(q->Expr);
        if (bForzato && !q->ExprStd.isEmpty())
            q->Valore = PostfixValue(q->ExprStd);
        if ((q->IDMisuraStd != 0 && q->Type == 1) || bForzato)
            GetVal(q, q->IDMisuraStd);
        if (!q->Cond.isEmpty())
            q->ValoreCond = EvaluateExpression(q->Cond);
    }
}

CQuotaList* CVarekTRQ::GetElencoQuote() {
    CalcolaValoreQuote(false);
    return &m_ElencoQuote;
}
