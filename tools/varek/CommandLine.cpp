#include "CommandLine.h"

#include <algorithm>
#include <cstring>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "Cli.h"
#include "Commands.h"

namespace varek::cli {

namespace {

const Option kHelp{"help", ValueKind::Switch, nullptr, "show this help"};

// The option of the table that arg names as it is written ("--db",
// "--db=a.db", "-o"), or null. A one-letter option is written with one
// dash, the others with two; -h is the short form of --help.
const Option* Find(const Command& command, const QString& arg, QString& name) {
    const bool dashes = arg.startsWith(QLatin1String("--"));
    const QString written = arg.mid(dashes ? 2 : 1);
    name = written.left(written.indexOf(QLatin1Char('=')));
    if (!dashes && name == QLatin1String("h"))
        return &kHelp;
    if (dashes && name == QLatin1String(kHelp.name))
        return &kHelp;
    for (const Option& o : command.options) {
        const bool oneLetter = std::strlen(o.name) == 1;
        if (oneLetter != !dashes)
            continue;
        if (name == QLatin1String(o.name))
            return &o;
    }
    return nullptr;
}

const Option& Lookup(const Command& command, const char* name) {
    for (const Option& o : command.options) {
        if (std::strcmp(o.name, name) == 0)
            return o;
    }
    // A command asking for an option its table lacks is a fault of the
    // program, never of its input.
    qFatal("varek %s: no option %s in the table", qPrintable(command.FullName()), name);
}

QString UsageLine(const Command& c) {
    QString line = QStringLiteral("varek ") + c.FullName() + QStringLiteral(" [options]");
    if (*c.operands)
        line += QLatin1Char(' ') + QLatin1String(c.operands);
    return line;
}

QString OptionText(const Option& o) {
    QString text = o.name == kHelp.name ? QStringLiteral("-h, --help") : Flag(o);
    if (o.value)
        text += QLatin1Char(' ') + QLatin1String(o.value);
    return text;
}

// roff text: a backslash and a dash as themselves, and no line that a
// leading dot or quote would make a request.
QString Roff(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\e");
        else if (c == QLatin1Char('-'))
            out += QLatin1String("\\-");
        else
            out += c;
    }
    if (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('\'')))
        out.prepend(QLatin1String("\\&"));
    return out;
}

// A bash word in single quotes.
QString Quoted(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
}

QStringList Names() {
    QStringList names;
    for (const Command& c : Commands()) {
        if (!names.contains(QLatin1String(c.name)))
            names << QLatin1String(c.name);
    }
    return names;
}

}  // namespace

QString Command::FullName() const {
    return action ? QLatin1String(name) + QLatin1Char(' ') + QLatin1String(action) : QString::fromLatin1(name);
}

QString Flag(const Option& option) {
    return (std::strlen(option.name) == 1 ? QStringLiteral("-") : QStringLiteral("--")) + QLatin1String(option.name);
}

Invocation::Invocation(const Command& command, std::unique_ptr<QCommandLineParser> parser, QStringList operands, bool help)
    : m_pCommand(&command), m_pParser(std::move(parser)), m_Operands(std::move(operands)), m_bHelp(help) {}

Invocation::Invocation(Invocation&&) noexcept = default;
Invocation::~Invocation() = default;

bool Invocation::IsSet(const char* name) const {
    Lookup(*m_pCommand, name);
    return m_pParser->isSet(QLatin1String(name));
}

QString Invocation::Value(const char* name) const {
    const QStringList values = Values(name);
    return values.isEmpty() ? QString() : values.last();
}

QStringList Invocation::Values(const char* name) const {
    Lookup(*m_pCommand, name);
    return m_pParser->values(QLatin1String(name));
}

std::optional<int32_t> Invocation::IntValue(const char* name) const {
    const QString flag = Flag(Lookup(*m_pCommand, name));
    std::optional<int32_t> n;
    for (const QString& v : Values(name))
        n = ParseInt(v, flag);
    return n;
}

