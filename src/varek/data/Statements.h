#pragma once

// The statements and stored queries the library runs on an archive, in one
// place: the code runs them from here and the schema tests run these same
// texts against a real archive. The texts are the archives' own, blanks and
// tabs included, as maintainers know them.

#include <cstdint>

#include <QString>

namespace varek::data::statements {

// The drawing archive of a category, with the category's folder as CATPATH.
QString CategoryArchive(int32_t category);
// The option of drawing idImg.
QString DrawingOption(int32_t idImg);
// The construction variant whose one-circuit drawing is idImg.
QString ConstructionVariant(int32_t idImg);
// The values stored with calculation idCalcolo of a category.
QString StoredValues(int32_t idCalcolo, int32_t category);
// The default protrusion of a dimension for a header, rows, material and coil type.
QString DefaultProtrusion(int32_t idQuoteDis, int32_t header, int32_t ranghi, int32_t material, int32_t coilType);
// The outside diameter of header idValore of a material.
QString HeaderDiameter(int32_t idValore, int32_t material);
// The drawings of an option of a category, in their order, with their
// construction flags.
QString OptionDrawings(int32_t option, int32_t category);
// The standard drawing of an option of a category, narrowed by the
// separator and by the top edge (which then stands for the standard mark).
QString StandardDrawing(int32_t option, int32_t category, bool separator, bool topEdge);

// Every drawing, its number and description.
QString EveryDrawing();
// Every category.
QString Categories();

// Stored queries, by name.
QString CoilDefinitionsQuery();    // a coil's parametric dimension definitions
QString DrawingDimensionsQuery();  // a section drawing's dimension list
QString CategoryOptionsQuery();    // a category's options

}  // namespace varek::data::statements
