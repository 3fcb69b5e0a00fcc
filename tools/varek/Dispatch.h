#pragma once

// The varek command line over the table Commands(), as each of the three
// programs that run it has that table: the varek program the commands that
// need Qt Core alone, and the module it loads for the others (GuiModule.cpp)
// and the server program every command (AllCommands.cpp).

#include <memory>

#include <QCoreApplication>

#include "CommandLine.h"

namespace varek::cli {

// Runs the command line argv as the main of a program does; returns the
// exit code.
int RunCommandLine(int argc, char** argv);

// The application object for a command that needs needs, made once before
// the command's table is read; each program has its own.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv, Needs needs);

}  // namespace varek::cli
