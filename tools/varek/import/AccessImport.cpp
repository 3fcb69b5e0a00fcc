#include "AccessImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <mdbtools.h>
#include <sqlite3.h>

#include "JetQuery.h"
#include "JetTable.h"

namespace varek::import {

namespace {

constexpr int64_t kProgressRows = 4096;

// libmdb writes its warnings to stderr ("offset ... is beyond EOF"); the
// import says what went wrong in one message of its own instead. Between
// Quiet and Loud the process's stderr goes nowhere.
class StderrSilencer {
public:
    ~StderrSilencer() { Loud(); }
    void Quiet() {
        if (m_nSaved >= 0)
            return;
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0)
            return;
        m_nSaved = ::dup(STDERR_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    void Loud() {
        if (m_nSaved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_nSaved, STDERR_FILENO);
        ::close(m_nSaved);
        m_nSaved = -1;
    }

private:
    int m_nSaved = -1;
};

struct MdbDeleter {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
using Mdb = std::unique_ptr<MdbHandle, MdbDeleter>;

struct SqliteDeleter {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Sqlite = std::unique_ptr<sqlite3, SqliteDeleter>;

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

QString Quoted(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

ImportResult Failure(Outcome outcome, const QString& message) {
    ImportResult r;
    r.outcome = outcome;
    r.message = message;
    return r;
}

// The first page of every Jet and ACE file names its engine at offset 4.
bool LooksLikeAccess(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(20);
    return head.size() == 20 && head[0] == 0 &&
           (head.mid(4, 15) == QByteArrayLiteral("Standard Jet DB") ||
            head.mid(4, 15) == QByteArrayLiteral("Standard ACE DB"));
}

// Whether every row of MSysObjects was read: a file cut short loses the
// catalog's later pages without an error from libmdb.
bool CatalogComplete(MdbHandle* mdb) {
    MdbCatalogEntry objects{};
    objects.mdb = mdb;
    objects.object_type = MDB_TABLE;
    objects.table_pg = 2;  // MSysObjects' definition, in every Jet version
    MdbTableDef* def = mdb_read_table(&objects);
    if (!def)
        return false;
    const bool complete = mdb->num_catalog >= def->num_rows;
    mdb_free_tabledef(def);
    return complete;
}

class Writer {
public:
    explicit Writer(sqlite3* db) : m_pDb(db) {}

    bool Exec(const QString& sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_pDb, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK)
            return true;
        m_strError = QString::fromUtf8(error ? error : sqlite3_errmsg(m_pDb));
        sqlite3_free(error);
        return false;
    }

    Statement Prepare(const QString& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_pDb, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            m_strError = QString::fromUtf8(sqlite3_errmsg(m_pDb));
            return nullptr;
        }
        return Statement(stmt);
    }

