// How far a coil's headers protrude: from the default dimensions, or from
// the header's outside diameter.

#include "varek/data/Connection.h"
#include "varek/data/Errors.h"
#include "varek/data/RecordSet.h"
#include "varek/data/Statements.h"
#include "varek/dimensions/Loading.h"
#include "varek/expr/Numbers.h"

namespace varek {

namespace {

// To the nearest whole number, an exact half toward zero: 14.5 gives 14,
// -2.5 gives -2.
double RoundHalfTowardZero(double v) {
    const double t = double(TruncToInt32(v));
    if (v >= 0 && v - t > 0.5)
        return t + 1;
    if (v < 0 && v - t < -0.5)
        return t - 1;
    return t;
}

// The protrusion of header h from its outside diameter d: d + 110, to a
// multiple of 10, halves down.
double HeaderTableProtrusion(ADOConn* pConn, int32_t h) {
    ADORecSet rs(pConn);
    rs.Open(adOpenKeyset, data::statements::HeaderDiameter(h + 1, 1), adLockReadOnly, adCmdText);
    const double d = rs.GetFieldValue(0).dblVal;
    return 10 * RoundHalfTowardZero((d + 110) / 10);
}

}  // namespace

void SetHeaderProtrusions(CQuotaList& list, ADOConn* defaults, ADOConn* pConn, int32_t nRanghi, int32_t nCollettore1,
                          int32_t nCollettore2, int32_t nTipoBatteria) {
    SQuotaInfo* key = nullptr;
    for (const auto& q : list) {
        if (q->Variabile == -1)
            key = q.get();
    }
    if (!key || key->IDQuoteDis == 0)
        return;
    const auto set = [](SQuotaInfo* q, double v) {
        q->ValoreStd = v;
        q->Valore = v;
        q->ValoreInt = TruncToInt32(v);
    };

    // A failure while looking up ends the operation quietly: what was set
    // stays set, and the drawing shows the values it has.
    try {
        CSnapshot defaultsSnapshot(defaults);
        CSnapshot headers(pConn);
        // Every statement the headers may need, so that a server answers
        // them in one round trip.
        QStringList defaultsAhead;
        QStringList headersAhead;
        for (const int32_t header : {nCollettore1, nCollettore2}) {
            defaultsAhead << data::statements::DefaultProtrusion(key->IDQuoteDis, header, nRanghi, 1, nTipoBatteria);
            headersAhead << data::statements::HeaderDiameter(header + 1, 1);
        }
        if (defaults)
            defaults->Prefetch(pConn == defaults ? defaultsAhead + headersAhead : defaultsAhead);
        if (pConn && pConn != defaults)
            pConn->Prefetch(headersAhead);
        ADORecSet rs(defaults);
        const auto protrusion = [&](int32_t header, double fallback) {
            rs.Open(adOpenKeyset, data::statements::DefaultProtrusion(key->IDQuoteDis, header, nRanghi, 1, nTipoBatteria),
                    adLockReadOnly, adCmdText);
            if (!rs.IsEOF())
                return rs.GetFieldValue(QStringLiteral("VALORE")).dblVal;
            return pConn ? HeaderTableProtrusion(pConn, header) : fallback;
        };
        double v = protrusion(nCollettore1, 0);
        set(key, v);
        if (nCollettore2 != nCollettore1)
            v = protrusion(nCollettore2, v);
        for (const auto& q : list) {
            if (q->Variabile == 2)
                set(q.get(), v);
        }
    } catch (const CComError&) {
    } catch (const std::exception&) {
    }
}

}  // namespace varek
