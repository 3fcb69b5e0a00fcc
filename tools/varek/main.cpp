// varek: the drawing archive maintainer's command.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include "Cli.h"
#include "Commands.h"
#include "framework/MessageBox.h"

namespace {

// What a subcommand needs of Qt: formulas and databases need nothing
// more than the core; painting text needs fonts, a dialog needs widgets.
enum class Needs { Core, Fonts, Widgets };

struct Subcommand {
    const char* name;
    int (*run)(const QStringList& args);
    const char* usage;
    Needs needs = Needs::Core;
};

const Subcommand* Find(const char* name);

// Qt's own warnings (a missing XDG_RUNTIME_DIR on a headless machine, a
// font cache rebuilt) would break the rule that bad input gets one line on
// stderr: they are shown only when QT_LOGGING_RULES or VAREK_QT_WARNINGS
// asks for them.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) {
        if (qEnvironmentVariableIsEmpty("VAREK_QT_WARNINGS") && qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
            return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The application object a subcommand needs. Without a display, fonts and
// widgets come from Qt's offscreen platform unless the caller chose one.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv) {
    const Subcommand* s = argc > 1 ? Find(argv[1]) : nullptr;
    const Needs needs = s ? s->needs : Needs::Core;
    if (needs != Needs::Core && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    switch (needs) {
    case Needs::Widgets: return std::make_unique<QApplication>(argc, argv);
    case Needs::Fonts: return std::make_unique<QGuiApplication>(argc, argv);
    default: return std::make_unique<QCoreApplication>(argc, argv);
    }
}

const Subcommand kSubcommands[] = {
    {"eval", varek::cli::RunEval,
     "eval infix|condition|postfix [options] FORMULA|-   evaluate formulas"},
    {"calc", varek::cli::RunCalc,
     "calc --dims FILE.json [options]                     calculate a dimension list"},
    {"resolve", varek::cli::RunResolve,
     "resolve --db FILE --bitmaps DIR --category C [...]   choose and load a drawing"},
    {"values", varek::cli::RunValues,
     "values --db FILE --bitmaps DIR --category C [...]    a drawing's dimension values"},
    {"render", varek::cli::RunRender,
     "render ... -o FILE.png|.pdf|.svg [--width W|--fit WxH]  paint a drawing", Needs::Fonts},
    {"demo", varek::cli::RunDemo,
     "demo [--out DIR]                                    the sample archive, painted", Needs::Fonts},
    {"archive", varek::cli::RunArchive,
     "archive init FILE | load FILE SQLFILE... | import SOURCE TARGET.db [--replace] [--json] [--bitmaps DIR]\n"
     "                                                    create, fill or import (Access) an archive"},
    {"sql", varek::cli::RunSql,
     "sql --db FILE [--find C] STATEMENT|--query NAME...  rows as the library reads them"},
    {"select", varek::cli::RunSelect,
     "select --db FILE --bitmaps DIR --category C [...]    the selection dialog on a drawing", Needs::Widgets},
};

const Subcommand* Find(const char* name) {
    for (const Subcommand& s : kSubcommands) {
        if (std::strcmp(s.name, name) == 0)
            return &s;
    }
    return nullptr;
}

void PrintUsage(FILE* to) {
    std::fprintf(to, "usage: varek COMMAND [ARGS]\n");
    for (const Subcommand& s : kSubcommands)
        std::fprintf(to, "  varek %s\n", s.usage);
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(QtMessages);
    const std::unique_ptr<QCoreApplication> app = MakeApplication(argc, argv);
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
        // A box no one can see would wait for ever for its answer.
        if (!CanShowMessageBoxes())
            varek::cli::AnswerMessagesOnStderr(name);
        int code = 2;
        try {
            code = s.run(args);
        } catch (const varek::cli::WorkFailure& e) {
            std::fprintf(stderr, "varek %s: %s\n", s.name, e.what());
            return 1;
        } catch (const varek::cli::UsageError& e) {
            std::fprintf(stderr, "varek %s: %s\n", s.name, e.what());
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "varek %s: %s\n", s.name, e.what());
            return 2;
        }
        // What the command printed is its result: output that did not
        // arrive (a full disk behind stdout) is work that failed.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "varek %s: cannot write the standard output: %s\n", s.name, std::strerror(errno));
            return 1;
        }
        return code;
    }
    std::fprintf(stderr, "varek: unknown command \"%s\" (varek --help lists them)\n", qPrintable(name));
    return 2;
}
