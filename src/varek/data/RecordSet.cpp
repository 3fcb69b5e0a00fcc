#include "varek/data/RecordSet.h"

#include <algorithm>
#include <new>
#include <utility>

#include "framework/MessageBox.h"
#include "varek/data/Connection.h"
#include "varek/data/Criterion.h"

using varek::data::Criterion;
using varek::data::Engine;
using varek::data::ErrorInfo;
using varek::data::ParsedCriterion;
using varek::data::PrepareResult;
using varek::data::Result;
using varek::data::RunBound;
using varek::data::Status;
using varek::data::StoredQueryLookup;
using varek::data::StoredQueryRun;

namespace {

// The source of the errors the recordset finds itself (criteria, closed
// results), as opposed to those of the engine.
const QString kRecordsetSource = QStringLiteral("Varek recordset");

void LeaveError(const Status& status, const QString& source) {
    varek::data::SetErrorInfo(
        {status.message, source, {{status.hr, status.message, source, status.sqlState, status.nativeError}}});
}

Status ClosedConnection() {
    return Status::Failure(E_FAIL, QStringLiteral("the connection is not open"), QStringLiteral("08003"));
}

bool KeyEquals(const CVariant& value, const CVariant& key) {
    auto number = [](const CVariant& v, double& out) {
        switch (v.vt) {
        case VT_I2: out = v.iVal; return true;
        case VT_I4: out = v.lVal; return true;
        case VT_R8: out = v.dblVal; return true;
        case VT_BOOL: out = v.boolVal; return true;
        default: return false;
        }
    };
    double a = 0;
    double b = 0;
    if (number(value, a) && number(key, b))
        return a == b;
    return value.vt == VT_BSTR && key.vt == VT_BSTR &&
           value.bstrVal.compare(key.bstrVal, Qt::CaseInsensitive) == 0;
}

}  // namespace

ADORecSet::ADORecSet(ADOConn* pConn) : m_pConn(pConn) {}

ADORecSet::~ADORecSet() { Close(); }

bool ADORecSet::Open(int32_t cursorType, const QString& source, int32_t lockType, int32_t options) {
    Q_UNUSED(cursorType);
    Q_UNUSED(lockType);
    try {
        m_nFieldCount = 0;
        Close();
        Engine* engine = m_pConn ? m_pConn->GetEngine() : nullptr;
        if (engine && options == adCmdStoredProc) {
            StoredQueryRun run = engine->RunStoredQuery(source, {});
            const StoredQueryLookup& lookup = run.lookup;
            if (lookup.outcome == StoredQueryLookup::Outcome::Found) {
                Accept(run.status, std::move(run.result));
            } else if (lookup.outcome == StoredQueryLookup::Outcome::Failed) {
                Refuse(lookup.status);
            } else {
                Refuse(Status::Failure(DB_E_NOTABLE, QStringLiteral("no stored query named \"%1\"").arg(source),
                                       QStringLiteral("42S02")));
            }
        } else if (options == adCmdTable || options == adCmdTableDirect) {
            QString table = source;
            table.replace(QLatin1Char('"'), QLatin1String("\"\""));
            OpenStatement(QStringLiteral("SELECT * FROM \"%1\"").arg(table), {});
        } else {
            OpenStatement(source, {});
        }
        m_nFieldCount = static_cast<int32_t>(m_Result.columns.size());
        return true;
    } catch (const std::bad_alloc&) {
        ShowDatabaseError(CComError(E_OUTOFMEMORY));
        return false;
    }
}

bool ADORecSet::OpenBound(int32_t cursorType, const QString& statement, const std::vector<CVariant>& params,
                          int32_t lockType) {
    Q_UNUSED(cursorType);
    Q_UNUSED(lockType);
    try {
        m_nFieldCount = 0;
        Close();
        OpenStatement(statement, params);
        m_nFieldCount = static_cast<int32_t>(m_Result.columns.size());
        return true;
    } catch (const std::bad_alloc&) {
        ShowDatabaseError(CComError(E_OUTOFMEMORY));
        return false;
    }
}

