// varek archive push ARCHIVE.db URI | pull URI ARCHIVE.db: put a file's
// archive on a PostgreSQL server for every host to read, replacing the one
// there only once all of it is in, or take the server's archive back to a
// file (for a laptop that travels). See ArchiveServer.h.

#include "Cli.h"
#include "CommandLine.h"
#include "Commands.h"
#include "varek/data/ArchiveServer.h"
#include "varek/data/PgEngine.h"

namespace varek::cli {

namespace {

// The operand that must be a server's connection URI.
void RequireServer(const QString& uri) {
    if (!data::IsServerConnection(uri)) {
        throw UsageError(
            QStringLiteral("not a connection URI (postgresql://...): \"%1\"").arg(data::MaskedConnection(uri)));
    }
}

int Finish(const data::Status& status) {
    if (status.ok())
        return 0;
    PrintError(QStringLiteral("archive"), status.message);
    return 1;
}

int RunPush(const Invocation& call) {
    if (call.Operands().size() != 2)
        throw UsageError(QStringLiteral("push takes an archive file and a connection URI"));
    RequireServer(call.Operands()[1]);
    return Finish(data::PushArchive(call.Operands()[0], call.Operands()[1]));
}

int RunPull(const Invocation& call) {
    if (call.Operands().size() != 2)
        throw UsageError(QStringLiteral("pull takes a connection URI and an archive file"));
    RequireServer(call.Operands()[0]);
    return Finish(data::PullArchive(call.Operands()[0], call.Operands()[1]));
}

}  // namespace

std::vector<Command> ArchiveServerCommands() {
    return {
        {"archive",
         "push",
         "ARCHIVE.db URI",
         "copy an archive to a PostgreSQL server, replacing the one there once all of it is in",
         Needs::Core,
         {},
         RunPush},
        {"archive", "pull", "URI ARCHIVE.db", "copy a server's archive into a new archive file", Needs::Core, {}, RunPull},
    };
}

}  // namespace varek::cli
