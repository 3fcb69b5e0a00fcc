// The table and the application object of the programs that run every
// command: the module the varek program loads for the commands that paint
// or show a dialog (GuiModule.cpp), and the server program.

#include <memory>
#include <thread>

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>

#include "Cli.h"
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

namespace {

// Qt reads the system's fonts into its font database, through fontconfig
// and its fifty files of configuration, at the first text a command
// measures: six milliseconds on the path of a render. Read on a thread of
// their own once the application is made, they overlap the command's
// reading of its archive and bitmaps; a text measured meanwhile waits for
// them behind the database's lock. The thread starts after the
// application's constructor, which makes the platform whose database it is
// and may change the environment that fontconfig reads, and is joined
// before the destructor.
template <typename App>
class ReadingFonts final : public App {
public:
    ReadingFonts(int& argc, char** argv)
        : App(argc, argv), m_Reader(StartAside([] { (void)QFontDatabase::families(); })) {}
    ~ReadingFonts() override { m_Reader.join(); }
    ReadingFonts(const ReadingFonts&) = delete;
    ReadingFonts& operator=(const ReadingFonts&) = delete;

private:
    std::thread m_Reader;
};

}  // namespace

// Without a display, fonts and widgets come from Qt's offscreen platform
// unless the caller chose one.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv, Needs needs) {
    if (needs != Needs::Core && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    switch (needs) {
    case Needs::Widgets: return std::make_unique<ReadingFonts<QApplication>>(argc, argv);
    case Needs::Fonts: return std::make_unique<ReadingFonts<QGuiApplication>>(argc, argv);
    default: return std::make_unique<QCoreApplication>(argc, argv);
    }
}

}  // namespace varek::cli
