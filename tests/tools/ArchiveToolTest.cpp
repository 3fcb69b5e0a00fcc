// `varek archive` and `varek sql`, run as a maintainer runs them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>

#include "fixtures/TempDir.h"
#include "fixtures/Tool.h"

namespace {

class ArchiveToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_strDb = m_Dir.File(QStringLiteral("archive.db"));
        const QString rows = m_Dir.Write(QStringLiteral("rows.sql"), R"sql(
            INSERT INTO CATEGORIA VALUES (1, 'Batterie', 'CAT1/');
            INSERT INTO [ARCHIVIO DISEGNI] (IDIMG, IDCATEGORIA, DESCR, NOMEFILE, IDCLIENTE, STANDARD)
            VALUES (7, 1, 'Coil A', 'A.bmp', NULL, 0), (8, 1, 'Coil B', 'B.bmp', 5, -1);
            INSERT INTO STORED_QUERIES VALUES ('PER CATEGORIA', 'SELECT IDIMG FROM [ARCHIVIO DISEGNI] WHERE IDCATEGORIA = ?1');
        )sql");
        ASSERT_EQ(Varek({QStringLiteral("archive"), QStringLiteral("init"), m_strDb}).err, QString());
        ASSERT_EQ(Varek({QStringLiteral("archive"), QStringLiteral("load"), m_strDb, rows}).err, QString());
    }

    TempDir m_Dir;
    QString m_strDb;
};

}  // namespace

