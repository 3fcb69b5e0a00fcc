// varek archive import SOURCE TARGET.db [--replace] [--json] [--bitmaps DIR]:
// an Access database from Windows made into an archive, with a report of
// its tables, rows, types, indexes and saved queries; with --bitmaps, the
// bitmap names of its drawings that find their files only as Windows found
// them (backslashes, other letter cases), so they can be renamed once.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "AccessImport.h"
#include "Cli.h"
#include "Commands.h"
#include "varek/component/BitmapFile.h"
#include "varek/data/Connection.h"
#include "varek/data/RecordSet.h"

namespace varek::cli {

namespace {

// The temporary archive, removed when the import is interrupted; a signal
// handler may only touch plain memory.
char g_szTemporary[4096];

void RemoveTemporaryAndExit(int signal) {
    if (g_szTemporary[0])
        ::unlink(g_szTemporary);
    ::_exit(128 + signal);
}

struct BitmapFinding {
    QString name;  // base folder + PATH + NOMEFILE, as the load composes it
    QString file;  // the file on disk; empty when there is none
};

// The stored bitmap names of the archive's drawings that do not find their
// file as they stand.
data::Status CheckBitmaps(const QString& archive, const QString& base, std::vector<BitmapFinding>& findings) {
    ADOConn conn;
    data::Status s = conn.Open(archive);
    if (!s.ok())
        return s;
    ADORecSet rs(&conn);
    rs.Open(adOpenForwardOnly,
            QStringLiteral("SELECT CATEGORIA.PATH, [ARCHIVIO DISEGNI].NOMEFILE FROM [ARCHIVIO DISEGNI] "
                           "INNER JOIN CATEGORIA ON [ARCHIVIO DISEGNI].IDCATEGORIA = CATEGORIA.IDCATEGORIA "
                           "ORDER BY [ARCHIVIO DISEGNI].IDIMG"),
            adLockReadOnly, adCmdText);
    if (!rs.IsOpen()) {
        return data::Status::Failure(E_FAIL,
                                     archive + QStringLiteral(": no drawing archive (ARCHIVIO DISEGNI and "
                                                              "CATEGORIA) to check bitmaps of"),
                                     QStringLiteral("42S02"));
    }
    BitmapFiles files(base);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString name = base + rs.GetFieldValue(0).bstrVal + rs.GetFieldValue(1).bstrVal;
        const BitmapMatch m = files.Find(name);
        if (!m.found || m.windowsName)
            findings.push_back({name, m.file});
    }
    return {};
}

void WriteReport(Json& json, const import::ImportResult& r) {
    json.Key(QStringLiteral("tables")).BeginArray();
    for (const import::TableReport& t : r.tables) {
        json.BeginObject().Key(QStringLiteral("name")).Value(t.name).Key(QStringLiteral("rows")).Value(t.rows);
        json.Key(QStringLiteral("columns")).BeginArray();
        for (const import::ColumnReport& c : t.columns)
            json.BeginObject().Key(QStringLiteral("name")).Value(c.name).Key(QStringLiteral("type")).Value(c.type).EndObject();
        json.EndArray().Key(QStringLiteral("indexes")).BeginArray();
        for (const import::IndexReport& i : t.indexes) {
            json.BeginObject().Key(QStringLiteral("name")).Value(i.name).Key(QStringLiteral("jet")).Value(i.jetName);
            json.Key(QStringLiteral("columns")).BeginArray();
            for (const QString& c : i.columns)
                json.Value(c);
            json.EndArray().Key(QStringLiteral("unique")).Value(i.unique);
            json.Key(QStringLiteral("primary key")).Value(i.primaryKey).EndObject();
        }
        json.EndArray().EndObject();
    }
    json.EndArray().Key(QStringLiteral("queries")).BeginArray();
    for (const import::QueryReport& q : r.queries) {
        json.BeginObject().Key(QStringLiteral("name")).Value(q.name);
        json.Key(QStringLiteral("status")).Value(q.imported ? "imported" : "left out");
        json.Key(QStringLiteral("reason"));
        q.reason.isEmpty() ? json.Null() : json.Value(q.reason);
        json.Key(QStringLiteral("parameters")).BeginArray();
        for (const QString& p : q.parameters)
            json.Value(p);
        json.EndArray().EndObject();
    }
    json.EndArray();
}

QString TextReport(const import::ImportResult& r) {
    QStringList lines;
    for (const import::TableReport& t : r.tables) {
        lines << QStringLiteral("table %1: %2 rows, %3 columns, %4 indexes")
                     .arg(t.name)
                     .arg(t.rows)
                     .arg(t.columns.size())
                     .arg(t.indexes.size());
    }
    for (const import::QueryReport& q : r.queries) {
        lines << (q.imported ? QStringLiteral("query %1: imported").arg(q.name)
                             : QStringLiteral("query %1: left out: %2").arg(q.name, q.reason));
    }
    return lines.join(QLatin1Char('\n'));
}

int RunImport(const Invocation& call) {
    const QStringList& operands = call.Operands();
    if (operands.size() > 2)
        throw UsageError(QStringLiteral("import takes one SOURCE and one TARGET"));
    if (operands.size() < 2)
        throw UsageError(QStringLiteral("import needs SOURCE and TARGET.db"));
    const QString& source = operands[0];
    const QString& target = operands[1];
    const QString bitmaps = call.Value("bitmaps");
    const bool json = call.IsSet("json");
    import::ImportOptions options;
    options.replace = call.IsSet("replace");

    const bool terminal = ::isatty(STDERR_FILENO);
    if (terminal) {
        options.progress = [](const QString& table, int64_t rows, int64_t total) {
            std::fprintf(stderr, "\r\033[K%s: %lld of %lld rows", table.toUtf8().constData(),
                         static_cast<long long>(rows), static_cast<long long>(total));
            std::fflush(stderr);
            return true;
        };
    }
    options.temporaryFile = [](const QString& path) {
        const QByteArray bytes = path.toLocal8Bit();
        const size_t n = std::min(sizeof g_szTemporary - 1, static_cast<size_t>(bytes.size()));
        g_szTemporary[0] = '\0';
        std::memcpy(g_szTemporary, bytes.constData(), n);
        g_szTemporary[n] = '\0';
    };
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndExit;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);

