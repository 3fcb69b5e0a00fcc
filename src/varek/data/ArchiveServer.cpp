#include "varek/data/ArchiveServer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include "varek/data/JetSql.h"
#include "varek/data/LibPq.h"
#include "varek/data/PgEngine.h"
#include "varek/data/SqliteEngine.h"

namespace varek::data {

namespace {

// Helpers the archive's queries need on the server: SQLite reads a
// comparison as the number 0 or 1, so stored queries add them up
// ("(RANGHI IS NOT NULL) + (COLLETTORE IS NOT NULL)").
const char* const kServerTypes =
    "CREATE DOMAIN yesno AS smallint;"
    "CREATE DOMAIN byte AS smallint;"
    "CREATE DOMAIN currency AS numeric(19, 4);"
    "CREATE DOMAIN datetime AS double precision;"
    "CREATE FUNCTION truth_sum(boolean, boolean) RETURNS integer IMMUTABLE LANGUAGE sql AS "
    "'SELECT $1::integer + $2::integer';"
    "CREATE FUNCTION truth_sum(integer, boolean) RETURNS integer IMMUTABLE LANGUAGE sql AS "
    "'SELECT $1 + $2::integer';"
    "CREATE FUNCTION truth_sum(boolean, integer) RETURNS integer IMMUTABLE LANGUAGE sql AS "
    "'SELECT $1::integer + $2';"
    "CREATE OPERATOR + (LEFTARG = boolean, RIGHTARG = boolean, FUNCTION = truth_sum);"
    "CREATE OPERATOR + (LEFTARG = integer, RIGHTARG = boolean, FUNCTION = truth_sum);"
    "CREATE OPERATOR + (LEFTARG = boolean, RIGHTARG = integer, FUNCTION = truth_sum);";

struct ColumnDef {
    QString name;
    QString declared;
    VARTYPE vt = VT_EMPTY;  // VT_EMPTY: the value's own storage class
    QString serverType;
    bool notNull = false;
    int pk = 0;  // position in the primary key, 0 when not in it
};

struct IndexDef {
    QString name;
    bool unique = false;
    QStringList columns;
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;
};

QString SqliteName(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QByteArray Literal(const QString& text) { return "'" + text.toUtf8().replace('\'', "''") + "'"; }

// A value in COPY's text form.
QByteArray CopyEscaped(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

class SqliteFile {
public:
    ~SqliteFile() { sqlite3_close_v2(m_pDb); }
    sqlite3* m_pDb = nullptr;

    QString Error() const { return QString::fromUtf8(sqlite3_errmsg(m_pDb)); }

    // Runs sql with text arguments, calling row for each row.
    bool Query(const QString& sql, const QStringList& args, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_pDb, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return false;
        for (int i = 0; i < args.size(); ++i) {
            const QByteArray a = args[i].toUtf8();
            sqlite3_bind_text(stmt, i + 1, a.constData(), static_cast<int>(a.size()), SQLITE_TRANSIENT);
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            row(stmt);
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    }

    bool Exec(const QString& sql) {
        return sqlite3_exec(m_pDb, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
};

QString Text(sqlite3_stmt* stmt, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return text ? QString::fromUtf8(text) : QString();
}

const char* ServerTypeOf(VARTYPE vt) {
    switch (vt) {
    case VT_I2: return "smallint";
    case VT_I4: return "integer";
    case VT_R4: return "real";
    case VT_R8: return "double precision";
    case VT_CY: return "currency";
    case VT_DATE: return "datetime";
    case VT_BSTR: return "text COLLATE \"C\"";
    case VT_BOOL: return "yesno";
    case VT_UI1: return "byte";
    case VT_UI1_ARRAY: return "bytea";
    default: return "text COLLATE \"C\"";
    }
}

bool ReadTables(SqliteFile& file, std::vector<TableDef>& tables) {
    bool ok = file.Query(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                                        "'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"),
                         {}, [&](sqlite3_stmt* s) {
                             tables.push_back({Text(s, 0), {}, {}});
                         });
    for (TableDef& t : tables) {
        ok = ok && file.Query(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)"), {t.name},
                              [&](sqlite3_stmt* s) {
                                  ColumnDef c;
                                  c.name = Text(s, 0);
                                  c.declared = Text(s, 1);
                                  c.vt = DeclaredVariantType(c.declared);
                                  c.notNull = sqlite3_column_int(s, 2) != 0;
                                  c.pk = sqlite3_column_int(s, 3);
                                  t.columns.push_back(c);
                              });
        for (ColumnDef& c : t.columns) {
            if (c.vt != VT_EMPTY) {
                c.serverType = QString::fromLatin1(ServerTypeOf(c.vt));
                continue;
            }
            // A column without a type the library knows: its values decide.
            int64_t integers = 0, reals = 0, others = 0;
            ok = ok && file.Query(QStringLiteral("SELECT sum(typeof(%1) = 'integer'), sum(typeof(%1) = 'real'), "
                                                 "sum(typeof(%1) IN ('text', 'blob')) FROM %2")
                                      .arg(SqliteName(c.name), SqliteName(t.name)),
                                  {}, [&](sqlite3_stmt* s) {
                                      integers = sqlite3_column_int64(s, 0);
                                      reals = sqlite3_column_int64(s, 1);
                                      others = sqlite3_column_int64(s, 2);
                                  });
            c.serverType = others == 0 && reals == 0 && integers > 0 ? QStringLiteral("bigint")
                           : others == 0 && reals > 0                ? QStringLiteral("double precision")
                                                                     : QStringLiteral("text COLLATE \"C\"");
        }
        std::vector<std::pair<QString, bool>> names;
        ok = ok && file.Query(QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?1) WHERE origin <> 'pk' "
                                             "ORDER BY name"),
                              {t.name}, [&](sqlite3_stmt* s) {
                                  names.push_back({Text(s, 0), sqlite3_column_int(s, 1) != 0});
                              });
        for (const auto& [name, unique] : names) {
            IndexDef index{name, unique, {}};
            bool expression = false;
            ok = ok && file.Query(QStringLiteral("SELECT name FROM pragma_index_info(?1) ORDER BY seqno"), {name},
                                  [&](sqlite3_stmt* s) {
                                      if (sqlite3_column_type(s, 0) == SQLITE_NULL)
                                          expression = true;
                                      index.columns << Text(s, 0);
                                  });
            if (!expression)
                t.indexes.push_back(index);
        }
    }
    return ok;
}

// The value of column i as the file's engine reads it, in COPY's form.
QByteArray CopyValue(sqlite3_stmt* stmt, int i, const ColumnDef& c) {
    const int storage = sqlite3_column_type(stmt, i);
    if (storage == SQLITE_NULL)
        return "\\N";
    switch (c.vt) {
    case VT_I2: return QByteArray::number(static_cast<int16_t>(sqlite3_column_int(stmt, i)));
    case VT_I4: return QByteArray::number(sqlite3_column_int(stmt, i));
    // Yes/No keeps its stored number, so a statement that compares it with
    // -1 selects the same rows on the server.
    case VT_BOOL: {
        const int64_t v = sqlite3_column_int64(stmt, i);
        return QByteArray::number(
            v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max() ? int64_t(-1) : v);
    }
    case VT_UI1: return QByteArray::number(static_cast<uint8_t>(sqlite3_column_int(stmt, i)));
    case VT_R4: return DoubleText(static_cast<float>(sqlite3_column_double(stmt, i)));
    case VT_R8:
    case VT_DATE: return DoubleText(sqlite3_column_double(stmt, i));
    case VT_CY:
        return AmountText(storage == SQLITE_INTEGER ? sqlite3_column_int64(stmt, i) * 10000
                                                    : std::llround(sqlite3_column_double(stmt, i) * 10000.0));
    case VT_UI1_ARRAY: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        return "\\\\x" + QByteArray(data, sqlite3_column_bytes(stmt, i)).toHex();
    }
    default: break;
    }
    if (c.serverType == QLatin1String("bigint"))
        return QByteArray::number(sqlite3_column_int64(stmt, i));
    if (c.serverType == QLatin1String("double precision"))
        return DoubleText(sqlite3_column_double(stmt, i));
    return CopyEscaped(
        QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)), sqlite3_column_bytes(stmt, i)));
}

