#include "varek/data/SqliteEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <sqlite3.h>

namespace varek::data {

namespace {

const QString kSource = QStringLiteral("Varek SQLite");

// SQLite's messages may run over several lines (an unterminated literal
// quotes the rest of the statement); every box and report shows one line.
QString OneLine(const QString& message) {
    static const QRegularExpression kBreak(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    return QString(message).replace(kBreak, QStringLiteral(" ")).trimmed();
}

bool IsLockFailure(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

// The COM code and SQL state for an SQLite result code, so reports
// read the same whichever engine failed.
Status StatusFrom(int rc, const QString& text) {
    const QString message = OneLine(text);
    switch (rc & 0xFF) {
    case SQLITE_NOMEM:
        return Status::Failure(E_OUTOFMEMORY, message, QStringLiteral("HY001"), rc);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Status::Failure(E_FAIL, message, QStringLiteral("HYT00"), rc);
    case SQLITE_RANGE:
        return Status::Failure(E_INVALIDARG, message, QStringLiteral("07009"), rc);
    case SQLITE_CANTOPEN:
        return Status::Failure(E_FAIL, message, QStringLiteral("08001"), rc);
    case SQLITE_ERROR:
        if (message.startsWith(QLatin1String("no such table")))
            return Status::Failure(DB_E_NOTABLE, message, QStringLiteral("42S02"), rc);
        if (message.startsWith(QLatin1String("no such column")))
            return Status::Failure(DB_E_ERRORSINCOMMAND, message, QStringLiteral("42S22"), rc);
        return Status::Failure(DB_E_ERRORSINCOMMAND, message, QStringLiteral("42000"), rc);
    default:
        return Status::Failure(E_FAIL, message, QStringLiteral("HY000"), rc);
    }
}

Status StatusFrom(sqlite3* db, int rc) {
    return StatusFrom(rc, QString::fromUtf8(sqlite3_errmsg(db)));
}

// The variant a column's values take, from its declared type. The first
// word decides: an imported archive writes the Jet type first and may add
// the word SQLite takes its affinity from ("MEMO TEXT", "CURRENCY REAL"),
// so that number-like texts stay texts and whole doubles stay doubles.
enum class Kind { UI1, I2, I4, R4, R8, CY, Date, Text, Bool, Bytes, StorageClass };

// The white space of QChar::isSpace among the ASCII characters.
constexpr bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

Kind KindOf(const char* declared) {
    if (!declared)
        return Kind::StorageClass;
    struct Row {
        const char* name;
        Kind kind;
    };
    static const Row kTypes[] = {
        {"BYTE", Kind::UI1},         {"SHORT", Kind::I2},     {"SMALLINT", Kind::I2},      {"INTEGER2", Kind::I2},
        {"LONG", Kind::I4},          {"INT", Kind::I4},       {"INTEGER", Kind::I4},       {"COUNTER", Kind::I4},
        {"AUTOINCREMENT", Kind::I4}, {"SINGLE", Kind::R4},    {"DOUBLE", Kind::R8},        {"REAL", Kind::R8},
        {"FLOAT", Kind::R8},         {"NUMERIC", Kind::R8},   {"DECIMAL", Kind::R8},       {"CURRENCY", Kind::CY},
        {"DATETIME", Kind::Date},    {"TEXT", Kind::Text},    {"MEMO", Kind::Text},        {"CHAR", Kind::Text},
        {"VARCHAR", Kind::Text},     {"YESNO", Kind::Bool},   {"BOOLEAN", Kind::Bool},     {"BIT", Kind::Bool},
        {"GUID", Kind::Bytes},       {"BINARY", Kind::Bytes}, {"LONGBINARY", Kind::Bytes},
    };
    // Most declared types are a short ASCII word: it is read here in bytes,
    // as the Unicode steps below would read it. Other text goes through
    // them, since upper-casing may turn a letter beyond ASCII into one of
    // the names' ("\u0131nt" is INT).
    char ascii[32];
    size_t n = 0;
    bool plain = true;
    for (const char* c = declared; *c && plain; ++c) {
        plain = static_cast<unsigned char>(*c) < 0x80 && n < sizeof ascii;
        if (plain)
            ascii[n++] = *c >= 'a' && *c <= 'z' ? char(*c - 'a' + 'A') : *c;
    }
    if (plain) {
        size_t first = 0;
        while (first < n && IsAsciiSpace(ascii[first]))
            ++first;
        size_t end = first;
        while (end < n && ascii[end] != '(' && !IsAsciiSpace(ascii[end]))
            ++end;
        const QLatin1String name(ascii + first, qsizetype(end - first));
        for (const Row& r : kTypes) {
            if (name == QLatin1String(r.name))
                return r.kind;
        }
        return Kind::StorageClass;
    }
    QString name = QString::fromUtf8(declared).toUpper().trimmed();
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == QLatin1Char('(') || name[i].isSpace()) {
            name.truncate(i);
            break;
        }
    }
    for (const Row& r : kTypes) {
        if (name == QLatin1String(r.name))
            return r.kind;
    }
    return Kind::StorageClass;
}

// The columns of a statement's result and how each one's values convert,
// worked out on its first run and kept with the statement for the next:
// reading and converting the names and declared types of every column
// again cost as much as converting the rows of a small result.
struct Shape {
    std::vector<Column> columns;
    std::vector<Kind> kinds;
    // As SQLite gave them: a statement SQLite prepared again after a change
    // to the schema may have other columns.
    std::vector<QByteArray> names, declared;
};

using KeptShape = std::shared_ptr<const Shape>;

// One open archive: the handle, its lock waits and its snapshot. Shared by
// the engine and its statements, so a statement kept past the engine still
// finds the handle it was prepared on.
class Session {
public:
    Session(sqlite3* db, int busyTimeoutMs) : m_pDb(db), m_nBusyTimeoutMs(busyTimeoutMs) {
        if (m_pDb)
            sqlite3_busy_handler(m_pDb, &Session::WaitForWriter, this);
    }
    ~Session() {
        for (const Idle& idle : m_Idle)
            sqlite3_finalize(idle.stmt);
        sqlite3_close_v2(m_pDb);
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    sqlite3* Db() const { return m_pDb; }

    // A statement of text sql prepared earlier and handed back, now unused;
    // null when there is none. This is an optimization: the lookups of the
    // stored queries and indexes and the queries themselves run with the
    // same texts again and again, and preparing costs more than running
    // them. SQLite prepares a kept statement again by itself when the
    // schema has changed meanwhile.
    sqlite3_stmt* TakeIdle(const QString& sql, KeptShape& shape) {
        for (auto it = m_Idle.begin(); it != m_Idle.end(); ++it)
            if (it->sql == sql) {
                sqlite3_stmt* stmt = it->stmt;
                shape = std::move(it->shape);
                m_Idle.erase(it);
                return stmt;
            }
        return nullptr;
    }

    // Keeps a statement its user is done with, reset and unbound: a reset
    // statement holds no lock, so keeping it holds none between calls.
    void GiveBack(const QString& sql, sqlite3_stmt* stmt, KeptShape shape) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (m_Idle.size() >= kMaxIdle) {
            sqlite3_finalize(m_Idle.front().stmt);
            m_Idle.erase(m_Idle.begin());
        }
        m_Idle.push_back({sql, stmt, std::move(shape)});
    }
    int64_t LockWaits() const { return m_nLockWaits; }

