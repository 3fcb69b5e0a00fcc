// The command line of varek as a maintainer meets it: the help of every
// command, the forms an option is written in, the exit code and the one
// line of every error, and the installed manual page and bash completion.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include "fixtures/TempDir.h"
#include "fixtures/Tool.h"

namespace {

// Every command as varek --help lists them ("eval infix", "calc", ...).
QStringList CommandNames() {
    const ToolRun r = Varek({QStringLiteral("--help")});
    QStringList names;
    static const QRegularExpression kLine(QStringLiteral("^  ([a-z]+(?: [a-z]+)?)  "));
    for (const QString& line : r.out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = kLine.match(line);
        if (m.hasMatch())
            names << m.captured(1);
    }
    return names;
}

// The options a command's --help lists, as written: "--db", "-o".
QStringList HelpOptions(const QString& command) {
    const ToolRun r = Varek(command.split(QLatin1Char(' ')) + QStringList{QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0) << command.toStdString();
    QStringList options;
    static const QRegularExpression kLine(QStringLiteral("^  (?:-h, )?(-[-a-z]+)"));
    for (const QString& line : r.out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = kLine.match(line);
        if (m.hasMatch())
            options << m.captured(1);
    }
    return options;
}

// What the completion script offers for words, the last being completed,
// run in folder.
QStringList Complete(const QStringList& words, const QString& folder) {
    QString array;
    for (const QString& w : words)
        array += QLatin1Char('\'') + w + QStringLiteral("' ");
    QProcess bash;
    bash.setWorkingDirectory(folder);
    bash.start(
        QStringLiteral("bash"),
        {QStringLiteral("--norc"), QStringLiteral("-c"),
         QStringLiteral("source \"$0\"; COMP_WORDS=(%1); COMP_CWORD=%2; _varek; printf '%s\\n' \"${COMPREPLY[@]}\"")
             .arg(array)
             .arg(words.size() - 1),
         QStringLiteral(VAREK_COMPLETION)});
    EXPECT_TRUE(bash.waitForFinished(20000));
    EXPECT_EQ(bash.readAllStandardError(), QByteArray());
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

// The manual page as man shows it, on lines long enough that no option is
// hyphenated; its warnings in warnings.
QString ManualText(QString& warnings) {
    QProcess man;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("250"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    man.setProcessEnvironment(env);
    man.start(QStringLiteral("man"),
              {QStringLiteral("--warnings"), QStringLiteral("-l"), QStringLiteral(VAREK_MANUAL_PAGE)});
    EXPECT_TRUE(man.waitForFinished(20000));
    warnings = QString::fromUtf8(man.readAllStandardError());
    return QString::fromUtf8(man.readAllStandardOutput());
}

}  // namespace

TEST(CommandLineTest, EveryCommandHasItsHelpManualSectionAndCompletion) {
    const QStringList names = CommandNames();
    ASSERT_EQ(names.size(), 18) << names.join(QLatin1Char(',')).toStdString();
    QString warnings;
    const QString manual = ManualText(warnings);
    EXPECT_EQ(warnings, QString());
    TempDir dir;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QStringList options = HelpOptions(name);
        ASSERT_EQ(options.last(), QStringLiteral("--help"));
        // The command's section runs from its heading to the next.
        const qsizetype from = manual.indexOf(QStringLiteral("varek ") + name + QStringLiteral(" [options]"));
        ASSERT_GE(from, 0);
        const qsizetype to = manual.indexOf(QRegularExpression(QStringLiteral("\n   varek ")), from + 1);
        const QString section = manual.mid(from, to < 0 ? -1 : to - from);
        for (const QString& o : options.mid(0, options.size() - 1))
            EXPECT_TRUE(section.contains(QStringLiteral("\n       ") + o)) << o.toStdString();
        QStringList words = QStringList{QStringLiteral("varek")} + name.split(QLatin1Char(' '));
        QStringList sorted = options;
        sorted.sort();
        // Every option starts with "-", and -o is the only one with one.
        EXPECT_EQ(Complete(words + QStringList{QStringLiteral("-")}, dir.Path()), sorted);
    }
}

TEST(CommandLineTest, VersionAndHelpGoToStdoutWithExitCode0) {
    ToolRun r = Varek({QStringLiteral("--version")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("varek " VAREK_VERSION "\n"));
    r = Varek({QStringLiteral("render"), QStringLiteral("--db"), QStringLiteral("/nonexistent.db"), QStringLiteral("-h")});
    EXPECT_EQ(r.exitCode, 0) << "help, and no attempt at the work";
    EXPECT_EQ(r.err, QString());
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("usage: varek render [options]\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n  -o FILE  ")));
    r = Varek({QStringLiteral("eval"), QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.count(QStringLiteral("usage: varek eval ")), 3) << "each formula language";
}

// The commands on formulas and archive files start on Qt Core alone; those
// that paint or show a dialog, and the lists of every command, load the
// module with Qt Gui and Widgets. The loader's trace names every library
// the process loads.
TEST(CommandLineTest, OnlyTheCommandsThatPaintLoadQtGui) {
    TempDir dir;
    const QString archive = dir.File(QStringLiteral("archive.db"));
    ASSERT_EQ(Varek({QStringLiteral("archive"), QStringLiteral("init"), archive}).exitCode, 0);
    struct Case {
        QStringList args;
        QString out;
        bool gui;
    };
    const Case kCases[] = {
        {{QStringLiteral("eval"), QStringLiteral("infix"), QStringLiteral("2+3*4")},
         QStringLiteral("{\"value\": 14, \"position\": 0, \"message\": \"\"}\n"),
         false},
        {{QStringLiteral("sql"), QStringLiteral("--db"), archive, QStringLiteral("SELECT 1 AS one")},
         QStringLiteral("{\"columns\": [{\"name\": \"one\", \"declared\": \"\"}], "
                        "\"rows\": [[{\"type\": \"VT_I4\", \"value\": 1}]]}\n"),
         false},
        {{QStringLiteral("archive"), QStringLiteral("init"), dir.File(QStringLiteral("more.db"))}, QString(), false},
        {{QStringLiteral("eval"), QStringLiteral("condition"), QStringLiteral("1+1")},
         QStringLiteral("{\"value\": 2, \"position\": 0, \"message\": \"\", \"prepared\": \"1+1\"}\n"),
         true},
        {{QStringLiteral("--version")}, QStringLiteral("varek " VAREK_VERSION "\n"), true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QProcess varek;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), dir.File(QStringLiteral("trace")));
        varek.setProcessEnvironment(env);
        varek.start(QStringLiteral(VAREK_TOOL), c.args);
        ASSERT_TRUE(varek.waitForStarted(60000));
        const qint64 pid = varek.processId();
        ASSERT_TRUE(varek.waitForFinished(60000));
        EXPECT_EQ(varek.exitCode(), 0) << varek.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(varek.readAllStandardOutput()), c.out);
        // The trace is written to trace.PID.
        QFile trace(dir.File(QStringLiteral("trace.%1").arg(pid)));
        ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
        const QByteArray loaded = trace.readAll();
        trace.remove();
        EXPECT_TRUE(loaded.contains("libQt6Core.so"));
        EXPECT_EQ(loaded.contains("libQt6Gui.so"), c.gui);
        EXPECT_EQ(loaded.contains("libQt6Widgets.so"), c.gui);
    }
}