TEST_F(ArchiveToolTest, SqlPrintsEachValueWithItsVariantType) {
    struct SqlCase {
        const char* name;
        QStringList args;
        int exitCode;
        QString out;
        QString err;
    };
    const QString db = QStringLiteral("--db");
    const QString columns = QStringLiteral(
        "\"columns\": [{\"name\": \"IDIMG\", \"declared\": \"LONG\"}, {\"name\": \"IDCLIENTE\", \"declared\": "
        "\"LONG\"}, {\"name\": \"STANDARD\", \"declared\": \"YESNO\"}]");
    const QString statement = QStringLiteral("SELECT IDIMG, IDCLIENTE, STANDARD FROM [ARCHIVIO DISEGNI]");
    const SqlCase kRuns[] = {
        {"every row",
         {db, m_strDb, statement},
         0,
         QStringLiteral("{") + columns +
             QStringLiteral(", \"rows\": [[{\"type\": \"VT_I4\", \"value\": 7}, {\"type\": \"VT_NULL\", \"value\": "
                            "null}, {\"type\": \"VT_BOOL\", \"value\": 0}], [{\"type\": \"VT_I4\", \"value\": 8}, "
                            "{\"type\": \"VT_I4\", \"value\": 5}, {\"type\": \"VT_BOOL\", \"value\": -1}]]}\n"),
         QString()},
        {"the rows from the one found",
         {db, m_strDb, QStringLiteral("--find"), QStringLiteral("STANDARD = TRUE"), statement},
         0,
         QStringLiteral("{") + columns +
             QStringLiteral(", \"found\": true, \"rows\": [[{\"type\": \"VT_I4\", \"value\": 8}, {\"type\": "
                            "\"VT_I4\", \"value\": 5}, {\"type\": \"VT_BOOL\", \"value\": -1}]]}\n"),
         QString()},
        {"a stored query with its value",
         {db, m_strDb, QStringLiteral("--query"), QStringLiteral("PER CATEGORIA"), QStringLiteral("--param"),
          QStringLiteral("1")},
         0,
         QStringLiteral("{\"columns\": [{\"name\": \"IDIMG\", \"declared\": \"LONG\"}], \"rows\": [[{\"type\": "
                        "\"VT_I4\", \"value\": 7}], [{\"type\": \"VT_I4\", \"value\": 8}]]}\n"),
         QString()},
        {"a stored query given too few values",
         {db, m_strDb, QStringLiteral("--query"), QStringLiteral("PER CATEGORIA")},
         1,
         QStringLiteral(
             "{\"refused\": \"parameters: the statement takes 1, 0 given\", \"columns\": [], \"rows\": []}\n"),
         QString()},
        {"a refused statement",
         {db, m_strDb, QStringLiteral("SELECT * FROM NESSUNA")},
         1,
         QStringLiteral("{\"refused\": \"no such table: NESSUNA\", \"columns\": [], \"rows\": []}\n"),
         QString()},
        {"a missing stored query",
         {db, m_strDb, QStringLiteral("--query"), QStringLiteral("NESSUNA"), QStringLiteral("--param"),
          QStringLiteral("1")},
         1,
         QString(),
         QStringLiteral("varek sql: Error: -2147217865 Msg: IDispatch error #3127 Description: "
                        "The archive has no stored query named \"NESSUNA\".\n")},
        {"a missing archive is bad input",
         {db, m_Dir.File(QStringLiteral("none.db")), statement},
         2,
         QString(),
         QStringLiteral("varek sql: --db: %1: no such file\n").arg(m_Dir.File(QStringLiteral("none.db")))},
        {"a missing statement is bad input",
         {db, m_strDb},
         2,
         QString(),
         QStringLiteral("varek sql: give either a STATEMENT or --query NAME\n")},
    };
    for (const SqlCase& c : kRuns) {
        SCOPED_TRACE(c.name);
        const ToolRun r = Varek(QStringList{QStringLiteral("sql")} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(ArchiveToolTest, LoadReadsOnlyRegularScriptsAndRefusesANulByte) {
    struct LoadCase {
        const char* name;
        QString archive;
        QString script;
        int exitCode;
        QString err;
    };
    // Each of these hung the command: a FIFO without a writer blocks its
    // open, /dev/zero never ends, and SQLite stops at a NUL byte without
    // moving on.
    const QString fifo = m_Dir.File(QStringLiteral("fifo.sql"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString nul = m_Dir.Write(
        QStringLiteral("nul.sql"),
        QByteArray("INSERT INTO CATEGORIA VALUES (3, 'Sezioni', '');\n\n-- x") + '\0' + "y\n");
    const QString rows = m_Dir.Write(QStringLiteral("more.sql"), "INSERT INTO CATEGORIA VALUES (4, 'Altro', '');");
    const LoadCase kLoads[] = {
        {"a FIFO as the script", m_strDb, fifo, 2,
         QStringLiteral("varek archive: cannot read %1: not a regular file\n").arg(fifo)},
        {"a device as the script", m_strDb, QStringLiteral("/dev/zero"), 2,
         QStringLiteral("varek archive: cannot read /dev/zero: not a regular file\n")},
        {"a NUL byte in the script", m_strDb, nul, 1,
         QStringLiteral("varek archive: %1, line 3: the script holds a NUL byte\n").arg(nul)},
        {"a FIFO as the archive", fifo, rows, 1, QStringLiteral("varek archive: %1: not a regular file\n").arg(fifo)},
    };
    for (const LoadCase& c : kLoads) {
        SCOPED_TRACE(c.name);
        const ToolRun r = Varek({QStringLiteral("archive"), QStringLiteral("load"), c.archive, c.script}, {}, {},
                                {20000});
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err);
    }
    const ToolRun categories = Varek(
        {QStringLiteral("sql"), QStringLiteral("--db"), m_strDb, QStringLiteral("SELECT COUNT(*) FROM CATEGORIA")});
    EXPECT_TRUE(categories.out.contains(QStringLiteral("\"value\": 1}"))) << "nothing of the NUL script kept";
}

TEST_F(ArchiveToolTest, LoadReportsTheFailingLineAndInitRefusesAnExistingFile) {
    const QString bad = m_Dir.Write(QStringLiteral("bad.sql"), "\nINSERT INTO NESSUNA VALUES (1);\n");
    const ToolRun load = Varek({QStringLiteral("archive"), QStringLiteral("load"), m_strDb, bad});
    EXPECT_EQ(load.exitCode, 1);
    EXPECT_EQ(load.err, QStringLiteral("varek archive: %1, line 2: no such table: NESSUNA\n").arg(bad));
    const ToolRun init = Varek({QStringLiteral("archive"), QStringLiteral("init"), m_strDb});
    EXPECT_EQ(init.exitCode, 1);
    EXPECT_EQ(init.err, QStringLiteral("varek archive: %1: already exists\n").arg(m_strDb));
}