    const import::ImportResult r = import::ImportAccessFile(source, target, options);
    action.sa_handler = SIG_DFL;
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);
    if (terminal)
        std::fprintf(stderr, "\r\033[K");
    if (r.outcome != import::Outcome::Imported) {
        PrintError(QStringLiteral("archive"), r.message);
        return r.outcome == import::Outcome::BadInput ? 2 : 1;
    }

    std::vector<BitmapFinding> findings;
    data::Status checked;
    if (!bitmaps.isEmpty())
        checked = CheckBitmaps(target, bitmaps, findings);
    if (json) {
        Json out;
        out.BeginObject();
        WriteReport(out, r);
        if (!bitmaps.isEmpty()) {
            out.Key(QStringLiteral("bitmaps"));
            if (!checked.ok()) {
                out.Null();
            } else {
                out.BeginArray();
                for (const BitmapFinding& f : findings) {
                    out.BeginObject().Key(QStringLiteral("name")).Value(f.name).Key(QStringLiteral("file"));
                    f.file.isEmpty() ? out.Null() : out.Value(f.file);
                    out.EndObject();
                }
                out.EndArray();
            }
        }
        out.EndObject();
        PrintLine(out.Text());
    } else {
        QString text = TextReport(r);
        for (const BitmapFinding& f : findings) {
            text += f.file.isEmpty() ? QStringLiteral("\nbitmap %1: no such file").arg(f.name)
                                     : QStringLiteral("\nbitmap %1: found only as %2").arg(f.name, f.file);
        }
        PrintLine(text);
    }
    for (const import::QueryReport& q : r.queries) {
        if (!q.imported)
            PrintError(QStringLiteral("archive"), QStringLiteral("query \"%1\" left out: %2").arg(q.name, q.reason));
    }
    if (!checked.ok())
        PrintError(QStringLiteral("archive"), checked.message);
    return 0;
}

}  // namespace

Command ArchiveImportCommand() {
    return {"archive",
            "import",
            "SOURCE TARGET.db",
            "make an archive of an Access database (.mdb or .accdb) and report what came over",
            Needs::Core,
            {
                {"replace", ValueKind::Switch, nullptr, "overwrite TARGET.db when it exists"},
                {"json", ValueKind::Switch, nullptr, "print the report as JSON"},
                {"bitmaps", ValueKind::Folder, "DIR",
                 "list the drawings' bitmap names that find no file below DIR, or only as Windows finds them"},
            },
            RunImport};
}

}  // namespace varek::cli
