#include "varek/data/PgEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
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

bool IsQuery(const QString& sql) {
    static const QRegularExpression kQuery(QStringLiteral("^[\\s(]*(SELECT|WITH|VALUES|TABLE)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    return kQuery.match(sql).hasMatch();
}

// A statement as the server reads it, made once per text while the session
// lives (JetSql.h), its compared integers lifted out.
struct Translation {
    QByteArray sql;
    QHash<QString, QString> spellings;
    int parameters = 0;                // the statement's own
    std::vector<QByteArray> literals;  // the lifted integers, bound after them
};
using TranslationHandle = std::shared_ptr<const Translation>;

// One statement of an exchange with the server: what to send, and what
// came back.
struct Request {
    TranslationHandle translation;
    const std::vector<Parameter>* params = nullptr;
    ResultHandle result;  // the rows, when status is ok
    Status status;
    QByteArray serverState;  // the server's SQLSTATE of a failure
    bool ran = false;        // false: the exchange ended before it
    bool retried = false;    // prepared once more, after the server's plan stopped fitting
};

// A statement prepared on the server under name, while the connection of
// generation lasts (0: not prepared).
struct PreparedStatement {
    QByteArray name;
    uint64_t generation = 0;
};

// One connection to the server: its snapshot, its catalog of declared types,
// its statements and what its messages must not show. Shared by the engine
// and its statements, so a statement kept past the engine still finds it.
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

    // Statements of the snapshot to send with its next one; their rows are
    // kept until the snapshot ends.
    void Prefetch(const QStringList& statements) {
        if (!m_bSnapshot || m_Refusal)
            return;
        for (const QString& sql : statements) {
            if (!Translated(sql) && !IsQuery(sql))
                continue;
            TranslationHandle t = Translate(sql);
            const bool known = m_Prefetched.count(t.get()) > 0 ||
                               std::any_of(m_Pending.begin(), m_Pending.end(),
                                           [&](const TranslationHandle& p) { return p == t; });
            if (t->parameters == 0 && !known)
                m_Pending.push_back(std::move(t));
        }
    }

    // A statement sent ahead, taken with its rows or its refusal; null when
    // none was kept.
    std::unique_ptr<Request> TakePrefetched(const TranslationHandle& t) {
        const auto it = m_Prefetched.find(t.get());
        if (it == m_Prefetched.end())
            return nullptr;
        std::unique_ptr<Request> ran = std::move(it->second);
        m_Prefetched.erase(it);
        return ran;
    }

    // The end is sent and not waited for: the server ends the transaction
    // at once, and its answer is read before the next statement, so a
    // snapshot costs no round trip of its own.
    void EndSnapshot() {
        if (m_bReading && Pq().PQstatus(m_pConn) == CONNECTION_OK && Pq().PQtransactionStatus(m_pConn) != PQTRANS_IDLE)
            m_bEnding = m_Commit && m_Commit->generation == m_nGeneration
                            ? Pq().PQsendQueryPrepared(m_pConn, m_Commit->name.constData(), 0, nullptr, nullptr,
                                                       nullptr, 0) == 1
                            : Pq().PQsendQuery(m_pConn, "COMMIT") == 1;
        m_bSnapshot = false;
        m_bReading = false;
        m_nSavepoints = 0;
        m_Refusal.reset();
        m_Pending.clear();
        m_Prefetched.clear();
    }

    // Called before each statement: a snapshot's refusal, or a connection
    // lost since the last statement opened again (never inside a snapshot's
    // transaction, which the server ended with the connection).
    Status Enter() {
        if (m_bEnding) {
            while (PGresult* ended = Pq().PQgetResult(m_pConn))
                Pq().PQclear(ended);
            m_bEnding = false;
            // Never a transaction left open between the host's calls, whatever
            // the end met.
            if (!m_bSnapshot && Pq().PQtransactionStatus(m_pConn) != PQTRANS_IDLE) {
                ++m_nRoundTrips;
                Pq().PQclear(Pq().PQexec(m_pConn, "ROLLBACK"));
            }
        }
        if (m_bSnapshot && m_Refusal)
            return *m_Refusal;
        if (Pq().PQstatus(m_pConn) == CONNECTION_OK)
            return {};
        ++m_nRoundTrips;
        Pq().PQreset(m_pConn);
        // The server forgot the statements prepared on the lost connection.
        ++m_nGeneration;
        if (Pq().PQstatus(m_pConn) != CONNECTION_OK)
            return Leave(Status::Failure(E_FAIL, m_Mask(QString::fromUtf8(Pq().PQerrorMessage(m_pConn))),
                                         QStringLiteral("08S01")));
        m_bReading = false;
        m_nSavepoints = 0;
        m_Pending.clear();
        m_Prefetched.clear();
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

    // The translation of a query in the library's dialect; null for a text
    // the session has not translated yet.
    TranslationHandle Translated(const QString& jet) const { return m_Translations.value(jet); }
    TranslationHandle Translate(const QString& jet) {
        if (TranslationHandle known = Translated(jet))
            return known;
        // Texts that differ in more than their compared integers are few in
        // a host's life; this only bounds a host that makes up new ones.
        if (m_Translations.size() >= kTranslationsKept)
            m_Translations.clear();
        JetTranslation t = TranslateJet(jet, Literals::Lift);
        auto made = std::make_shared<Translation>();
        made->sql = t.sql.toUtf8();
        made->spellings = std::move(t.spellings);
        made->parameters = t.parameters;
        for (int32_t value : t.literals)
            made->literals.push_back(QByteArray::number(value));
        m_Translations.insert(jet, made);
        return made;
    }

    // Runs requests in one round trip. In a snapshot the first statement of
    // the transaction begins it and every later one stands after a
    // savepoint, so that its failure undoes only itself; a statement not yet
    // prepared on this connection is prepared on the way (the server then
    // parses and plans it once, not at every run). The requests after one
    // that failed are sent again.
    void Exchange(const std::vector<Request*>& asked) {
        if (asked.empty())
            return;
        // Statements sent ahead go after those asked for, so that they never
        // delay their rows by failing first.
        std::vector<Request*> requests = asked;
        std::vector<std::unique_ptr<Request>> ahead;
        static const std::vector<Parameter> kNone;
        for (TranslationHandle& t : m_Pending) {
            if (std::any_of(asked.begin(), asked.end(), [&](const Request* q) { return q->translation == t; }))
                continue;
            ahead.push_back(std::make_unique<Request>());
            ahead.back()->translation = std::move(t);
            ahead.back()->params = &kNone;
            requests.push_back(ahead.back().get());
        }
        m_Pending.clear();
        ExchangeAll(requests);
        // A lock or a lost server refuses the rest of the snapshot now; any
        // other refusal is the statement's when it runs.
        for (std::unique_ptr<Request>& q : ahead) {
            if (IsLockFailure(q->status) || IsLinkFailure(q->status))
                Leave(q->status);
            else
                m_Prefetched.emplace(q->translation.get(), std::move(q));
        }
    }

    void ExchangeAll(const std::vector<Request*>& requests) {
        ++m_nRoundTrips;
        const auto failFrom = [&](size_t first, const Status& s) {
            for (size_t r = first; r < requests.size(); ++r) {
                requests[r]->status = s;
                requests[r]->ran = true;
            }
        };
        if (m_Prepared.size() >= kPreparedKept) {
            // On its own: before a BEGIN in one pipeline it would be the
            // transaction's first statement.
            for (const std::shared_ptr<PreparedStatement>& ps : std::as_const(m_Prepared))
                ps->generation = 0;
            m_Prepared.clear();
            ++m_nRoundTrips;
            Pq().PQclear(Pq().PQexec(m_pConn, "DEALLOCATE ALL"));
        }
        if (!Pq().PQenterPipelineMode(m_pConn)) {
            failFrom(0, Failure(nullptr));
            return;
        }
        struct Item {
            Role role;
            size_t request;
            int depth;                                             // the savepoints nested once it ran
            const char* savepoint;                                 // the savepoint a Savepoint item sets
            std::shared_ptr<PreparedStatement> utility = nullptr;  // the one a Housekeeping item prepares
        };
        struct Arguments {
            std::vector<Oid> types;
            std::vector<const char*> values;
            std::vector<int> lengths;
            std::vector<int> formats;
        };
        std::vector<Item> items;
        std::vector<Arguments> arguments(requests.size());
        std::vector<std::shared_ptr<PreparedStatement>> prepared(requests.size());
        bool sent = true;
        int depth = m_nSavepoints;
        // The transaction's own statements are prepared once too.
        const auto prepare = [&](size_t r, const char* sql) {
            std::shared_ptr<PreparedStatement> ps = PreparedFor(QByteArray(sql), {});
            const bool preparing = std::any_of(items.begin(), items.end(),
                                               [&](const Item& i) { return i.utility == ps; });
            if (ps->generation != m_nGeneration && !preparing) {
                sent = sent && Pq().PQsendPrepare(m_pConn, ps->name.constData(), sql, 0, nullptr) == 1;
                items.push_back({Role::Housekeeping, r, depth, nullptr, ps});
            }
            return ps;
        };
        const auto plain = [&](Role role, size_t r, const char* sql, const char* savepoint = nullptr) {
            const std::shared_ptr<PreparedStatement> ps = prepare(r, sql);
            sent = sent && Pq().PQsendQueryPrepared(m_pConn, ps->name.constData(), 0, nullptr, nullptr, nullptr, 0) == 1;
            items.push_back({role, r, depth, savepoint});
        };
        const bool begins = m_bSnapshot && !m_bReading;
        for (size_t r = 0; r < requests.size() && sent; ++r) {
            if (m_bSnapshot && !(r == 0 && begins)) {
                // The savepoints of one snapshot nest; a long one starts
                // the nest again now and then.
                if (depth >= kSavepointsKept) {
                    depth = 0;
                    plain(Role::Housekeeping, r, "RELEASE SAVEPOINT varek_round");
                }
                const bool round = depth++ == 0;
                plain(Role::Savepoint, r, round ? "SAVEPOINT varek_round" : "SAVEPOINT varek_statement",
                      round ? "varek_round" : "varek_statement");
            } else if (m_bSnapshot) {
                depth = 0;
                plain(Role::Begin, r, "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
                m_Commit = prepare(r, "COMMIT");
            }
            const Translation& t = *requests[r]->translation;
            Arguments& a = arguments[r];
            for (const Parameter& p : *requests[r]->params) {
                a.types.push_back(p.type);
                a.values.push_back(p.null ? nullptr : p.value.constData());
                a.lengths.push_back(static_cast<int>(p.value.size()));
                a.formats.push_back(p.format);
            }
            for (const QByteArray& v : t.literals) {
                a.types.push_back(kInt4);
                a.values.push_back(v.constData());
                a.lengths.push_back(static_cast<int>(v.size()));
                a.formats.push_back(0);
            }
            const int n = static_cast<int>(a.types.size());
            prepared[r] = PreparedFor(t.sql, a.types);
            const PreparedStatement& ps = *prepared[r];
            // Requests that differ only in their values share one preparing.
            const bool preparing = std::any_of(prepared.begin(), prepared.begin() + static_cast<std::ptrdiff_t>(r),
                                               [&](const auto& other) { return other == prepared[r]; });
            if (ps.generation != m_nGeneration && !preparing) {
                sent = sent &&
                       Pq().PQsendPrepare(m_pConn, ps.name.constData(), t.sql.constData(), n, a.types.data()) == 1;
                items.push_back({Role::Prepare, r, depth, nullptr});
            }
            sent = sent && Pq().PQsendQueryPrepared(m_pConn, ps.name.constData(), n, a.values.data(), a.lengths.data(),
                                                    a.formats.data(), 0) == 1;
            items.push_back({Role::Statement, r, depth, nullptr});
        }
        if (!sent || !Pq().PQpipelineSync(m_pConn)) {
            const Status s = Failure(nullptr);
            Pq().PQexitPipelineMode(m_pConn);
            failFrom(0, s);
            return;
        }
        std::vector<ResultHandle> results;
        for (size_t i = 0; i < items.size(); ++i) {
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

        // The items in order, up to the first that failed: the server ran
        // none after it.
        size_t failed = requests.size();
        bool began = false;
        std::vector<bool> preparedHere(requests.size(), false);
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            Request& q = *requests[item.request];
            if (i >= results.size()) {
                const Status lost = Failure(results.empty() ? nullptr : results.back().res);
                failFrom(item.request, IsLinkFailure(lost) ? lost : Failure(nullptr));
                failed = item.request;
                break;
            }
            const Status s = Check(results[i].res);
            if (!s.ok() && item.role != Role::Prepare && item.role != Role::Statement) {
                failFrom(item.request, RefuseSnapshot(s));
                failed = requests.size();
                break;
            }
            m_nSavepoints = item.depth;
            if (item.utility) {
                item.utility->generation = m_nGeneration;
            } else if (item.role == Role::Begin) {
                began = true;
                m_bReading = true;
            } else if (item.role == Role::Savepoint) {
                m_LastSavepoint = item.savepoint;
            } else if (item.role == Role::Prepare && s.ok()) {
                prepared[item.request]->generation = m_nGeneration;
                preparedHere[item.request] = true;
            } else if (item.role == Role::Prepare || item.role == Role::Statement) {
                q.ran = true;
                q.status = s;
                if (!s.ok()) {
                    q.serverState = Pq().PQresultErrorField(results[i].res, PG_DIAG_SQLSTATE);
                    failed = item.request;
                    break;
                }
                q.result = std::move(results[i]);
            }
        }
        if (failed >= requests.size())
            return;

        Request& f = *requests[failed];
        if (m_bSnapshot && !IsLinkFailure(f.status) && !IsLockFailure(f.status)) {
            // Undo the failed statement only, so the snapshot reads on. The
            // first statement of the snapshot has no savepoint before it: it
            // read nothing, so the transaction ends with it and the next
            // statement begins another.
            ++m_nRoundTrips;
            if (failed == 0 && began) {
                const ResultHandle undo(Pq().PQexec(m_pConn, "ROLLBACK"));
                m_bReading = false;
                m_nSavepoints = 0;
            } else {
                const ResultHandle undo(
                    Pq().PQexec(m_pConn, QByteArray("ROLLBACK TO SAVEPOINT ").append(m_LastSavepoint).constData()));
                const Status undone = Check(undo.res);
                if (!undone.ok())
                    failFrom(failed + 1, RefuseSnapshot(undone));
            }
        }
        // A push that replaced a table under a prepared statement changes
        // what the server's plan gives: the statement is prepared anew.
        if (f.serverState == "0A000" && !preparedHere[failed] && !f.retried) {
            f.retried = true;
            f.ran = false;
            prepared[failed]->generation = 0;
            prepared[failed]->name = NewName();
        }
        std::vector<Request*> rest;
        for (size_t r = failed; r < requests.size(); ++r) {
            if (!requests[r]->ran)
                rest.push_back(requests[r]);
        }
        if (!rest.empty() && m_bSnapshot && m_Refusal) {
            for (Request* q : rest) {
                q->status = *m_Refusal;
                q->ran = true;
            }
            return;
        }
        ExchangeAll(rest);
    }

    // The rows of res, each value as its column's declared type gives it.
    void Read(const PGresult* res, const Translation& t, Result& result) {
        const int count = Pq().PQnfields(res);
        std::vector<Kind> kinds;
        kinds.reserve(static_cast<size_t>(count));
        result.columns.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const QString name = QString::fromUtf8(Pq().PQfname(res, i));
            const Oid table = Pq().PQftable(res, i);
            const std::optional<ColumnType> declared = table == InvalidOid ? std::nullopt
                                                                           : Declared(table, Pq().PQftablecol(res, i));
            // As SQLite names them: a table's column by its declared name, an
            // alias or expression as the statement writes it.
            QString shown = declared && ServerName(declared->name) == name ? declared->name : t.spellings.value(name);
            if (shown.isEmpty())
                shown = name;
            result.columns.push_back({shown, declared ? declared->declared : QString()});
            kinds.push_back(declared ? declared->kind : KindOfExpression(Pq().PQftype(res, i)));
        }
        const int rows = Pq().PQntuples(res);
        result.rows.reserve(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            std::vector<CVariant> row;
            row.reserve(kinds.size());
            for (int i = 0; i < count; ++i)
                row.push_back(ValueOf(res, r, i, kinds[static_cast<size_t>(i)]));
            result.rows.push_back(std::move(row));
        }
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
        static const TranslationHandle kCatalog = [] {
            auto t = std::make_shared<Translation>();
            t->sql = QByteArrayLiteral(
                "SELECT c.oid::int8, a.attnum, t.typname, CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid "
                "END::int8,"
                "       col_description(c.oid, a.attnum)"
                "  FROM pg_namespace n"
                "  LEFT JOIN pg_class c ON c.relnamespace = n.oid AND c.relkind IN ('r', 'v', 'm', 'p')"
                "  LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped"
                "  LEFT JOIN pg_type t ON t.oid = a.atttypid"
                " WHERE n.nspname = 'varek'");
            return t;
        }();
        const Status entered = Enter();
        if (!entered.ok())
            return entered;
        static const std::vector<Parameter> kNone;
        Request q;
        q.translation = kCatalog;
        q.params = &kNone;
        Exchange({&q});
        if (!q.status.ok())
            return q.status;
        const PGresult* res = q.result.res;
        m_Tables.clear();
        m_Foreign.clear();
        m_Columns.clear();
        m_Indexes.clear();
        const int rows = Pq().PQntuples(res);
        if (hasSchema)
            *hasSchema = rows > 0;
        for (int r = 0; r < rows; ++r) {
            if (Pq().PQgetisnull(res, r, 0))
                continue;
            const Oid table = static_cast<Oid>(QByteArray(Pq().PQgetvalue(res, r, 0)).toLongLong());
            m_Tables.insert(table);
            if (Pq().PQgetisnull(res, r, 1))
                continue;
            const int attnum = QByteArray(Pq().PQgetvalue(res, r, 1)).toInt();
            const QString type = QString::fromUtf8(Pq().PQgetvalue(res, r, 2));
            const Oid base = static_cast<Oid>(QByteArray(Pq().PQgetvalue(res, r, 3)).toLongLong());
            const std::optional<Kind> domain = KindOfDomain(type);
            m_Columns.insert(Key(table, attnum),
                             {domain ? *domain : KindOfBase(base), type, QString::fromUtf8(Pq().PQgetvalue(res, r, 4))});
        }
        return {};
    }

    std::optional<IndexLookup> CachedIndex(const QString& name) const {
        const auto it = m_Indexes.constFind(name);
        return it == m_Indexes.constEnd() ? std::nullopt : std::optional<IndexLookup>(*it);
    }
    void CacheIndex(const QString& name, const IndexLookup& lookup) { m_Indexes.insert(name, lookup); }

    // The text a stored query had when this session last looked it up.
    std::optional<QString> KnownStoredQuery(const QString& name) const {
        const auto it = m_StoredQueries.constFind(name);
        return it == m_StoredQueries.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    void NoteStoredQuery(const QString& name, const StoredQueryLookup& lookup) {
        if (lookup.outcome == StoredQueryLookup::Outcome::Found) {
            if (m_StoredQueries.size() >= kTranslationsKept)
                m_StoredQueries.clear();
            m_StoredQueries.insert(name, lookup.sql);
        } else if (lookup.outcome != StoredQueryLookup::Outcome::Failed) {
            m_StoredQueries.remove(name);
        }
    }

private:
    enum class Role { Housekeeping, Begin, Savepoint, Prepare, Statement };

    static constexpr qsizetype kTranslationsKept = 512;
    static constexpr qsizetype kPreparedKept = 256;
    static constexpr int kSavepointsKept = 64;

    static quint64 Key(Oid table, int attnum) { return (quint64(table) << 16) | quint64(attnum & 0xFFFF); }

    QByteArray NewName() { return "varek_" + QByteArray::number(++m_nNames); }

    // The statement prepared for sql with parameters of types, made when
    // there is none yet.
    std::shared_ptr<PreparedStatement> PreparedFor(const QByteArray& sql, const std::vector<Oid>& types) {
        QByteArray key = sql;
        key.append('\0').append(reinterpret_cast<const char*>(types.data()),
                                static_cast<qsizetype>(types.size() * sizeof(Oid)));
        std::shared_ptr<PreparedStatement>& found = m_Prepared[key];
        if (!found) {
            found = std::make_shared<PreparedStatement>();
            found->name = NewName();
        }
        return found;
    }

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
    int m_nSavepoints = 0;   // nested in the snapshot's transaction
    const char* m_LastSavepoint = "varek_statement";
    std::shared_ptr<PreparedStatement> m_Commit;  // prepared with a snapshot's beginning
    std::optional<Status> m_Refusal;
    uint64_t m_nGeneration = 1;  // counts the connections made, so prepared statements know theirs
    uint64_t m_nNames = 0;
    QSet<Oid> m_Tables;   // the archive's tables as the catalog was read; another one reads it again
    QSet<Oid> m_Foreign;  // tables outside the archive (the server's catalog) found since then
    QHash<quint64, ColumnType> m_Columns;
    QHash<QString, IndexLookup> m_Indexes;
    QHash<QString, TranslationHandle> m_Translations;
    QHash<QByteArray, std::shared_ptr<PreparedStatement>> m_Prepared;
    QHash<QString, QString> m_StoredQueries;
    std::vector<TranslationHandle> m_Pending;                             // to send with the snapshot's next statement
    std::map<const Translation*, std::unique_ptr<Request>> m_Prefetched;  // each holds its translation
};

using Handle = std::shared_ptr<Session>;

class PgStatement final : public Statement {
public:
    PgStatement(Handle session, TranslationHandle translation)
        : m_Session(std::move(session)),
          m_Translation(std::move(translation)),
          m_Params(static_cast<size_t>(m_Translation->parameters)) {}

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
        const Status ready = Ready(result);
        if (!ready.ok())
            return ready;
        if (m_Params.empty()) {
            if (const std::unique_ptr<Request> ran = m_Session->TakePrefetched(m_Translation))
                return Finish(*ran, result);
        }
        Request q = MakeRequest();
        m_Session->Exchange({&q});
        return Finish(q, result);
    }

    // Refused while a parameter is unbound or the snapshot is refused;
    // result is emptied.
    Status Ready(Result& result) {
        result = {};
        for (size_t i = 0; i < m_Params.size(); ++i) {
            if (!m_Params[i].bound) {
                return Status::Failure(DB_E_PARAMNOTOPTIONAL,
                                       QStringLiteral("no value given for parameter ?%1").arg(i + 1),
                                       QStringLiteral("07002"));
            }
        }
        return m_Session->Enter();
    }

    Request MakeRequest() const {
        Request q;
        q.translation = m_Translation;
        q.params = &m_Params;
        return q;
    }

    // The rows of an exchanged request, or why it failed.
    Status Finish(const Request& q, Result& result) {
        if (!q.status.ok())
            return m_Session->Leave(q.status);
        m_Session->Read(q.result.res, *m_Translation, result);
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
    TranslationHandle m_Translation;
    std::vector<Parameter> m_Params;
};

const QString kStoredQueryLookup = QStringLiteral("SELECT SQL FROM STORED_QUERIES WHERE lower(NAME) = lower(?1)");

class PgEngine final : public ServerEngine {
public:
    explicit PgEngine(Handle session) : m_Session(std::move(session)) {}

    QString Source() const override { return kSource; }

    PrepareResult Prepare(const QString& sql) override {
        TranslationHandle known = m_Session->Translated(sql);
        if (!known && !IsQuery(sql)) {
            return {nullptr, Status::Failure(DB_E_ERRORSINCOMMAND,
                                             QStringLiteral("only a query (SELECT, WITH, VALUES or TABLE) reads "
                                                            "an archive, which is only read"),
                                             QStringLiteral("25006"))};
        }
        return {std::make_unique<PgStatement>(m_Session, known ? known : m_Session->Translate(sql)), {}};
    }

    StoredQueryLookup FindStoredQuery(const QString& name) override {
        std::unique_ptr<PgStatement> lookup = LookupStatement(name);
        Result result;
        const Status s = lookup->Run(result);
        StoredQueryLookup found = LookupFrom(s, result);
        m_Session->NoteStoredQuery(name, found);
        return found;
    }

    // A stored query this session has run before is run in the same round
    // trip as its lookup, with the text it had then; the lookup confirms
    // the text, or the query is run again with the text it has now.
    StoredQueryRun RunStoredQuery(const QString& name, const std::vector<CVariant>& params) override {
        const std::optional<QString> known = m_Session->KnownStoredQuery(name);
        PrepareResult guess = known ? Prepare(*known) : PrepareResult{};
        bool bound = guess.status.ok() && guess.statement &&
                     guess.statement->ParameterCount() == static_cast<int>(params.size());
        for (size_t i = 0; bound && i < params.size(); ++i)
            bound = guess.statement->Bind(static_cast<int>(i + 1), params[i]).ok();
        if (!bound)
            return Engine::RunStoredQuery(name, params);

        auto* statement = static_cast<PgStatement*>(guess.statement.get());
        std::unique_ptr<PgStatement> lookup = LookupStatement(name);
        StoredQueryRun run;
        Result rows;
        const Status ready = lookup->Ready(rows);
        if (!ready.ok()) {
            run.lookup = LookupFrom(ready, rows);
            return run;
        }
        Request lookupRequest = lookup->MakeRequest();
        Request guessRequest = statement->MakeRequest();
        m_Session->Exchange({&lookupRequest, &guessRequest});
        run.lookup = LookupFrom(lookup->Finish(lookupRequest, rows), rows);
        m_Session->NoteStoredQuery(name, run.lookup);
        if (run.lookup.outcome != StoredQueryLookup::Outcome::Found)
            return run;
        if (run.lookup.sql == *known) {
            run.status = statement->Finish(guessRequest, run.result);
            return run;
        }
        // Its rows are dropped; a lock or a lost server it met still counts.
        Result dropped;
        statement->Finish(guessRequest, dropped);
        run.status = RunBound(*this, run.lookup.sql, params, run.result);
        return run;
    }

    // Indexes change only when a push replaces the archive, which the
    // catalog notices: a lookup is asked of the server once.
    IndexLookup FindIndex(const QString& name) override {
        const QString key = ServerName(name);
        if (const std::optional<IndexLookup> cached = m_Session->CachedIndex(key))
            return *cached;
        IndexLookup lookup;
        Result result;
        lookup.status = RunBound(
            *this,
            QStringLiteral("SELECT ct.relname, a.attname FROM pg_index x"
                           "  JOIN pg_class ci ON ci.oid = x.indexrelid"
                           "  JOIN pg_class ct ON ct.oid = x.indrelid"
                           "  CROSS JOIN LATERAL unnest(x.indkey) WITH ORDINALITY AS k(attnum, seqno)"
                           "  JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum"
                           " WHERE ci.relnamespace = to_regnamespace('varek') AND ci.relname = ?1"
                           " ORDER BY k.seqno"),
            {CVariant::Bstr(key)}, result);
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
    void Prefetch(const QStringList& statements) override { m_Session->Prefetch(statements); }
    int64_t LockWaits() const override { return m_Session->LockWaits(); }
    int64_t RoundTrips() const override { return m_Session->RoundTrips(); }

private:
    std::unique_ptr<PgStatement> LookupStatement(const QString& name) {
        auto lookup = std::make_unique<PgStatement>(m_Session, m_Session->Translate(kStoredQueryLookup));
        lookup->Bind(1, CVariant::Bstr(name));
        return lookup;
    }

    static StoredQueryLookup LookupFrom(const Status& s, const Result& result) {
        StoredQueryLookup lookup;
        lookup.status = s;
        if (!s.ok()) {
            lookup.outcome = s.sqlState == QLatin1String("42S02") ? StoredQueryLookup::Outcome::NoCatalog
                                                                  : StoredQueryLookup::Outcome::Failed;
        } else if (result.rows.empty()) {
            lookup.outcome = StoredQueryLookup::Outcome::Missing;
        } else {
            lookup.outcome = StoredQueryLookup::Outcome::Found;
            lookup.sql = result.rows[0][0].bstrVal;
        }
        return lookup;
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
    // again after a lost server has them too; a URI's own options stay. The
    // archive's tables are small and its statements prepared once: a plan
    // made for any values serves them all, without planning at every run.
    QByteArray settings =
        "-c default_transaction_read_only=on -c search_path=varek -c plan_cache_mode=force_generic_plan "
        "-c lock_timeout=" +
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
