#pragma once

// The subcommands of the varek command, each in a file of its own with its
// option table. Each runs on its arguments as read against that table and
// returns the exit code; bad input throws UsageError.

#include <vector>

#include <QString>

#include "CommandLine.h"

namespace varek::cli {

// varek eval infix and postfix, in Eval.cpp, and eval condition, in
// EvalCondition.cpp: the component it asks needs Qt Gui.
Command EvalInfixCommand();
Command EvalConditionCommand();
Command EvalPostfixCommand();
// The operands of the eval commands.
inline constexpr char kFormulaOperand[] = "FORMULA|-";
// The one FORMULA of an eval command, or "-" for standard input; throws
// UsageError when none or several are given.
QString TheFormula(const Invocation& call);
Command CalcCommand();
Command ResolveCommand();
Command ValuesCommand();
Command RenderCommand();
// varek batch, in Batch.cpp: render over the lines of a jobs file.
Command BatchCommand();
// varek serve, in Serve.cpp: render, resolve and values over HTTP.
Command ServeCommand();
// serve's table, running run. The varek program's serve starts the server
// program (ServeProgram.cpp), which alone links the HTTP library and what
// it brings (TLS, compression): every other command starts without them.
Command ServeCommandRunning(int (*run)(const Invocation& call));
Command DemoCommand();
// varek archive init and load.
std::vector<Command> ArchiveCommands();
// varek archive import, in ArchiveImport.cpp: it links libmdb, and the
// component (its bitmap file test), which links Qt Gui.
Command ArchiveImportCommand();
Command SqlCommand();
Command CheckCommand();
Command SelectCommand();
// varek archive push and pull, in ArchivePush.cpp.
std::vector<Command> ArchiveServerCommands();

// The folder of the sample archive below out ("varek_demo" when empty),
// made when it is missing; its archive is folder/archive.db and its
// bitmaps' base folder is folder/.
QString EnsureSampleArchive(const QString& out);

}  // namespace varek::cli
