// The archive on a real PostgreSQL server (fixtures/PgServer.h): the Jet
// dialect translated, every declared type read as on the file, the faults a
// host meets, snapshots, and a connection text that never shows its
// password.

#include <gtest/gtest.h>

#include <functional>

#include <libpq-fe.h>

#include "fixtures/Archives.h"
#include "fixtures/MessageCapture.h"
#include "fixtures/PgServer.h"
#include "fixtures/TempDir.h"
#include "fixtures/Tool.h"
#include "varek/data/ArchiveServer.h"
#include "varek/data/Connection.h"
#include "varek/data/JetSql.h"
#include "varek/data/PgEngine.h"
#include "varek/data/RecordSet.h"

using varek::data::Status;

namespace {

const QString kReaderPassword = QString::fromLatin1(PgServer::kReaderPassword);

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Server().Failure(), QString()); }
    static PgServer& Server() { return PgServer::Instance(); }

    // Pushes the archive at path to database (made when missing), readable
    // by the reader.
    static void Push(const QString& path, const QString& database = QStringLiteral("archive")) {
        if (database != QLatin1String("archive"))
            Server().Exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE \"%1\"").arg(database));
        ASSERT_EQ(varek::data::PushArchive(path, Server().AdminUri(database)).message, QString());
        ASSERT_EQ(Server().Exec(database, QStringLiteral("GRANT USAGE ON SCHEMA varek TO reader;"
                                                         "GRANT SELECT ON ALL TABLES IN SCHEMA varek TO reader")),
                  QString());
    }
};

// Every column of every row of statement, described, with the column names
// first.
QStringList Rows(ADOConn& conn, const QString& statement) {
    ADORecSet rs(&conn);
    rs.Open(adOpenKeyset, statement, adLockReadOnly, adCmdText);
    QStringList seen;
    QStringList names;
    for (const varek::data::Column& c : rs.Columns())
        names << c.name;
    seen << names.join(QLatin1Char('|'));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList row;
        for (int i = 0; i < static_cast<int>(rs.Columns().size()); ++i)
            row << Describe(rs.GetFieldValue(i));
        seen << row.join(QLatin1Char('|'));
    }
    return seen;
}

const QString kRows = QString::fromUtf8(kThreeDrawings) +
                      QStringLiteral(
                          "INSERT INTO STORED_QUERIES VALUES ('Q', 'SELECT IDIMG FROM [ARCHIVIO DISEGNI] WHERE "
                          "IDCATEGORIA = ?1 AND IDIMG > ?2');");

}  // namespace