    void BeginSnapshot() {
        EndSnapshot();
        m_bSnapshot = true;
    }

    void EndSnapshot() {
        // Ending a read transaction writes nothing.
        if (m_bReading && !sqlite3_get_autocommit(m_pDb))
            sqlite3_exec(m_pDb, "COMMIT", nullptr, nullptr, nullptr);
        m_bSnapshot = false;
        m_bReading = false;
        m_Refusal.reset();
        m_LastFailure.clear();
    }

    // Called before each statement is prepared or run: inside a snapshot,
    // the read transaction is begun, or the snapshot's refusal returned.
    Status Enter() {
        if (!m_bSnapshot)
            return {};
        if (m_Refusal)
            return *m_Refusal;
        if (!m_bReading) {
            // A deferred BEGIN takes no lock: the statement that follows
            // takes it, and the transaction keeps it until EndSnapshot.
            const int rc = sqlite3_exec(m_pDb, "BEGIN", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK)
                return StatusFrom(m_pDb, rc);
            m_bReading = true;
        } else if (sqlite3_get_autocommit(m_pDb)) {
            // SQLite rolled the transaction back after an error; a statement
            // now would read another version than those before it.
            m_Refusal = Status::Failure(E_FAIL, QStringLiteral("the read snapshot ended after: ") + m_LastFailure,
                                        QStringLiteral("HY000"));
            return *m_Refusal;
        }
        return {};
    }

