// What the maintainer's command does with archives it cannot read as asked:
// one line on stderr and exit code 1, never a blank picture with exit 0.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include "fixtures/Archives.h"
#include "fixtures/TempDir.h"
#include "fixtures/Tool.h"

namespace {

const char* const kCoil = R"sql(
INSERT INTO CATEGORIA VALUES (1, 'Batterie', 'COIL/');
INSERT INTO [ARCHIVIO DISEGNI] (IDIMG, IDCATEGORIA, DESCR, NOMEFILE, STANDARD, OFFSETX, OFFSETY, SIZEX)
VALUES (7, 1, 'Coil', 'BAT-A1.bmp', -1, 0, 0, 400);
INSERT INTO [QUOTE PARAMETRICHE] (IDQUOTEPAR, IDIMG, IDQUOTEDIS, VARIABILE, IDMISURASTD, POSX, POSY, ORIENTAMENTO,
                                  EXPR, TYPE, VALSTD, [ORDER])
VALUES (1, 7, 100, 0, 0, 10, 10, 0, NULL, 0, 125, 1);
)sql";

void Change(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

}  // namespace

TEST(ArchiveFaultsToolTest, ARefusedStatementFailsTheCommandWithItsReason) {
    struct Case {
        const char* name;
        const char* change;  // run on the coil archive; null: an empty file in its place
        const char* reason;
    };
    const Case kCases[] = {
        {"an empty file", nullptr, "no such table: ARCHIVIO DISEGNI"},
        {"a missing archive table", "DROP TABLE CATEGORIA", "no such table: CATEGORIA"},
        {"a stored query on a missing table", "DROP TABLE [QUOTE PARAMETRICHE]", "no such table: QUOTE PARAMETRICHE"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.WriteBitmap(QStringLiteral("COIL/BAT-A1.bmp"), 80, 50, Qt::white);
        const QString db = c.change ? NewArchive(dir, QString::fromUtf8(kCoil))
                                    : dir.Write(QStringLiteral("archive.db"), {});
        if (c.change)
            Change(db, c.change);
        const QStringList common{QStringLiteral("--db"),       db,
                                 QStringLiteral("--bitmaps"),  dir.Path() + QLatin1Char('/'),
                                 QStringLiteral("--category"), QStringLiteral("1")};
        const QString png = dir.File(QStringLiteral("out.png"));
        for (const QStringList& command : {QStringList{QStringLiteral("resolve")}, QStringList{QStringLiteral("values")},
                                           QStringList{QStringLiteral("render"), QStringLiteral("-o"), png}}) {
            SCOPED_TRACE(command[0].toStdString());
            const ToolRun r = Varek(command + common);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, QStringLiteral("varek %1: %2: %3\n").arg(command[0], db, QString::fromUtf8(c.reason)));
            if (command[0] == QLatin1String("resolve")) {
                const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
                EXPECT_EQ(o[QStringLiteral("refused")].toString(), QString::fromUtf8(c.reason));
            } else {
                EXPECT_EQ(r.out, QString());
            }
        }
        EXPECT_FALSE(QFile::exists(png)) << "no picture of what was not read";
    }
}

TEST(ArchiveFaultsToolTest, AFileNameThatLooksLikeAUriIsThatFile) {
    TempDir dir;
    NewArchive(dir, QStringLiteral("INSERT INTO CATEGORIA VALUES (1, 'Batterie', 'COIL/');"));
    const QString other = NewArchive(dir, QStringLiteral("INSERT INTO CATEGORIA VALUES (2, 'Sezioni', 'SEC/');"),
                                     QStringLiteral("other.db"));
    ASSERT_TRUE(QFile::rename(other, dir.File(QStringLiteral("file:archive.db"))));
    const QString select = QStringLiteral("SELECT * FROM CATEGORIA");
    ToolRun r = Varek({QStringLiteral("sql"), QStringLiteral("--db"), QStringLiteral("file:archive.db"), select}, {},
                      dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("\"Sezioni\""))) << r.out.toStdString();

    r = Varek({QStringLiteral("sql"), QStringLiteral("--db"), QStringLiteral("file:archive.db?mode=ro"), select}, {},
              dir.Path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, QStringLiteral("varek sql: --db: file:archive.db?mode=ro: no such file\n"));
}

TEST(ArchiveFaultsToolTest, AResultTooLargeForMemoryFailsSql) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
    TempDir dir;
    const QString db = NewArchive(dir, QString());
    // A hundred rows of ten million characters each, in a process that
    // may not take more than 600 MB.
    ToolLimits limits;
    limits.addressSpaceLimit = 600'000'000;
    const ToolRun r = Varek(
        {QStringLiteral("sql"), QStringLiteral("--db"), db,
         QStringLiteral("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 100) "
                        "SELECT printf('%.*c', 10000000, 'x') FROM r")},
        {}, {}, limits);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(
        r.err,
        QStringLiteral("varek sql: Error: -2147024882 Msg: Not enough storage is available to complete this operation. "
                       "Description:\n"));
}

TEST(ArchiveFaultsToolTest, AShortScriptLoadsInALittleAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
    // An input file is read for what it holds: reserving the 64 MiB an input
    // may hold, the load of one line failed for memory in a process allowed
    // 150 MB.
    TempDir dir;
    const QString db = NewArchive(dir, QString());
    const QString script = dir.Write(QStringLiteral("one.sql"),
                                     "INSERT INTO CATEGORIA VALUES (1, 'Batterie', 'COIL/');\n");
    ToolLimits limits;
    limits.addressSpaceLimit = 120'000'000;
    const ToolRun r = Varek({QStringLiteral("archive"), QStringLiteral("load"), db, script}, {}, {}, limits);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, QString());
}