TEST(JetTranslationTest, StatementsReachTheServerInItsDialect) {
    struct Case {
        const char* name;
        const char* jet;
        const char* server;
        int parameters;
    };
    const Case kCases[] = {
        {"bracketed names become quoted lower-case names",
         "SELECT [ARCHIVIO DISEGNI].*, CATEGORIA.PATH AS CATPATH FROM [ARCHIVIO DISEGNI]",
         "SELECT \"archivio disegni\".*, CATEGORIA.PATH AS CATPATH FROM \"archivio disegni\"", 0},
        {"a double-quoted name too, its quotes kept", "SELECT * FROM \"A\"\"B\"", "SELECT * FROM \"a\"\"b\"", 0},
        {"only A to Z fold, as the server folds a bare name", "SELECT [QUANTITÀ], QUANTITÀ FROM T",
         "SELECT \"quantitÀ\", QUANTITÀ FROM T", 0},
        {"numbered and bare parameters", "SELECT 1 WHERE ?2 = ?1 AND ? = 3", "SELECT 1 WHERE $2 = $1 AND $3 = 3", 3},
        {"literals and comments pass unchanged", "SELECT '[X] ?1 it''s', 1 -- [Y] ?2\n/* ORDER BY [Z] */",
         "SELECT '[X] ?1 it''s', 1 -- [Y] ?2\n/* ORDER BY [Z] */", 0},
        {"LIKE ignores case as Jet's does", "SELECT * FROM T WHERE DESCR like 'c%'",
         "SELECT * FROM T WHERE DESCR ILIKE 'c%'", 0},
        {"NULL sorts first ascending, last descending", "SELECT * FROM T ORDER BY [ORDER], B DESC, C ASC",
         "SELECT * FROM T ORDER BY \"order\" NULLS FIRST, B DESC NULLS LAST, C ASC NULLS FIRST", 0},
        {"a window's order ends at its parenthesis, a key's own NULLS stays",
         "SELECT ROW_NUMBER() OVER (PARTITION BY A ORDER BY (A IS NULL) + 1 DESC, B) FROM T ORDER BY A NULLS LAST "
         "LIMIT 3",
         "SELECT ROW_NUMBER() OVER (PARTITION BY A ORDER BY (A IS NULL) + 1 DESC NULLS LAST, B NULLS FIRST) FROM T "
         "ORDER BY A NULLS LAST LIMIT 3",
         0},
        {"a subquery in FROM gets the name the server wants, a named one keeps its own",
         "SELECT A FROM (SELECT A FROM T) WHERE A IN (SELECT B FROM (SELECT B FROM U) AS N)",
         "SELECT A FROM (SELECT A FROM T) AS varek_derived_1 WHERE A IN (SELECT B FROM (SELECT B FROM U) AS N)", 0},
        {"tabs of the dialog's statements stay", "SELECT [A].IDIMG \t FROM [A] \t WHERE STANDARD = -1",
         "SELECT \"a\".IDIMG \t FROM \"a\" \t WHERE STANDARD = -1", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const varek::data::JetTranslation t = varek::data::TranslateJet(QString::fromUtf8(c.jet));
        EXPECT_EQ(t.sql, QString::fromUtf8(c.server));
        EXPECT_EQ(t.parameters, c.parameters);
    }
}

// The integers of WHERE and ON conditions become parameters after the
// statement's own; nothing another expression must match is touched.
TEST(JetTranslationTest, ComparedIntegersBecomeParameters) {
    struct Case {
        const char* name;
        const char* jet;
        const char* server;
        std::vector<int32_t> literals;
    };
    const Case kCases[] = {
        {"after the statement's own parameters, a negative one whole",
         "SELECT * FROM T WHERE A = ?1 AND B >= 7 AND C <> -1 AND D<3",
         "SELECT * FROM T WHERE A = $1 AND B >= $2 AND C <> $3 AND D<$4",
         {7, -1, 3}},
        {"one parameter each time a value stands",
         "SELECT * FROM T WHERE A = 1 AND B = 1",
         "SELECT * FROM T WHERE A = $1 AND B = $2",
         {1, 1}},
        {"a join's condition, and a subquery's WHERE inside a select list",
         "SELECT (SELECT COUNT(*) FROM U WHERE U.K = 2) AS N FROM T INNER JOIN V ON V.K = 5 WHERE (T.A = 6)",
         "SELECT (SELECT COUNT(*) FROM U WHERE U.K = $1) AS N FROM T INNER JOIN V ON V.K = $2 WHERE (T.A = $3)",
         {2, 5, 6}},
        {"a select list and its GROUP BY, HAVING and ORDER BY keep theirs",
         "SELECT A = 1 AS X FROM T GROUP BY A = 1 HAVING COUNT(*) > 2 ORDER BY A = 1",
         "SELECT A = 1 AS X FROM T GROUP BY A = 1 HAVING COUNT(*) > 2 ORDER BY A = 1 NULLS FIRST",
         {}},
        {"DISTINCT ON must match its ORDER BY",
         "SELECT DISTINCT ON (A = 1) A FROM T ORDER BY A = 1",
         "SELECT DISTINCT ON (A = 1) A FROM T ORDER BY A = 1 NULLS FIRST",
         {}},
        {"fractions, exponents, casts, other operators and int4's edge stay",
         "SELECT * FROM T WHERE A = 1.5 AND B = 1e3 AND C = 2::int8 AND D IN (4) AND E + 5 = F AND G = 2147483648 "
         "AND H = -2147483648 AND I = 2147483647",
         "SELECT * FROM T WHERE A = 1.5 AND B = 1e3 AND C = 2::int8 AND D IN (4) AND E + 5 = F AND G = 2147483648 "
         "AND H = -2147483648 AND I = $1",
         {2147483647}},
        {"literals and names that look like numbers stay",
         "SELECT * FROM T WHERE [7] = '8' AND X = 9",
         "SELECT * FROM T WHERE \"7\" = '8' AND X = $1",
         {9}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const varek::data::JetTranslation t = varek::data::TranslateJet(QString::fromUtf8(c.jet),
                                                                        varek::data::Literals::Lift);
        EXPECT_EQ(t.sql, QString::fromUtf8(c.server));
        EXPECT_EQ(t.literals, c.literals);
    }
}

TEST(MaskedConnectionTest, NoPasswordIsShown) {
    struct Case {
        const char* name;
        const char* text;
        const char* shown;
    };
    const Case kCases[] = {
        {"in the user information", "postgresql://reader:s3cret@db.example.com:5433/drawings",
         "postgresql://reader:****@db.example.com:5433/drawings"},
        {"as a parameter, in any case", "postgres://db/drawings?sslmode=require&PassWord=s3cret&user=r",
         "postgres://db/drawings?sslmode=require&PassWord=****&user=r"},
        {"no password: unchanged", "postgresql:///drawings?host=/run/pg&service=varek",
         "postgresql:///drawings?host=/run/pg&service=varek"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(varek::data::MaskedConnection(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown));
    }
    EXPECT_EQ(
        varek::data::MaskedMessage(QStringLiteral("postgresql://r:p%21w@h/d"), QStringLiteral("bad p!w\nand p%21w")),
        QStringLiteral("bad **** and ****"));
}

// Each declared type of the file, with a NULL, and expressions: the server
// gives the same variants, names and order as the file.
TEST_F(ServerTest, EveryDeclaredTypeReadsAsOnTheFile) {
    TempDir dir;
    const QString path = NewDatabase(
        dir,
        QStringLiteral(
            "CREATE TABLE [TUTTI I TIPI] (ID LONG PRIMARY KEY, S SHORT, L LONG, D DOUBLE, F SINGLE REAL, T TEXT,"
            " M MEMO TEXT, YN YESNO, B BYTE, C CURRENCY REAL, W DATETIME REAL, G LONGBINARY, [Nome Misto] TEXT, X,"
            " QUANTITÀ LONG);"
            "INSERT INTO [TUTTI I TIPI] VALUES (1, -7, 70000, 2.5, 0.1, '007', 'memo', -1, 200, 14.25, 45000.5, "
            "x'0a0b', "
            "'Mixed', 3, 10),"
            " (2, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL, 4, 20),"
            " (3, 1, 2, 1e300, 3, 'b', '', -1, 0, -0.0001, 0, x'', 'a', 5, 30);"
            "CREATE TABLE STORED_QUERIES (NAME TEXT PRIMARY KEY, SQL TEXT NOT NULL);"
            "INSERT INTO STORED_QUERIES VALUES ('Per Tipo', 'SELECT T, YN FROM [TUTTI I TIPI] WHERE ID >= ?1 ORDER BY "
            "T');"),
        QStringLiteral("types.db"));
    Push(path);
    ADOConn file;
    ADOConn server;
    ASSERT_EQ(file.Open(path).message, QString());
    ASSERT_EQ(server.Open(Server().ReaderUri()).message, QString());
    for (const char* statement : {
             "SELECT * FROM [TUTTI I TIPI] ORDER BY ID",
             "SELECT [nome misto], t AS Testo, YN FROM [tutti i tipi] WHERE YN = -1 ORDER BY T DESC",
             "SELECT ID, 1 + 1 AS DUE, 2.5 * D AS PROD, 'x' || T AS CAT, ID = 2 AS UGUALE FROM [TUTTI I TIPI] ORDER BY "
             "ID",
             "SELECT T FROM [TUTTI I TIPI] ORDER BY T",
             "SELECT [NOME MISTO] FROM [TUTTI I TIPI] ORDER BY 1",
             "SELECT QUANTITÀ, [QUANTITÀ] AS Q FROM [TUTTI I TIPI] WHERE QUANTITÀ > 10 ORDER BY QUANTITÀ",
             "SELECT COUNT(*) AS N, SUM(L) AS TOT FROM [TUTTI I TIPI]",
         }) {
        SCOPED_TRACE(statement);
        EXPECT_EQ(Rows(server, QString::fromUtf8(statement)), Rows(file, QString::fromUtf8(statement)));
    }
    // A stored query, its name in another case, a text value bound.
    const auto query = [](ADOConn& conn) {
        ADORecSet rs(&conn);
        const std::vector<CVariant> params = {CVariant::Bstr(QStringLiteral("2"))};
        rs.OpenQuery(adOpenKeyset, QStringLiteral("PER TIPO"), &params, adLockReadOnly);
        QStringList seen;
        for (; !rs.IsEOF(); rs.MoveNext())
            seen << Describe(rs.GetFieldValue(QStringLiteral("t"))) + Describe(rs.GetFieldValue(QStringLiteral("yn")));
        return seen;
    };
    EXPECT_EQ(query(server), query(file));
    EXPECT_EQ(query(server).size(), 2);
    EXPECT_EQ(server.Refusals(), 0);
}

// The fault table of the file, on the server: what a caller sees, the
// boxes, and the archive unchanged afterwards.
TEST_F(ServerTest, EachFaultShowsItsMessage) {
    TempDir dir;
    Push(NewArchive(dir, kRows));
    Push(NewArchive(dir, QString::fromUtf8(kThreeDrawings), QStringLiteral("noquery.db")), QStringLiteral("noquery"));
    Push(NewDatabase(dir, QStringLiteral("CREATE TABLE CATEGORIA (IDCATEGORIA LONG, DESCRIZIONE TEXT);"
                                         "INSERT INTO CATEGORIA VALUES (1, 'Batterie');"
                                         "CREATE TABLE [ARCHIVIO DISEGNI] (IDIMG TEXT, SIZEX DOUBLE);"
                                         "INSERT INTO [ARCHIVIO DISEGNI] VALUES (7, 300);")),
         QStringLiteral("foreign"));
    Server().Exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE empty"));
    const std::vector<CVariant> one = {CVariant::I4(1)};
    const std::vector<CVariant> three = {CVariant::I4(1), CVariant::I4(7), CVariant::I4(0)};
    const QString socket = Server().SocketFolder();

    // The connection's status, then column 0 of statement, then stored
    // query "Q" with params.
    const auto readAs = [](const QString& uri, const QString& statement, const std::vector<CVariant>* params) {
        ADOConn conn;
        const Status opened = conn.Open(uri, {50});
        QStringList seen = {opened.ok() ? QStringLiteral("open") : opened.message};
        if (!opened.ok())
            return seen;
        ADORecSet rs(&conn);
        if (!statement.isEmpty()) {
            rs.Open(adOpenKeyset, statement, adLockReadOnly, adCmdText);
            seen << Walk(rs);
            if (conn.LastRefusal())
                seen << conn.LastRefusal()->message;
        }
        if (params) {
            try {
                rs.OpenQuery(adOpenKeyset, QStringLiteral("Q"), params, adLockReadOnly);
                seen << Walk(rs);
            } catch (const CComError& e) {
                ShowDatabaseError(e);
                seen << QStringLiteral("raised");
            }
        }
        return seen;
    };
    const auto column = [](const QString& uri, const char* name) {
        ADOConn conn;
        conn.Open(uri);
        ADORecSet rs(&conn);
        rs.Open(adOpenKeyset, QStringLiteral("SELECT * FROM [ARCHIVIO DISEGNI]"), adLockReadOnly, adCmdText);
        const CVariant v = rs.GetFieldValue(QString::fromUtf8(name));
        return QStringList{Describe(v), QStringLiteral("lVal %1").arg(v.lVal)};
    };
    const QString wrong = QStringLiteral("postgresql:///archive?host=%1&user=reader&password=Falsch-99").arg(socket);
    const QString masked = QStringLiteral("postgresql:///archive?host=%1&user=reader&password=****").arg(socket);
    struct FaultCase {
        const char* name;
        std::function<QStringList()> read;
        QStringList seen;
        QStringList messages;
    };
    const FaultCase kFaults[] = {
        {"server not running",
         [&] {
             return readAs(
                 QStringLiteral("postgresql:///archive?host=%1/gone&user=reader&password=%2").arg(socket, kReaderPassword),
                 {}, nullptr);
         },
         {QStringLiteral(
              "postgresql:///archive?host=%1/gone&user=reader&password=****: connection to server on socket "
              "\"%1/gone/.s.PGSQL.5432\" failed: No such file or directory Is the server running locally and "
              "accepting connections on that socket?")
              .arg(socket)},
         {}},
        {"wrong database",
         [&] { return readAs(Server().ReaderUri(QStringLiteral("nosuch")), {}, nullptr); },
         {QStringLiteral("postgresql:///nosuch?host=%1&user=reader&password=****: connection to server on socket "
                         "\"%1/.s.PGSQL.5432\" failed: FATAL:  database \"nosuch\" does not exist")
              .arg(socket)},
         {}},
        {"authentication refused",
         [&] { return readAs(wrong, {}, nullptr); },
         {masked + QStringLiteral(": connection to server on socket \"%1/.s.PGSQL.5432\" failed: FATAL:  password "
                                  "authentication failed for user \"reader\"")
                       .arg(socket)},
         {}},
        {"a database without an archive",
         [&] { return readAs(Server().AdminUri(QStringLiteral("empty")), {}, nullptr); },
         {Server().AdminUri(QStringLiteral("empty")) +
          QStringLiteral(
              ": the database holds no archive (no schema \"varek\"); put one there with varek archive push")},
         {}},
        {"a missing table",
         [&] { return readAs(Server().ReaderUri(), QStringLiteral("SELECT IDIMG FROM [ARCHIVIO DISEGNO]"), nullptr); },
         {QStringLiteral("open"), QStringLiteral("relation \"archivio disegno\" does not exist")},
         {}},
        {"a missing column",
         [&] { return column(Server().ReaderUri(QStringLiteral("foreign")), "PATH"); },
         {QStringLiteral("VT_I4 0"), QStringLiteral("lVal 0")},
         {QStringLiteral("Field PATH not found, incorrect database version.\n\n")}},
        {"a missing stored query",
         [&] { return readAs(Server().ReaderUri(QStringLiteral("noquery")), {}, &one); },
         {QStringLiteral("open"), QStringLiteral("raised")},
         {QStringLiteral(" Error: -2147217865 Msg: IDispatch error #3127 Description: The archive has no stored query "
                         "named \"Q\".")}},
        {"a database without stored queries at all",
         [&] { return readAs(Server().ReaderUri(QStringLiteral("foreign")), {}, &one); },
         {QStringLiteral("open"), QStringLiteral("raised")},
         {QStringLiteral(" Error: -2147217865 Msg: IDispatch error #3127 Description: The archive has no table of "
                         "stored queries (relation \"stored_queries\" does not exist).")}},
        {"a stored query given too few values reads as empty",
         [&] { return readAs(Server().ReaderUri(), {}, &one); },
         {QStringLiteral("open")},
         {}},
        {"a stored query given too many values ignores the rest",
         [&] { return readAs(Server().ReaderUri(), {}, &three); },
         {QStringLiteral("open"), QStringLiteral("VT_I4 8"), QStringLiteral("VT_I4 9")},
         {}},
        {"a column of the wrong declared type reads as 0 through its member",
         [&] { return column(Server().ReaderUri(QStringLiteral("foreign")), "IDIMG"); },
         {QStringLiteral("VT_BSTR '7'"), QStringLiteral("lVal 0")},
         {}},
    };
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.name);
        MessageCapture cap;
        const QStringList seen = c.read();
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(cap.Texts(), c.messages);
        for (const QString& s : seen + cap.Texts()) {
            EXPECT_FALSE(s.contains(kReaderPassword)) << s.toStdString();
            EXPECT_FALSE(s.contains(QStringLiteral("Falsch-99"))) << s.toStdString();
        }
    }
}

TEST_F(ServerTest, AStatementThatWouldWriteIsRefused) {
    TempDir dir;
    Push(NewArchive(dir, kRows));
    // The superuser may write where the reader may not: only the session
    // keeps it from writing.
    ADOConn conn;
    ASSERT_EQ(conn.Open(Server().AdminUri()).message, QString());
    struct Case {
        const char* statement;
        const char* refusal;
    };
    const Case kCases[] = {
        {"DELETE FROM CATEGORIA", "only a query (SELECT, WITH, VALUES or TABLE) reads an archive, which is only read"},
        {"SELECT 1; DELETE FROM CATEGORIA", "cannot insert multiple commands into a prepared statement"},
        {"WITH d AS (DELETE FROM CATEGORIA RETURNING 1) SELECT * FROM d",
         "cannot execute SELECT in a read-only transaction"},
        {"SET search_path = public",
         "only a query (SELECT, WITH, VALUES or TABLE) reads an archive, which is only read"},
        {"SELECT * INTO TEMPORARY t FROM CATEGORIA", "cannot execute SELECT INTO in a read-only transaction"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.statement);
        ADORecSet rs(&conn);
        rs.Open(adOpenKeyset, QString::fromUtf8(c.statement), adLockReadOnly, adCmdText);
        EXPECT_FALSE(rs.IsOpen());
        ASSERT_NE(conn.LastRefusal(), nullptr);
        EXPECT_EQ(conn.LastRefusal()->message, QString::fromUtf8(c.refusal));
    }
    EXPECT_EQ(Rows(conn, QStringLiteral("SELECT COUNT(*) FROM CATEGORIA")),
              (QStringList{QStringLiteral("COUNT"), QStringLiteral("VT_I4 2")}));
}

// A snapshot reads one version whatever another session commits; a lock
// held past the wait costs one wait, the rest of the snapshot is refused
// at once, and the next snapshot reads again.
TEST_F(ServerTest, SnapshotsReadOneVersionAndWaitOnce) {
    TempDir dir;
    Push(NewArchive(dir, kRows));
    ADOConn conn;
    ASSERT_EQ(conn.Open(Server().ReaderUri(), {50}).message, QString());
    const QStringList two = {QStringLiteral("VT_I4 1"), QStringLiteral("VT_I4 2")};
    const auto categories = [&] {
        ADORecSet rs(&conn);
        rs.Open(adOpenKeyset, QStringLiteral("SELECT IDCATEGORIA FROM CATEGORIA ORDER BY 1"), adLockReadOnly, adCmdText);
        return Walk(rs);
    };
    {
        CSnapshot snapshot(&conn);
        EXPECT_EQ(categories(), two);
        ASSERT_EQ(Server().Exec(QStringLiteral("archive"),
                                QStringLiteral("INSERT INTO varek.categoria VALUES (3, 'Nuova', 'CAT3/')")),
                  QString());
        EXPECT_EQ(categories(), two);
    }
    EXPECT_EQ(categories().size(), 3);

    PGconn* locker = PQconnectdb(Server().AdminUri().toUtf8().constData());
    ASSERT_EQ(PQstatus(locker), CONNECTION_OK);
    PQclear(PQexec(locker, "BEGIN; LOCK TABLE varek.categoria IN ACCESS EXCLUSIVE MODE"));
    {
        CSnapshot snapshot(&conn);
        EXPECT_EQ(categories(), QStringList());
        EXPECT_EQ(categories(), QStringList());
        ASSERT_NE(snapshot.Refusal(), nullptr);
        EXPECT_EQ(snapshot.Refusal()->message, QStringLiteral("canceling statement due to lock timeout"));
        EXPECT_EQ(conn.GetEngine()->LockWaits(), 1);
    }
    PQclear(PQexec(locker, "ROLLBACK"));
    PQfinish(locker);
    EXPECT_EQ(categories().size(), 3);
    EXPECT_EQ(conn.GetEngine()->LockWaits(), 1);
}

// The server stopped between two reads of one snapshot: the rest of it reads
// as refused, on one line; once the server is back the connection reads
// again without the host opening it anew.
TEST_F(ServerTest, AServerStoppedInTheMiddleOfALoad) {
    TempDir dir;
    Push(NewArchive(dir, kRows));
    ADOConn conn;
    ASSERT_EQ(conn.Open(Server().ReaderUri()).message, QString());
    const auto drawings = [&] {
        ADORecSet rs(&conn);
        rs.Open(adOpenKeyset, QStringLiteral("SELECT IDIMG FROM [ARCHIVIO DISEGNI] ORDER BY IDIMG"), adLockReadOnly,
                adCmdText);
        return Walk(rs).size();
    };
    {
        CSnapshot snapshot(&conn);
        EXPECT_EQ(drawings(), 4);
        ASSERT_TRUE(Server().Stop());
        EXPECT_EQ(drawings(), 0);
        EXPECT_EQ(drawings(), 0);
        ASSERT_NE(snapshot.Refusal(), nullptr);
        EXPECT_EQ(snapshot.Refusal()->sqlState, QStringLiteral("08S01"));
        EXPECT_FALSE(snapshot.Refusal()->message.contains(QLatin1Char('\n')));
        EXPECT_FALSE(snapshot.Refusal()->message.isEmpty());
    }
    EXPECT_EQ(drawings(), 0);
    ASSERT_TRUE(Server().Start());
    EXPECT_EQ(drawings(), 4);
}

// A push that fails leaves the archive that was there; one that succeeds
// replaces it, and whoever could read the old one reads the new one.
TEST_F(ServerTest, APushReplacesTheArchiveOnlyWhenAllOfItIsIn) {
    TempDir dir;
    Push(NewArchive(dir, kRows));
    const QString broken = NewDatabase(dir,
                                       QStringLiteral("CREATE TABLE CATEGORIA (IDCATEGORIA LONG, DESCRIZIONE TEXT);"
                                                      "INSERT INTO CATEGORIA VALUES (1, 'a');"
                                                      "CREATE TABLE ALTRA (N LONG PRIMARY KEY);"
                                                      "INSERT INTO ALTRA VALUES (1), (NULL);"),
                                       QStringLiteral("broken.db"));
    const Status failed = varek::data::PushArchive(broken, Server().AdminUri());
    EXPECT_EQ(failed.message,
              Server().AdminUri() + QStringLiteral(": ALTRA: ERROR:  null value in column \"n\" of relation \"altra\" "
                                                   "violates not-null constraint DETAIL:  Failing row contains (null). "
                                                   "CONTEXT:  COPY altra, line 2: \"\\N\""));
    ADOConn conn;
    ASSERT_EQ(conn.Open(Server().ReaderUri()).message, QString());
    EXPECT_EQ(Rows(conn, QStringLiteral("SELECT COUNT(*) AS N FROM [ARCHIVIO DISEGNI]")),
              (QStringList{QStringLiteral("N"), QStringLiteral("VT_I4 4")}));

    EXPECT_EQ(Rows(conn, QStringLiteral("SELECT IDIMG, STANDARD FROM [ARCHIVIO DISEGNI] WHERE IDIMG = 8")),
              (QStringList{QStringLiteral("IDIMG|STANDARD"), QStringLiteral("VT_I4 8|VT_BOOL -1")}));

    // Through the command, without granting anything again; the connection
    // open meanwhile reads the new archive's types.
    const ToolRun run = Varek({QStringLiteral("archive"), QStringLiteral("push"),
                               NewArchive(dir,
                                          QStringLiteral("INSERT INTO CATEGORIA VALUES (9, 'Sola', '');"
                                                         "INSERT INTO [ARCHIVIO DISEGNI] (IDIMG, IDCATEGORIA, DESCR, "
                                                         "NOMEFILE, STANDARD) VALUES (5, 9, 'D', 'D.bmp', -1);"),
                                          QStringLiteral("small.db")),
                               Server().AdminUri()});
    EXPECT_EQ(run.err, QString());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Rows(conn, QStringLiteral("SELECT IDCATEGORIA, DESCRIZIONE FROM CATEGORIA")),
              (QStringList{QStringLiteral("IDCATEGORIA|DESCRIZIONE"), QStringLiteral("VT_I4 9|VT_BSTR 'Sola'")}));
    EXPECT_EQ(Rows(conn, QStringLiteral("SELECT IDIMG, STANDARD FROM [ARCHIVIO DISEGNI]")),
              (QStringList{QStringLiteral("IDIMG|STANDARD"), QStringLiteral("VT_I4 5|VT_BOOL -1")}));

    const ToolRun refused = Varek(
        {QStringLiteral("archive"), QStringLiteral("pull"),
         QStringLiteral("postgresql:///archive?host=%1&user=reader&password=Falsch-99").arg(Server().SocketFolder()),
         dir.File(QStringLiteral("back.db"))});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(
        refused.err,
        QStringLiteral("varek archive: postgresql:///archive?host=%1&user=reader&password=****: connection to server "
                       "on socket \"%1/.s.PGSQL.5432\" failed: FATAL:  password authentication failed for user "
                       "\"reader\"\n")
            .arg(Server().SocketFolder()));
}

