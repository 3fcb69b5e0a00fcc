#pragma once

// The database engine behind ADOConn and ADORecSet. The recordset knows
// only this interface: it prepares a statement, binds its numbered
// parameters, runs it and keeps the whole result, so every engine gives
// the same cursor, criterion and error behaviour. SQLite (SqliteEngine.h)
// is the embedded engine; the PostgreSQL engine (PgEngine.h) serves one
// archive to many workstations by implementing the same three classes.
//
//   PrepareResult p = engine.Prepare(QStringLiteral("SELECT DESCR FROM [ARCHIVIO DISEGNI] WHERE IDIMG = ?1"));
//   if (p.status.ok() && p.statement->Bind(1, CVariant::I4(7)).ok()) {
//       Result result;
//       Status s = p.statement->Run(result);   // result.rows[0][0].bstrVal
//   }
//
// Engines only read: every statement that would change a database is
// refused, and so is one with text after its end ("SELECT 1; DELETE ...").

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "varek/data/Errors.h"
#include "varek/data/Variant.h"
#include "varek/varek_export.h"

namespace varek::data {

// The outcome of an engine call. A failure carries the COM code ADO
// gives that failure, the engine's text, a SQL state and the engine's
// native code.
struct Status {
    HRESULT hr = S_OK;
    QString message;
    QString sqlState;
    int32_t nativeError = 0;

    bool ok() const { return hr >= 0; }
    static Status Failure(HRESULT hr, QString message, QString sqlState, int32_t nativeError = 0) {
        return {hr, std::move(message), std::move(sqlState), nativeError};
    }
};

// A result column: its name as the statement gives it, and its declared
// type (empty for an expression), which decided its values' variant type.
struct Column {
    QString name;
    QString declaredType;
};

// A whole result, row by row, each value already a variant.
struct Result {
    std::vector<Column> columns;
    std::vector<std::vector<CVariant>> rows;
};

class VAREK_EXPORT Statement {
public:
    virtual ~Statement() = default;

    // The highest parameter number the statement uses (?5 gives 5).
    virtual int ParameterCount() const = 0;
    // Binds value to parameter index (1-based). VT_EMPTY and VT_NULL bind
    // NULL; VT_ERROR cannot be bound (DISP_E_TYPEMISMATCH), nor an index
    // outside 1..ParameterCount() (E_INVALIDARG).
    virtual Status Bind(int index, const CVariant& value) = 0;
    // Runs the statement and reads its whole result into result. Refused
    // (DB_E_PARAMNOTOPTIONAL) while a parameter is unbound; a database
    // locked by a writer is waited for the connection's busy timeout, then
    // the statement is refused. In a snapshot the wait is made once: see
    // Engine::BeginSnapshot.
    virtual Status Run(Result& result) = 0;
};

struct PrepareResult {
    std::unique_ptr<Statement> statement;  // null when status is a failure
    Status status;
};

// A stored query looked up by name. Missing: no query of that name;
// NoCatalog: the database has no STORED_QUERIES table; Failed: the lookup
// itself failed (a locked or damaged database), status says why.
struct StoredQueryLookup {
    enum class Outcome { Found, Missing, NoCatalog, Failed };
    Outcome outcome = Outcome::Failed;
    QString sql;
    Status status;
};

// A stored query looked up and, when found, run with the values bound one
// for one: status and result are the run's.
struct StoredQueryRun {
    StoredQueryLookup lookup;
    Status status;
    Result result;
};

// An index looked up by name: its table and its columns in key order;
// found is false when the database has no index of that name.
struct IndexLookup {
    bool found = false;
    QString table;
    QStringList columns;
    Status status;
};

class VAREK_EXPORT Engine {
public:
    virtual ~Engine() = default;

    // The source named in error objects and boxes ("Varek SQLite").
    virtual QString Source() const = 0;
    // Prepares one statement in the dialect of the library's statements.
    virtual PrepareResult Prepare(const QString& sql) = 0;
    virtual StoredQueryLookup FindStoredQuery(const QString& name) = 0;
    // Looks stored query name up and, when found, runs it as RunBound does.
    // An engine on a network may answer both in one exchange.
    virtual StoredQueryRun RunStoredQuery(const QString& name, const std::vector<CVariant>& params);
    virtual IndexLookup FindIndex(const QString& name) = 0;

    // From BeginSnapshot to EndSnapshot every statement reads one version
    // of the database, whatever writers commit meanwhile: the first
    // statement starts a read transaction, EndSnapshot ends it, so nothing
    // is locked before the first statement or after the end. When a
    // statement of the snapshot is refused because a writer kept the lock
    // past the busy timeout, every later statement of the snapshot is
    // refused at once with the same status: a locked archive costs one wait
    // per snapshot. Calls do not nest (CSnapshot in Connection.h counts).
    virtual void BeginSnapshot() = 0;
    virtual void EndSnapshot() = 0;
    // A hint inside a snapshot: statements (without parameters) the caller
    // may run next in it. An engine on a network may send them with the
    // next statement and keep their rows for when they run, which read the
    // same version either way; nothing changes what a statement gives.
    virtual void Prefetch(const QStringList& statements) { Q_UNUSED(statements); }
    // How many times a statement has waited for a writer's lock since the
    // engine opened, whether the lock came free or not.
    virtual int64_t LockWaits() const = 0;
};

// Prepares sql on engine, binds every one of params and runs it: refused
// (07001, DB_E_ERRORSINCOMMAND) unless the values match the parameters one
// for one.
VAREK_EXPORT Status RunBound(Engine& engine, const QString& sql, const std::vector<CVariant>& params, Result& result);

}  // namespace varek::data
