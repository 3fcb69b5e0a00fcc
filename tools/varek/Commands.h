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
int RunArchive(const QStringList& args);
int RunSql(const QStringList& args);

}  // namespace varek::cli
