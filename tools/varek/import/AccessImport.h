#pragma once

// Bringing an archive over from Windows: a Microsoft Access database (Jet 3
// or Jet 4 .mdb, ACE .accdb), read with libmdb, written as an SQLite archive
// that the library opens as it opens any. A static library of the
// maintainer's command, not of libvarek: the library only ever reads, and
// libmdb is no dependency of its package.
//
//   ImportResult r = ImportAccessFile(QStringLiteral("archivio.mdb"), QStringLiteral("archive.db"));
//   if (r.outcome != Outcome::Imported)
//       show(r.message);      // "archivio.mdb: not an Access database"
//   for (const QueryReport& q : r.queries)
//       if (!q.imported) warn(q.name + ": " + q.reason);
//
// Every user table comes over under its own name with every row and
// column; system tables stay behind. Declared types keep the Jet type, with
// the word SQLite takes its affinity from where the Jet name alone would
// give the wrong one ("MEMO TEXT", "CURRENCY REAL"), so that number-like
// texts stay texts and whole doubles stay doubles:
//
//   Jet type           declared          read as
//   Yes/No             YESNO             VT_BOOL, -1 and 0
//   Byte               BYTE              VT_UI1
//   Integer            SHORT             VT_I2
//   Long Integer       LONG              VT_I4
//   AutoNumber         COUNTER           VT_I4
//   Single             SINGLE REAL       VT_R4
//   Double             DOUBLE            VT_R8
//   Decimal            DECIMAL REAL      VT_R8
//   Currency           CURRENCY REAL     VT_CY
//   Date/Time          DATETIME REAL     VT_DATE, the day number Jet stores
//   Text(n)            TEXT(n)           VT_BSTR
//   Memo, Hyperlink    MEMO TEXT         VT_BSTR
//   GUID               GUID              bytes, as stored
//   Binary(n)          BINARY(n)         bytes
//   OLE Object         LONGBINARY        bytes
//   Attachment, multi-valued (ACE)   LONG, the key of their hidden rows
//
// Text columns compare without regard to case, as Jet compares them.
//
// The new archive is written to a temporary file beside the target and
// renamed into place only when everything is in: a failed import leaves
// neither, and one that is killed never leaves a target.

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

namespace varek::import {

struct ColumnReport {
    QString name;
    QString type;  // the declared type written
};

struct IndexReport {
    QString name;         // the SQLite index: the table's name, "_", Jet's index name
    QString jetName;      // "PrimaryKey", "IDDESCR"
    QStringList columns;  // in key order; a descending key carries " DESC"
    bool unique = false;
    bool primaryKey = false;
};

struct TableReport {
    QString name;
    int64_t rows = 0;
    std::vector<ColumnReport> columns;
    std::vector<IndexReport> indexes;
};

struct QueryReport {
    QString name;
    bool imported = false;
    QString reason;          // why it was left out; empty when imported
    QStringList parameters;  // the names bound to ?1..?N, in that order
    QString sql;             // the text stored in STORED_QUERIES
};

enum class Outcome {
    Imported,  // every table came over (queries left out are warnings)
    Failed,    // nothing was left behind
    BadInput,  // not an Access file, unreadable, or the target exists
};

struct ImportResult {
    Outcome outcome = Outcome::Failed;
    QString message;  // one line, for the user, when not imported
    std::vector<TableReport> tables;
    std::vector<QueryReport> queries;
};

struct ImportOptions {
    bool replace = false;  // overwrite an existing target
    // Called as each table starts (rows 0) and every few thousand rows;
    // returning false stops the import as a failure, leaving nothing behind.
    std::function<bool(const QString& table, int64_t rows, int64_t total)> progress;
    // Called with the temporary file's path once it exists and with an
    // empty path once it is gone, so a signal handler can remove it.
    std::function<void(const QString& path)> temporaryFile;
};

ImportResult ImportAccessFile(const QString& source, const QString& target, const ImportOptions& options = {});

}  // namespace varek::import
