// The module the varek program loads for every command line that is not
// one of its own commands: the commands that paint or show a dialog, with
// Qt Gui, Widgets and Svg, and --help, --version and the others, which list
// every command. The varek program has made no application object yet.

#include "Dispatch.h"

extern "C" __attribute__((visibility("default"))) int varek_gui_main(int argc, char** argv) {
    return varek::cli::RunCommandLine(argc, argv);
}
