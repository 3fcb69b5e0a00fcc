// A writer commits to the archive while the component reads it: every
// operation sees one version, a host's snapshot makes several operations
// agree, and a refused statement is recorded where the host can show it.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include <sqlite3.h>

#include "fixtures/Archives.h"
#include "fixtures/Component.h"
#include "fixtures/MessageCapture.h"
#include "fixtures/TempDir.h"
#include "varek/data/Connection.h"

namespace {

// Coil drawing 7 with one parametric dimension and a value of calculation 5
// stored for it. The writer keeps the drawing's width, the dimension's place
// and the stored value equal, so a load that mixes two versions shows.
const char* const kArchive = R"sql(
INSERT INTO CATEGORIA VALUES (1, 'Batterie', 'COIL/');
INSERT INTO [ARCHIVIO DISEGNI] (IDIMG, IDCATEGORIA, DESCR, NOMEFILE, STANDARD, OFFSETX, OFFSETY, SIZEX)
VALUES (7, 1, 'Coil', 'BAT-PA-R4-A2.bmp', -1, 0, 0, 1);
INSERT INTO [QUOTE PARAMETRICHE] (IDQUOTEPAR, IDIMG, IDQUOTEDIS, VARIABILE, IDMISURASTD, POSX, POSY, ORIENTAMENTO,
                                  EXPR, TYPE, VALSTD, [ORDER])
VALUES (1, 7, 100, 0, 0, 1, 100, 0, NULL, 0, 0, 1);
INSERT INTO QUOTE VALUES (5, 1, 100, 1, NULL);
)sql";

// Another connection committing a new version in a loop, as the archive's
// maintainer does while hosts read.
class CommittingWriter {
public:
    CommittingWriter(const QString& path, bool wal) {
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &m_pDb, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(m_pDb, 10000);
        Exec(wal ? "PRAGMA journal_mode = WAL" : "PRAGMA journal_mode = DELETE");
        Exec("PRAGMA synchronous = OFF");
        // A WAL archive opens for reading while its writer's -wal and -shm
        // files exist; the first change makes them.
        Exec("UPDATE CATEGORIA SET PATH = PATH");
    }
    ~CommittingWriter() {
        Stop();
        sqlite3_close(m_pDb);
    }

