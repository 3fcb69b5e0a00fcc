#pragma once

// The recordset wrapper every database read of the library goes through.
//
//   ADORecSet rs(conn);
//   rs.Open(adOpenKeyset, QStringLiteral("SELECT * FROM CATEGORIA"), adLockReadOnly, adCmdText);
//   for (; !rs.IsEOF(); rs.MoveNext())
//       int id = rs.GetFieldValue(0).lVal;
//
// Every cursor reads its whole result when it opens and holds it: Find, the
// filter and Seek work on those rows, and no lock on the database stays
// held between calls but a snapshot's (CSnapshot, Connection.h). The lock
// type is accepted and ignored, since nothing is ever written.
//
// A statement the database refuses is not reported: the recordset stays
// closed and reads as an empty result (IsEOF true, no columns). The reason
// is left in the thread's error object (varek::data::GetErrorInfo) and
// noted on the connection (ADOConn::LastRefusal). The one error raised to
// the caller is a stored query the database lacks (OpenQuery), as a
// CComError; it is noted on the connection as well.

#include <cstdint>
#include <vector>

#include <QString>

#include "varek/data/Engine.h"
#include "varek/data/Errors.h"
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
    adCmdTableDirect = 512,
};
enum : int32_t {
    adSeekFirstEQ = 1,
};
// The status a bound text buffer is left with (BindText).
enum : int32_t {
    adFldOK = 0,
    adFldCantConvertValue = 2,
    adFldNull = 3,
    adFldTruncated = 4,
    adFldUnavailable = 8,
};

class VAREK_EXPORT ADORecSet {
public:
    // pConn must outlive the recordset; a closed connection makes every
    // open read as refused.
    explicit ADORecSet(ADOConn* pConn);
    ~ADORecSet();

    ADORecSet(const ADORecSet&) = delete;
    ADORecSet& operator=(const ADORecSet&) = delete;

    // Opens source: with adCmdText a statement, with adCmdTable or
    // adCmdTableDirect all rows of the table of that name, with
    // adCmdStoredProc the stored query of that name without parameters (one
    // that takes parameters reads as refused). Stands on the first row.
    // True, also for a refused statement; false, after ShowDatabaseError,
    // only when memory runs out.
    bool Open(int32_t cursorType, const QString& source, int32_t lockType, int32_t options);
    // Runs the stored query queryName with pParams bound to ?1, ?2, ... in
    // order; without pParams as Open with adCmdStoredProc. With too many
    // values the extra ones are ignored; with too few the call reads as
    // refused. A value that cannot be bound (VT_ERROR) is shown with
    // ReportProviderError and leaves its parameter unbound. Always true.
    // Throws CComError (DB_E_NOTABLE) when the database has no stored query
    // of that name or no STORED_QUERIES table.
    bool OpenQuery(int32_t cursorType, const QString& queryName,
                   const std::vector<CVariant>* pParams, int32_t lockType);
    // Opens a statement with values bound to its ?1 ... ?N, which must all
    // be given; otherwise as Open with adCmdText.
    bool OpenBound(int32_t cursorType, const QString& statement, const std::vector<CVariant>& params,
                   int32_t lockType);
    // Closes the result and removes the filter; harmless when closed.
    void Close();
    bool IsOpen() const { return m_bOpen; }
    // True past the last row, and always while closed.
    bool IsEOF();
    void MoveNext();
    void MoveFirst();
    // The value of column index (0-based) in the current row: VT_NULL for a
    // NULL, VT_EMPTY at EOF. An index outside the result shows "Field <i>
    // not found, incorrect database version.\n\n" in the application box
    // and gives VT_I4 0.
    CVariant GetFieldValue(int32_t index);
    // The same by column name, in any case: "Field <name> not found,
    // incorrect database version.\n\n" for a name the result lacks.
    CVariant GetFieldValue(const QString& name);
    // Stands on the first row that meets criterion, searching the whole
    // result; true when there is one. A criterion that contains "AND" or
    // "OR" (in capitals, anywhere, even inside a name such as STANDARD)
    // filters the result to the rows that meet it instead, until the next
    // Find or Close. A single criterion that cannot be parsed finds nothing,
    // silently; a compound one is shown with ReportProviderError and leaves
    // the result unfiltered on its first row.
    bool Find(const QString& criterion);

    // Names the index Seek uses (an index of the database, by name).
    void SetIndex(const QString& indexName) { m_strIndex = indexName; }
    // Stands on the first row whose value in the index's first column
    // equals key (adSeekFirstEQ is the one option), or at EOF when no row
    // does; S_OK either way. DB_E_NOINDEX, with the row unchanged, when the
    // database has no index of the name set or the result lacks its first
    // column; adErrObjectClosed while closed; E_INVALIDARG for another option.
    HRESULT Seek(const CVariant& key, int32_t seekOption);

    // Keeps buffer (capacity code units, terminator included) and *pStatus
    // filled with the text of column in the current row after every move,
    // as record binding does: adFldOK, or adFldNull, adFldTruncated (the
    // text cut to fit), adFldCantConvertValue (not a text) and
    // adFldUnavailable (no current row). E_INVALIDARG when the result has no
    // such column or capacity is below 1; the binding lasts until Close.
    HRESULT BindText(const QString& column, char16_t* buffer, int32_t capacity, int32_t* pStatus);

    // The columns of the current result; empty while closed.
    const std::vector<varek::data::Column>& Columns() const { return m_Result.columns; }

private:
    struct TextBinding {
        size_t column = 0;
        char16_t* buffer = nullptr;
        int32_t capacity = 0;
        int32_t* pStatus = nullptr;
    };

    // Takes a result or a refusal: the recordset opens on the rows, or stays
    // closed with the refusal left as the error object.
    void Accept(const varek::data::Status& status, varek::data::Result result);
    void Refuse(const varek::data::Status& status);
    void OpenStatement(const QString& sql, const std::vector<CVariant>& params);
    void RemoveFilter();
    const std::vector<CVariant>* CurrentRow() const;
    int ColumnIndex(const QString& name) const;
    void RowChanged();

    ADOConn* m_pConn;
    int32_t m_nFieldCount = 0;
    bool m_bOpen = false;
    varek::data::Result m_Result;
    std::vector<size_t> m_Visible;  // rows the filter lets through, in order; all without filter
    size_t m_nPosition = 0;         // index into m_Visible; m_Visible.size() is EOF
    QString m_strIndex;
    std::vector<TextBinding> m_Bindings;
};