bool ADORecSet::OpenQuery(int32_t cursorType, const QString& queryName, const std::vector<CVariant>* pParams,
                          int32_t lockType) {
    m_nFieldCount = 0;
    if (!pParams)
        return Open(cursorType, queryName, lockType, adCmdStoredProc);
    Close();
    Engine* engine = m_pConn ? m_pConn->GetEngine() : nullptr;
    if (!engine)
        throw CComError(E_FAIL, kRecordsetSource, QStringLiteral("The connection is not open."));

    // First the call with every value as given, then, when the database
    // refuses it, the stored query's parameters set one by one: extra values
    // are skipped there, and a missing query is raised, as callers of this
    // operation have always seen.
    StoredQueryRun run = engine->RunStoredQuery(queryName, *pParams);
    const StoredQueryLookup& lookup = run.lookup;
    if (lookup.outcome == StoredQueryLookup::Outcome::Found && run.status.ok()) {
        Accept(run.status, std::move(run.result));
        m_nFieldCount = static_cast<int32_t>(m_Result.columns.size());
        return true;
    }
    // A missing query is raised, and noted as the connection's refusal too,
    // for the host that shows why a drawing came out without dimensions.
    const auto missing = [&](const QString& description) {
        m_pConn->NoteRefusal(Status::Failure(DB_E_NOTABLE, description, QStringLiteral("42S02")));
        return CComError(DB_E_NOTABLE, engine->Source(), description);
    };
    switch (lookup.outcome) {
    case StoredQueryLookup::Outcome::Missing:
        throw missing(QStringLiteral("The archive has no stored query named \"%1\".").arg(queryName));
    case StoredQueryLookup::Outcome::NoCatalog:
        throw missing(QStringLiteral("The archive has no table of stored queries (%1).").arg(lookup.status.message));
    case StoredQueryLookup::Outcome::Failed:
        Refuse(lookup.status);
        return true;
    case StoredQueryLookup::Outcome::Found:
        break;
    }

    PrepareResult p = engine->Prepare(lookup.sql);
    if (!p.status.ok()) {
        Refuse(p.status);
        return true;
    }
    for (size_t i = 0; i < pParams->size(); ++i) {
        if (static_cast<int>(i) >= p.statement->ParameterCount())
            continue;
        const Status s = p.statement->Bind(static_cast<int>(i + 1), (*pParams)[i]);
        if (!s.ok()) {
            LeaveError(s, engine->Source());
            ReportProviderError(s.hr);
        }
    }
    Result result;
    const Status lenient = p.statement->Run(result);
    Accept(lenient, std::move(result));
    m_nFieldCount = static_cast<int32_t>(m_Result.columns.size());
    return true;
}

void ADORecSet::OpenStatement(const QString& sql, const std::vector<CVariant>& params) {
    Engine* engine = m_pConn ? m_pConn->GetEngine() : nullptr;
    if (!engine) {
        Refuse(ClosedConnection());
        return;
    }
    Result result;
    const Status status = RunBound(*engine, sql, params, result);
    Accept(status, std::move(result));
}

void ADORecSet::Accept(const Status& status, Result result) {
    if (!status.ok()) {
        Refuse(status);
        return;
    }
    m_Result = std::move(result);
    m_bOpen = true;
    m_Visible.resize(m_Result.rows.size());
    for (size_t i = 0; i < m_Visible.size(); ++i)
        m_Visible[i] = i;
    m_nPosition = 0;
    RowChanged();
}

void ADORecSet::Refuse(const Status& status) {
    Engine* engine = m_pConn ? m_pConn->GetEngine() : nullptr;
    LeaveError(status, engine ? engine->Source() : kRecordsetSource);
    if (m_pConn)
        m_pConn->NoteRefusal(status);
}

void ADORecSet::Close() {
    if (!m_bOpen)
        return;
    RemoveFilter();
    m_bOpen = false;
    m_Result = {};
    m_Visible.clear();
    m_nPosition = 0;
    m_Bindings.clear();
}

bool ADORecSet::IsEOF() { return !m_bOpen || m_nPosition >= m_Visible.size(); }

void ADORecSet::MoveNext() {
    if (IsEOF())
        return;
    ++m_nPosition;
    RowChanged();
}

void ADORecSet::MoveFirst() {
    // An empty result stands at BOF and EOF at once: there is nowhere to go.
    if (!m_bOpen || m_Visible.empty())
        return;
    m_nPosition = 0;
    RowChanged();
}

CVariant ADORecSet::GetFieldValue(int32_t index) {
    if (index >= 0 && index < m_nFieldCount) {
        const std::vector<CVariant>* row = CurrentRow();
        return row ? (*row)[static_cast<size_t>(index)] : CVariant::Empty();
    }
    try {
        AfxMessageBox(QStringLiteral("Field %1 not found, incorrect database version.\n\n").arg(index), MB_OK);
    } catch (const std::exception&) {
        AfxMessageBox(QStringLiteral("Field not found, incorrect database version."), MB_OK);
    }
    return CVariant::I4(0);
}

CVariant ADORecSet::GetFieldValue(const QString& name) {
    const int index = ColumnIndex(name);
    if (index < 0) {
        AfxMessageBox(QStringLiteral("Field %1 not found, incorrect database version.\n\n").arg(name), MB_OK);
        return CVariant::I4(0);
    }
    const std::vector<CVariant>* row = CurrentRow();
    return row ? (*row)[static_cast<size_t>(index)] : CVariant::Empty();
}