Invocation Parse(const Command& command, const QStringList& args) {
    // The table decides what is an option and which argument is its value;
    // QCommandLineParser then reads the options alone, so that a formula
    // such as "-1+2" is never taken for options of one letter each.
    QStringList options{QStringLiteral("varek")};
    QStringList operands;
    bool help = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--")) {
            operands += args.mid(i + 1);
            break;
        }
        if (a.size() < 2 || !a.startsWith(QLatin1Char('-'))) {
            operands << a;
            continue;
        }
        QString name;
        const Option* o = Find(command, a, name);
        if (!o) {
            if (*command.operands && !a.startsWith(QLatin1String("--"))) {
                operands << a;
                continue;
            }
            throw UsageError(QStringLiteral("unknown option ") + a.left(a.indexOf(QLatin1Char('='))));
        }
        if (o == &kHelp) {
            help = true;
            continue;
        }
        const bool inline_ = a.contains(QLatin1Char('='));
        if (o->kind == ValueKind::Switch && inline_)
            throw UsageError(Flag(*o) + QStringLiteral(" takes no value"));
        options << a;
        if (o->kind != ValueKind::Switch && !inline_) {
            if (i + 1 == args.size())
                throw UsageError(Flag(*o) + QStringLiteral(" needs a value"));
            options << args[++i];
        }
    }
    auto parser = std::make_unique<QCommandLineParser>();
    parser->setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const Option& o : command.options) {
        parser->addOption(o.kind == ValueKind::Switch
                              ? QCommandLineOption(QLatin1String(o.name))
                              : QCommandLineOption(QLatin1String(o.name), QString(), QLatin1String(o.value)));
    }
    if (!parser->parse(options))
        throw UsageError(parser->errorText());
    return Invocation(command, std::move(parser), operands, help);
}

QString CommandHelp(const Command& c) {
    QStringList lines{QStringLiteral("usage: ") + UsageLine(c), QLatin1String(c.summary), QString(),
                      QStringLiteral("options:")};
    std::vector<const Option*> all;
    for (const Option& o : c.options)
        all.push_back(&o);
    all.push_back(&kHelp);
    qsizetype width = 0;
    for (const Option* o : all)
        width = std::max(width, OptionText(*o).size());
    for (const Option* o : all)
        lines << QStringLiteral("  ") + OptionText(*o).leftJustified(width + 2) + QLatin1String(o->help);
    return lines.join(QLatin1Char('\n'));
}

QString Usage() {
    QStringList lines{QStringLiteral("usage: varek COMMAND [options] [ARGS]"), QString()};
    qsizetype width = 0;
    for (const Command& c : Commands())
        width = std::max(width, c.FullName().size());
    for (const Command& c : Commands())
        lines << QStringLiteral("  ") + c.FullName().leftJustified(width + 2) + QLatin1String(c.summary);
    lines << QString()
          << QStringLiteral("varek COMMAND --help lists a command's options; varek --version prints the version.");
    return lines.join(QLatin1Char('\n'));
}