    // Called with every failure inside a snapshot: a lock that outlasted
    // the wait refuses the rest of the snapshot without waiting again.
    Status Leave(Status status) {
        if (!m_bSnapshot || status.ok())
            return status;
        m_LastFailure = status.message;
        if (IsLockFailure(status.nativeError))
            m_Refusal = status;
        return status;
    }

private:
    // The busy timeout, as SQLite's own handler keeps it, counting the waits.
    static int WaitForWriter(void* context, int count) {
        auto* self = static_cast<Session*>(context);
        const auto now = std::chrono::steady_clock::now();
        if (count == 0) {
            ++self->m_nLockWaits;
            self->m_WaitStart = now;
        }
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - self->m_WaitStart).count();
        if (waited >= self->m_nBusyTimeoutMs)
            return 0;
        static const int kDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
        const int delay = kDelaysMs[std::min<size_t>(static_cast<size_t>(count), std::size(kDelaysMs) - 1)];
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(delay, self->m_nBusyTimeoutMs - waited)));
        return 1;
    }

    // The texts a component runs on one archive are a few dozen at most.
    static constexpr size_t kMaxIdle = 32;

    struct Idle {
        QString sql;
        sqlite3_stmt* stmt;
        KeptShape shape;  // null until the statement has run
    };

    sqlite3* m_pDb;
    int m_nBusyTimeoutMs;
    std::vector<Idle> m_Idle;  // the oldest first
    int64_t m_nLockWaits = 0;
    std::chrono::steady_clock::time_point m_WaitStart;
    bool m_bSnapshot = false;
    bool m_bReading = false;
    std::optional<Status> m_Refusal;
    QString m_LastFailure;  // the snapshot's last failed statement, for the refusal that follows it
};

using Handle = std::shared_ptr<Session>;

}  // namespace

VARTYPE DeclaredVariantType(const QString& declared) {
    if (declared.isEmpty())
        return VT_EMPTY;
    switch (KindOf(declared.toUtf8().constData())) {
    case Kind::UI1: return VT_UI1;
    case Kind::I2: return VT_I2;
    case Kind::I4: return VT_I4;
    case Kind::R4: return VT_R4;
    case Kind::R8: return VT_R8;
    case Kind::CY: return VT_CY;
    case Kind::Date: return VT_DATE;
    case Kind::Text: return VT_BSTR;
    case Kind::Bool: return VT_BOOL;
    case Kind::Bytes: return VT_UI1_ARRAY;
    case Kind::StorageClass: break;
    }
    return VT_EMPTY;
}

namespace {

QString TextOf(sqlite3_stmt* stmt, int i) {
    // Read as the archive stores it, in UTF-8: SQLite's own conversion to
    // UTF-16 would allocate a copy of its own on the way.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    // SQLite gives no text when converting it ran out of memory: the value
    // would silently read as empty.
    if (!text && sqlite3_errcode(sqlite3_db_handle(stmt)) == SQLITE_NOMEM)
        throw std::bad_alloc();
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, i));
}

QByteArray BytesOf(sqlite3_stmt* stmt, int i) {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
    return QByteArray(data, sqlite3_column_bytes(stmt, i));
}

// Currency is kept as a double of the amount; ten-thousandths read back
// exactly below 2^51 of them, and a whole amount stored as an integer
// converts without passing through a double.
int64_t CurrencyOf(sqlite3_stmt* stmt, int i, int storage) {
    if (storage == SQLITE_INTEGER)
        return sqlite3_column_int64(stmt, i) * 10000;
    return std::llround(sqlite3_column_double(stmt, i) * 10000.0);
}