TEST(CommandLineTest, OptionsInEitherFormAndRepeated) {
    struct Case {
        const char* name;
        QStringList args;
        QString out;
    };
    const QString condition = QStringLiteral(
        "{\"value\": 6, \"position\": 0, \"message\": \"\", \"prepared\": \"2+4\"}\n");
    const Case kCases[] = {
        {"a value after =", {QStringLiteral("--geom=NC=4,NCOLL=2"), QStringLiteral("NCOLL+NC")}, condition},
        {"a repeated option sets each field",
         {QStringLiteral("--geom"), QStringLiteral("NC=4"), QStringLiteral("--geom=NCOLL=2"), QStringLiteral("NCOLL+NC")},
         condition},
        {"the last value counts",
         {QStringLiteral("--drawing-id"), QStringLiteral("3"), QStringLiteral("--drawing-id=-12"),
          QStringLiteral("IDIMG")},
         QStringLiteral("{\"value\": -12, \"position\": 0, \"message\": \"\", \"prepared\": \"-12\"}\n")},
        {"a formula that starts with a dash",
         {QStringLiteral("--geom"), QStringLiteral("NC=4"), QStringLiteral("-NC+1")},
         QStringLiteral("{\"value\": -3, \"position\": 0, \"message\": \"\", \"prepared\": \"-4+1\"}\n")},
        {"a formula after --",
         {QStringLiteral("--"), QStringLiteral("--1")},
         QStringLiteral("{\"value\": -1, \"position\": 0, \"message\": \"\", \"prepared\": \"--1\"}\n")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = Varek(QStringList{QStringLiteral("eval"), QStringLiteral("condition")} + c.args);
        EXPECT_EQ(r.err, QString());
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, c.out);
    }
    TempDir dir;
    const QString dims = dir.Write(QStringLiteral("dims.json"),
                                   R"([{"Type": 1, "IDMisuraStd": 9}, {"Type": 1, "IDMisuraStd": 10}])");
    const ToolRun r = Varek({QStringLiteral("calc"), QStringLiteral("--dims=") + dims,
                             QStringLiteral("--measure=9=1.5"), QStringLiteral("--measure"), QStringLiteral("10=-2")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\"Valore\": 1.5,"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\"Valore\": -2,"))) << "every --measure counts";
}

