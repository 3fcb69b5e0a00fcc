// The table and the application object of the programs that run every
// command: the module the varek program loads for the commands that paint
// or show a dialog (GuiModule.cpp), and the server program.

#include <memory>

#include <QApplication>
#include <QGuiApplication>

#include "Commands.h"
#include "Dispatch.h"

namespace varek::cli {

const std::vector<Command>& Commands() {
    static const std::vector<Command> kCommands = [] {
        std::vector<Command> all;
        all.push_back(EvalInfixCommand());
        all.push_back(EvalConditionCommand());
        all.push_back(EvalPostfixCommand());
        all.push_back(CalcCommand());
        all.push_back(ResolveCommand());
        all.push_back(ValuesCommand());
        all.push_back(RenderCommand());
        all.push_back(BatchCommand());
        all.push_back(ServeCommand());
        all.push_back(SelectCommand());
        all.push_back(DemoCommand());
        for (Command& c : ArchiveCommands())
            all.push_back(std::move(c));
        all.push_back(ArchiveImportCommand());
        for (Command& c : ArchiveServerCommands())
            all.push_back(std::move(c));
        all.push_back(SqlCommand());
        all.push_back(CheckCommand());
        return all;
    }();
    return kCommands;
}

// Without a display, fonts and widgets come from Qt's offscreen platform
// unless the caller chose one.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv, Needs needs) {
    if (needs != Needs::Core && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    switch (needs) {
    case Needs::Widgets: return std::make_unique<QApplication>(argc, argv);
    case Needs::Fonts: return std::make_unique<QGuiApplication>(argc, argv);
    default: return std::make_unique<QCoreApplication>(argc, argv);
    }
}

}  // namespace varek::cli
