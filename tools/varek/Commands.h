#pragma once

// The subcommands of the varek command, each in a file of its own. Each takes
// its arguments after the subcommand's name and returns the exit code; bad
// input throws UsageError.

#include <QStringList>

namespace varek::cli {

int RunEval(const QStringList& args);
int RunCalc(const QStringList& args);
int RunResolve(const QStringList& args);
int RunValues(const QStringList& args);
int RunRender(const QStringList& args);
int RunDemo(const QStringList& args);
int RunArchive(const QStringList& args);
int RunSql(const QStringList& args);
int RunSelect(const QStringList& args);

class Args;
// varek archive import, after the action's name.
int RunArchiveImport(Args& args);
// varek archive push and pull, after the action's name.
int RunArchiveServer(const QString& action, Args& args);

// The folder of the sample archive below out ("varek_demo" when empty),
// made when it is missing; its archive is folder/archive.db and its
// bitmaps' base folder is folder/.
QString EnsureSampleArchive(const QString& out);

}  // namespace varek::cli
