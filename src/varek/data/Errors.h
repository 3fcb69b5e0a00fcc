#pragma once

// Result codes, the error object a failed database call leaves behind, the
// error our data layer raises, and the two reports that show them.
//
//   try {
//       rs.OpenQuery(adOpenKeyset, QStringLiteral("QUOTE PER DISEGNO"), &params, adLockOptimistic);
//   } catch (const CComError& e) {
//       ShowDatabaseError(e);   // " Error: -2147217865 Msg: ... Description: ..."
//   }
//
// Codes keep their COM values, so old reports, tools and archives agree
// on what a number means.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "varek/varek_export.h"

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
constexpr HRESULT DB_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x80040E10u);
constexpr HRESULT DB_E_ERRORSINCOMMAND = static_cast<HRESULT>(0x80040E14u);
constexpr HRESULT DB_E_NOINDEX = static_cast<HRESULT>(0x80040E35u);
constexpr HRESULT DB_E_NOTABLE = static_cast<HRESULT>(0x80040E37u);
// The recordset was asked to do something that needs an open result.
constexpr HRESULT adErrObjectClosed = static_cast<HRESULT>(0x800A0E78u);

namespace varek::data {

// One error record of the database engine: what it said, its own code and
// the SQL state ("42S02" for a missing table), with the engine's native
// code (SQLite's extended result code).
struct ProviderErrorRecord {
    HRESULT hr = S_OK;
    QString description;
    QString source;
    QString sqlState;
    int32_t nativeError = 0;
};

// The error object of the current thread: left by the call that failed
// last, taken by the report that shows it. Errors of the engine carry
// records; errors of the recordset itself (an operation on a closed
// result) carry none.
struct ErrorInfo {
    QString description;
    QString source;
    std::vector<ProviderErrorRecord> records;
};

// Replaces the current thread's error object.
VAREK_EXPORT void SetErrorInfo(ErrorInfo info);
// Takes the current thread's error object, leaving none; nullopt when no
// call has failed since it was last taken.
VAREK_EXPORT std::optional<ErrorInfo> GetErrorInfo();

}  // namespace varek::data

// The error our data layer raises to its caller: a missing stored query in
// OpenQuery. It carries the code and, when there is an error object, its
// source and description.
class VAREK_EXPORT CComError : public std::exception {
public:
    // An error without error object: source and description are empty.
    explicit CComError(HRESULT hr);
    CComError(HRESULT hr, QString source, QString description);

    HRESULT Error() const { return m_hr; }
    bool HasErrorInfo() const { return m_bErrorInfo; }
    const QString& Source() const { return m_strSource; }
    const QString& Description() const { return m_strDescription; }
    // "<source>: <description> (0x80040E37)", or "error 0x8007000E" without error object.
    const char* what() const noexcept override { return m_strWhat.c_str(); }

private:
    HRESULT m_hr;
    bool m_bErrorInfo;
    QString m_strSource;
    QString m_strDescription;
    std::string m_strWhat;
};

// The message for a code: the system message table's text, for the codes
// this layer raises that the table has (E_FAIL, E_OUTOFMEMORY, E_INVALIDARG,
// DISP_E_TYPEMISMATCH). Any other code, the OLE DB ones included, reads
// "IDispatch error #<n>" when it lies from 0x80040200 to 0x8004FFFF and n,
// its low 16 bits minus 0x200, is not 0 (DB_E_NOTABLE gives "IDispatch
// error #3127"); otherwise "Unknown error 0x<code in upper-case hex>".
VAREK_EXPORT QString SystemMessage(HRESULT hr);

// The database error box: " Error: <code in signed decimal> Msg: <system
// message> Description: <description>" in an owner-less box captioned with
// the error's source (empty: the system's default caption), OK only.
VAREK_EXPORT void ShowDatabaseError(const CComError& e);

// Shows the current thread's error object for a failure code hr and takes
// it; nothing for a code that is not a failure or when there is no error
// object. An object with records gives one owner-less box per record,
// under the system's default caption:
//   "\nErrorRecord:  HResult: 0x%08x\nDescription: %s\nSQLErrorInfo: %s\nSource: %s\nFile: %s, Line: %d\n"
// (without the SQLErrorInfo line when the record has no SQL state); an
// object without records one application box:
//   "\nErrorInfo:  HResult: 0x%08x, Description: %s\nSource:%s\n File: %s, Line: %d\n".
// The file is "RecordSet.cpp" and the line 243 in both.
VAREK_EXPORT void ReportProviderError(HRESULT hr);