CVariant ValueOf(sqlite3_stmt* stmt, int i, Kind kind) {
    const int storage = sqlite3_column_type(stmt, i);
    if (storage == SQLITE_NULL)
        return CVariant::Null();
    switch (kind) {
    case Kind::UI1: return CVariant::UI1(static_cast<uint8_t>(sqlite3_column_int(stmt, i)));
    case Kind::I2: return CVariant::I2(static_cast<int16_t>(sqlite3_column_int(stmt, i)));
    case Kind::I4: return CVariant::I4(sqlite3_column_int(stmt, i));
    case Kind::R4: return CVariant::R4(static_cast<float>(sqlite3_column_double(stmt, i)));
    case Kind::R8: return CVariant::R8(sqlite3_column_double(stmt, i));
    case Kind::CY: return CVariant::Cy(CurrencyOf(stmt, i, storage));
    case Kind::Date: return CVariant::Date(sqlite3_column_double(stmt, i));
    case Kind::Text: return CVariant::Bstr(TextOf(stmt, i));
    case Kind::Bool: return CVariant::Bool(sqlite3_column_int64(stmt, i) != 0);
    case Kind::Bytes: return CVariant::Bytes(BytesOf(stmt, i));
    case Kind::StorageClass: break;
    }
    switch (storage) {
    case SQLITE_INTEGER: return CVariant::I4(sqlite3_column_int(stmt, i));
    case SQLITE_FLOAT: return CVariant::R8(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: return CVariant::Bstr(TextOf(stmt, i));
    default: return CVariant::Bytes(BytesOf(stmt, i));
    }
}

// The shape of stmt's result, kept when SQLite still gives its columns.
KeptShape ShapeOf(sqlite3_stmt* stmt, KeptShape kept) {
    const int count = sqlite3_column_count(stmt);
    // A column without a declared type (an expression) has a null one.
    const auto sameText = [](const char* text, const QByteArray& keptText) {
        return text ? !keptText.isNull() && keptText == text : keptText.isNull();
    };
    const auto same = [&] {
        if (!kept || kept->columns.size() != static_cast<size_t>(count))
            return false;
        for (int i = 0; i < count; ++i) {
            const auto at = static_cast<size_t>(i);
            if (!sameText(sqlite3_column_name(stmt, i), kept->names[at]) ||
                !sameText(sqlite3_column_decltype(stmt, i), kept->declared[at]))
                return false;
        }
        return true;
    };
    if (same())
        return kept;
    auto shape = std::make_shared<Shape>();
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        const char* declared = sqlite3_column_decltype(stmt, i);
        shape->columns.push_back({QString::fromUtf8(name), QString::fromUtf8(declared)});
        shape->kinds.push_back(KindOf(declared));
        shape->names.emplace_back(name);
        shape->declared.push_back(declared ? QByteArray(declared) : QByteArray());
    }
    return shape;
}

class SqliteStatement final : public Statement {
public:
    SqliteStatement(Handle db, QString sql, sqlite3_stmt* stmt, KeptShape shape)
        : m_Db(std::move(db)),
          m_Sql(std::move(sql)),
          m_pStmt(stmt),
          m_Bound(static_cast<size_t>(sqlite3_bind_parameter_count(stmt)), false),
          m_Shape(std::move(shape)) {}
    ~SqliteStatement() override { m_Db->GiveBack(m_Sql, m_pStmt, std::move(m_Shape)); }

    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    int ParameterCount() const override { return static_cast<int>(m_Bound.size()); }

