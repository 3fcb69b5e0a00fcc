#pragma once

// The recordset wrapper every database read of the library goes through.
// (The data-layer work completes this header: the connection type, the
// engine behind it and the private members.)
//
//   ADORecSet rs(conn);
//   rs.Open(adOpenKeyset, QStringLiteral("SELECT * FROM CATEGORIA"), adLockReadOnly, adCmdText);
//   for (; !rs.IsEOF(); rs.MoveNext())
//       int id = rs.GetFieldValue(0).lVal;

#include <cstdint>
#include <vector>

#include <QString>

#include "varek/data/Variant.h"
#include "varek/varek_export.h"

class ADOConn;

enum : int32_t {
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3,
};
enum : int32_t {
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
};
enum : int32_t {
    adCmdText = 1,
    adCmdTable = 2,
    adCmdStoredProc = 4,
};

class VAREK_EXPORT ADORecSet {
public:
    explicit ADORecSet(ADOConn* pConn);
    ~ADORecSet();

    ADORecSet(const ADORecSet&) = delete;
    ADORecSet& operator=(const ADORecSet&) = delete;

    bool Open(int32_t cursorType, const QString& source, int32_t lockType, int32_t options);
    bool OpenQuery(int32_t cursorType, const QString& queryName,
                   const std::vector<CVariant>* pParams, int32_t lockType);
    void Close();
    bool IsEOF();
    void MoveNext();
    void MoveFirst();
    CVariant GetFieldValue(int32_t index);
    CVariant GetFieldValue(const QString& name);
    bool Find(const QString& criterion);
};
