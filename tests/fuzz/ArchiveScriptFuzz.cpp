// The archive writer's script loader on arbitrary SQL: all or nothing, a
// failure names the script and a line of it, and nothing but the archive
// is written.

#include "FuzzCheck.h"

#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "varek/data/ArchiveWriter.h"

using varek::data::Status;

namespace {

const char* const kRows = R"sql(
INSERT INTO CATEGORIA VALUES (1, 'Batterie', 'CAT1/');
INSERT INTO [ARCHIVIO DISEGNI] (IDIMG, IDCATEGORIA, DESCR, NOMEFILE, STANDARD) VALUES (7, 1, 'Coil A', 'BAT-A2.bmp', -1);
)sql";

// An archive with a few rows, made once and copied for every input.
struct Template {
    QTemporaryDir dir;
    QString master = dir.filePath(QStringLiteral("master.db"));
    QString archive = dir.filePath(QStringLiteral("archive.db"));

    Template() {
        const Status created = varek::data::CreateArchive(master);
        const Status loaded = varek::data::LoadArchive(master, {{QStringLiteral("rows.sql"), QString::fromUtf8(kRows)}});
        FUZZ_CHECK(created.ok() && loaded.ok(), "cannot make the archive: " + created.message + loaded.message);
    }
};

using Handle = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

// Everything the archive holds, as text: the schema and every row of every
// table, in a fixed order.
QString Dump(const QString& path) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Handle db(raw, sqlite3_close);
    QString out;
    const auto run = [&db, &out](const QString& sql, QStringList* firstColumn) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            out += QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db.get())) + QLatin1Char('\n');
            return;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                out += QString::fromUtf8(text ? text : "NULL") + QLatin1Char('|');
            }
            out += QLatin1Char('\n');
            if (firstColumn)
                *firstColumn << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
    };
    QStringList tables;
    run(QStringLiteral("SELECT name, type, sql FROM sqlite_master ORDER BY name"), nullptr);
    run(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), &tables);
    for (QString t : tables)
        run(QStringLiteral("SELECT quote(rowid), * FROM \"%1\" ORDER BY rowid")
                .arg(t.replace(QLatin1Char('"'), QStringLiteral("\"\""))),
            nullptr);
    run(QStringLiteral("PRAGMA integrity_check"), nullptr);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Template t;
    static const QString before = Dump(t.master);
    // A file the script makes with a relative name lands in the working folder.
    static const QStringList working = QDir::current().entryList(QDir::Files);
    const QString sql = FuzzText(data, size);

    QFile::remove(t.archive);
    if (!QFile::copy(t.master, t.archive))
        return 0;
    const Status s = varek::data::LoadArchive(t.archive, {{QStringLiteral("fuzz.sql"), sql}});
    const QString after = Dump(t.archive);
    const QString what = QStringLiteral("script '%1': %2").arg(sql.left(300), s.ok() ? QStringLiteral("kept") : s.message);

    FUZZ_CHECK(after.endsWith(QLatin1String("ok|\n")), "the archive is damaged: " + what);
    if (s.ok()) {
        FUZZ_CHECK(s.message.isEmpty(), "success with a message: " + what);
    } else {
        // Nothing of a failed load is kept, and the message says where.
        FUZZ_CHECK(after == before, "a failed load kept changes: " + what);
        if (s.message.startsWith(QLatin1String("fuzz.sql, line "))) {
            const int line = s.message.mid(15).section(QLatin1Char(':'), 0, 0).toInt();
            FUZZ_CHECK(line >= 1 && line <= sql.count(QLatin1Char('\n')) + 1, "a line outside the script: " + what);
        } else {
            FUZZ_CHECK(s.message.contains(QLatin1String(" refers to a missing row of [")),
                       "the message names no line: " + what);
        }
    }
    const QStringList files = QDir(t.dir.path()).entryList(QDir::Files);
    FUZZ_CHECK(files == QStringList({QStringLiteral("archive.db"), QStringLiteral("master.db")}),
               "files written besides the archive: " + files.join(QLatin1Char(' ')) + ", " + what);
    FUZZ_CHECK(QDir::current().entryList(QDir::Files) == working, "a file written in the working folder: " + what);
    return 0;
}
