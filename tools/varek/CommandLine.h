#pragma once

// The varek command's option tables and what is made of them: the parsing
// (on QCommandLineParser), each command's --help, the manual page and the
// bash completion script. A command is one table; nothing else lists its
// options, so the four cannot disagree.
//
//   const Command& c = ...;                      // a row of Commands()
//   const Invocation call = Parse(c, {"--db=a.db", "--measure", "17=2", "x"});
//   call.Value("db");                            // "a.db"
//   call.Values("measure");                      // {"17=2"}
//   call.Operands();                             // {"x"}

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

class QCommandLineParser;

namespace varek::cli {

// What a command needs of Qt: formulas and databases need nothing more
// than the core; painting text needs fonts, a dialog needs widgets.
enum class Needs { Core, Fonts, Widgets };

// What an option's value is, for the completion script.
enum class ValueKind {
    Switch,  // takes no value
    Text,
    File,
    Folder,
    Choice,  // one of the words of the value's name, "ok|cancel"
};

struct Option {
    const char* name;  // "db" for --db; a one-letter name is the short option -o
    ValueKind kind;
    const char* value;  // the value's name in the help, "FILE"; nullptr for a switch
    const char* help;   // one line
};

class Invocation;

struct Command {
    const char* name;      // "eval"
    const char* action;    // "infix" for "varek eval infix"; nullptr for a command without actions
    const char* operands;  // after the options in the usage line, "FORMULA|-"; "" for none
    const char* summary;   // one line
    Needs needs;
    std::vector<Option> options;  // without -h, --help, which every command takes
    int (*run)(const Invocation& call);

    // "eval infix" or "calc".
    QString FullName() const;
};

// Every command, in the order the help lists them.
const std::vector<Command>& Commands();

// "--db" or "-o".
QString Flag(const Option& option);

// One command's arguments as read against its table.
class Invocation {
public:
    Invocation(const Command& command, std::unique_ptr<QCommandLineParser> parser, QStringList operands, bool help);
    Invocation(Invocation&&) noexcept;
    ~Invocation();

    const Command& TheCommand() const { return *m_pCommand; }
    // -h or --help was given: the command prints its help and does nothing else.
    bool Help() const { return m_bHelp; }

    bool IsSet(const char* name) const;
    // The last value given, or an empty text.
    QString Value(const char* name) const;
    // Every value given, in their order on the command line.
    QStringList Values(const char* name) const;
    // The last value as a whole number; every value given must be one
    // (UsageError "--mode: not a whole number: \"x\"").
    std::optional<int32_t> IntValue(const char* name) const;
    // The arguments that are no option or option value, in their order.
    const QStringList& Operands() const { return m_Operands; }

private:
    const Command* m_pCommand;
    std::unique_ptr<QCommandLineParser> m_pParser;
    QStringList m_Operands;
    bool m_bHelp;
};

// Reads args (after the command's name and action) against command's table.
// Options take their value as "--db FILE" or "--db=FILE", and each may be
// repeated. An argument that starts with "-" but is no option of the table
// is an operand of a command that takes operands (the formula "-1+2"), and
// after "--" every argument is one. Throws UsageError for an unknown option
// ("unknown option --frob"), a missing value ("--db needs a value") or a
// value given to a switch ("--forced takes no value").
Invocation Parse(const Command& command, const QStringList& args);

// The help of one command: its usage line, its summary and a line for each
// option.
QString CommandHelp(const Command& command);
// varek --help: a usage line for each command.
QString Usage();
// The manual page, varek(1), in roff.
QString ManualPage();
// The bash completion script for commands, actions, options and their values.
QString BashCompletion();

}  // namespace varek::cli