// A connection for the maintainer's commands, its messages masked.
class Server {
public:
    explicit Server(const QString& uri) : m_strUri(uri), m_strShown(MaskedConnection(uri)) {
        if (!LoadLibPq(&m_strUnavailable))
            return;
        m_pConn = Pq().PQconnectdb(uri.toUtf8().constData());
        // Notices ("drop cascades to ...") say nothing the maintainer needs.
        Pq().PQsetNoticeProcessor(
            m_pConn, [](void*, const char*) {}, nullptr);
    }
    ~Server() {
        if (m_strUnavailable.isEmpty())
            Pq().PQfinish(m_pConn);
    }

    bool Connected() const { return m_pConn && Pq().PQstatus(m_pConn) == CONNECTION_OK; }
    PGconn* Conn() const { return m_pConn; }

    Status Fail(const QString& what) const {
        QString reason = m_strUnavailable.isEmpty() ? QString::fromUtf8(Pq().PQerrorMessage(m_pConn)) : m_strUnavailable;
        return Status::Failure(
            E_FAIL,
            MaskedMessage(m_strUri, m_strShown + QStringLiteral(": ") +
                                        (what.isEmpty() ? QString() : what + QStringLiteral(": ")) + reason),
            QStringLiteral("HY000"));
    }

    // Runs sql (several statements allowed when there are no arguments).
    bool Exec(const QByteArray& sql) {
        PGresult* res = Pq().PQexec(m_pConn, sql.constData());
        const ExecStatusType st = Pq().PQresultStatus(res);
        Pq().PQclear(res);
        return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    }

