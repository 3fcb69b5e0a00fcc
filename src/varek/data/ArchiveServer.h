#pragma once

// Putting an archive on a PostgreSQL server and taking it back: the
// maintainer's `varek archive push` and `pull`. Part of the writer library,
// like ArchiveWriter.h; libvarek only reads (PgEngine.h).
//
//   Status s = PushArchive(QStringLiteral("archive.db"), QStringLiteral("postgresql://admin@db/drawings"));
//   // s.message: "postgresql://admin@db/drawings: permission denied for database drawings"
//   s = PullArchive(QStringLiteral("postgresql://admin@db/drawings"), QStringLiteral("laptop.db"));
//
// On the server an archive is the schema "varek": one table per table of
// the file, named in lower case (ServerName in JetSql.h), each column of the
// server type that gives the variant its declared type gives on the file:
//
//   file (schema.sql)                 server
//   SHORT, SMALLINT, INTEGER2         smallint
//   LONG, INT, INTEGER, COUNTER ...   integer
//   DOUBLE, REAL, FLOAT, NUMERIC ...  double precision
//   SINGLE                            real
//   TEXT, MEMO, CHAR(n), VARCHAR(n)   text COLLATE "C" (sorted as SQLite sorts)
//   YESNO, BOOLEAN, BIT               yesno, a domain over smallint (-1 and 0,
//                                     so statements compare with -1 as on the file)
//   BYTE                              byte, a domain over smallint
//   CURRENCY                          currency, a domain over numeric(19,4)
//   DATETIME                          datetime, a domain over double precision
//   GUID, BINARY(n), LONGBINARY       bytea
//   no type or another one            what its values are: integer when all
//                                     are integers, double precision when all
//                                     are numbers, text otherwise
//
// Each column's comment keeps its name as the file spells it, which pull
// gives back and the engine shows. Primary keys, NOT NULL and the indexes
// the file declares are copied, with their names; CHECK and REFERENCES
// constraints are not (the server copy is only read). Values are copied as
// the file's engine reads them, so every read gives the same variant.

#include <QString>

#include "varek/data/Engine.h"

namespace varek::data {

// Copies the SQLite archive at path into the database uri names, in one
// transaction: the new archive is built in a schema of its own, then takes
// the place of "varek", whose readers keep their grants; until the commit
// every host reads the archive that was there, and a failure anywhere
// leaves it as it was. The message names the file or the connection (its
// password masked), the table and the server's reason.
Status PushArchive(const QString& path, const QString& uri);

// Writes the server archive uri names to the SQLite file path, read in one
// snapshot, with the declared types and names of the file it came from.
// The file is written beside path and takes its place only when complete;
// a failure leaves path as it was.
Status PullArchive(const QString& uri, const QString& path);

}  // namespace varek::data
