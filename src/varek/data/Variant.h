#pragma once

// Column values as the callers read them: a type tag and typed members,
// read without conversion. The numeric members share eight value bytes that
// start zeroed, so a NULL (or EMPTY) value reads 0 through any numeric
// member and no text through bstrVal.

#include <cstdint>

#include <QByteArray>
#include <QString>

#include "varek/varek_export.h"

enum VARTYPE : uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_UI1 = 17,
    VT_UI1_ARRAY = 0x2000 | 17,  // VT_ARRAY | VT_UI1: bytes (GUID, binary and OLE columns)
};

// Booleans are stored as the platform stores them: true is -1.
constexpr int16_t VARIANT_TRUE = -1;
constexpr int16_t VARIANT_FALSE = 0;

struct VAREK_EXPORT CVariant {
    VARTYPE vt = VT_EMPTY;
    union {
        int16_t iVal;     // VT_I2
        int32_t lVal;     // VT_I4
        float fltVal;     // VT_R4
        double dblVal;    // VT_R8
        int64_t cyVal;    // VT_CY: the amount in ten-thousandths, exactly
        double date;      // VT_DATE: days since 30 December 1899, the time as the fraction
        int16_t boolVal;  // VT_BOOL: VARIANT_TRUE or VARIANT_FALSE
        int32_t scode;    // VT_ERROR
        uint8_t bVal;     // VT_UI1
        uint64_t bytes = 0;
    };
    QString bstrVal;      // VT_BSTR
    QByteArray parray;    // VT_UI1_ARRAY

    static CVariant Empty() { return {}; }
    static CVariant Null() {
        CVariant v;
        v.vt = VT_NULL;
        return v;
    }
    static CVariant I2(int16_t x) {
        CVariant v;
        v.vt = VT_I2;
        v.iVal = x;
        return v;
    }
    static CVariant I4(int32_t x) {
        CVariant v;
        v.vt = VT_I4;
        v.lVal = x;
        return v;
    }
    static CVariant R8(double x) {
        CVariant v;
        v.vt = VT_R8;
        v.dblVal = x;
        return v;
    }
    static CVariant Bstr(QString s) {
        CVariant v;
        v.vt = VT_BSTR;
        v.bstrVal = std::move(s);
        return v;
    }
    static CVariant R4(float x) {
        CVariant v;
        v.vt = VT_R4;
        v.fltVal = x;
        return v;
    }
    static CVariant Cy(int64_t tenThousandths) {
        CVariant v;
        v.vt = VT_CY;
        v.cyVal = tenThousandths;
        return v;
    }
    static CVariant Date(double days) {
        CVariant v;
        v.vt = VT_DATE;
        v.date = days;
        return v;
    }
    static CVariant UI1(uint8_t x) {
        CVariant v;
        v.vt = VT_UI1;
        v.bVal = x;
        return v;
    }
    static CVariant Bytes(QByteArray b) {
        CVariant v;
        v.vt = VT_UI1_ARRAY;
        v.parray = std::move(b);
        return v;
    }
    static CVariant Bool(bool b) {
        CVariant v;
        v.vt = VT_BOOL;
        v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    }
};