    bool Insert(sqlite3_stmt* stmt, const std::vector<JetValue>& row) {
        sqlite3_reset(stmt);
        for (size_t i = 0; i < row.size(); ++i) {
            const int p = static_cast<int>(i + 1);
            const JetValue& v = row[i];
            switch (v.kind) {
            case JetValue::Kind::Null: sqlite3_bind_null(stmt, p); break;
            case JetValue::Kind::Integer: sqlite3_bind_int64(stmt, p, v.integer); break;
            case JetValue::Kind::Real: sqlite3_bind_double(stmt, p, v.real); break;
            case JetValue::Kind::Text:
                sqlite3_bind_text16(stmt, p, v.text.utf16(), static_cast<int>(v.text.size() * 2), SQLITE_TRANSIENT);
                break;
            case JetValue::Kind::Bytes:
                sqlite3_bind_blob(stmt, p, v.bytes.constData(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
                break;
            }
        }
        if (sqlite3_step(stmt) == SQLITE_DONE)
            return true;
        m_strError = QString::fromUtf8(sqlite3_errmsg(m_pDb));
        return false;
    }

    const QString& Error() const { return m_strError; }

private:
    sqlite3* m_pDb;
    QString m_strError;
};

QString CreateTableSql(const JetTable& table, const std::vector<JetIndex>& indexes) {
    QStringList parts;
    for (const JetColumn& c : table.Columns()) {
        QString def = Quoted(c.name) + QLatin1Char(' ') + c.declared;
        if (c.type == MDB_TEXT || c.type == MDB_MEMO)
            def += QStringLiteral(" COLLATE NOCASE");
        parts << def;
    }
    for (const JetIndex& index : indexes) {
        if (!index.primaryKey)
            continue;
        QStringList keys;
        for (int column : index.columns)
            keys << Quoted(table.Columns()[static_cast<size_t>(column)].name);
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(QStringLiteral(", ")));
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(Quoted(table.Name()), parts.join(QStringLiteral(", ")));
}

// Moves the finished file into place: without replace, atomically only if
// target still does not exist.
bool Publish(const QString& temporary, const QString& target, bool replace, QString& error) {
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(target);
    // The file's blocks reach the disk before its name does, so that a
    // target never names a partly written archive, even after a power cut.
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    int rc = 0;
    if (replace) {
        rc = ::rename(from.constData(), to.constData());
    } else {
        rc = ::link(from.constData(), to.constData());
        if (rc == 0)
            ::unlink(from.constData());
    }
    if (rc == 0)
        return true;
    error = errno == EEXIST ? target + QStringLiteral(": already exists")
                            : target + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

class Import {
public:
    Import(const QString& source, const QString& target, const ImportOptions& options)
        : m_strSource(source), m_strTarget(target), m_Options(options) {}

    ImportResult Run();

private:
    bool Progress(const QString& table, int64_t rows, int64_t total) {
        if (!m_Options.progress)
            return true;
        m_Silencer.Loud();
        const bool go = m_Options.progress(table, rows, total);
        m_Silencer.Quiet();
        return go;
    }
    bool CopyTable(MdbCatalogEntry* entry, Writer& writer, std::set<QString>& indexNames, ImportResult& result);

    QString m_strSource;
    QString m_strTarget;
    const ImportOptions& m_Options;
    StderrSilencer m_Silencer;
    bool m_bStopped = false;
};

bool Import::CopyTable(MdbCatalogEntry* entry, Writer& writer, std::set<QString>& indexNames, ImportResult& result) {
    const QString name = QString::fromUtf8(entry->object_name);
    MdbTableDef* def = mdb_read_table(entry);
    if (!def || !mdb_read_columns(def)) {
        if (def)
            mdb_free_tabledef(def);
        result.message = m_strSource + QStringLiteral(": the table \"%1\" cannot be read; the file is damaged").arg(name);
        return false;
    }
    mdb_read_indices(def);
    JetTable table(def, IS_JET3(entry->mdb));
    if (name.compare(QLatin1String("STORED_QUERIES"), Qt::CaseInsensitive) == 0) {
        result.message = m_strSource + QStringLiteral(
                                           ": a table named \"%1\" would take the place where the archive "
                                           "keeps its stored queries")
                                           .arg(name);
        return false;
    }
    TableReport report;
    report.name = name;
    const std::vector<JetIndex> indexes = table.Indexes();
    if (!writer.Exec(CreateTableSql(table, indexes))) {
        result.message = QStringLiteral("table \"%1\": %2").arg(name, writer.Error());
        return false;
    }
    for (const JetColumn& c : table.Columns())
        report.columns.push_back({c.name, c.declared});

    QStringList marks;
    for (size_t i = 0; i < table.Columns().size(); ++i)
        marks << QStringLiteral("?%1").arg(i + 1);
    Statement insert = writer.Prepare(
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(Quoted(name), marks.join(QStringLiteral(", "))));
    if (!insert) {
        result.message = QStringLiteral("table \"%1\": %2").arg(name, writer.Error());
        return false;
    }
    const int64_t stored = table.StoredRowCount();
    if (!Progress(name, 0, stored)) {
        m_bStopped = true;
        return false;
    }
    std::vector<JetValue> row;
    while (table.Next(row)) {
        if (!writer.Insert(insert.get(), row)) {
            result.message = QStringLiteral("table \"%1\", row %2: %3").arg(name).arg(report.rows + 1).arg(writer.Error());
            return false;
        }
        if (++report.rows % kProgressRows == 0 && !Progress(name, report.rows, stored)) {
            m_bStopped = true;
            return false;
        }
    }
    // A file cut short reads as fewer pages without an error from libmdb;
    // the row count in the table's definition tells.
    if (report.rows < stored) {
        result.message = m_strSource + QStringLiteral(": the table \"%1\" holds %2 of its %3 rows; the file is damaged")
                                           .arg(name)
                                           .arg(report.rows)
                                           .arg(stored);
        return false;
    }

    for (const JetIndex& index : indexes) {
        IndexReport r;
        r.jetName = index.name;
        r.primaryKey = index.primaryKey;
        r.unique = index.unique;
        QStringList keys;
        for (size_t k = 0; k < index.columns.size(); ++k) {
            const QString column = table.Columns()[static_cast<size_t>(index.columns[k])].name;
            keys << Quoted(column) + (index.descending[k] ? QStringLiteral(" DESC") : QString());
            r.columns << column + (index.descending[k] ? QStringLiteral(" DESC") : QString());
        }
        // Index names are shared by the whole file: the table's name keeps
        // Jet's index names apart ("LINGUE_IDDESCR").
        QString sqliteName = name + QLatin1Char('_') + index.name;
        for (int n = 2; indexNames.count(sqliteName.toCaseFolded()); ++n)
            sqliteName = name + QLatin1Char('_') + index.name + QStringLiteral("_%1").arg(n);
        indexNames.insert(sqliteName.toCaseFolded());
        r.name = sqliteName;
        // The primary key is also the table's PRIMARY KEY; the named index
        // beside it is what a seek on Jet's index name finds.
        const QString sql = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                                .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), Quoted(sqliteName),
                                     Quoted(name), keys.join(QStringLiteral(", ")));
        if (!writer.Exec(sql)) {
            result.message = QStringLiteral("table \"%1\", index \"%2\": %3").arg(name, index.name, writer.Error());
            return false;
        }
        report.indexes.push_back(r);
    }
    result.tables.push_back(report);
    return true;
}

ImportResult Import::Run() {
    const QFileInfo source(m_strSource);
    if (!source.exists())
        return Failure(Outcome::BadInput, m_strSource + QStringLiteral(": no such file"));
    if (!source.isFile() || !source.isReadable() || !QFile(m_strSource).open(QIODevice::ReadOnly))
        return Failure(Outcome::BadInput, m_strSource + QStringLiteral(": cannot be read"));
    if (!LooksLikeAccess(m_strSource))
        return Failure(Outcome::BadInput, m_strSource + QStringLiteral(": not an Access database (.mdb or .accdb)"));
    const QFileInfo target(m_strTarget);
    if (target.isDir())
        return Failure(Outcome::BadInput, m_strTarget + QStringLiteral(": is a folder"));
    if (target.exists() && !m_Options.replace)
        return Failure(Outcome::BadInput, m_strTarget + QStringLiteral(": already exists (--replace overwrites it)"));

    m_Silencer.Quiet();
    // MDBICONV would make libmdb convert texts into another character set;
    // the archive holds UTF-8 texts whatever the shell's settings.
    qunsetenv("MDBICONV");
    Mdb mdb(mdb_open(QFile::encodeName(m_strSource).constData(), MDB_NOFLAGS));
    if (!mdb)
        return Failure(Outcome::BadInput, m_strSource + QStringLiteral(": not an Access database libmdb can read"));
    if (!mdb_read_catalog(mdb.get(), MDB_ANY) || !CatalogComplete(mdb.get()))
        return Failure(Outcome::Failed,
                       m_strSource + QStringLiteral(": its catalog cannot be read; the file is damaged"));

    QTemporaryFile file(target.absolutePath() + QLatin1Char('/') + target.fileName() + QStringLiteral(".import-XXXXXX"));
    if (!file.open())
        return Failure(Outcome::Failed, m_strTarget + QStringLiteral(": cannot write beside it: ") + file.errorString());
    const QString temporary = file.fileName();
    file.close();
    // A temporary file is private; the archive gets the mode any new file
    // of the user's gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(temporary).constData(), 0666 & ~mask);
    if (m_Options.temporaryFile)
        m_Options.temporaryFile(temporary);
    struct Forget {
        const ImportOptions& options;
        ~Forget() {
            if (options.temporaryFile)
                options.temporaryFile(QString());
        }
    } forget{m_Options};

    ImportResult result;
    result.outcome = Outcome::Failed;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(temporary).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Sqlite db(raw);
    if (rc != SQLITE_OK)
        return Failure(Outcome::Failed, temporary + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errstr(rc)));
    Writer writer(db.get());
    // A temporary file needs no journal: on any failure it is thrown away.
    bool ok = writer.Exec(QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN"));
    if (ok)
        ok = writer.Exec(
            QStringLiteral("CREATE TABLE STORED_QUERIES (NAME TEXT NOT NULL PRIMARY KEY, SQL TEXT NOT NULL)"));
    if (!ok)
        return Failure(Outcome::Failed, temporary + QStringLiteral(": ") + writer.Error());

    std::set<QString> indexNames;
    std::map<QString, QStringList> tableColumns;
    for (unsigned int i = 0; i < mdb->num_catalog && ok; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry))
            continue;
        ok = CopyTable(entry, writer, indexNames, result);
        if (ok) {
            QStringList names;
            for (const ColumnReport& c : result.tables.back().columns)
                names << c.name;
            tableColumns[result.tables.back().name.toCaseFolded()] = names;
        }
    }
    if (ok) {
        result.queries = ReadSavedQueries(mdb.get(), tableColumns);
        Statement store = writer.Prepare(QStringLiteral("INSERT INTO STORED_QUERIES (NAME, SQL) VALUES (?1, ?2)"));
        ok = store != nullptr;
        for (QueryReport& q : result.queries) {
            if (!ok || !q.imported)
                continue;
            // What SQLite itself refuses of a translation is left out too.
            if (!writer.Prepare(q.sql)) {
                q.imported = false;
                q.reason = QStringLiteral("SQLite refuses its translation: ") + writer.Error();
                continue;
            }
            ok = writer.Insert(store.get(), {JetValue{JetValue::Kind::Text, 0, 0, q.name, {}},
                                             JetValue{JetValue::Kind::Text, 0, 0, q.sql, {}}});
        }
        if (!ok)
            result.message = QStringLiteral("stored queries: ") + writer.Error();
    }
    if (ok)
        ok = writer.Exec(QStringLiteral("COMMIT"));
    if (!ok) {
        if (m_bStopped)
            result.message = QStringLiteral("the import was stopped; nothing was written");
        else if (result.message.isEmpty())
            result.message = writer.Error();
        result.tables.clear();
        result.queries.clear();
        return result;
    }
    db.reset();
    QString error;
    if (!Publish(temporary, m_strTarget, m_Options.replace, error))
        return Failure(Outcome::Failed, error);
    result.outcome = Outcome::Imported;
    return result;
}

}  // namespace

ImportResult ImportAccessFile(const QString& source, const QString& target, const ImportOptions& options) {
    return Import(source, target, options).Run();
}

}  // namespace varek::import