TEST(CommandLineTest, BadInputIsExitCode2AndOneLine) {
    struct Case {
        const char* name;
        QStringList args;
        const char* err;
    };
    const Case kCases[] = {
        {"no command", {}, "varek: missing COMMAND (varek --help lists them)"},
        {"an unknown option before any command",
         {QStringLiteral("--frob")},
         "varek: unknown option \"--frob\" (varek --help lists the commands)"},
        {"no action", {QStringLiteral("archive")}, "varek archive: expected init, load or import"},
        {"an unknown option with a value",
         {QStringLiteral("calc"), QStringLiteral("--frob=1")},
         "varek calc: unknown option --frob"},
        {"an option of another command",
         {QStringLiteral("eval"), QStringLiteral("infix"), QStringLiteral("--geom"), QStringLiteral("NC=1"),
          QStringLiteral("NC")},
         "varek eval: unknown option --geom"},
        {"a value for a switch",
         {QStringLiteral("calc"), QStringLiteral("--forced=1")},
         "varek calc: --forced takes no value"},
        {"a missing value", {QStringLiteral("render"), QStringLiteral("-o")}, "varek render: -o needs a value"},
        {"one bad value of several",
         {QStringLiteral("resolve"), QStringLiteral("--mode=x"), QStringLiteral("--mode=1")},
         "varek resolve: --mode: not a whole number: \"x\""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = Varek(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, QString());
        EXPECT_EQ(r.err, QString::fromUtf8(c.err) + QLatin1Char('\n'));
    }
}

TEST(CommandLineTest, AMessageOfSeveralLinesIsPrintedOnOne) {
    TempDir dir;
    const QString db = dir.File(QStringLiteral("archive.db"));
    ASSERT_EQ(Varek({QStringLiteral("archive"), QStringLiteral("init"), db}).exitCode, 0);
    // SQLite's message is the trigger's text, line breaks and all.
    const QString script = dir.Write(QStringLiteral("refuse.sql"),
                                     "CREATE TRIGGER no_categories BEFORE INSERT ON CATEGORIA BEGIN\n"
                                     "  SELECT RAISE(ABORT, 'no new categories:\n  ask the archive''s keeper');\n"
                                     "END;\n"
                                     "INSERT INTO CATEGORIA VALUES (1, 'Batterie', 'COIL/');\n");
    const ToolRun r = Varek({QStringLiteral("archive"), QStringLiteral("load"), db, script});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              QStringLiteral("varek archive: %1, line 5: no new categories: ask the archive's keeper\n").arg(script));
}

TEST(CommandLineTest, CompletionOffersWhatEachPlaceTakes) {
    TempDir dir;
    dir.Write(QStringLiteral("dims.json"), "[]");
    ASSERT_TRUE(QDir(dir.Path()).mkdir(QStringLiteral("bitmaps")));
    struct Case {
        const char* name;
        QStringList words;
        QStringList offered;
    };
    const Case kCases[] = {
        {"commands", {QStringLiteral("re")}, {QStringLiteral("render"), QStringLiteral("resolve")}},
        {"actions", {QStringLiteral("archive"), QStringLiteral("i")}, {QStringLiteral("import"), QStringLiteral("init")}},
        {"options",
         {QStringLiteral("calc"), QStringLiteral("--d")},
         {QStringLiteral("--dims"), QStringLiteral("--drawing-id")}},
        {"files for a file",
         {QStringLiteral("calc"), QStringLiteral("--dims"), QString()},
         {QStringLiteral("bitmaps"), QStringLiteral("dims.json")}},
        {"folders for a folder",
         {QStringLiteral("render"), QStringLiteral("--bitmaps"), QString()},
         {QStringLiteral("bitmaps")}},
        {"a value after =",
         {QStringLiteral("render"), QStringLiteral("--bitmaps"), QStringLiteral("="), QStringLiteral("b")},
         {QStringLiteral("bitmaps")}},
        {"the choices of a choice",
         {QStringLiteral("select"), QStringLiteral("--answer"), QString()},
         {QStringLiteral("cancel"), QStringLiteral("ok")}},
        {"nothing for a number", {QStringLiteral("values"), QStringLiteral("--category"), QString()}, {}},
        {"operands after a switch",
         {QStringLiteral("values"), QStringLiteral("--stored"), QStringLiteral("d")},
         {QStringLiteral("dims.json")}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Complete(QStringList{QStringLiteral("varek")} + c.words, dir.Path()), c.offered);
    }
}
