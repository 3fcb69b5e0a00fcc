#pragma once

// Small archives for the data tests, built from SQL text in a test's own
// temporary folder, and readable descriptions of what a recordset holds.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "fixtures/TempDir.h"
#include "varek/data/RecordSet.h"
#include "varek/data/Variant.h"

// Three drawings of category 1: 7, 8 (standard, with a top edge, the
// construction variant of 7 with plates and separator) and 9; drawing 20
// of category 2; their options.
extern const char* const kThreeDrawings;

// An archive named name in dir with the schema and rows (SQL text);
// records a test failure when either does not load.
QString NewArchive(const TempDir& dir, const QString& rows, const QString& name = QStringLiteral("archive.db"));
// A database with only what sql creates, without the schema.
QString NewDatabase(const TempDir& dir, const QString& sql, const QString& name = QStringLiteral("other.db"));

// "VT_I4 7", "VT_BSTR 'Coil A'", "VT_NULL", "VT_BOOL -1", "VT_R8 2.5".
QString Describe(const CVariant& v);
// Column 0 of every row from the current one to the end, described.
QStringList Walk(ADORecSet& rs);

// A folder's files, each as its name and the SHA-1 of its bytes: equal
// before and after a read when nothing was written or created.
QStringList Snapshot(const QString& folder);
