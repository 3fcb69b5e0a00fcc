// varek archive init FILE | load FILE SQLFILE... | import SOURCE TARGET:
// create an archive with the library's schema, run SQL files into one, or
// make one of an Access database (ArchiveImport.cpp). The only writing the
// program ever does.

#include <cstdio>
#include <vector>

#include "Cli.h"
#include "Commands.h"
#include "varek/data/ArchiveWriter.h"

namespace varek::cli {

int RunArchive(const QStringList& arguments) {
    Args args(arguments);
    const QString action = args.Take();
    if (action == QLatin1String("import"))
        return RunArchiveImport(args);
    if (action == QLatin1String("push") || action == QLatin1String("pull"))
        return RunArchiveServer(action, args);
    if (action != QLatin1String("init") && action != QLatin1String("load"))
        throw UsageError(QStringLiteral("unknown action \"%1\": init, load, import, push or pull").arg(action));
    const QString file = args.Take();
    data::Status status;
    if (action == QLatin1String("init")) {
        if (!args.AtEnd())
            throw UsageError(QStringLiteral("init takes one archive"));
        status = data::CreateArchive(file);
    } else {
        std::vector<data::SqlScript> scripts;
        while (!args.AtEnd()) {
            const QString path = args.Take();
            scripts.push_back({path, QString::fromUtf8(ReadFile(path))});
        }
        if (scripts.empty())
            throw UsageError(QStringLiteral("load needs at least one SQL file"));
        status = data::LoadArchive(file, scripts);
    }
    if (status.ok())
        return 0;
    std::fprintf(stderr, "varek archive: %s\n", status.message.toUtf8().constData());
    return 1;
}

}  // namespace varek::cli
