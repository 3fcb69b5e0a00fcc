// Damaged, foreign and busy archives: nothing crashes, the user sees the
// message the library gives for the fault, and the archive's folder is the
// same byte for byte afterwards, with no file created beside the archive.

#include <gtest/gtest.h>

#include <functional>

#include <QFile>

#include <sys/stat.h>

#include <sqlite3.h>

#include "fixtures/Archives.h"
#include "fixtures/MessageCapture.h"
#include "fixtures/TempDir.h"
#include "varek/data/Connection.h"
#include "varek/data/RecordSet.h"

namespace {

const QString kArchive = QStringLiteral("archive.db");

// What a caller of the library sees: the connection's status, then the
// rows (column 0) of statement, then stored query "Q" with params.
QStringList ReadAs(const QString& path, const QString& statement, const std::vector<CVariant>* params = nullptr) {
    ADOConn conn;
    const varek::data::Status opened = conn.Open(path, {50});
    QStringList seen = {opened.ok() ? QStringLiteral("open") : opened.message};
    if (!opened.ok())
        return seen;
    ADORecSet rs(&conn);
    if (!statement.isEmpty()) {
        rs.Open(adOpenKeyset, statement, adLockReadOnly, adCmdText);
        seen << Walk(rs);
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
}

// Holds an exclusive lock on the archive at path while it lives, as a
// writer in the middle of a change does.
class Writer {
public:
    explicit Writer(const QString& path) {
        sqlite3_open_v2(path.toUtf8().constData(), &m_pDb, SQLITE_OPEN_READWRITE, nullptr);
        EXPECT_EQ(sqlite3_exec(m_pDb, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~Writer() {
        sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_pDb);
    }

private:
    sqlite3* m_pDb = nullptr;
};

const QString kRows = QString::fromUtf8(kThreeDrawings) + QStringLiteral(
    "INSERT INTO STORED_QUERIES VALUES ('Q', 'SELECT IDIMG FROM [ARCHIVIO DISEGNI] WHERE IDCATEGORIA = ?1 AND IDIMG > ?2');");

}  // namespace

TEST(FaultsTest, EachFaultShowsItsMessageAndLeavesTheArchiveAlone) {
    struct FaultCase {
        const char* name;
        std::function<void(const TempDir&)> make;
        std::function<QStringList(const QString& path)> read;
        QStringList seen;
        QStringList messages;
    };
    const std::vector<CVariant> one = {CVariant::I4(1)};
    const std::vector<CVariant> two = {CVariant::I4(1), CVariant::I4(7)};
    const std::vector<CVariant> three = {CVariant::I4(1), CVariant::I4(7), CVariant::I4(0)};
    const FaultCase kFaults[] = {
        {"a missing file",
         [](const TempDir&) {},
         [](const QString& path) { return ReadAs(path, QStringLiteral("SELECT 1")); },
         {QStringLiteral("%1: no such file")},
         {}},
        {"a file that is not a database",
         [](const TempDir& d) { d.Write(kArchive, QByteArray("IDIMG;DESCR\n7;Coil A\n").repeated(40)); },
         [](const QString& path) { return ReadAs(path, QStringLiteral("SELECT 1")); },
         {QStringLiteral("%1: file is not a database")},
         {}},
        {"a truncated database",
         [](const TempDir& d) {
             QFile f(NewArchive(d, kRows));
             ASSERT_TRUE(f.resize(f.size() / 2));
         },
         [](const QString& path) { return ReadAs(path, QStringLiteral("SELECT IDIMG FROM [ARCHIVIO DISEGNI]")); },
         {QStringLiteral("%1: database disk image is malformed")},
         {}},
        {"a WAL archive without its writer's -wal and -shm files",
         [](const TempDir& d) {
             sqlite3* db = nullptr;
             sqlite3_open_v2(NewArchive(d, kRows).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
             EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
         },
         [](const QString& path) { return ReadAs(path, QStringLiteral("SELECT IDIMG FROM [ARCHIVIO DISEGNI]")); },
         {QStringLiteral("%1: the archive is in WAL journal mode and reading it would create -wal and -shm files "
                         "beside it; convert it with PRAGMA journal_mode=DELETE")},
         {}},
        {"a database locked by a writer reads as refused",
         [](const TempDir& d) { NewArchive(d, kRows); },
         [&two](const QString& path) {
             Writer writer(path);
             return ReadAs(path, QStringLiteral("SELECT IDIMG FROM [ARCHIVIO DISEGNI]"), &two);
         },
         {QStringLiteral("open")},
         {}},
        {"a missing table",
         [](const TempDir& d) { NewArchive(d, kRows); },
         [](const QString& path) { return ReadAs(path, QStringLiteral("SELECT IDIMG FROM [ARCHIVIO DISEGNO]")); },
         {QStringLiteral("open")},
         {}},
        {"a missing column",
         [](const TempDir& d) {
             NewDatabase(d, QStringLiteral("CREATE TABLE CATEGORIA (IDCATEGORIA LONG, DESCRIZIONE TEXT);"
                                           "INSERT INTO CATEGORIA VALUES (1, 'Batterie');"),
                         kArchive);
         },
         [](const QString& path) {
             ADOConn conn;
             conn.Open(path);
             ADORecSet rs(&conn);
             rs.Open(adOpenKeyset, QStringLiteral("SELECT * FROM CATEGORIA"), adLockReadOnly, adCmdText);
             return QStringList{Describe(rs.GetFieldValue(QStringLiteral("PATH")))};
         },
         {QStringLiteral("VT_I4 0")},
         {QStringLiteral("Field PATH not found, incorrect database version.\n\n")}},
        {"a missing stored query",
         [](const TempDir& d) { NewArchive(d, QString::fromUtf8(kThreeDrawings)); },
         [&one](const QString& path) { return ReadAs(path, QString(), &one); },
         {QStringLiteral("open"), QStringLiteral("raised")},
         {QStringLiteral(" Error: -2147217865 Msg: IDispatch error #3127 Description: The "
                         "archive has no stored query named \"Q\".")}},
        {"a database without stored queries at all",
         [](const TempDir& d) { NewDatabase(d, QStringLiteral("CREATE TABLE CATEGORIA (IDCATEGORIA LONG);"), kArchive); },
         [&one](const QString& path) { return ReadAs(path, QString(), &one); },
         {QStringLiteral("open"), QStringLiteral("raised")},
         {QStringLiteral(" Error: -2147217865 Msg: IDispatch error #3127 Description: The "
                         "archive has no table of stored queries (no such table: STORED_QUERIES).")}},
        {"a stored query given too few values reads as empty",
         [](const TempDir& d) { NewArchive(d, kRows); },
         [&one](const QString& path) { return ReadAs(path, QString(), &one); },
         {QStringLiteral("open")},
         {}},
        {"a stored query given too many values ignores the rest",
         [](const TempDir& d) { NewArchive(d, kRows); },
         [&three](const QString& path) { return ReadAs(path, QString(), &three); },
         {QStringLiteral("open"), QStringLiteral("VT_I4 8"), QStringLiteral("VT_I4 9")},
         {}},
        {"a column of the wrong declared type reads as 0 through its member",
         [](const TempDir& d) {
             NewDatabase(d, QStringLiteral("CREATE TABLE [ARCHIVIO DISEGNI] (IDIMG TEXT, SIZEX DOUBLE);"
                                           "INSERT INTO [ARCHIVIO DISEGNI] VALUES (7, 300);"),
                         kArchive);
         },
         [](const QString& path) {
             ADOConn conn;
             conn.Open(path);
             ADORecSet rs(&conn);
             rs.Open(adOpenKeyset, QStringLiteral("SELECT * FROM [ARCHIVIO DISEGNI]"), adLockReadOnly, adCmdText);
             const CVariant id = rs.GetFieldValue(QStringLiteral("IDIMG"));
             return QStringList{Describe(id), QStringLiteral("lVal %1").arg(id.lVal),
                                Describe(rs.GetFieldValue(QStringLiteral("SIZEX")))};
         },
         {QStringLiteral("VT_BSTR '7'"), QStringLiteral("lVal 0"), QStringLiteral("VT_R8 300")},
         {}},
    };
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir);
        const QString path = dir.File(kArchive);
        const QStringList before = Snapshot(dir.Path());
        MessageCapture cap;
        QStringList expected = c.seen;
        expected[0].replace(QStringLiteral("%1"), path);
        EXPECT_EQ(c.read(path), expected);
        EXPECT_EQ(cap.Texts(), c.messages);
        EXPECT_EQ(Snapshot(dir.Path()), before);
    }
}

TEST(FaultsTest, ALockedArchiveReadsAgainOnceTheWriterIsDone) {
    TempDir dir;
    const QString path = NewArchive(dir, kRows);
    ADOConn conn;
    ASSERT_EQ(conn.Open(path, {50}).message, QString());
    ADORecSet rs(&conn);
    {
        Writer writer(path);
        rs.Open(adOpenKeyset, QStringLiteral("SELECT IDCATEGORIA FROM CATEGORIA"), adLockReadOnly, adCmdText);
        EXPECT_TRUE(rs.IsEOF());
        const std::optional<varek::data::ErrorInfo> info = varek::data::GetErrorInfo();
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->description, QStringLiteral("database is locked"));
    }
    rs.Open(adOpenKeyset, QStringLiteral("SELECT IDCATEGORIA FROM CATEGORIA"), adLockReadOnly, adCmdText);
    EXPECT_EQ(Walk(rs), (QStringList{QStringLiteral("VT_I4 1"), QStringLiteral("VT_I4 2")}));
}

TEST(FaultsTest, AStatementThatWouldWriteIsRefused) {
    TempDir dir;
    const QString path = NewArchive(dir, kRows);
    const QStringList before = Snapshot(dir.Path());
    for (const char* statement : {"DELETE FROM CATEGORIA", "SELECT 1; DELETE FROM CATEGORIA",
                                  "VACUUM INTO 'copy.db'", "ATTACH 'other.db' AS other"}) {
        SCOPED_TRACE(statement);
        EXPECT_EQ(ReadAs(path, QString::fromUtf8(statement)), QStringList{QStringLiteral("open")});
    }
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST(FaultsTest, OnlyARegularFileOpensAsAnArchive) {
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
    };
    const Case kCases[] = {
        // Opening a pipe for reading waits for a writer that never comes.
        {"a named pipe", [](const QString& path) { ASSERT_EQ(mkfifo(path.toUtf8().constData(), 0600), 0); }},
        {"a device", [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.File(kArchive);
        c.make(path);
        ADOConn conn;
        EXPECT_EQ(conn.Open(path).message, path + QStringLiteral(": is not a regular file, not an archive"));
        EXPECT_FALSE(conn.IsOpen());
    }
}

TEST(FaultsTest, SqliteMessagesReachTheHostOnOneLine) {
    TempDir dir;
    ADOConn conn;
    ASSERT_EQ(conn.Open(NewArchive(dir, kRows)).message, QString());
    ADORecSet rs(&conn);
    // An unterminated literal: SQLite quotes the rest of the statement,
    // line breaks and all.
    rs.Open(adOpenKeyset, QStringLiteral("SELECT 'one\n  two\r\nthree"), adLockReadOnly, adCmdText);
    const QString expected = QStringLiteral("unrecognized token: \"'one two three\"");
    ASSERT_NE(conn.LastRefusal(), nullptr);
    EXPECT_EQ(conn.LastRefusal()->message, expected);
    const std::optional<varek::data::ErrorInfo> info = varek::data::GetErrorInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->description, expected);
}
