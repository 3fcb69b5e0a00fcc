#pragma once

// The embedded engine: an SQLite archive file, opened read-only.
//
//   OpenedEngine opened = OpenSqliteArchive(QStringLiteral("/srv/varek/archive.db"), {});
//   if (!opened.status.ok())
//       qWarning() << opened.status.message;   // "/srv/varek/archive.db: no such file"
//
// The file is opened with SQLITE_OPEN_READONLY and PRAGMA query_only, no
// other database can be attached and temporary tables stay in memory, so
// reading never writes a byte nor creates a file beside the archive. A
// rollback-journal archive is read as it stands; a WAL archive is opened
// only while its -wal and -shm files exist (its writer's), since reading it
// would otherwise create them.
//
// Values take their variant type from the column's declared type (see
// schema.sql); statements run as SQLite reads them, which accepts the
// library's bracketed names, nested joins, tabs and Yes/No compared with -1.

#include <memory>

#include <QString>

#include "varek/data/Engine.h"
#include "varek/varek_export.h"

namespace varek::data {

struct ConnectionOptions {
    // How long a statement waits for a writer's lock before it is refused;
    // in a snapshot, how long the snapshot waits, once.
    int busyTimeoutMs = 2000;
};

struct OpenedEngine {
    std::unique_ptr<Engine> engine;  // null when status is a failure
    Status status;
};

// Opens the archive at path, a file name and never a URI ("file:a.db" is
// the file of that name). Fails at once, with the path and the reason in
// the message, for a missing file, a folder, anything else that is not a
// regular file (a pipe, a device), a file that is not an SQLite database
// (or is damaged where its schema lies) and a WAL archive without its -wal
// and -shm files. An archive locked by a writer opens: its statements
// wait, then read as refused.
VAREK_EXPORT OpenedEngine OpenSqliteArchive(const QString& path, const ConnectionOptions& options);

// The variant type a column's values take from its declared type (see
// schema.sql): VT_EMPTY for no declared type or one not listed there, whose
// values take their storage class.
VAREK_EXPORT VARTYPE DeclaredVariantType(const QString& declared);

}  // namespace varek::data
