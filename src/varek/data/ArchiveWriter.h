#pragma once

// Creating and filling archives: the one place that writes a database,
// used by the maintainer's `varek archive` command, the sample archive and
// the tests. It is the static library varek_archive_writer, not part of
// libvarek, which only ever reads (SqliteEngine.h).
//
//   Status s = CreateArchive(QStringLiteral("archive.db"));
//   if (s.ok())
//       s = LoadArchive(QStringLiteral("archive.db"), {{QStringLiteral("coils.sql"), sqlText}});
//   // s.message: "coils.sql, line 12: NOT NULL constraint failed: CATEGORIA.DESCRIZIONE"

#include <vector>

#include <QString>

#include "varek/data/Engine.h"

namespace varek::data {

// schema.sql as built into the library.
QString ArchiveSchema();

// Creates an archive with the schema at path, which must not exist. On
// failure no file is left behind.
Status CreateArchive(const QString& path);

struct SqlScript {
    QString name;  // shown in messages, usually the file name
    QString sql;
};

// Runs scripts, in order, into the existing archive at path, in one
// transaction: either all of them are kept or, at the first failing
// statement or a row whose reference (REFERENCES in the schema) leads
// nowhere, none is. The message names the script and the line where the
// failing statement starts; a script that holds a NUL byte is refused
// before anything of it runs, naming the line of the byte. The archive must
// be a regular file.
Status LoadArchive(const QString& path, const std::vector<SqlScript>& scripts);

}  // namespace varek::data
