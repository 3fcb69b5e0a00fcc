#pragma once

// Reading a drawing's dimensions from the archives: the section list, the
// parametric definitions of coils, the values stored with the host's
// calculations and the headers' protrusions. Each function reads through
// the connections it is given and reports a refused statement as the
// component always has (a database error box, or quietly where said).

#include <cstdint>

#include "varek/dimensions/Calculation.h"
#include "varek/dimensions/QuotaInfo.h"

class ADOConn;

namespace varek {

// Frees the records and the storage of list; never fails.
void ClearList(CQuotaList& list);

// The coil kind of the parametric definitions, from the geometry's coil
// type: 8, 9 and 14 kind 2, 28 and above kind 3, the others kind 1.
int32_t CoilKind(int32_t codiceBatteria);

// What reading the section list found.
struct SectionLoad {
    bool read = false;   // the rows were read to their end; false after a refused statement
    bool found = false;  // the drawing has at least one row
};

// Replaces list by the dimensions of section drawing idImg (the stored
// query "QUOTE PER DISEGNO"), each valued by its measure when it has one,
// by its standard value otherwise. A refused statement shows the database
// error box and leaves the records read before it.
SectionLoad LoadSectionDimensions(ADOConn* conn, int32_t idImg, const Measure& measure, CQuotaList& list);

// Replaces e.list by the parametric definitions of coil drawing idImg
// ("qry_FillDisegnoQuoteInfo-III"), valued from their standard values, the
// provider's header measures and their standard formulas, on one token
// budget. False, with the list empty, for idImg -1, for a kind-2 drawing of
// the TRQ line's numbers 9 to 16 (after the box "Disegno non paramido per
// batterie TRQ"), without a connection, and after a refused statement.
bool LoadCoilDefinitions(ADOConn* conn, int32_t idImg, int32_t param2, int32_t param3, int32_t param4, int32_t kind,
                         const Evaluation& e);

// Gives each dimension of e.list its provider's header measure (10 for the
// first header, 20 for the second), its measure, or its standard formula's
// value when it has no value yet.
void ApplyStandardValues(const Evaluation& e);

// Puts the values stored for calculation idCalcolo of category into list:
// a row goes to the first dimension of its key that ClaimsStoredRow. False
// when there are no rows, except that on a connection the caller passed
// (passed) a second read is tried and no rows then give true; false after
// a refused statement, shown in the database error box.
bool LoadStoredValues(ADOConn* conn, bool passed, int32_t idCalcolo, int32_t category, CQuotaList& list);

// Sets the first header's protrusion into the dimension of Variabile -1
// and the second header's into those of Variabile 2, from the default
// dimensions of defaults, or from the header's outside diameter in headers
// when a header has no default. A failed lookup ends the operation quietly.
void SetHeaderProtrusions(CQuotaList& list, ADOConn* defaults, ADOConn* headers, int32_t ranghi, int32_t header1,
                          int32_t header2, int32_t coilType);

}  // namespace varek
