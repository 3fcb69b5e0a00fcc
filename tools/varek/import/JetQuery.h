#pragma once

// The saved queries of an Access database, read from MSysObjects and
// MSysQueries, and their SQL in the dialect SQLite runs.

#include <vector>

#include <QStringList>

#include <mdbtools.h>

#include "AccessImport.h"

namespace varek::import {

// Every saved query of the open database: the select and parameter
// queries translated, the others listed with the reason they stay behind.
// tables: the user tables the archive gets.
std::vector<QueryReport> ReadSavedQueries(MdbHandle* mdb, const QStringList& tables);

}  // namespace varek::import
