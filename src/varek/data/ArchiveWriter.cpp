#include "varek/data/ArchiveWriter.h"

#include <algorithm>
#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include "varek/data/SchemaSql.h"

namespace varek::data {

namespace {

using Handle = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

Status Failure(const QString& message, int rc) {
    return Status::Failure(E_FAIL, message, QStringLiteral("HY000"), rc);
}

Handle OpenForWriting(const QString& path, int flags, Status& status) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
    Handle db(raw, sqlite3_close);
    if (rc != SQLITE_OK) {
        status = Failure(path + QStringLiteral(": ") + QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)),
                         rc);
        return Handle(nullptr, sqlite3_close);
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 2000);
    return db;
}

// Where the statement that begins at p really starts: past blanks and comments.
const char* StatementStart(const char* p, const char* end) {
    for (;;) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        if (end - p >= 2 && p[0] == '-' && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
            const char* close = p + 2;
            while (end - close >= 2 && !(close[0] == '*' && close[1] == '/'))
                ++close;
            p = end - close >= 2 ? close + 2 : end;
        } else {
            return p;
        }
    }
}

Status RunStatements(sqlite3* db, const QString& name, const char* begin, const char* end);

// The load is one transaction: a script that ended it, or wrote through
// another database, would keep the rows before a later failure.
int RefuseTransactionControl(void*, int action, const char*, const char*, const char*, const char*) {
    switch (action) {
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_ATTACH:
    case SQLITE_DETACH: return SQLITE_DENY;
    default: return SQLITE_OK;
    }
}

// Runs every statement of sql in turn; the first failure names the script
// and the line its statement starts on.
Status RunScript(sqlite3* db, const QString& name, const QString& sql) {
    const QByteArray text = sql.toUtf8();
    const char* const begin = text.constData();
    const char* const end = begin + text.size();
    // SQLite reads a statement up to a NUL byte and no further: what follows
    // could neither run nor be skipped.
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0) {
        const int line = 1 + static_cast<int>(std::count(begin, begin + nul, '\n'));
        return Failure(QStringLiteral("%1, line %2: the script holds a NUL byte").arg(name, QString::number(line)),
                       SQLITE_MISUSE);
    }
    sqlite3_set_authorizer(db, &RefuseTransactionControl, nullptr);
    const Status status = RunStatements(db, name, begin, end);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    return status;
}

Status RunStatements(sqlite3* db, const QString& name, const char* begin, const char* end) {
    const char* p = begin;
    while (p < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = end;
        int rc = sqlite3_prepare_v2(db, p, static_cast<int>(end - p), &stmt, &tail);
        if (rc == SQLITE_OK && stmt) {
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            }
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        if (rc != SQLITE_OK) {
            const QString message = rc == SQLITE_AUTH
                                        ? QStringLiteral(
                                              "a script may not begin or end transactions, set savepoints or "
                                              "attach databases: the whole load is one transaction")
                                        : QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(stmt);
            const char* start = StatementStart(p, end);
            const int line = 1 + static_cast<int>(std::count(begin, start, '\n'));
            return Failure(QStringLiteral("%1, line %2: %3").arg(name, QString::number(line), message), rc);
        }
        sqlite3_finalize(stmt);
        p = tail;
    }
    return {};
}

Status Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc == SQLITE_OK)
        return {};
    const QString message = QString::fromUtf8(error);
    sqlite3_free(error);
    return Failure(message, rc);
}

// Rows whose reference leads nowhere, at most a few, as one message.
Status CheckReferences(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA foreign_key_check", -1, &stmt, nullptr) != SQLITE_OK)
        return Failure(QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_extended_errcode(db));
    QStringList problems;
    int count = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (++count <= 5) {
            problems << QStringLiteral("[%1] row %2 refers to a missing row of [%3]")
                            .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
                                 QString::number(sqlite3_column_int64(stmt, 1)),
                                 QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2))));
        }
    }
    sqlite3_finalize(stmt);
    if (count == 0)
        return {};
    if (count > problems.size())
        problems << QStringLiteral("and %1 more").arg(count - problems.size());
    return Failure(problems.join(QStringLiteral("; ")), SQLITE_CONSTRAINT_FOREIGNKEY);
}

}  // namespace

QString ArchiveSchema() { return QString::fromUtf8(kSchemaSql); }

Status CreateArchive(const QString& path) {
    if (QFileInfo::exists(path))
        return Failure(path + QStringLiteral(": already exists"), SQLITE_CANTOPEN);
    Status status;
    Handle db = OpenForWriting(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, status);
    if (db) {
        status = Exec(db.get(), "BEGIN");
        if (status.ok())
            status = RunScript(db.get(), QStringLiteral("schema.sql"), ArchiveSchema());
        if (status.ok())
            status = Exec(db.get(), "COMMIT");
    }
    db.reset();
    if (!status.ok()) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
    }
    return status;
}

Status LoadArchive(const QString& path, const std::vector<SqlScript>& scripts) {
    const QFileInfo info(path);
    if (!info.exists())
        return Failure(path + QStringLiteral(": no such file"), SQLITE_CANTOPEN);
    // A FIFO or a device would block the open or never end.
    if (!info.isFile())
        return Failure(path + QStringLiteral(": not a regular file"), SQLITE_CANTOPEN);
    Status status;
    Handle db = OpenForWriting(path, SQLITE_OPEN_READWRITE, status);
    if (!db)
        return status;
    status = Exec(db.get(), "BEGIN IMMEDIATE");
    if (!status.ok()) {
        status.message = path + QStringLiteral(": ") + status.message;
        return status;
    }
    for (const SqlScript& script : scripts) {
        status = RunScript(db.get(), script.name, script.sql);
        if (!status.ok())
            break;
    }
    if (status.ok())
        status = CheckReferences(db.get());
    if (!status.ok()) {
        Exec(db.get(), "ROLLBACK");
        return status;
    }
    return Exec(db.get(), "COMMIT");
}

}  // namespace varek::data