// What a connection keeps from one statement to the next (statements
// prepared on the server, stored queries' texts) never outlives what the
// archive holds: a push or an administrator's change is read at once, in
// a snapshot and outside one.
TEST_F(ServerTest, WhatAConnectionKeepsFollowsTheArchive) {
    TempDir dir;
    Push(NewArchive(dir, kRows));
    ADOConn conn;
    ASSERT_EQ(conn.Open(Server().ReaderUri()).message, QString());
    const std::vector<CVariant> category = {CVariant::I4(1), CVariant::I4(7)};
    const auto query = [&] {
        ADORecSet rs(&conn);
        try {
            rs.OpenQuery(adOpenKeyset, QStringLiteral("q"), &category, adLockReadOnly);
        } catch (const CComError& e) {
            return QStringList{e.Description()};
        }
        return Walk(rs);
    };
    const QString everything = QStringLiteral("SELECT * FROM CATEGORIA WHERE IDCATEGORIA = 1");
    for (const bool inSnapshot : {false, true}) {
        SCOPED_TRACE(inSnapshot ? "in a snapshot" : "outside a snapshot");
        const QString round = inSnapshot ? QStringLiteral("snapshot") : QStringLiteral("plain");
        Push(NewArchive(dir, kRows, round + QStringLiteral("-again.db")));
        std::unique_ptr<CSnapshot> snapshot;
        if (inSnapshot)
            snapshot = std::make_unique<CSnapshot>(&conn);
        EXPECT_EQ(Rows(conn, everything), (QStringList{QStringLiteral("IDCATEGORIA|DESCRIZIONE|PATH"),
                                                       QStringLiteral("VT_I4 1|VT_BSTR 'Batterie'|VT_BSTR 'CAT1/'")}));
        EXPECT_EQ(query(), (QStringList{QStringLiteral("VT_I4 8"), QStringLiteral("VT_I4 9")}));
        snapshot.reset();

        // The same statement, its table of other columns now; the stored
        // query's text changed.
        Push(NewDatabase(dir,
                         QStringLiteral("CREATE TABLE CATEGORIA (IDCATEGORIA LONG, NOME TEXT);"
                                        "INSERT INTO CATEGORIA VALUES (1, 'Uno');"
                                        "CREATE TABLE STORED_QUERIES (NAME TEXT PRIMARY KEY, SQL TEXT NOT NULL);"
                                        "INSERT INTO STORED_QUERIES VALUES ('Q', 'SELECT NOME FROM CATEGORIA WHERE "
                                        "IDCATEGORIA = ?1 AND ?2 = 7');"),
                         round + QStringLiteral("-other.db")));
        if (inSnapshot)
            snapshot = std::make_unique<CSnapshot>(&conn);
        EXPECT_EQ(Rows(conn, everything),
                  (QStringList{QStringLiteral("IDCATEGORIA|NOME"), QStringLiteral("VT_I4 1|VT_BSTR 'Uno'")}));
        EXPECT_EQ(query(), QStringList{QStringLiteral("VT_BSTR 'Uno'")});
        snapshot.reset();
        ASSERT_EQ(Server().Exec(QStringLiteral("archive"), QStringLiteral("DELETE FROM varek.stored_queries")),
                  QString());
        if (inSnapshot)
            snapshot = std::make_unique<CSnapshot>(&conn);
        EXPECT_EQ(query(), QStringList{QStringLiteral("The archive has no stored query named \"q\".")});
        snapshot.reset();
    }
}