bool ADORecSet::Find(const QString& criterion) {
    RemoveFilter();
    MoveFirst();
    const bool compound = criterion.contains(QLatin1String("AND")) || criterion.contains(QLatin1String("OR"));
    if (!compound) {
        if (m_bOpen) {
            const ParsedCriterion parsed = Criterion::Parse(criterion, m_Result.columns, Criterion::Form::Single);
            if (!parsed.criterion) {
                // Our engine leaves a refused search at the end: a criterion
                // on a column the result lacks finds nothing.
                LeaveError(Status::Failure(DB_E_ERRORSINCOMMAND, parsed.message, QStringLiteral("42000")),
                           kRecordsetSource);
                m_nPosition = m_Visible.size();
            } else {
                while (m_nPosition < m_Visible.size() &&
                       !parsed.criterion->Matches(m_Result.rows[m_Visible[m_nPosition]]))
                    ++m_nPosition;
            }
            RowChanged();
        }
        return !IsEOF();
    }

    if (!m_bOpen) {
        varek::data::SetErrorInfo(
            {QStringLiteral("Operation is not allowed when the object is closed."), kRecordsetSource, {}});
        ReportProviderError(adErrObjectClosed);
        return false;
    }
    const ParsedCriterion parsed = Criterion::Parse(criterion, m_Result.columns, Criterion::Form::Compound);
    if (!parsed.criterion) {
        LeaveError(Status::Failure(DB_E_ERRORSINCOMMAND, parsed.message, QStringLiteral("42000")),
                   kRecordsetSource);
        ReportProviderError(DB_E_ERRORSINCOMMAND);
        return !IsEOF();
    }
    std::vector<size_t> visible;
    for (size_t i = 0; i < m_Result.rows.size(); ++i) {
        if (parsed.criterion->Matches(m_Result.rows[i]))
            visible.push_back(i);
    }
    m_Visible = std::move(visible);
    m_nPosition = 0;
    RowChanged();
    return !IsEOF();
}

HRESULT ADORecSet::Seek(const CVariant& key, int32_t seekOption) {
    if (!m_bOpen) {
        varek::data::SetErrorInfo(
            {QStringLiteral("Operation is not allowed when the object is closed."), kRecordsetSource, {}});
        return adErrObjectClosed;
    }
    if (seekOption != adSeekFirstEQ)
        return E_INVALIDARG;
    Engine* engine = m_pConn ? m_pConn->GetEngine() : nullptr;
    if (!engine) {
        Refuse(ClosedConnection());
        return E_FAIL;
    }
    const varek::data::IndexLookup index = engine->FindIndex(m_strIndex);
    if (!index.status.ok()) {
        Refuse(index.status);
        return index.status.hr;
    }
    const int column = index.found && !index.columns.isEmpty() ? ColumnIndex(index.columns.first()) : -1;
    if (column < 0) {
        LeaveError(Status::Failure(DB_E_NOINDEX,
                                   QStringLiteral("no index \"%1\" on a column of the result").arg(m_strIndex),
                                   QStringLiteral("42S12")),
                   kRecordsetSource);
        return DB_E_NOINDEX;
    }
    m_nPosition = 0;
    while (m_nPosition < m_Visible.size() &&
           !KeyEquals(m_Result.rows[m_Visible[m_nPosition]][static_cast<size_t>(column)], key))
        ++m_nPosition;
    RowChanged();
    return S_OK;
}

HRESULT ADORecSet::BindText(const QString& column, char16_t* buffer, int32_t capacity, int32_t* pStatus) {
    const int index = ColumnIndex(column);
    if (index < 0 || !buffer || capacity < 1 || !pStatus)
        return E_INVALIDARG;
    m_Bindings.push_back({static_cast<size_t>(index), buffer, capacity, pStatus});
    RowChanged();
    return S_OK;
}

void ADORecSet::RemoveFilter() {
    if (!m_bOpen || m_Visible.size() == m_Result.rows.size())
        return;
    m_Visible.resize(m_Result.rows.size());
    for (size_t i = 0; i < m_Visible.size(); ++i)
        m_Visible[i] = i;
    m_nPosition = 0;
}

const std::vector<CVariant>* ADORecSet::CurrentRow() const {
    if (!m_bOpen || m_nPosition >= m_Visible.size())
        return nullptr;
    return &m_Result.rows[m_Visible[m_nPosition]];
}

int ADORecSet::ColumnIndex(const QString& name) const {
    for (size_t i = 0; i < m_Result.columns.size(); ++i) {
        if (m_Result.columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

void ADORecSet::RowChanged() {
    const std::vector<CVariant>* row = CurrentRow();
    for (const TextBinding& b : m_Bindings) {
        b.buffer[0] = u'\0';
        if (!row) {
            *b.pStatus = adFldUnavailable;
            continue;
        }
        const CVariant& value = (*row)[b.column];
        if (value.vt == VT_NULL) {
            *b.pStatus = adFldNull;
        } else if (value.vt != VT_BSTR) {
            *b.pStatus = adFldCantConvertValue;
        } else {
            const qsizetype room = b.capacity - 1;
            const qsizetype length = std::min(value.bstrVal.size(), room);
            std::copy_n(reinterpret_cast<const char16_t*>(value.bstrVal.utf16()), length, b.buffer);
            b.buffer[length] = u'\0';
            *b.pStatus = value.bstrVal.size() > room ? adFldTruncated : adFldOK;
        }
    }
}