    Status Bind(int index, const CVariant& value) override {
        if (index < 1 || index > ParameterCount()) {
            return Status::Failure(E_INVALIDARG,
                                   QStringLiteral("the statement has no parameter ?%1").arg(index),
                                   QStringLiteral("07009"));
        }
        int rc = SQLITE_OK;
        switch (value.vt) {
        case VT_EMPTY:
        case VT_NULL: rc = sqlite3_bind_null(m_pStmt, index); break;
        case VT_I2: rc = sqlite3_bind_int(m_pStmt, index, value.iVal); break;
        case VT_I4: rc = sqlite3_bind_int(m_pStmt, index, value.lVal); break;
        case VT_R8: rc = sqlite3_bind_double(m_pStmt, index, value.dblVal); break;
        case VT_BOOL: rc = sqlite3_bind_int(m_pStmt, index, value.boolVal); break;
        case VT_UI1: rc = sqlite3_bind_int(m_pStmt, index, value.bVal); break;
        case VT_R4: rc = sqlite3_bind_double(m_pStmt, index, value.fltVal); break;
        // An amount compares as the number it is, as the imported column stores it.
        case VT_CY: rc = sqlite3_bind_double(m_pStmt, index, static_cast<double>(value.cyVal) / 10000.0); break;
        case VT_DATE: rc = sqlite3_bind_double(m_pStmt, index, value.date); break;
        case VT_UI1_ARRAY:
            rc = sqlite3_bind_blob(m_pStmt, index, value.parray.constData(), static_cast<int>(value.parray.size()),
                                   SQLITE_TRANSIENT);
            break;
        case VT_BSTR:
            rc = sqlite3_bind_text16(m_pStmt, index, value.bstrVal.utf16(),
                                     static_cast<int>(value.bstrVal.size() * 2), SQLITE_TRANSIENT);
            break;
        case VT_ERROR:
            return Status::Failure(DISP_E_TYPEMISMATCH,
                                   QStringLiteral("an error value cannot be bound to parameter ?%1").arg(index),
                                   QStringLiteral("22018"));
        }
        if (rc != SQLITE_OK)
            return StatusFrom(m_Db->Db(), rc);
        m_Bound[static_cast<size_t>(index - 1)] = true;
        return {};
    }

    Status Run(Result& result) override {
        result = {};
        for (size_t i = 0; i < m_Bound.size(); ++i) {
            if (!m_Bound[i]) {
                return Status::Failure(DB_E_PARAMNOTOPTIONAL,
                                       QStringLiteral("no value given for parameter ?%1").arg(i + 1),
                                       QStringLiteral("07002"));
            }
        }
        const Status entered = m_Db->Enter();
        if (!entered.ok())
            return entered;
        // The columns are read after the first step, which prepares the
        // statement again when the schema has changed since it was kept.
        int rc = sqlite3_step(m_pStmt);
        m_Shape = ShapeOf(m_pStmt, std::move(m_Shape));
        const std::vector<Kind>& kinds = m_Shape->kinds;
        result.columns = m_Shape->columns;
        for (; rc == SQLITE_ROW; rc = sqlite3_step(m_pStmt)) {
            std::vector<CVariant> row;
            row.reserve(kinds.size());
            for (size_t i = 0; i < kinds.size(); ++i)
                row.push_back(ValueOf(m_pStmt, static_cast<int>(i), kinds[i]));
            result.rows.push_back(std::move(row));
        }
        // Outside a snapshot, resetting ends the read transaction: no lock
        // stays held between calls.
        sqlite3_reset(m_pStmt);
        if (rc != SQLITE_DONE) {
            result = {};
            return m_Db->Leave(StatusFrom(m_Db->Db(), rc));
        }
        return {};
    }

private:
    Handle m_Db;
    QString m_Sql;
    sqlite3_stmt* m_pStmt;
    std::vector<bool> m_Bound;
    KeptShape m_Shape;
};

bool OnlyBlanks(const char* text) {
    for (; *text; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n' && *text != ';')
            return false;
    }
    return true;
}

class SqliteEngine final : public Engine {
public:
    explicit SqliteEngine(Handle db) : m_Db(std::move(db)) {}

    QString Source() const override { return kSource; }