    void Start() {
        m_Thread = std::thread([this] {
            for (int v = 2; !m_bStop; v = v % 30000 + 2) {
                const QByteArray
                    sql = QStringLiteral(
                              "BEGIN IMMEDIATE; UPDATE [ARCHIVIO DISEGNI] SET SIZEX = %1; "
                              "UPDATE [QUOTE PARAMETRICHE] SET POSX = %1; UPDATE QUOTE SET VALORE = %1; COMMIT;")
                              .arg(v)
                              .toUtf8();
                if (sqlite3_exec(m_pDb, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
                    ++m_nCommits;
                else
                    sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        });
    }
    void Stop() {
        m_bStop = true;
        if (m_Thread.joinable())
            m_Thread.join();
    }
    int Commits() const { return m_nCommits; }

private:
    void Exec(const char* sql) { EXPECT_EQ(sqlite3_exec(m_pDb, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

    sqlite3* m_pDb = nullptr;
    std::thread m_Thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nCommits{0};
};

// Holds an exclusive lock on the archive while it lives, as a writer in the
// middle of a change does.
class LockingWriter {
public:
    explicit LockingWriter(const QString& path) {
        sqlite3_open_v2(path.toUtf8().constData(), &m_pDb, SQLITE_OPEN_READWRITE, nullptr);
        EXPECT_EQ(sqlite3_exec(m_pDb, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~LockingWriter() {
        sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_pDb);
    }

private:
    sqlite3* m_pDb = nullptr;
};

// The archive at path with its drawing's bitmap, changed by sql.
QString NewCoilArchive(const TempDir& dir, const char* sql = "") {
    dir.WriteBitmap(QStringLiteral("COIL/BAT-PA-R4-A2.bmp"), 8, 6, Qt::black);
    const QString path = NewArchive(dir, QString::fromUtf8(kArchive));
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
    return path;
}

}  // namespace

TEST(ConsistentReadTest, EveryLoadSeesOneVersionWhileAWriterCommits) {
    struct Case {
        const char* name;
        bool wal;
    };
    const Case kCases[] = {{"rollback journal", false}, {"WAL", true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = NewCoilArchive(dir);
        CommittingWriter writer(path, c.wal);
        ADOConn conn;
        ASSERT_EQ(conn.Open(path).message, QString());
        geom g;
        TestComponent component(&conn, &conn, &conn, &g);
        component.m_strPath = dir.Path() + QLatin1Char('/');
        component.m_nModo = 1;
        writer.Start();
        int torn = 0;
        int tornWithStored = 0;
        for (int i = 0; i < 200; ++i) {
            // One operation: the archive row and the dimension's place.
            ASSERT_TRUE(component.SetDrawingType(1, &g, 7, 5));
            ASSERT_EQ(component.GetElencoQuote()->size(), 1u);
            torn += component.m_nSizeX != component.Dim(1).PosX;
            // The host's snapshot across two operations: the stored value too.
            CSnapshot snapshot(&conn);
            component.SetDrawingType(1, &g, 7, 5);
            component.CreaElencoQuote(nullptr, nullptr, true);
            tornWithStored += component.m_nSizeX != component.Dim(1).PosX ||
                              component.Dim(1).Valore != component.m_nSizeX;
        }
        writer.Stop();
        EXPECT_EQ(torn, 0);
        EXPECT_EQ(tornWithStored, 0);
        EXPECT_GT(writer.Commits(), 20) << "the writer must have committed meanwhile";
    }
}

TEST(ConsistentReadTest, ALockedArchiveCostsOneWaitPerOperation) {
    TempDir dir;
    const QString path = NewCoilArchive(dir);
    ADOConn conn;
    ASSERT_EQ(conn.Open(path, {50}).message, QString());
    TestComponent component(&conn, &conn, &conn);
    component.m_nCategoria = 1;
    LockingWriter writer(path);
    const int64_t before = conn.GetEngine()->LockWaits();
    // The stored values' query, refused, is run a second time on a passed
    // connection: that one reads as refused without waiting again.
    EXPECT_TRUE(component.CaricaValoriQuote(&conn, 5));
    EXPECT_EQ(conn.GetEngine()->LockWaits() - before, 1);
    EXPECT_TRUE(component.CaricaValoriQuote(&conn, 5));
    EXPECT_EQ(conn.GetEngine()->LockWaits() - before, 2) << "a new operation waits again";
    ASSERT_NE(conn.LastRefusal(), nullptr);
    EXPECT_EQ(conn.LastRefusal()->message, QStringLiteral("database is locked"));
}

TEST(ConsistentReadTest, TheLoadRecordsWhyTheArchiveWasRefused) {
    struct Case {
        const char* name;
        const char* change;  // run on the archive before it is read
        bool locked;
        const char* refused;
        bool set;
        QStringList messages;
    };
    const Case kCases[] = {
        {"a sound archive", "", false, "", true, {}},
        {"a locked archive", "", true, "database is locked", false, {}},
        {"a missing archive table", "DROP TABLE [ARCHIVIO DISEGNI];", false, "no such table: ARCHIVIO DISEGNI", false, {}},
        {"a stored query on a missing table",
         "DROP TABLE [QUOTE PARAMETRICHE];",
         false,
         "no such table: QUOTE PARAMETRICHE",
         true,
         {}},
        {"a missing stored query",
         "DELETE FROM STORED_QUERIES WHERE NAME = 'qry_FillDisegnoQuoteInfo-III';",
         false,
         "The archive has no stored query named \"qry_FillDisegnoQuoteInfo-III\".",
         true,
         {QStringLiteral(" Error: -2147217865 Msg: IDispatch error #3127 Description: The "
                         "archive has no stored query named \"qry_FillDisegnoQuoteInfo-III\".")}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = NewCoilArchive(dir, c.change);
        ADOConn conn;
        ASSERT_EQ(conn.Open(path, {50}).message, QString());
        geom g;
        TestComponent component(&conn, &conn, &conn, &g);
        component.m_strPath = dir.Path() + QLatin1Char('/');
        component.m_nModo = 1;
        MessageCapture cap;
        std::optional<LockingWriter> writer;
        if (c.locked)
            writer.emplace(path);
        EXPECT_EQ(component.SetDrawingType(1, &g, 7, 5), c.set);
        EXPECT_EQ(component.m_UltimoCaricamento.strRifiuto, QString::fromUtf8(c.refused));
        EXPECT_EQ(cap.Texts(), c.messages);
    }
}