QString ManualPage() {
    const QString version = QCoreApplication::applicationVersion();
    QStringList page{
        QStringLiteral(".TH VAREK 1 \"\" \"varek %1\" \"User Commands\"").arg(version),
        QStringLiteral(".SH NAME"),
        QStringLiteral("varek \\- the drawing archive maintainer's command"),
        QStringLiteral(".SH SYNOPSIS"),
        QStringLiteral(".B varek"),
        QStringLiteral(".I COMMAND"),
        QStringLiteral("[\\fIoptions\\fR] [\\fIARGS\\fR]"),
        QStringLiteral(".br"),
        QStringLiteral(".B varek"),
        QStringLiteral("\\-\\-help | \\-\\-version"),
        QStringLiteral(".SH DESCRIPTION"),
        QStringLiteral("Creates, fills and imports drawing archives, reads them as the Varek library reads them, "
                       "evaluates formulas, calculates dimension values, paints drawings with their values "
                       "and opens the selection dialog on an archive."),
        QStringLiteral("Options take their value as \\fB\\-\\-db\\fR \\fIFILE\\fR or \\fB\\-\\-db=\\fR\\fIFILE\\fR. "
                       "An option given more than once counts with its last value, except "
                       "\\fB\\-\\-measure\\fR and \\fB\\-\\-param\\fR, which add a value each time, and "
                       "\\fB\\-\\-geom\\fR and \\fB\\-\\-opt\\fR, which set the fields each names. "
                       "After \\fB\\-\\-\\fR every argument is an operand. "
                       "Every command takes \\fB\\-h\\fR, \\fB\\-\\-help\\fR, which lists its options."),
        QStringLiteral(".SH COMMANDS"),
    };
    for (const Command& c : Commands()) {
        page << QStringLiteral(".SS ") + Roff(UsageLine(c)) << Roff(QLatin1String(c.summary));
        for (const Option& o : c.options) {
            page << QStringLiteral(".TP");
            page << (o.value ? QStringLiteral(".BI \"%1 \" %2").arg(Roff(Flag(o)), Roff(QLatin1String(o.value)))
                             : QStringLiteral(".B ") + Roff(Flag(o)));
            page << Roff(QLatin1String(o.help));
        }
    }
    page << QStringLiteral(".SH EXIT STATUS") << QStringLiteral(".TP") << QStringLiteral("0")
         << QStringLiteral("success") << QStringLiteral(".TP") << QStringLiteral("1")
         << QStringLiteral(
                "the work failed: an archive refused a statement, a file could not be written, "
                "the selection dialog was cancelled")
         << QStringLiteral(".TP") << QStringLiteral("2")
         << QStringLiteral("bad input: the command line, an archive that cannot be opened, an unreadable input file")
         << QStringLiteral(".PP")
         << QStringLiteral("Every error is one line on the standard error, after \\(lqvarek \\fICOMMAND\\fR:\\(rq.")
         << QStringLiteral(".SH ENVIRONMENT") << QStringLiteral(".TP") << QStringLiteral(".B QT_QPA_PLATFORM")
         << QStringLiteral("the platform for painting and the dialog; without a display it is \\(lqoffscreen\\(rq.")
         << QStringLiteral(".TP") << QStringLiteral(".B VAREK_QT_WARNINGS")
         << QStringLiteral("when set, Qt's own warnings are shown on the standard error.");
    return page.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString BashCompletion() {
    QStringList script{
        QStringLiteral("# bash completion for varek, made by varek --completion bash from its option tables"),
        QStringLiteral("_varek()"),
        QStringLiteral("{"),
        QStringLiteral("    local cur=${COMP_WORDS[COMP_CWORD]} prev= key= options="),
        QStringLiteral("    (( COMP_CWORD > 1 )) && prev=${COMP_WORDS[COMP_CWORD-1]}"),
        // Bash splits --db=FILE at the "=": the option is the word before it.
        QStringLiteral("    if [[ $cur == = ]]; then cur=; elif [[ $prev == = ]] && (( COMP_CWORD > 2 )); then "
                       "prev=${COMP_WORDS[COMP_CWORD-2]}; fi"),
        QStringLiteral("    if (( COMP_CWORD == 1 )); then"),
        QStringLiteral("        COMPREPLY=($(compgen -W %1 -- \"$cur\"))")
            .arg(Quoted(Names().join(QLatin1Char(' ')) + QStringLiteral(" --help --version"))),
        QStringLiteral("        return"),
        QStringLiteral("    fi"),
        QStringLiteral("    key=${COMP_WORDS[1]}"),
        QStringLiteral("    case $key in"),
    };
    // Commands with actions: the action is the second word.
    QStringList grouped;
    for (const Command& c : Commands()) {
        if (c.action && !grouped.contains(QLatin1String(c.name)))
            grouped << QLatin1String(c.name);
    }
    for (const QString& g : grouped) {
        QStringList actions;
        for (const Command& c : Commands()) {
            if (c.action && g == QLatin1String(c.name))
                actions << QLatin1String(c.action);
        }
        script << QStringLiteral("    %1)").arg(g)
               << QStringLiteral(
                      "        if (( COMP_CWORD == 2 )); then COMPREPLY=($(compgen -W %1 -- \"$cur\")); "
                      "return; fi")
                      .arg(Quoted(actions.join(QLatin1Char(' '))))
               << QStringLiteral("        key=\"$key ${COMP_WORDS[2]}\" ;;");
    }
    script << QStringLiteral("    esac") << QStringLiteral("    case $key in");
    for (const Command& c : Commands()) {
        QStringList all;
        QStringList files, folders, texts;
        QStringList choices;
        for (const Option& o : c.options) {
            all << Flag(o);
            switch (o.kind) {
            case ValueKind::Switch: break;
            case ValueKind::Text: texts << Flag(o); break;
            case ValueKind::File: files << Flag(o); break;
            case ValueKind::Folder: folders << Flag(o); break;
            case ValueKind::Choice:
                choices << QStringLiteral("        %1) COMPREPLY=($(compgen -W %2 -- \"$cur\")); return ;;")
                               .arg(Flag(o),
                                    Quoted(QString::fromLatin1(o.value).replace(QLatin1Char('|'), QLatin1Char(' '))));
                break;
            }
        }
        all << QStringLiteral("--help");
        script << QStringLiteral("    %1)").arg(Quoted(c.FullName())) << QStringLiteral("        case $prev in");
        if (!files.isEmpty())
            script << QStringLiteral("        %1) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;")
                          .arg(files.join(QLatin1Char('|')));
        if (!folders.isEmpty())
            script << QStringLiteral("        %1) COMPREPLY=($(compgen -d -- \"$cur\")); return ;;")
                          .arg(folders.join(QLatin1Char('|')));
        script << choices;
        if (!texts.isEmpty())
            script << QStringLiteral("        %1) return ;;").arg(texts.join(QLatin1Char('|')));
        script << QStringLiteral("        esac")
               << QStringLiteral("        options=%1 ;;").arg(Quoted(all.join(QLatin1Char(' '))));
    }
    script << QStringLiteral("    *) return ;;") << QStringLiteral("    esac")
           << QStringLiteral("    if [[ $cur == -* ]]; then")
           << QStringLiteral("        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))") << QStringLiteral("    else")
           << QStringLiteral("        COMPREPLY=($(compgen -f -- \"$cur\"))") << QStringLiteral("    fi")
           << QStringLiteral("}") << QStringLiteral("complete -o filenames -F _varek varek");
    return script.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace varek::cli
