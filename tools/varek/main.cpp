// varek: the drawing archive maintainer's command.
//
// This program links Qt Core alone and runs the commands that need nothing
// more: formulas, SQL and archive files, and serve, which starts the server
// program. Every other command line (the commands that paint or show a
// dialog, and --help and the others, which list every command) goes to the
// module beside the program in the build tree, or in the prefix's library
// folder once installed, which holds every command and links Qt Gui,
// Widgets and Svg: a start-up without them takes half the time.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Commands.h"
#include "Dispatch.h"

namespace varek::cli {

const std::vector<Command>& Commands() {
    static const std::vector<Command> kCommands = [] {
        std::vector<Command> own{EvalInfixCommand(), EvalPostfixCommand(), ServeCommand()};
        for (Command& c : ArchiveCommands())
            own.push_back(std::move(c));
        for (Command& c : ArchiveServerCommands())
            own.push_back(std::move(c));
        own.push_back(SqlCommand());
        return own;
    }();
    return kCommands;
}

// serve's server program makes an application of its own.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv, Needs) {
    return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace varek::cli

namespace {

// Whether argv names one of this program's commands, with its action.
bool IsOwnCommand(int argc, char** argv) {
    for (const varek::cli::Command& c : varek::cli::Commands()) {
        if (argc > 1 && std::strcmp(argv[1], c.name) == 0 &&
            (!c.action || (argc > 2 && std::strcmp(argv[2], c.action) == 0)))
            return true;
    }
    return false;
}

// The folder of this program, as $ORIGIN in a run path names it.
std::string Origin() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    const std::string self(path, size_t(n));
    return self.substr(0, self.rfind('/'));
}

// Loads the module and runs the command line in it.
int RunInModule(int argc, char** argv) {
    const std::string origin = Origin();
    const std::string beside = origin + "/" VAREK_MODULE_NAME;
    const std::string installed = origin + "/" VAREK_MODULE_FROM_BIN "/" VAREK_MODULE_NAME;
    const std::string& path = access(beside.c_str(), F_OK) == 0 ? beside : installed;
    void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    using Main = int (*)(int, char**);
    const Main run = module ? reinterpret_cast<Main>(dlsym(module, "varek_gui_main")) : nullptr;
    if (!run) {
        std::fprintf(stderr, "varek: cannot load the module of the drawing commands: %s\n", dlerror());
        return 1;
    }
    return run(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    if (!IsOwnCommand(argc, argv))
        return RunInModule(argc, argv);
    return varek::cli::RunCommandLine(argc, argv);
}
