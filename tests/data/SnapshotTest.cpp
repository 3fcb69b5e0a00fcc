// Snapshots on a connection: nesting, the one wait for a locked archive,
// and the refusals a host reads back.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "fixtures/Archives.h"
#include "fixtures/TempDir.h"
#include "varek/data/Connection.h"
#include "varek/data/RecordSet.h"

namespace {

// Holds an exclusive lock on the archive at path while it lives.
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

// Another connection's change to the archive at path: its SQLite code.
int Change(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

const char* const kDropCategory2 = "DELETE FROM CATEGORIA WHERE IDCATEGORIA = 2";

QStringList Categories(ADOConn& conn) {
    ADORecSet rs(&conn);
    rs.Open(adOpenKeyset, QStringLiteral("SELECT IDCATEGORIA FROM CATEGORIA"), adLockReadOnly, adCmdText);
    return Walk(rs);
}

const QStringList kTwo = {QStringLiteral("VT_I4 1"), QStringLiteral("VT_I4 2")};

}  // namespace

TEST(SnapshotTest, NestedGuardsReadOneVersionUntilTheOutermostEnds) {
    TempDir dir;
    const QString path = NewArchive(dir, QString::fromUtf8(kThreeDrawings));
    ADOConn conn;
    ASSERT_EQ(conn.Open(path).message, QString());
    {
        CSnapshot outer(&conn);
        EXPECT_EQ(Categories(conn), kTwo);
        {
            CSnapshot inner(&conn);
            EXPECT_EQ(Categories(conn), kTwo);
        }
        // With a rollback journal the snapshot's lock keeps a writer out.
        EXPECT_EQ(Change(path, kDropCategory2), SQLITE_BUSY) << "the inner guard's end left the snapshot held";
        EXPECT_EQ(Categories(conn), kTwo);
    }
    ASSERT_EQ(Change(path, kDropCategory2), SQLITE_OK) << "the outermost guard's end released it";
    EXPECT_EQ(Categories(conn), QStringList{QStringLiteral("VT_I4 1")});
}

TEST(SnapshotTest, ALockedArchiveIsWaitedForOncePerSnapshot) {
    TempDir dir;
    const QString path = NewArchive(dir, QString::fromUtf8(kThreeDrawings));
    ADOConn conn;
    ASSERT_EQ(conn.Open(path, {50}).message, QString());
    const int64_t refusals = conn.Refusals();
    {
        LockingWriter writer(path);
        const int64_t waits = conn.GetEngine()->LockWaits();
        {
            CSnapshot snapshot(&conn);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(Categories(conn), QStringList());
            EXPECT_EQ(conn.GetEngine()->LockWaits() - waits, 1);
            ASSERT_NE(snapshot.Refusal(), nullptr);
            EXPECT_EQ(snapshot.Refusal()->message, QStringLiteral("database is locked"));
        }
        EXPECT_EQ(conn.Refusals() - refusals, 3) << "each statement reads as refused";
        EXPECT_EQ(Categories(conn), QStringList());
        EXPECT_EQ(conn.GetEngine()->LockWaits() - waits, 2) << "outside a snapshot each statement waits";
    }
    CSnapshot after(&conn);
    EXPECT_EQ(Categories(conn), kTwo) << "a new snapshot after the writer is done reads";
    EXPECT_EQ(after.Refusal(), nullptr);
}

TEST(SnapshotTest, AGuardOutlivingItsConnectionEndsWithIt) {
    TempDir dir;
    const QString path = NewArchive(dir, QString::fromUtf8(kThreeDrawings));
    ADOConn conn;
    ASSERT_EQ(conn.Open(path).message, QString());
    CSnapshot none(nullptr);
    EXPECT_EQ(none.Refusal(), nullptr);
    {
        CSnapshot stale(&conn);
        EXPECT_EQ(Categories(conn), kTwo);
        conn.Close();
        EXPECT_EQ(Categories(conn), QStringList());
        ASSERT_NE(stale.Refusal(), nullptr);
        EXPECT_EQ(stale.Refusal()->message, QStringLiteral("the connection is not open"));
        ASSERT_EQ(conn.Open(path).message, QString());
        CSnapshot fresh(&conn);
        EXPECT_EQ(Categories(conn), kTwo);
    }
    // Neither guard's end may leave the reopened connection in a snapshot.
    ASSERT_EQ(Change(path, kDropCategory2), SQLITE_OK);
    EXPECT_EQ(Categories(conn), QStringList{QStringLiteral("VT_I4 1")});
}
