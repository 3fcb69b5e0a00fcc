// varek archive push ARCHIVE.db URI | pull URI ARCHIVE.db: put a file's
// archive on a PostgreSQL server for every host to read, replacing the one
// there only once all of it is in, or take the server's archive back to a
// file (for a laptop that travels). See ArchiveServer.h.

#include <cstdio>

#include "Cli.h"
#include "Commands.h"
#include "varek/data/ArchiveServer.h"
#include "varek/data/PgEngine.h"

namespace varek::cli {

int RunArchiveServer(const QString& action, Args& args) {
    const bool push = action == QLatin1String("push");
    const QString first = args.Take();
    const QString second = args.Take();
    if (!args.AtEnd())
        throw UsageError(push ? QStringLiteral("push takes an archive file and a connection URI")
                              : QStringLiteral("pull takes a connection URI and an archive file"));
    const QString uri = push ? second : first;
    if (!data::IsServerConnection(uri)) {
        throw UsageError(QStringLiteral("not a connection URI (postgresql://...): \"%1\"")
                             .arg(data::MaskedConnection(uri)));
    }
    const data::Status status = push ? data::PushArchive(first, uri) : data::PullArchive(uri, second);
    if (status.ok())
        return 0;
    std::fprintf(stderr, "varek archive: %s\n", status.message.toUtf8().constData());
    return 1;
}

}  // namespace varek::cli
