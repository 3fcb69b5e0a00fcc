// varek archive init FILE | load FILE SQLFILE... | import SOURCE TARGET |
// push FILE URI | pull URI FILE: create an archive with the library's
// schema, run SQL files into one, make one of an Access database
// (ArchiveImport.cpp), or copy one to or from a server (ArchivePush.cpp).
// The only writing the program ever does.

#include <vector>

#include "Cli.h"
#include "Commands.h"
#include "varek/data/ArchiveWriter.h"

namespace varek::cli {

namespace {

int Finish(const data::Status& status) {
    if (status.ok())
        return 0;
    PrintError(QStringLiteral("archive"), status.message);
    return 1;
}

int RunInit(const Invocation& call) {
    if (call.Operands().size() != 1)
        throw UsageError(QStringLiteral("init takes one archive"));
    return Finish(data::CreateArchive(call.Operands().front()));
}

int RunLoad(const Invocation& call) {
    if (call.Operands().isEmpty())
        throw UsageError(QStringLiteral("load needs an archive and at least one SQL file"));
    if (call.Operands().size() == 1)
        throw UsageError(QStringLiteral("load needs at least one SQL file"));
    std::vector<data::SqlScript> scripts;
    for (const QString& path : call.Operands().mid(1))
        scripts.push_back({path, QString::fromUtf8(ReadFile(path))});
    return Finish(data::LoadArchive(call.Operands().front(), scripts));
}

}  // namespace

std::vector<Command> ArchiveCommands() {
    return {
        {"archive", "init", "ARCHIVE.db", "create an empty archive with the library's schema", Needs::Core, {}, RunInit},
        {"archive",
         "load",
         "ARCHIVE.db SQLFILE...",
         "run SQL scripts into an archive, all of them or none",
         Needs::Core,
         {},
         RunLoad},
    };
}

}  // namespace varek::cli
