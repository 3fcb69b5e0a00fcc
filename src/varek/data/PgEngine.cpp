#include "varek/data/PgEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include "varek/data/JetSql.h"
#include "varek/data/LibPq.h"

namespace varek::data {

namespace {

const QString kSource = QStringLiteral("Varek PostgreSQL");

// The server's type identifiers the values are read by (pg_type.oid).
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kFloat4 = 700,
    kFloat8 = 701,
    kNumeric = 1700,
};

enum class Kind { UI1, I2, I4, R4, R8, CY, Date, Text, Bool, Bytes };

QString OneLine(const QString& message) {
    static const QRegularExpression kBreak(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    return QString(message).replace(kBreak, QStringLiteral(" ")).trimmed();
}

// The passwords a connection text carries, as written and percent-decoded.
QStringList PasswordsOf(const QString& text) {
    static const QRegularExpression kUserInfo(QStringLiteral("^[A-Za-z]+://[^/?#@]*?:([^@/?#]*)@"));
    static const QRegularExpression kParameter(QStringLiteral("[?&]password=([^&#]*)"),
                                               QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    const QRegularExpressionMatch user = kUserInfo.match(text);
    if (user.hasMatch())
        found << user.captured(1);
    for (auto it = kParameter.globalMatch(text); it.hasNext();)
        found << it.next().captured(1);
    QStringList all;
    for (const QString& p : found) {
        if (p.isEmpty())
            continue;
        all << p << QUrl::fromPercentEncoding(p.toUtf8());
    }
    return all;
}

// Messages of one connection, on one line and without its password.
class Masker {
public:
    explicit Masker(const QString& connection) : m_Passwords(PasswordsOf(connection)) {}
    QString operator()(const QString& message) const {
        QString text = OneLine(message);
        for (const QString& p : m_Passwords)
            text.replace(p, QStringLiteral("****"));
        return text;
    }

private:
    QStringList m_Passwords;
};

bool IsLockFailure(const Status& s) { return s.sqlState == QLatin1String("HYT00"); }
bool IsLinkFailure(const Status& s) { return s.sqlState.startsWith(QLatin1String("08")); }

// The COM code and SQL state for a server's SQLSTATE, so that reports read
// as they do for the same fault on a file.
Status StatusFrom(const QByteArray& state, const QString& message) {
    const auto failure = [&](HRESULT hr, const char* sqlState) {
        return Status::Failure(hr, message, QString::fromLatin1(sqlState));
    };
    if (state.isEmpty() || state.startsWith("08") || state.startsWith("57P"))
        return failure(E_FAIL, "08S01");
    if (state == "42P01")
        return failure(DB_E_NOTABLE, "42S02");
    if (state == "42703")
        return failure(DB_E_ERRORSINCOMMAND, "42S22");
    if (state == "25006")
        return failure(DB_E_ERRORSINCOMMAND, "25006");
    if (state.startsWith("42") || state.startsWith("22") || state == "0A000")
        return failure(DB_E_ERRORSINCOMMAND, "42000");
    if (state == "55P03" || state == "57014")
        return failure(E_FAIL, "HYT00");
    if (state == "53200")
        return failure(E_OUTOFMEMORY, "HY001");
    return failure(E_FAIL, "HY000");
}

struct ColumnType {
    Kind kind;
    QString declared;  // the server's name of the declared type
    QString name;      // the archive's name of the column
};

Kind KindOfBase(Oid type) {
    switch (type) {
    case kBool: return Kind::Bool;
    case kBytea: return Kind::Bytes;
    case kInt2: return Kind::I2;
    case kInt4:
    case kInt8: return Kind::I4;
    case kFloat4: return Kind::R4;
    case kFloat8:
    case kNumeric: return Kind::R8;
    default: return Kind::Text;
    }
}

// An expression's value as SQLite gives its storage class: integers and
// comparisons as VT_I4, numbers as VT_R8.
Kind KindOfExpression(Oid type) {
    switch (type) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8: return Kind::I4;
    case kFloat4:
    case kFloat8:
    case kNumeric: return Kind::R8;
    case kBytea: return Kind::Bytes;
    default: return Kind::Text;
    }
}

// The domains the archive declares where the server has no type of its own.
std::optional<Kind> KindOfDomain(const QString& name) {
    if (name == QLatin1String("yesno"))
        return Kind::Bool;
    if (name == QLatin1String("byte"))
        return Kind::UI1;
    if (name == QLatin1String("currency"))
        return Kind::CY;
    if (name == QLatin1String("datetime"))
        return Kind::Date;
    return std::nullopt;
}

double DoubleOf(const QByteArray& text) {
    if (text == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity")
        return std::numeric_limits<double>::infinity();
    if (text == "-Infinity")
        return -std::numeric_limits<double>::infinity();
    return text.toDouble();
}

// An amount as the server writes a numeric ("-12.3400"), exactly.
int64_t TenThousandthsOf(const QByteArray& text) {
    const bool negative = text.startsWith('-');
    const QByteArray digits = negative ? text.mid(1) : text;
    const qsizetype dot = digits.indexOf('.');
    const QByteArray whole = dot < 0 ? digits : digits.left(dot);
    QByteArray fraction = dot < 0 ? QByteArray() : digits.mid(dot + 1);
    fraction = fraction.leftJustified(4, '0', true);
    const int64_t value = whole.toLongLong() * 10000 + fraction.toLongLong();
    return negative ? -value : value;
}

CVariant ValueOf(const PGresult* res, int row, int column, Kind kind) {
    if (Pq().PQgetisnull(res, row, column))
        return CVariant::Null();
    const QByteArray text = QByteArray::fromRawData(Pq().PQgetvalue(res, row, column),
                                                    Pq().PQgetlength(res, row, column));
    switch (kind) {
    case Kind::UI1: return CVariant::UI1(static_cast<uint8_t>(text.toInt()));
    case Kind::I2: return CVariant::I2(static_cast<int16_t>(text.toInt()));
    case Kind::I4:
        if (text == "t" || text == "f")
            return CVariant::I4(text == "t" ? 1 : 0);
        return CVariant::I4(static_cast<int32_t>(text.toLongLong()));
    case Kind::R4: return CVariant::R4(static_cast<float>(DoubleOf(text)));
    case Kind::R8: return CVariant::R8(DoubleOf(text));
    case Kind::CY: return CVariant::Cy(TenThousandthsOf(text));
    case Kind::Date: return CVariant::Date(DoubleOf(text));
    case Kind::Text: return CVariant::Bstr(QString::fromUtf8(text));
    case Kind::Bool: return CVariant::Bool(text == "t" || (text != "f" && text.toLongLong() != 0));
    case Kind::Bytes: return CVariant::Bytes(QByteArray::fromHex(text.mid(2)));
    }
    return CVariant::Null();
}

// One bound value, in the server's text form (bytes in binary).
struct Parameter {
    bool bound = false;
    bool null = false;
    Oid type = 0;  // 0: the server infers it from where the value stands
    int format = 0;
    QByteArray value;
};

// A result owned until it goes out of scope.
struct ResultHandle {
    PGresult* res = nullptr;
    ResultHandle() = default;
    explicit ResultHandle(PGresult* r) : res(r) {}
    ResultHandle(ResultHandle&& o) noexcept : res(std::exchange(o.res, nullptr)) {}
    ResultHandle& operator=(ResultHandle&& o) noexcept {
        std::swap(res, o.res);
        return *this;
    }
    ~ResultHandle() { Pq().PQclear(res); }
};

// One connection to the server: its snapshot, its catalog of declared types
// and what its messages must not show. Shared by the engine and its
// statements, so a statement kept past the engine still finds it.
class Session {
public:
    Session(PGconn* conn, const QString& connection) : m_pConn(conn), m_Mask(connection) {}
    ~Session() { Pq().PQfinish(m_pConn); }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Masker& Mask() const { return m_Mask; }
    int64_t LockWaits() const { return m_nLockWaits; }
    int64_t RoundTrips() const { return m_nRoundTrips; }
    void CountConnection() { ++m_nRoundTrips; }

    Status Failure(const PGresult* res) const {
        const char* state = res ? Pq().PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
        const char* primary = res ? Pq().PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const QString message = primary ? QString::fromUtf8(primary) : QString::fromUtf8(Pq().PQerrorMessage(m_pConn));
        return StatusFrom(QByteArray(state), m_Mask(message));
    }

    void BeginSnapshot() {
        EndSnapshot();
        m_bSnapshot = true;
    }

    // The end is sent and not waited for: the server ends the transaction
    // at once, and its answer is read before the next statement, so a
    // snapshot costs no round trip of its own.
    void EndSnapshot() {
        if (m_bReading && Pq().PQstatus(m_pConn) == CONNECTION_OK && Pq().PQtransactionStatus(m_pConn) != PQTRANS_IDLE)
            m_bEnding = Pq().PQsendQuery(m_pConn, "COMMIT") == 1;
        m_bSnapshot = false;
        m_bReading = false;
        m_Refusal.reset();
    }

    // Called before each statement: a snapshot's refusal, or a connection
    // lost since the last statement opened again (never inside a snapshot's
    // transaction, which the server ended with the connection).
    Status Enter() {
        if (m_bEnding) {
            while (PGresult* ended = Pq().PQgetResult(m_pConn))
                Pq().PQclear(ended);
            m_bEnding = false;
        }
        if (m_bSnapshot && m_Refusal)
            return *m_Refusal;
        if (Pq().PQstatus(m_pConn) == CONNECTION_OK)
            return {};
        ++m_nRoundTrips;
        Pq().PQreset(m_pConn);
        if (Pq().PQstatus(m_pConn) != CONNECTION_OK)
            return Leave(Status::Failure(E_FAIL, m_Mask(QString::fromUtf8(Pq().PQerrorMessage(m_pConn))),
                                         QStringLiteral("08S01")));
        m_bReading = false;
        m_Tables.clear();
        return {};
    }

    // Called with every failure: inside a snapshot a lock that outlasted the
    // wait, or a lost server, refuses the rest of the snapshot at once.
    Status Leave(Status status) {
        if (IsLockFailure(status))
            ++m_nLockWaits;
        if (m_bSnapshot && !status.ok() && (IsLockFailure(status) || IsLinkFailure(status)))
            m_Refusal = status;
        return status;
    }

    // Runs one query with its parameters and gives its rows in text form.
    // In a snapshot the first query begins the transaction, and every query
    // stands between a savepoint and its release, all in one round trip.
    Status Execute(const QByteArray& sql, const std::vector<Parameter>& params, ResultHandle& out) {
        std::vector<Oid> types;
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        for (const Parameter& p : params) {
            types.push_back(p.type);
            values.push_back(p.null ? nullptr : p.value.constData());
            lengths.push_back(static_cast<int>(p.value.size()));
            formats.push_back(p.format);
        }
        const int n = static_cast<int>(params.size());
        ++m_nRoundTrips;
        if (!m_bSnapshot) {
            out = ResultHandle(Pq().PQexecParams(m_pConn, sql.constData(), n, types.data(), values.data(),
                                                 lengths.data(), formats.data(), 0));
            return Check(out.res);
        }

        std::vector<QByteArray> queue;
        const bool begin = !m_bReading;
        if (begin)
            queue.push_back("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
        queue.push_back("SAVEPOINT varek_statement");
        const size_t statement = queue.size();
        queue.push_back(sql);
        queue.push_back("RELEASE SAVEPOINT varek_statement");
        if (!Pq().PQenterPipelineMode(m_pConn))
            return Failure(nullptr);
        bool sent = true;
        for (size_t i = 0; i < queue.size() && sent; ++i) {
            sent = i == statement
                       ? Pq().PQsendQueryParams(m_pConn, queue[i].constData(), n, types.data(), values.data(),
                                                lengths.data(), formats.data(), 0)
                       : Pq().PQsendQueryParams(m_pConn, queue[i].constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        }
        if (!sent || !Pq().PQpipelineSync(m_pConn)) {
            const Status s = Failure(nullptr);
            Pq().PQexitPipelineMode(m_pConn);
            return s;
        }
        std::vector<ResultHandle> results;
        for (size_t i = 0; i < queue.size(); ++i) {
            ResultHandle first(Pq().PQgetResult(m_pConn));
            if (!first.res)
                break;
            while (PGresult* more = Pq().PQgetResult(m_pConn))
                Pq().PQclear(more);
            results.push_back(std::move(first));
        }
        // The sync's own result ends the pipeline.
        while (PGresult* sync = Pq().PQgetResult(m_pConn)) {
            const bool done = Pq().PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
            Pq().PQclear(sync);
            if (done)
                break;
        }
        Pq().PQexitPipelineMode(m_pConn);
        if (results.size() < queue.size())
            return Failure(results.empty() ? nullptr : results.back().res);
        for (size_t i = 0; i < statement; ++i) {
            const Status s = Check(results[i].res);
            if (!s.ok())
                return RefuseSnapshot(s);
        }
        if (begin)
            m_bReading = true;
        const Status s = Check(results[statement].res);
        if (!s.ok()) {
            if (IsLinkFailure(s) || IsLockFailure(s))
                return s;
            // Undo the failed query only, so the snapshot reads on.
            ++m_nRoundTrips;
            const ResultHandle undo(Pq().PQexec(m_pConn, "ROLLBACK TO SAVEPOINT varek_statement"));
            const Status undone = Check(undo.res);
            if (!undone.ok())
                RefuseSnapshot(undone);
            return s;
        }
        out = std::move(results[statement]);
        return {};
    }

    // The declared type of column attnum of table, and the archive's name
    // of it; nullopt for a table the catalog does not know.
    std::optional<ColumnType> Declared(Oid table, int attnum) {
        if (!m_Tables.contains(table) && !m_Foreign.contains(table)) {
            if (!LoadCatalog().ok())
                return std::nullopt;
            if (!m_Tables.contains(table))
                m_Foreign.insert(table);
        }
        const auto it = m_Columns.constFind(Key(table, attnum));
        if (it == m_Columns.constEnd())
            return std::nullopt;
        return *it;
    }

    // Reads the archive's tables and their columns' declared types and
    // names; NoCatalog when the database has no schema "varek".
    Status LoadCatalog(bool* hasSchema = nullptr) {
        static const QByteArray kCatalog = QByteArrayLiteral(
            "SELECT c.oid::int8, a.attnum, t.typname, CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid "
            "END::int8,"
            "       col_description(c.oid, a.attnum)"
            "  FROM pg_namespace n"
            "  LEFT JOIN pg_class c ON c.relnamespace = n.oid AND c.relkind IN ('r', 'v', 'm', 'p')"
            "  LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped"
            "  LEFT JOIN pg_type t ON t.oid = a.atttypid"
            " WHERE n.nspname = 'varek'");
        ResultHandle res;
        const Status entered = Enter();
        if (!entered.ok())
            return entered;
        const Status s = Execute(kCatalog, {}, res);
        if (!s.ok())
            return s;
        m_Tables.clear();
        m_Foreign.clear();
        m_Columns.clear();
        m_Indexes.clear();
        const int rows = Pq().PQntuples(res.res);
        if (hasSchema)
            *hasSchema = rows > 0;
        for (int r = 0; r < rows; ++r) {
            if (Pq().PQgetisnull(res.res, r, 0))
                continue;
            const Oid table = static_cast<Oid>(QByteArray(Pq().PQgetvalue(res.res, r, 0)).toLongLong());
            m_Tables.insert(table);
            if (Pq().PQgetisnull(res.res, r, 1))
                continue;
            const int attnum = QByteArray(Pq().PQgetvalue(res.res, r, 1)).toInt();
            const QString type = QString::fromUtf8(Pq().PQgetvalue(res.res, r, 2));
            const Oid base = static_cast<Oid>(QByteArray(Pq().PQgetvalue(res.res, r, 3)).toLongLong());
            const std::optional<Kind> domain = KindOfDomain(type);
            m_Columns.insert(Key(table, attnum), {domain ? *domain : KindOfBase(base), type,
                                                  QString::fromUtf8(Pq().PQgetvalue(res.res, r, 4))});
        }
        return {};
    }

    std::optional<IndexLookup> CachedIndex(const QString& name) const {
        const auto it = m_Indexes.constFind(name);
        return it == m_Indexes.constEnd() ? std::nullopt : std::optional<IndexLookup>(*it);
    }
    void CacheIndex(const QString& name, const IndexLookup& lookup) { m_Indexes.insert(name, lookup); }

private:
    static quint64 Key(Oid table, int attnum) { return (quint64(table) << 16) | quint64(attnum & 0xFFFF); }

    Status Check(const PGresult* res) {
        const ExecStatusType st = Pq().PQresultStatus(res);
        if (res && (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK))
            return {};
        if (res && st == PGRES_EMPTY_QUERY)
            return Status::Failure(DB_E_ERRORSINCOMMAND, QStringLiteral("the statement is empty"),
                                   QStringLiteral("42000"));
        return Failure(res);
    }

    Status RefuseSnapshot(const Status& s) {
        m_Refusal = Status::Failure(s.hr, QStringLiteral("the read snapshot ended after: ") + s.message, s.sqlState);
        return s;
    }

    PGconn* m_pConn;
    Masker m_Mask;
    int64_t m_nLockWaits = 0;
    int64_t m_nRoundTrips = 0;
    bool m_bSnapshot = false;
    bool m_bReading = false;
    bool m_bEnding = false;  // a snapshot's COMMIT sent, its answer not yet read
    std::optional<Status> m_Refusal;
    QSet<Oid> m_Tables;   // the archive's tables as the catalog was read; another one reads it again
    QSet<Oid> m_Foreign;  // tables outside the archive (the server's catalog) found since then
    QHash<quint64, ColumnType> m_Columns;
    QHash<QString, IndexLookup> m_Indexes;
};

using Handle = std::shared_ptr<Session>;

bool IsQuery(const QString& sql) {
    static const QRegularExpression kQuery(QStringLiteral("^[\\s(]*(SELECT|WITH|VALUES|TABLE)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    return kQuery.match(sql).hasMatch();
}

class PgStatement final : public Statement {
public:
    PgStatement(Handle session, JetTranslation translation)
        : m_Session(std::move(session)),
          m_Sql(translation.sql.toUtf8()),
          m_Spellings(std::move(translation.spellings)),
          m_Params(static_cast<size_t>(translation.parameters)) {}

    int ParameterCount() const override { return static_cast<int>(m_Params.size()); }

    Status Bind(int index, const CVariant& value) override {
        if (index < 1 || index > ParameterCount()) {
            return Status::Failure(E_INVALIDARG, QStringLiteral("the statement has no parameter ?%1").arg(index),
                                   QStringLiteral("07009"));
        }
        Parameter p;
        p.bound = true;
        switch (value.vt) {
        case VT_EMPTY:
        case VT_NULL: p.null = true; break;
        case VT_I2: p = Number(kInt2, value.iVal); break;
        case VT_I4: p = Number(kInt4, value.lVal); break;
        case VT_BOOL: p = Number(kInt4, value.boolVal); break;
        case VT_UI1: p = Number(kInt4, value.bVal); break;
        case VT_R8: p = Text(kFloat8, DoubleText(value.dblVal)); break;
        case VT_R4: p = Text(kFloat8, DoubleText(value.fltVal)); break;
        case VT_DATE: p = Text(kFloat8, DoubleText(value.date)); break;
        // An amount compares as the number it is, exactly.
        case VT_CY: p = Text(kNumeric, AmountText(value.cyVal)); break;
        case VT_BSTR: p = Text(0, value.bstrVal.toUtf8()); break;
        case VT_UI1_ARRAY:
            p = Text(kBytea, value.parray);
            p.format = 1;
            break;
        case VT_ERROR:
            return Status::Failure(DISP_E_TYPEMISMATCH,
                                   QStringLiteral("an error value cannot be bound to parameter ?%1").arg(index),
                                   QStringLiteral("22018"));
        }
        m_Params[static_cast<size_t>(index - 1)] = std::move(p);
        return {};
    }

    Status Run(Result& result) override {
        result = {};
        for (size_t i = 0; i < m_Params.size(); ++i) {
            if (!m_Params[i].bound) {
                return Status::Failure(DB_E_PARAMNOTOPTIONAL,
                                       QStringLiteral("no value given for parameter ?%1").arg(i + 1),
                                       QStringLiteral("07002"));
            }
        }
        const Status entered = m_Session->Enter();
        if (!entered.ok())
            return entered;
        ResultHandle res;
        const Status s = m_Session->Execute(m_Sql, m_Params, res);
        if (!s.ok())
            return m_Session->Leave(s);

        const int count = Pq().PQnfields(res.res);
        std::vector<Kind> kinds;
        for (int i = 0; i < count; ++i) {
            const QString name = QString::fromUtf8(Pq().PQfname(res.res, i));
            const Oid table = Pq().PQftable(res.res, i);
            const std::optional<ColumnType> declared = table == InvalidOid
                                                           ? std::nullopt
                                                           : m_Session->Declared(table, Pq().PQftablecol(res.res, i));
            // As SQLite names them: a table's column by its declared name, an
            // alias or expression as the statement writes it.
            QString shown = declared && ServerName(declared->name) == name ? declared->name : m_Spellings.value(name);
            if (shown.isEmpty())
                shown = name;
            result.columns.push_back({shown, declared ? declared->declared : QString()});
            kinds.push_back(declared ? declared->kind : KindOfExpression(Pq().PQftype(res.res, i)));
        }
        const int rows = Pq().PQntuples(res.res);
        result.rows.reserve(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            std::vector<CVariant> row;
            row.reserve(kinds.size());
            for (int i = 0; i < count; ++i)
                row.push_back(ValueOf(res.res, r, i, kinds[static_cast<size_t>(i)]));
            result.rows.push_back(std::move(row));
        }
        return {};
    }

private:
    template <typename T>
    static Parameter Number(Oid type, T value) {
        return Text(type, QByteArray::number(value));
    }
    static Parameter Text(Oid type, QByteArray value) {
        Parameter p;
        p.bound = true;
        p.type = type;
        p.value = std::move(value);
        return p;
    }

    Handle m_Session;
    QByteArray m_Sql;
    QHash<QString, QString> m_Spellings;
    std::vector<Parameter> m_Params;
};

class PgEngine final : public ServerEngine {
public:
    explicit PgEngine(Handle session) : m_Session(std::move(session)) {}

    QString Source() const override { return kSource; }

    PrepareResult Prepare(const QString& sql) override {
        if (!IsQuery(sql)) {
            return {nullptr, Status::Failure(DB_E_ERRORSINCOMMAND,
                                             QStringLiteral("only a query (SELECT, WITH, VALUES or TABLE) reads "
                                                            "an archive, which is only read"),
                                             QStringLiteral("25006"))};
        }
        return {std::make_unique<PgStatement>(m_Session, TranslateJet(sql)), {}};
    }

    StoredQueryLookup FindStoredQuery(const QString& name) override {
        StoredQueryLookup lookup;
        Result result;
        lookup.status = RunOne(QStringLiteral("SELECT SQL FROM STORED_QUERIES WHERE lower(NAME) = lower(?1)"), name,
                               result);
        if (!lookup.status.ok()) {
            lookup.outcome = lookup.status.sqlState == QLatin1String("42S02") ? StoredQueryLookup::Outcome::NoCatalog
                                                                              : StoredQueryLookup::Outcome::Failed;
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

    // Indexes change only when a push replaces the archive, which the
    // catalog notices: a lookup is asked of the server once.
    IndexLookup FindIndex(const QString& name) override {
        const QString key = ServerName(name);
        if (const std::optional<IndexLookup> cached = m_Session->CachedIndex(key))
            return *cached;
        IndexLookup lookup;
        Result result;
        lookup.status = RunOne(
            QStringLiteral("SELECT ct.relname, a.attname FROM pg_index x"
                           "  JOIN pg_class ci ON ci.oid = x.indexrelid"
                           "  JOIN pg_class ct ON ct.oid = x.indrelid"
                           "  CROSS JOIN LATERAL unnest(x.indkey) WITH ORDINALITY AS k(attnum, seqno)"
                           "  JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum"
                           " WHERE ci.relnamespace = to_regnamespace('varek') AND ci.relname = ?1"
                           " ORDER BY k.seqno"),
            key, result);
        if (!lookup.status.ok())
            return lookup;
        lookup.found = !result.rows.empty();
        for (const std::vector<CVariant>& row : result.rows) {
            lookup.table = row[0].bstrVal;
            lookup.columns << row[1].bstrVal;
        }
        m_Session->CacheIndex(key, lookup);
        return lookup;
    }

    void BeginSnapshot() override { m_Session->BeginSnapshot(); }
    void EndSnapshot() override { m_Session->EndSnapshot(); }
    int64_t LockWaits() const override { return m_Session->LockWaits(); }
    int64_t RoundTrips() const override { return m_Session->RoundTrips(); }

private:
    Status RunOne(const QString& sql, const QString& argument, Result& result) {
        PrepareResult p = Prepare(sql);
        if (!p.status.ok())
            return p.status;
        const Status s = p.statement->Bind(1, CVariant::Bstr(argument));
        return s.ok() ? p.statement->Run(result) : s;
    }

    Handle m_Session;
};

}  // namespace

QByteArray DoubleText(double d) {
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d > 0 ? "Infinity" : "-Infinity";
    return QByteArray::number(d, 'g', 17);
}

QByteArray AmountText(int64_t tenThousandths) {
    const bool negative = tenThousandths < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(tenThousandths)
                                        : static_cast<uint64_t>(tenThousandths);
    return (negative ? QByteArray("-") : QByteArray()) + QByteArray::number(magnitude / 10000) + '.' +
           QByteArray::number(magnitude % 10000).rightJustified(4, '0');
}

bool IsServerConnection(const QString& text) {
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString MaskedConnection(const QString& text) {
    static const QRegularExpression kUserInfo(QStringLiteral("^([A-Za-z]+://[^/?#@]*?:)[^@/?#]*@"));
    static const QRegularExpression kParameter(QStringLiteral("([?&]password=)[^&#]*"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString masked = text;
    masked.replace(kUserInfo, QStringLiteral("\\1****@"));
    masked.replace(kParameter, QStringLiteral("\\1****"));
    return masked;
}

QString MaskedMessage(const QString& connection, const QString& message) { return Masker(connection)(message); }

OpenedEngine OpenServerArchive(const QString& uri, const ConnectionOptions& options) {
    const QString shown = MaskedConnection(uri);
    const Masker mask(uri);
    const auto failure = [&](const QString& reason, const char* sqlState) {
        return OpenedEngine{nullptr, Status::Failure(E_FAIL, shown + QStringLiteral(": ") + mask(reason),
                                                     QString::fromLatin1(sqlState))};
    };

    QString unavailable;
    if (!LoadLibPq(&unavailable))
        return failure(unavailable, "08001");
    char* error = nullptr;
    PQconninfoOption* parsed = Pq().PQconninfoParse(uri.toUtf8().constData(), &error);
    if (!parsed) {
        const QString reason = error ? QString::fromUtf8(error) : QStringLiteral("out of memory");
        Pq().PQfreemem(error);
        return failure(reason, "08001");
    }
    // The session's own settings go with the login, so a connection opened
    // again after a lost server has them too; a URI's own options stay.
    QByteArray settings = "-c default_transaction_read_only=on -c search_path=varek -c lock_timeout=" +
                          QByteArray::number(std::max(1, options.busyTimeoutMs));
    std::vector<QByteArray> keys;
    std::vector<QByteArray> values;
    for (const PQconninfoOption* o = parsed; o->keyword; ++o) {
        if (!o->val)
            continue;
        if (qstrcmp(o->keyword, "options") == 0) {
            settings = QByteArray(o->val) + ' ' + settings;
            continue;
        }
        keys.emplace_back(o->keyword);
        values.emplace_back(o->val);
    }
    Pq().PQconninfoFree(parsed);
    keys.emplace_back("options");
    values.push_back(settings);
    keys.emplace_back("client_encoding");
    values.emplace_back("UTF8");
    keys.emplace_back("fallback_application_name");
    values.emplace_back("varek");
    std::vector<const char*> k;
    std::vector<const char*> v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);

    PGconn* conn = Pq().PQconnectdbParams(k.data(), v.data(), 0);
    if (!conn)
        return failure(QStringLiteral("out of memory"), "HY001");
    // The server's notices (a NOTICE of a stored query) are no host's business.
    Pq().PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    auto session = std::make_shared<Session>(conn, uri);
    session->CountConnection();
    if (Pq().PQstatus(conn) != CONNECTION_OK)
        return failure(QString::fromUtf8(Pq().PQerrorMessage(conn)), "08001");
    bool hasSchema = false;
    const Status catalog = session->LoadCatalog(&hasSchema);
    if (!catalog.ok())
        return failure(catalog.message, "08001");
    if (!hasSchema) {
        return failure(QStringLiteral("the database holds no archive (no schema \"varek\"); "
                                      "put one there with varek archive push"),
                       "08001");
    }
    return {std::make_unique<PgEngine>(std::move(session)), {}};
}

}  // namespace varek::data