    // Rows of a query, all values as text (null: a null pointer).
    bool Query(const QByteArray& sql, const std::function<void(PGresult*, int)>& row) {
        PGresult* res = Pq().PQexec(m_pConn, sql.constData());
        const bool ok = Pq().PQresultStatus(res) == PGRES_TUPLES_OK;
        if (ok) {
            for (int r = 0; r < Pq().PQntuples(res); ++r)
                row(res, r);
        }
        Pq().PQclear(res);
        return ok;
    }

private:
    PGconn* m_pConn = nullptr;
    QString m_strUri;
    QString m_strShown;
    QString m_strUnavailable;  // why libpq could not be loaded
};

QString Value(PGresult* res, int row, int column) {
    return QString::fromUtf8(Pq().PQgetvalue(res, row, column), Pq().PQgetlength(res, row, column));
}

Status CopyTable(SqliteFile& file, Server& server, const TableDef& t) {
    QStringList names;
    for (const ColumnDef& c : t.columns)
        names << QuotedServerName(c.name);
    const QByteArray copy = "COPY " + QuotedServerName(t.name).toUtf8() + " (" +
                            names.join(QLatin1String(", ")).toUtf8() + ") FROM STDIN";
    PGresult* res = Pq().PQexec(server.Conn(), copy.constData());
    const bool started = Pq().PQresultStatus(res) == PGRES_COPY_IN;
    Pq().PQclear(res);
    if (!started)
        return server.Fail(t.name);
    QByteArray buffer;
    bool sent = true;
    const bool read = file.Query(QStringLiteral("SELECT * FROM %1").arg(SqliteName(t.name)), {}, [&](sqlite3_stmt* s) {
        for (size_t i = 0; i < t.columns.size(); ++i) {
            if (i)
                buffer += '\t';
            buffer += CopyValue(s, static_cast<int>(i), t.columns[i]);
        }
        buffer += '\n';
        if (buffer.size() > (1 << 16) && sent) {
            sent = Pq().PQputCopyData(server.Conn(), buffer.constData(), static_cast<int>(buffer.size())) == 1;
            buffer.clear();
        }
    });
    if (sent && !buffer.isEmpty())
        sent = Pq().PQputCopyData(server.Conn(), buffer.constData(), static_cast<int>(buffer.size())) == 1;
    const QByteArray failed = read ? QByteArray() : file.Error().toUtf8();
    Pq().PQputCopyEnd(server.Conn(), read ? nullptr : failed.constData());
    bool ok = sent && read;
    while (PGresult* r = Pq().PQgetResult(server.Conn())) {
        if (Pq().PQresultStatus(r) != PGRES_COMMAND_OK)
            ok = false;
        Pq().PQclear(r);
    }
    return ok ? Status{} : server.Fail(t.name);
}

}  // namespace

