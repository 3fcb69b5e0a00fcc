#include "JetQuery.h"

#include <mdbtools.h>

namespace varek::import {

std::vector<QueryReport> ReadSavedQueries(MdbHandle*, const QStringList&) { return {}; }

}  // namespace varek::import
