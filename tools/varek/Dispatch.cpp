// varek: the drawing archive maintainer's command, over the table of the
// program that runs it.

#include "Dispatch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "Cli.h"
#include "framework/MessageBox.h"

namespace {

using varek::cli::Command;
using varek::cli::Commands;
using varek::cli::Needs;
using varek::cli::PrintError;

// What the second word of a command with actions must be.
struct Actions {
    const char* command;
    const char* missing;  // no action given
    const char* unknown;  // %1: the action given
};

const Actions kActions[] = {
    {"eval", "expected infix, condition or postfix",
     "unknown formula language \"%1\": expected infix, condition or postfix"},
    {"archive", "expected init, load or import", "unknown action \"%1\": init, load or import"},
};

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

// The application object a command needs. Only the name is looked at
// here: the command's table is read once Qt has its arguments.
std::unique_ptr<QCoreApplication> MakeApplicationFor(int& argc, char** argv) {
    Needs needs = Needs::Core;
    for (const Command& c : Commands()) {
        if (argc > 1 && std::strcmp(argv[1], c.name) == 0 &&
            (!c.action || (argc > 2 && std::strcmp(argv[2], c.action) == 0)))
            needs = c.needs;
    }
    return varek::cli::MakeApplication(argc, argv, needs);
}

void Print(const QString& text) { varek::cli::PrintLine(text); }

bool IsHelp(const QString& a) { return a == QLatin1String("--help") || a == QLatin1String("-h"); }

// varek --help, --version, and the two the build runs to make the manual
// page and the completion script; each exits 0.
int RunTopLevel(const QStringList& args) {
    const QString& a = args.front();
    if (args.size() == 1 && IsHelp(a)) {
        Print(varek::cli::Usage());
        return 0;
    }
    if (args.size() == 1 && a == QLatin1String("--version")) {
        Print(QStringLiteral("varek ") + QCoreApplication::applicationVersion());
        return 0;
    }
    if (args.size() == 1 && a == QLatin1String("--manual")) {
        std::fputs(varek::cli::ManualPage().toUtf8().constData(), stdout);
        return 0;
    }
    if (args.size() == 2 && a == QLatin1String("--completion") && args[1] == QLatin1String("bash")) {
        std::fputs(varek::cli::BashCompletion().toUtf8().constData(), stdout);
        return 0;
    }
    if (IsHelp(a) || a == QLatin1String("--version") || a == QLatin1String("--manual"))
        std::fprintf(stderr, "varek: %s takes no arguments\n", a.toUtf8().constData());
    else
        std::fprintf(stderr, "varek: unknown option \"%s\" (varek --help lists the commands)\n", a.toUtf8().constData());
    return 2;
}

// Runs one command on args, its arguments after the name (and action);
// returns the exit code.
int Run(const Command& command, const QStringList& args) {
    const QString name = QLatin1String(command.name);
    // A box no one can see would wait for ever for its answer.
    if (!CanShowMessageBoxes())
        varek::cli::AnswerMessagesOnStderr(name);
    try {
        const varek::cli::Invocation call = varek::cli::Parse(command, args);
        if (call.Help()) {
            Print(varek::cli::CommandHelp(command));
            return 0;
        }
        const int code = command.run(call);
        // What the command printed is its result: output that did not
        // arrive (a full disk behind stdout) is work that failed.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            PrintError(name, QStringLiteral("cannot write the standard output: ") +
                                 QString::fromLocal8Bit(std::strerror(errno)));
            return 1;
        }
        return code;
    } catch (const varek::cli::UsageError& e) {
        PrintError(name, QString::fromUtf8(e.what()));
        return 2;
    } catch (const varek::cli::WorkFailure& e) {
        PrintError(name, QString::fromUtf8(e.what()));
        return 1;
    } catch (const std::exception& e) {
        // Anything else the work threw (memory ran out) is work that failed.
        PrintError(name, QString::fromLocal8Bit(e.what()));
        return 1;
    }
}

}  // namespace

int varek::cli::RunCommandLine(int argc, char** argv) {
    qInstallMessageHandler(QtMessages);
    const std::unique_ptr<QCoreApplication> app = MakeApplicationFor(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varek"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VAREK_VERSION));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fputs("varek: missing COMMAND (varek --help lists them)\n", stderr);
        return 2;
    }
    if (args.front().startsWith(QLatin1Char('-')))
        return RunTopLevel(args);
    const QString name = args.takeFirst();
    for (const Actions& group : kActions) {
        if (name != QLatin1String(group.command))
            continue;
        if (!args.isEmpty() && IsHelp(args.front())) {
            QStringList helps;
            for (const Command& c : Commands()) {
                if (name == QLatin1String(c.name))
                    helps << varek::cli::CommandHelp(c);
            }
            Print(helps.join(QStringLiteral("\n\n")));
            return 0;
        }
        if (args.isEmpty()) {
            PrintError(name, QLatin1String(group.missing));
            return 2;
        }
        const QString action = args.takeFirst();
        for (const Command& c : Commands()) {
            if (name == QLatin1String(c.name) && action == QLatin1String(c.action))
                return Run(c, args);
        }
        PrintError(name, QString::fromLatin1(group.unknown).arg(action));
        return 2;
    }
    for (const Command& c : Commands()) {
        if (name == QLatin1String(c.name))
            return Run(c, args);
    }
    std::fprintf(stderr, "varek: unknown command \"%s\" (varek --help lists them)\n", name.toUtf8().constData());
    return 2;
}
