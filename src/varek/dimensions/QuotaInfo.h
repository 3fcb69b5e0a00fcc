#pragma once

// One dimension of a drawing, and the host's provider of measured values.

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "varek/varek_export.h"

// A dimension: a number, or a short text, written on the drawing's bitmap at
// a fixed place. A new record has every number 0 and every text empty.
struct VAREK_EXPORT SQuotaInfo {
    int32_t IDQuoteDis = 0;   // key of stored values and default protrusions
    QString ValoreTesto;      // written instead of the number when not empty
    double Valore = 0;        // the value that is drawn
    double ValoreStd = 0;     // the standard value
    int32_t PosX = 0;         // where the value is written, in bitmap pixels;
    int32_t PosY = 0;         // both 0: not drawn
    int32_t PosXP = 0;        // second point, kept for the host
    int32_t PosYP = 0;
    int32_t Orientamento = 0; // 0 horizontal, otherwise vertical
    int32_t ValoreInt = 0;    // whole part of the standard value, kept for the host
    int32_t Min = 0;          // kept for the host
    int32_t Max = 0;
    int32_t IDMisuraStd = 0;  // the provider's measure giving the value; 0 for none
    int32_t IDQuota = 0;
    QString Expr;             // value formula, postfix
    QString ExprMin;          // kept for the host
    QString ExprMax;
    QString ExprStd;          // standard-value formula, postfix
    int32_t Type = 0;         // 1: always calculated; 0: while Valore is 0; other: forced only
    int32_t Variabile = 0;    // 0 fixed standard; -1 first header protrusion; 2 second
    QString Descrizione;      // kept for the host
    QString Cond;             // display condition, infix; empty: always drawn
    double ValoreCond = 0;    // last value of Cond; 0 hides the dimension
};

// The dimension list of a drawing, in load order. The component owns the
// records; a host reads them and never frees them.
using CQuotaList = std::vector<std::unique_ptr<SQuotaInfo>>;

// The host's value provider: it knows the measures of the current
// calculation. The component never owns it.
class VAREK_EXPORT COtherClass {
public:
    // Sets pQuota->Valore to the value of measure nIDMisura; may leave the
    // record unchanged. This is the first entry of the virtual table.
    virtual void GetVal(SQuotaInfo* pQuota, int32_t nIDMisura) = 0;

    virtual ~COtherClass() = default;
};