// A snapshot's statements sent ahead read its version and give what they
// would have given when run, a refused one too; a statement refused first
// in a snapshot or in its middle leaves the rest reading one version.
TEST_F(ServerTest, StatementsSentAheadAndRefusedReadTheSnapshotsVersion) {
    TempDir dir;
    Push(NewArchive(dir, kRows));
    ADOConn conn;
    ASSERT_EQ(conn.Open(Server().ReaderUri()).message, QString());
    auto* engine = dynamic_cast<varek::data::ServerEngine*>(conn.GetEngine());
    ASSERT_NE(engine, nullptr);
    const QString drawings = QStringLiteral("SELECT IDIMG FROM [ARCHIVIO DISEGNI] WHERE IDCATEGORIA = 1 ORDER BY 1");
    const QString category = QStringLiteral("SELECT DESCRIZIONE FROM CATEGORIA WHERE IDCATEGORIA = 2");
    const QString missing = QStringLiteral("SELECT X FROM NESSUNA WHERE X = 1");
    const auto column = [&](const QString& statement) {
        ADORecSet rs(&conn);
        rs.Open(adOpenKeyset, statement, adLockReadOnly, adCmdText);
        return Walk(rs);
    };
    const auto change = [&] {
        ASSERT_EQ(Server().Exec(QStringLiteral("archive"),
                                QStringLiteral("UPDATE varek.categoria SET descrizione = descrizione || '!';"
                                               "DELETE FROM varek.\"archivio disegni\" WHERE idimg = 9")),
                  QString());
    };
    const QStringList three = {QStringLiteral("VT_I4 7"), QStringLiteral("VT_I4 8"), QStringLiteral("VT_I4 9")};
    {
        CSnapshot snapshot(&conn);
        conn.Prefetch({missing, category, drawings});
        const int64_t before = engine->RoundTrips();
        EXPECT_EQ(column(drawings), three);
        change();
        EXPECT_EQ(column(category), QStringList{QStringLiteral("VT_BSTR 'Sezioni'")});
        EXPECT_EQ(column(missing), QStringList());
        EXPECT_EQ(conn.LastRefusal()->message, QStringLiteral("relation \"nessuna\" does not exist"));
        EXPECT_EQ(column(category), QStringList{QStringLiteral("VT_BSTR 'Sezioni'")});
        EXPECT_EQ(column(drawings), three);
        // The refused one sent ahead is asked again when it runs, once.
        EXPECT_EQ(engine->RoundTrips() - before, 5);
    }
    int bangs = 1;
    const auto named = [&] { return QStringList{QStringLiteral("VT_BSTR 'Sezioni%1'").arg(QString(bangs, u'!'))}; };
    EXPECT_EQ(column(category), named());
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "refused first" : "refused in the middle");
        CSnapshot snapshot(&conn);
        if (!first) {
            EXPECT_EQ(column(category), named());
        }
        EXPECT_EQ(column(missing), QStringList());
        EXPECT_EQ(column(category), named());
        change();
        EXPECT_EQ(column(category), named());
        ++bangs;
    }
    EXPECT_EQ(column(category), named());
    EXPECT_EQ(conn.Refusals(), 3);
}