Status PushArchive(const QString& path, const QString& uri) {
    if (!QFileInfo(path).isFile())
        return Status::Failure(E_FAIL, path + QStringLiteral(": no such file"), QStringLiteral("08001"));
    SqliteFile file;
    if (sqlite3_open_v2(path.toUtf8().constData(), &file.m_pDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return Status::Failure(E_FAIL, path + QStringLiteral(": ") + file.Error(), QStringLiteral("08001"));
    std::vector<TableDef> tables;
    // The file's tables are read in one transaction, as they are copied.
    if (!file.Exec(QStringLiteral("BEGIN")) || !ReadTables(file, tables))
        return Status::Failure(E_FAIL, path + QStringLiteral(": ") + file.Error(), QStringLiteral("HY000"));

    Server server(uri);
    if (!server.Connected())
        return server.Fail(QString());
    const QByteArray incoming = "varek_incoming_" + QByteArray::number(QCoreApplication::applicationPid());
    if (!server.Exec("BEGIN") || !server.Exec("CREATE SCHEMA " + incoming) ||
        !server.Exec("SET LOCAL search_path = " + incoming) || !server.Exec(kServerTypes))
        return server.Fail(QString());
    for (const TableDef& t : tables) {
        QStringList defs;
        QStringList key;
        std::vector<std::pair<int, QString>> keyed;
        for (const ColumnDef& c : t.columns) {
            defs << QuotedServerName(c.name) + QLatin1Char(' ') + c.serverType +
                        (c.notNull ? QStringLiteral(" NOT NULL") : QString());
            if (c.pk > 0)
                keyed.push_back({c.pk, QuotedServerName(c.name)});
        }
        std::sort(keyed.begin(), keyed.end());
        for (const auto& k : keyed)
            key << k.second;
        if (!key.isEmpty())
            defs << QStringLiteral("PRIMARY KEY (%1)").arg(key.join(QLatin1String(", ")));
        QByteArray sql = "CREATE TABLE " + QuotedServerName(t.name).toUtf8() + " (" +
                         defs.join(QLatin1String(", ")).toUtf8() + ");COMMENT ON TABLE " +
                         QuotedServerName(t.name).toUtf8() + " IS " + Literal(t.name) + ";";
        for (const ColumnDef& c : t.columns) {
            sql += "COMMENT ON COLUMN " + QuotedServerName(t.name).toUtf8() + "." + QuotedServerName(c.name).toUtf8() +
                   " IS " + Literal(c.name) + ";";
        }
        if (!server.Exec(sql))
            return server.Fail(t.name);
        const Status copied = CopyTable(file, server, t);
        if (!copied.ok())
            return copied;
        for (const IndexDef& i : t.indexes) {
            QStringList columns;
            for (const QString& c : i.columns)
                columns << QuotedServerName(c);
            const QByteArray index = QByteArray(i.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                                     QuotedServerName(i.name).toUtf8() + " ON " + QuotedServerName(t.name).toUtf8() +
                                     " (" + columns.join(QLatin1String(", ")).toUtf8() + ");COMMENT ON INDEX " +
                                     QuotedServerName(i.name).toUtf8() + " IS " + Literal(i.name);
            if (!server.Exec(index))
                return server.Fail(i.name);
        }
    }
    // Whoever could read the archive before can read the new one.
    QStringList readers;
    if (!server.Query("SELECT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(r.rolname) END"
                      "  FROM pg_namespace n CROSS JOIN LATERAL aclexplode(n.nspacl) a"
                      "  LEFT JOIN pg_roles r ON r.oid = a.grantee"
                      " WHERE n.nspname = 'varek' AND a.privilege_type = 'USAGE' AND a.grantee <> n.nspowner",
                      [&](PGresult* res, int row) { readers << Value(res, row, 0); }))
        return server.Fail(QString());
    for (const QString& reader : readers) {
        const QByteArray who = reader.toUtf8();
        if (!server.Exec("GRANT USAGE ON SCHEMA " + incoming + " TO " + who + ";GRANT SELECT ON ALL TABLES IN SCHEMA " +
                         incoming + " TO " + who))
            return server.Fail(QString());
    }
    if (!server.Exec("DROP SCHEMA IF EXISTS varek CASCADE") ||
        !server.Exec("ALTER SCHEMA " + incoming + " RENAME TO varek") || !server.Exec("COMMIT"))
        return server.Fail(QString());
    return {};
}

Status PullArchive(const QString& uri, const QString& path) {
    Server server(uri);
    if (!server.Connected())
        return server.Fail(QString());
    if (!server.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"))
        return server.Fail(QString());
    struct ServerColumn {
        QString serverName;
        QString name;
        QString type;
        bool notNull;
        bool key;
    };
    struct ServerTable {
        QString oid;
        QString serverName;
        QString name;
        std::vector<ServerColumn> columns;
        std::vector<IndexDef> indexes;
    };
    std::vector<ServerTable> tables;
    bool schema = false;
    if (!server.Query("SELECT to_regnamespace('varek') IS NOT NULL",
                      [&](PGresult* res, int row) { schema = Value(res, row, 0) == QLatin1String("t"); }))
        return server.Fail(QString());
    if (!schema) {
        return Status::Failure(
            E_FAIL, MaskedConnection(uri) + QStringLiteral(": the database holds no archive (no schema \"varek\")"),
            QStringLiteral("42S02"));
    }
    bool ok = server.Query(
        "SELECT c.oid, c.relname, coalesce(obj_description(c.oid, 'pg_class'), c.relname)"
        "  FROM pg_class c WHERE c.relnamespace = 'varek'::regnamespace AND c.relkind = 'r' ORDER BY c.oid",
        [&](PGresult* res, int row) {
            tables.push_back({Value(res, row, 0), Value(res, row, 1), Value(res, row, 2), {}, {}});
        });
    for (ServerTable& t : tables) {
        const QByteArray oid = t.oid.toUtf8();
        ok = ok && server.Query(
                       "SELECT a.attname, coalesce(col_description(a.attrelid, a.attnum), a.attname), t.typname,"
                       "       a.attnotnull, coalesce(a.attnum = ANY (x.indkey), false)"
                       "  FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid"
                       "  LEFT JOIN pg_index x ON x.indrelid = a.attrelid AND x.indisprimary"
                       " WHERE a.attrelid = " +
                           oid + " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
                       [&](PGresult* res, int row) {
                           t.columns.push_back({Value(res, row, 0), Value(res, row, 1), Value(res, row, 2),
                                                Value(res, row, 3) == QLatin1String("t"),
                                                Value(res, row, 4) == QLatin1String("t")});
                       });
        ok = ok && server.Query(
                       "SELECT coalesce(obj_description(x.indexrelid, 'pg_class'), ci.relname), x.indisunique,"
                       "       (SELECT string_agg(a.attname, E'\\t' ORDER BY k.n)"
                       "          FROM unnest(x.indkey) WITH ORDINALITY AS k(attnum, n)"
                       "          JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum)"
                       "  FROM pg_index x JOIN pg_class ci ON ci.oid = x.indexrelid"
                       " WHERE x.indrelid = " +
                           oid + " AND NOT x.indisprimary ORDER BY ci.relname",
                       [&](PGresult* res, int row) {
                           IndexDef i{Value(res, row, 0), Value(res, row, 1) == QLatin1String("t"),
                                      Value(res, row, 2).split(QLatin1Char('\t'))};
                           t.indexes.push_back(i);
                       });
    }
    if (!ok)
        return server.Fail(QString());

    const QString temporary = path + QStringLiteral(".pull-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(temporary);
    SqliteFile file;
    const auto fileFailure = [&]() {
        const Status s = Status::Failure(E_FAIL, path + QStringLiteral(": ") + file.Error(), QStringLiteral("HY000"));
        sqlite3_close_v2(file.m_pDb);
        file.m_pDb = nullptr;
        QFile::remove(temporary);
        return s;
    };
    if (sqlite3_open_v2(temporary.toUtf8().constData(), &file.m_pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK ||
        !file.Exec(QStringLiteral("BEGIN")))
        return fileFailure();
    static const QHash<QString, QString> kDeclared = {
        {QStringLiteral("yesno"), QStringLiteral("YESNO")},
        {QStringLiteral("bool"), QStringLiteral("YESNO")},
        {QStringLiteral("byte"), QStringLiteral("BYTE")},
        {QStringLiteral("currency"), QStringLiteral("CURRENCY REAL")},
        {QStringLiteral("datetime"), QStringLiteral("DATETIME REAL")},
        {QStringLiteral("int2"), QStringLiteral("SHORT")},
        {QStringLiteral("int4"), QStringLiteral("LONG")},
        {QStringLiteral("int8"), QStringLiteral("LONG")},
        {QStringLiteral("float4"), QStringLiteral("SINGLE REAL")},
        {QStringLiteral("float8"), QStringLiteral("DOUBLE")},
        {QStringLiteral("numeric"), QStringLiteral("DOUBLE")},
        {QStringLiteral("bytea"), QStringLiteral("LONGBINARY")},
    };
    for (const ServerTable& t : tables) {
        QStringList defs;
        QStringList key;
        QStringList selected;
        for (const ServerColumn& c : t.columns) {
            defs << SqliteName(c.name) + QLatin1Char(' ') + kDeclared.value(c.type, QStringLiteral("TEXT")) +
                        (c.notNull ? QStringLiteral(" NOT NULL") : QString());
            if (c.key)
                key << SqliteName(c.name);
            selected << QuotedServerName(c.serverName);
        }
        if (!key.isEmpty())
            defs << QStringLiteral("PRIMARY KEY (%1)").arg(key.join(QLatin1String(", ")));
        if (!file.Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(SqliteName(t.name), defs.join(QLatin1String(", ")))))
            return fileFailure();
        QStringList marks;
        for (size_t i = 0; i < t.columns.size(); ++i)
            marks << QStringLiteral("?%1").arg(i + 1);
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(file.m_pDb,
                               QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                   .arg(SqliteName(t.name), marks.join(QLatin1Char(',')))
                                   .toUtf8()
                                   .constData(),
                               -1, &insert, nullptr) != SQLITE_OK)
            return fileFailure();
        bool inserted = true;
        const QByteArray select = "SELECT " + selected.join(QLatin1String(", ")).toUtf8() + " FROM varek." +
                                  QuotedServerName(t.serverName).toUtf8();
        const bool read = server.Query(select, [&](PGresult* res, int row) {
            for (int i = 0; i < static_cast<int>(t.columns.size()); ++i) {
                const QString& type = t.columns[static_cast<size_t>(i)].type;
                const QByteArray v(Pq().PQgetvalue(res, row, i), Pq().PQgetlength(res, row, i));
                if (Pq().PQgetisnull(res, row, i))
                    sqlite3_bind_null(insert, i + 1);
                else if (type == QLatin1String("bytea")) {
                    const QByteArray bytes = QByteArray::fromHex(v.mid(2));
                    sqlite3_bind_blob(insert, i + 1, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
                } else if (type == QLatin1String("bool"))
                    sqlite3_bind_int(insert, i + 1, v == "t" ? -1 : 0);
                else if (type.startsWith(QLatin1String("int")) || type == QLatin1String("yesno") ||
                         type == QLatin1String("byte"))
                    sqlite3_bind_int64(insert, i + 1, v.toLongLong());
                else if (type.startsWith(QLatin1String("float")) || type == QLatin1String("numeric") ||
                         type == QLatin1String("currency") || type == QLatin1String("datetime"))
                    sqlite3_bind_double(insert, i + 1,
                                        v == "NaN"         ? std::numeric_limits<double>::quiet_NaN()
                                        : v == "Infinity"  ? std::numeric_limits<double>::infinity()
                                        : v == "-Infinity" ? -std::numeric_limits<double>::infinity()
                                                           : v.toDouble());
                else
                    sqlite3_bind_text(insert, i + 1, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            }
            inserted = inserted && sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        });
        sqlite3_finalize(insert);
        if (!read)
            return server.Fail(t.name);
        if (!inserted)
            return fileFailure();
        for (const IndexDef& i : t.indexes) {
            QStringList columns;
            for (const QString& serverColumn : i.columns) {
                for (const ServerColumn& c : t.columns) {
                    if (c.serverName == serverColumn)
                        columns << SqliteName(c.name);
                }
            }
            if (!file.Exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                               .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), SqliteName(i.name),
                                    SqliteName(t.name), columns.join(QLatin1String(", ")))))
                return fileFailure();
        }
    }
    if (!file.Exec(QStringLiteral("COMMIT")))
        return fileFailure();
    sqlite3_close_v2(file.m_pDb);
    file.m_pDb = nullptr;
    // rename(2) replaces path at once: a host never sees half a file.
    if (std::rename(temporary.toUtf8().constData(), path.toUtf8().constData()) != 0) {
        QFile::remove(temporary);
        return Status::Failure(E_FAIL, path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)),
                               QStringLiteral("HY000"));
    }
    return {};
}

}  // namespace varek::data
