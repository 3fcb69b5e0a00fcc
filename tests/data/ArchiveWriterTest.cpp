#include <gtest/gtest.h>

#include "fixtures/Archives.h"
#include "fixtures/TempDir.h"
#include "varek/data/ArchiveWriter.h"
#include "varek/data/Connection.h"
#include "varek/data/RecordSet.h"

using varek::data::CreateArchive;
using varek::data::LoadArchive;

namespace {

QStringList Categories(const QString& path) {
    ADOConn conn;
    conn.Open(path);
    ADORecSet rs(&conn);
    rs.Open(adOpenKeyset, QStringLiteral("SELECT IDCATEGORIA FROM CATEGORIA ORDER BY 1"), adLockReadOnly, adCmdText);
    return Walk(rs);
}

}  // namespace

TEST(ArchiveWriterTest, CreatesAnArchiveOnlyWhereNoneIs) {
    TempDir dir;
    const QString path = dir.File(QStringLiteral("new.db"));
    EXPECT_EQ(CreateArchive(path).message, QString());
    EXPECT_EQ(Categories(path), QStringList());
    EXPECT_EQ(CreateArchive(path).message, path + QStringLiteral(": already exists"));
    EXPECT_EQ(Snapshot(dir.Path()).size(), 1);
}

TEST(ArchiveWriterTest, LoadsAllScriptsOrNone) {
    struct LoadCase {
        const char* name;
        std::vector<varek::data::SqlScript> scripts;
        QString message;
        QStringList categories;
    };
    const QString good = QStringLiteral("INSERT INTO CATEGORIA VALUES (1, 'Batterie', 'CAT1/');");
    const LoadCase kLoads[] = {
        {"two scripts in order",
         {{QStringLiteral("a.sql"), good},
          {QStringLiteral("b.sql"), QStringLiteral("-- more\nINSERT INTO CATEGORIA VALUES (2, 'Sezioni', '');")}},
         QString(),
         {QStringLiteral("VT_I4 1"), QStringLiteral("VT_I4 2")}},
        {"a failing statement names its script and line, and nothing is kept",
         {{QStringLiteral("a.sql"), good},
          {QStringLiteral("b.sql"), QStringLiteral("INSERT INTO CATEGORIA VALUES (2, 'x', '');\n\n"
                                                   "/* none */ INSERT INTO CATEGORIA (IDCATEGORIA) VALUES (3);")}},
         QStringLiteral("b.sql, line 3: NOT NULL constraint failed: CATEGORIA.DESCRIZIONE"),
         {}},
        {"a script's own COMMIT does not end the load early",
         {{QStringLiteral("a.sql"), good + QStringLiteral("\nCOMMIT;\nSELECT * FROM NOPE;")}},
         QStringLiteral("a.sql, line 2: a script may not begin or end transactions, set savepoints or attach "
                        "databases: the whole load is one transaction"),
         {}},
        {"nor a savepoint released or another database attached",
         {{QStringLiteral("a.sql"), QStringLiteral("SAVEPOINT s;\n") + good + QStringLiteral("\nRELEASE s;")},
          {QStringLiteral("b.sql"), QStringLiteral("ATTACH 'other.db' AS other;")}},
         QStringLiteral("a.sql, line 1: a script may not begin or end transactions, set savepoints or attach "
                        "databases: the whole load is one transaction"),
         {}},
        {"a reference that leads nowhere",
         {{QStringLiteral("a.sql"),
           QStringLiteral("INSERT INTO [ARCHIVIO DISEGNI] (IDIMG, IDCATEGORIA, DESCR, NOMEFILE) "
                          "VALUES (7, 9, 'Coil', 'C.bmp');")}},
         QStringLiteral("[ARCHIVIO DISEGNI] row 1 refers to a missing row of [CATEGORIA]"),
         {}},
    };
    for (const LoadCase& c : kLoads) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.File(QStringLiteral("archive.db"));
        ASSERT_EQ(CreateArchive(path).message, QString());
        EXPECT_EQ(LoadArchive(path, c.scripts).message, c.message);
        EXPECT_EQ(Categories(path), c.categories);
    }
}
