// varek: the drawing archive maintainer's command.

#include <cstdio>
#include <exception>

#include <QCoreApplication>

#include "Cli.h"
#include "Commands.h"

namespace {

struct Subcommand {
    const char* name;
    int (*run)(const QStringList& args);
    const char* usage;
};

const Subcommand kSubcommands[] = {
    {"eval", varek::cli::RunEval,
     "eval infix|condition|postfix [options] FORMULA|-   evaluate formulas"},
    {"calc", varek::cli::RunCalc,
     "calc --dims FILE.json [options]                     calculate a dimension list"},
    {"resolve", varek::cli::RunResolve,
     "resolve --db FILE --bitmaps DIR --category C [...]   choose and load a drawing"},
    {"values", varek::cli::RunValues,
     "values --db FILE --bitmaps DIR --category C [...]    a drawing's dimension values"},
    {"archive", varek::cli::RunArchive,
     "archive init FILE | load FILE SQLFILE...            create or fill an archive"},
    {"sql", varek::cli::RunSql,
     "sql --db FILE [--find C] STATEMENT|--query NAME...  rows as the library reads them"},
};

void PrintUsage(FILE* to) {
    std::fprintf(to, "usage: varek COMMAND [ARGS]\n");
    for (const Subcommand& s : kSubcommands)
        std::fprintf(to, "  varek %s\n", s.usage);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varek"));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        PrintUsage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const Subcommand& s : kSubcommands) {
        if (name != QLatin1String(s.name))
            continue;
        try {
            return s.run(args);
        } catch (const varek::cli::UsageError& e) {
            std::fprintf(stderr, "varek %s: %s\n", s.name, e.what());
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "varek %s: %s\n", s.name, e.what());
            return 2;
        }
    }
    std::fprintf(stderr, "varek: unknown command \"%s\" (varek --help lists them)\n", qPrintable(name));
    return 2;
}