// A host that makes up many statements: the connection forgets the oldest
// it prepared, each still reads right, and every snapshot ends, so that
// nothing stays locked between the host's calls.
TEST_F(ServerTest, ManyStatementsAndNothingHeldBetweenCalls) {
    TempDir dir;
    Push(NewArchive(dir, kRows));
    ADOConn conn;
    ASSERT_EQ(conn.Open(Server().ReaderUri()).message, QString());
    for (int i = 0; i < 600; ++i) {
        CSnapshot snapshot(&conn);
        const QString statement = QStringLiteral("SELECT IDCATEGORIA + %1 AS N FROM CATEGORIA WHERE IDCATEGORIA = 2").arg(i);
        ASSERT_EQ(Rows(conn, statement), (QStringList{QStringLiteral("N"), QStringLiteral("VT_I4 %1").arg(i + 2)}))
            << (conn.LastRefusal() ? conn.LastRefusal()->message.toStdString() : std::string());
    }
    EXPECT_EQ(conn.Refusals(), 0);
    EXPECT_EQ(
        Server().Exec(QStringLiteral("archive"),
                      QStringLiteral("BEGIN; LOCK TABLE varek.categoria IN ACCESS EXCLUSIVE MODE NOWAIT; ROLLBACK")),
        QString());
}
