#include <gtest/gtest.h>

#include <QFileInfo>

#include "fixtures/TempDir.h"
#include "fixtures/Tool.h"
#include "fixtures/UiWorld.h"

TEST(SelectToolTest, PrintsWhatTheDialogLeft) {
    struct Case {
        const char* name;
        QStringList extra;
        int exitCode;
        const char* out;
    };
    const Case kCases[] = {
        {"OK: the choice and the options record",
         {QStringLiteral("--answer"), QStringLiteral("ok"), QStringLiteral("--variant"), QStringLiteral("42")},
         0,
         "{\"result\": \"ok\", \"IDDisegno\": 11, \"IDOpzione\": 5, \"Categoria\": 1, \"Variante\": 42, \"options\": "
         "{\"TipoSeparatore\": 0, \"DatoSeparatore\": 0, \"PiastreEsterne\": 0, \"BordoAlto\": 1, \"UnCircuito\": 0, "
         "\"Box\": 0, \"Separatore\": 0, \"BacinellaPiana\": 0, \"BacinellaInclinata\": 0, \"BacinellaIntermedia\": "
         "0, \"Canale\": 0}}\n"},
        {"Cancel: the identifiers put back",
         {QStringLiteral("--answer"), QStringLiteral("cancel"), QStringLiteral("--category-choice"), QStringLiteral("1")},
         1,
         "{\"result\": \"cancel\", \"IDDisegno\": 11, \"IDOpzione\": 5}\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        UiWorld world;
        world.Put(QStringLiteral("SEZ/VAS-A-B-BA-A1.bmp"), Qt::white);
        const ToolRun r = Varek(QStringList{QStringLiteral("select"), QStringLiteral("--db"),
                                            world.dir.File(QStringLiteral("archive.db")), QStringLiteral("--bitmaps"),
                                            world.dir.Path() + QLatin1Char('/'), QStringLiteral("--mode"),
                                            QStringLiteral("2"), QStringLiteral("--category"), QStringLiteral("1"),
                                            QStringLiteral("--drawing"), QStringLiteral("11"), QStringLiteral("--opt"),
                                            QStringLiteral("BordoAlto=1")} +
                                c.extra);
        EXPECT_EQ(r.err, QString());
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, QString::fromLatin1(c.out));
    }
}

TEST(SelectToolTest, BadInputIsOneLineAndExitCode2) {
    struct Case {
        const char* name;
        QStringList args;
        const char* err;
    };
    const Case kCases[] = {
        {"an archive but no category",
         {QStringLiteral("select"), QStringLiteral("--db"), QStringLiteral("/nonexistent/a.db")},
         "varek select: missing --category C\n"},
        {"an archive that is not there",
         {QStringLiteral("select"), QStringLiteral("--db"), QStringLiteral("/nonexistent/a.db"),
          QStringLiteral("--category"), QStringLiteral("1")},
         "varek select: --db: /nonexistent/a.db: no such file\n"},
        {"an answer it does not know",
         {QStringLiteral("select"), QStringLiteral("--answer"), QStringLiteral("maybe")},
         "varek select: --answer: ok or cancel, got maybe\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = Varek(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, QString::fromLatin1(c.err));
        EXPECT_EQ(r.out, QString());
    }
}

TEST(SelectToolTest, WithoutAnArchiveTheSampleOne) {
    TempDir dir;
    const ToolRun r = Varek({QStringLiteral("select"), QStringLiteral("--answer"), QStringLiteral("ok")}, {}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("{\"result\": \"ok\", \"IDDisegno\": 1,"))) << r.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.File(QStringLiteral("varek_demo/archive/archive.db"))));
}
