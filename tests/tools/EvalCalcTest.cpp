#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fixtures/TempDir.h"
#include "fixtures/Tool.h"

TEST(EvalTest, InfixPrintsValuePositionAndMessage) {
    const ToolRun r = Varek({QStringLiteral("eval"), QStringLiteral("infix"), QStringLiteral("MAX(1,2)")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("{\"value\": 1, \"position\": 6, \"message\": \"Error an Position 6 gefunden!\"}\n"));
}

TEST(EvalTest, InfixFromStandardInputLineByLine) {
    // Lines as they stand: the blank line is an empty formula, the tab stays.
    const ToolRun r = Varek({QStringLiteral("eval"), QStringLiteral("infix"), QStringLiteral("-")},
                        "0.1+0.2\n\n1\t+2\nLN(0)\n5/0\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("{\"value\": 0.30000000000000004, \"position\": 0, \"message\": \"\"}\n"
                                    "{\"value\": 0, \"position\": 0, \"message\": \"\"}\n"
                                    "{\"value\": 1, \"position\": 2, \"message\": \"Error an Position 2 gefunden!\"}\n"
                                    "{\"value\": \"-inf\", \"position\": 0, \"message\": \"\"}\n"
                                    "{\"value\": 5, \"position\": 0, \"message\": \" (Division durch Null)\"}\n"));
}

TEST(EvalTest, ConditionUsesTheGivenRecords) {
    const ToolRun r = Varek({QStringLiteral("eval"), QStringLiteral("condition"), QStringLiteral("--drawing-id"),
                         QStringLiteral("12"), QStringLiteral("--geom"), QStringLiteral("NC=4,NCOLL=2"),
                         QStringLiteral("--opt"), QStringLiteral("Canale=1"),
                         QStringLiteral("=NCOLL+NC+CANALE+IDIMG")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("{\"value\": 19, \"position\": 0, \"message\": \"\", \"prepared\": \"2+4+1+12\"}\n"));
}

TEST(EvalTest, PostfixOnADimensionListFromJson) {
    TempDir dir;
    const QString dims = dir.Write(QStringLiteral("dims.json"),
                                   R"([{"Type": 1, "Expr": "2 3 *"}, {"Type": 0, "Valore": 4}])");
    const ToolRun r = Varek({QStringLiteral("eval"), QStringLiteral("postfix"), QStringLiteral("--dims"), dims,
                         QStringLiteral("--measure"), QStringLiteral("17=0.5"), QStringLiteral("-")},
                        "3 4 IN_1 + *\nID_DIM17 IN_2 +\nIN_3\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("{\"ok\": true, \"top\": 60, \"stack\": [3, 4, 60], \"dims\": [6, 4]}\n"
                                    "{\"ok\": true, \"top\": 4.5, \"stack\": [4.5], \"dims\": [0, 4]}\n"
                                    "{\"ok\": false, \"top\": 0, \"stack\": [], \"dims\": [0, 4]}\n"));
}

TEST(CalcTest, PrintsEveryFieldOfEveryRecord) {
    TempDir dir;
    const QString dims = dir.Write(
        QStringLiteral("dims.json"),
        R"([{"IDQuoteDis": 3, "Type": 0, "Valore": 5, "Expr": "2 4 +", "Cond": "NC>2"}, {"Type": 1, "IDMisuraStd": 9}])");
    const ToolRun r = Varek({QStringLiteral("calc"), QStringLiteral("--dims"), dims, QStringLiteral("--forced"),
                         QStringLiteral("--measure"), QStringLiteral("9=12.25"), QStringLiteral("--geom"),
                         QStringLiteral("NC=4")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray list = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(list.size(), 2);
    const QJsonObject first = list[0].toObject();
    EXPECT_EQ(first.size(), 23);
    EXPECT_EQ(first.keys().contains(QStringLiteral("ExprStd")), true);
    EXPECT_EQ(first[QStringLiteral("IDQuoteDis")].toInt(), 3);
    EXPECT_EQ(first[QStringLiteral("Valore")].toDouble(), 6);
    EXPECT_EQ(first[QStringLiteral("ValoreCond")].toDouble(), 1);
    EXPECT_EQ(list[1].toObject()[QStringLiteral("Valore")].toDouble(), 12.25);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("[{\"IDQuoteDis\": 3, \"ValoreTesto\": \"\", \"Valore\": 6,")));
}

TEST(ToolTest, BadInputIsOneLineOnStderrAndExitCode2) {
    TempDir dir;
    const QString bad = dir.Write(QStringLiteral("bad.json"), "[{\"Type\": 1,}]");
    const QString wrong = dir.Write(QStringLiteral("wrong.json"), R"([{"Typ": 1}])");
    const QString good = dir.Write(QStringLiteral("good.json"), R"([{"Type": 1}])");
    const QString missing = dir.File(QStringLiteral("missing.json"));
    // Read, a FIFO without a writer blocks and /dev/zero never ends.
    const QString fifo = dir.File(QStringLiteral("fifo.json"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.Write(QStringLiteral("huge.json"), "[]");
    ASSERT_TRUE(QFile::resize(huge, 64 * 1024 * 1024 + 1));
    const auto measure = [&good](const char* value) {
        return QStringList{QStringLiteral("calc"), QStringLiteral("--dims"), good, QStringLiteral("--measure"),
                           QStringLiteral("9=") + QLatin1String(value)};
    };
    struct Case {
        const char* name;
        QStringList args;
        QString err;
    };
    const Case kCases[] = {
        {"unknown command",
         {QStringLiteral("frob")},
         QStringLiteral("varek: unknown command \"frob\" (varek --help lists them)")},
        {"unknown language",
         {QStringLiteral("eval"), QStringLiteral("lisp"), QStringLiteral("1")},
         QStringLiteral("varek eval: unknown formula language \"lisp\": expected infix, condition or postfix")},
        {"unknown option",
         {QStringLiteral("eval"), QStringLiteral("postfix"), QStringLiteral("--frob"), QStringLiteral("1")},
         QStringLiteral("varek eval: unknown option --frob")},
        {"unknown geometry field",
         {QStringLiteral("eval"), QStringLiteral("condition"), QStringLiteral("--geom"), QStringLiteral("NX=4"),
          QStringLiteral("NC")},
         QStringLiteral("varek eval: --geom: unknown field \"NX\"")},
        {"bad number",
         {QStringLiteral("calc"), QStringLiteral("--dims"), good, QStringLiteral("--measure"), QStringLiteral("9=abc")},
         QStringLiteral("varek calc: --measure: not a number: \"abc\"")},
        {"a measure beyond the range of a double", measure("1e309"),
         QStringLiteral("varek calc: --measure: not a number: \"1e309\"")},
        {"a measure that is not a number", measure("nan"), QStringLiteral("varek calc: --measure: not a number: \"nan\"")},
        {"an infinite measure", measure("-inf"), QStringLiteral("varek calc: --measure: not a number: \"-inf\"")},
        {"a hexadecimal measure", measure("0x10"), QStringLiteral("varek calc: --measure: not a number: \"0x10\"")},
        {"bad JSON",
         {QStringLiteral("calc"), QStringLiteral("--dims"), bad},
         QStringLiteral("varek calc: ") + bad +
             QStringLiteral(": bad JSON at offset 13: object is missing after a comma")},
        {"unknown dimension field",
         {QStringLiteral("calc"), QStringLiteral("--dims"), wrong},
         QStringLiteral("varek calc: ") + wrong + QStringLiteral(": dimension 1: unknown field \"Typ\"")},
        {"unreadable file",
         {QStringLiteral("calc"), QStringLiteral("--dims"), missing},
         QStringLiteral("varek calc: cannot read ") + missing + QStringLiteral(": No such file or directory")},
        {"a FIFO",
         {QStringLiteral("calc"), QStringLiteral("--dims"), fifo},
         QStringLiteral("varek calc: cannot read ") + fifo + QStringLiteral(": not a regular file")},
        {"a device without end",
         {QStringLiteral("calc"), QStringLiteral("--dims"), QStringLiteral("/dev/zero")},
         QStringLiteral("varek calc: cannot read /dev/zero: not a regular file")},
        {"a file beyond the size limit",
         {QStringLiteral("calc"), QStringLiteral("--dims"), huge},
         QStringLiteral("varek calc: cannot read ") + huge + QStringLiteral(": larger than 64 MiB")},
        {"no dimensions", {QStringLiteral("calc")}, QStringLiteral("varek calc: missing --dims FILE.json")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = Varek(c.args, {}, {}, {20000});
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, QString());
        EXPECT_EQ(r.err.section(QLatin1Char('\n'), 0, 0), c.err);
    }
}

TEST(ToolTest, OutputThatDoesNotArriveIsAFailure) {
    const ToolRun r = Varek({QStringLiteral("eval"), QStringLiteral("infix"), QStringLiteral("1")}, {}, {},
                            {60000, 0, QStringLiteral("/dev/full")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringLiteral("varek eval: cannot write the standard output: No space left on device\n"));
}