    PrepareResult Prepare(const QString& sql) override {
        // Preparing reads the schema, which takes the snapshot's lock too.
        const Status entered = m_Db->Enter();
        if (!entered.ok())
            return {nullptr, entered};
        // A kept statement passed every check below when it was prepared.
        KeptShape shape;
        if (sqlite3_stmt* kept = m_Db->TakeIdle(sql, shape))
            return {std::make_unique<SqliteStatement>(m_Db, sql, kept, std::move(shape)), {}};
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_Db->Db(), text.constData(), static_cast<int>(text.size()), &stmt, &tail);
        if (rc != SQLITE_OK)
            return {nullptr, m_Db->Leave(StatusFrom(m_Db->Db(), rc))};
        if (!stmt) {
            return {nullptr, Status::Failure(DB_E_ERRORSINCOMMAND, QStringLiteral("the statement is empty"),
                                             QStringLiteral("42000"))};
        }
        // Refused statements are finalized here, never kept for reuse.
        if (!OnlyBlanks(tail)) {
            const QString rest = OneLine(QString::fromUtf8(tail));
            sqlite3_finalize(stmt);
            return {nullptr, Status::Failure(DB_E_ERRORSINCOMMAND,
                                             QStringLiteral("text after the end of the statement: ") + rest,
                                             QStringLiteral("42000"))};
        }
        if (!sqlite3_stmt_readonly(stmt)) {
            sqlite3_finalize(stmt);
            return {nullptr, Status::Failure(DB_E_ERRORSINCOMMAND,
                                             QStringLiteral("the statement would change the archive, "
                                                            "which is only read"),
                                             QStringLiteral("25006"))};
        }
        return {std::make_unique<SqliteStatement>(m_Db, sql, stmt, nullptr), {}};
    }

    StoredQueryLookup FindStoredQuery(const QString& name) override {
        StoredQueryLookup lookup;
        PrepareResult p = Prepare(QStringLiteral("SELECT SQL FROM STORED_QUERIES WHERE NAME = ?1 COLLATE NOCASE"));
        if (!p.status.ok()) {
            // A catalog the query cannot read as written is no catalog; a
            // locked or damaged file is a failed lookup.
            lookup.outcome = (p.status.nativeError & 0xFF) == SQLITE_ERROR ? StoredQueryLookup::Outcome::NoCatalog
                                                                           : StoredQueryLookup::Outcome::Failed;
            lookup.status = p.status;
            return lookup;
        }
        Result result;
        lookup.status = p.statement->Bind(1, CVariant::Bstr(name));
        if (lookup.status.ok())
            lookup.status = p.statement->Run(result);
        if (!lookup.status.ok()) {
            lookup.outcome = StoredQueryLookup::Outcome::Failed;
            return lookup;
        }
        if (result.rows.empty()) {
            lookup.outcome = StoredQueryLookup::Outcome::Missing;
            return lookup;
        }
        lookup.outcome = StoredQueryLookup::Outcome::Found;
        lookup.sql = result.rows[0][0].bstrVal;
        return lookup;
    }

    void BeginSnapshot() override { m_Db->BeginSnapshot(); }
    void EndSnapshot() override { m_Db->EndSnapshot(); }
    int64_t LockWaits() const override { return m_Db->LockWaits(); }

    IndexLookup FindIndex(const QString& name) override {
        // The lookup of a name is kept with the schema version it was made
        // in, which SQLite changes with every change to the schema (an index
        // dropped by another process): asking for the version is one short
        // statement, where the lookup below prepares a pragma's statement
        // inside its own.
        Result version;
        const Status read = RunWithoutArguments(QStringLiteral("PRAGMA schema_version"), version);
        if (!read.ok() || version.rows.empty()) {
            IndexLookup failed;
            failed.status = read;
            return failed;
        }
        if (version.rows[0][0].vt != VT_I4)
            return LookUpIndex(name);
        const int32_t schema = version.rows[0][0].lVal;
        const auto kept = m_Indexes.constFind(name);
        if (kept != m_Indexes.constEnd() && kept->schema == schema)
            return kept->lookup;
        IndexLookup lookup = LookUpIndex(name);
        if (lookup.status.ok())
            m_Indexes.insert(name, {schema, lookup});
        return lookup;
    }

private:
    IndexLookup LookUpIndex(const QString& name) {
        // One statement, the index's columns joined to its schema row:
        // every statement takes and releases the file's lock, which costs
        // more than the lookup. An index has at least one column, so no
        // rows means no index of that name.
        IndexLookup lookup;
        Result columns;
        lookup.status = RunOne(QStringLiteral("SELECT s.tbl_name, i.name FROM sqlite_schema AS s, "
                                              "pragma_index_info(s.name) AS i "
                                              "WHERE s.type = 'index' AND s.name = ?1 COLLATE NOCASE "
                                              "ORDER BY i.seqno"),
                               name, columns);
        if (!lookup.status.ok() || columns.rows.empty())
            return lookup;
        lookup.found = true;
        lookup.table = columns.rows[0][0].bstrVal;
        for (const std::vector<CVariant>& row : columns.rows)
            lookup.columns << row[1].bstrVal;
        return lookup;
    }

    Status RunOne(const QString& sql, const QString& argument, Result& result) {
        PrepareResult p = Prepare(sql);
        if (!p.status.ok())
            return p.status;
        Status s = p.statement->Bind(1, CVariant::Bstr(argument));
        return s.ok() ? p.statement->Run(result) : s;
    }

    Status RunWithoutArguments(const QString& sql, Result& result) {
        PrepareResult p = Prepare(sql);
        return p.status.ok() ? p.statement->Run(result) : p.status;
    }

    struct KeptIndex {
        int32_t schema;
        IndexLookup lookup;
    };

    Handle m_Db;
    QHash<QString, KeptIndex> m_Indexes;  // by the name asked for
};

Status OpenFailure(const QString& path, const QString& reason, int nativeError) {
    return Status::Failure(E_FAIL, path + QStringLiteral(": ") + OneLine(reason), QStringLiteral("08001"), nativeError);
}

// Byte 18 of the header is the write version: 2 for WAL.
bool IsWalArchive(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = f.read(20);
    return header.size() == 20 && header.startsWith(QByteArrayLiteral("SQLite format 3")) &&
           (header[18] == 2 || header[19] == 2);
}

}  // namespace

OpenedEngine OpenSqliteArchive(const QString& path, const ConnectionOptions& options) {
    const QFileInfo info(path);
    if (!info.exists())
        return {nullptr, OpenFailure(path, QStringLiteral("no such file"), SQLITE_CANTOPEN)};
    if (info.isDir())
        return {nullptr, OpenFailure(path, QStringLiteral("is a folder, not an archive"), SQLITE_CANTOPEN)};
    // Opening a named pipe for reading blocks until a writer comes, and a
    // device such as /dev/zero reads without end: an archive is a file.
    if (!info.isFile())
        return {nullptr, OpenFailure(path, QStringLiteral("is not a regular file, not an archive"), SQLITE_CANTOPEN)};
    if (IsWalArchive(path) &&
        !(QFileInfo::exists(path + QStringLiteral("-wal")) && QFileInfo::exists(path + QStringLiteral("-shm")))) {
        return {nullptr, OpenFailure(path,
                                     QStringLiteral("the archive is in WAL journal mode and reading it would "
                                                    "create -wal and -shm files beside it; convert it with "
                                                    "PRAGMA journal_mode=DELETE"),
                                     SQLITE_CANTOPEN)};
    }

    // SQLite built to take URI file names reads "file:archive.db" as the
    // URI of archive.db whatever the open flags say; the path of a file of
    // that name, made absolute, is no URI.
    const QString name = path.startsWith(QLatin1String("file:")) ? info.absoluteFilePath() : path;
    sqlite3* raw = nullptr;
    // A connection belongs to one thread at a time, so SQLite's lock around
    // every call on it is left out.
    const int rc = sqlite3_open_v2(name.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    Handle db = std::make_shared<Session>(raw, options.busyTimeoutMs);
    if (rc != SQLITE_OK) {
        const QString reason = raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString::fromUtf8(sqlite3_errstr(rc));
        return {nullptr, OpenFailure(path, reason, rc)};
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_limit(raw, SQLITE_LIMIT_ATTACHED, 0);
    char* error = nullptr;
    if (sqlite3_exec(raw, "PRAGMA query_only = ON; PRAGMA temp_store = MEMORY;", nullptr, nullptr, &error) !=
        SQLITE_OK) {
        const QString reason = QString::fromUtf8(error);
        sqlite3_free(error);
        return {nullptr, OpenFailure(path, reason, sqlite3_extended_errcode(raw))};
    }

    // Reading the schema now tells a host at once that the file is no
    // archive. A writer's lock only delays that: the statements will wait.
    sqlite3_stmt* probe = nullptr;
    int probeRc = sqlite3_prepare_v2(raw, "SELECT count(*) FROM sqlite_schema", -1, &probe, nullptr);
    if (probeRc == SQLITE_OK) {
        probeRc = sqlite3_step(probe);
        if (probeRc == SQLITE_ROW)
            probeRc = SQLITE_OK;
    }
    const QString reason = QString::fromUtf8(sqlite3_errmsg(raw));
    sqlite3_finalize(probe);
    if (probeRc != SQLITE_OK && (probeRc & 0xFF) != SQLITE_BUSY)
        return {nullptr, OpenFailure(path, reason, probeRc)};
    return {std::make_unique<SqliteEngine>(std::move(db)), {}};
}

}  // namespace varek::data
