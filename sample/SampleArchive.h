#pragma once

// The sample archive: a drawing archive of our own making, its bitmaps drawn
// in code, for trying the library and for showing what it does.
//
//   const BuildResult r = BuildSampleArchive(QStringLiteral("/srv/varek_sample"));
//   if (!r.ok)
//       return fail(r.message);
//   ADOConn conn;
//   conn.Open(r.database);
//   CVarekTRQ drawing(&conn, &conn, QStringLiteral("/srv/varek_sample/"), &conn, &coil, nullptr);
//
// The archive's rows are the SQL files in sample/sql/, meant to be read as
// an example of a real archive: a coil category (coil mode) and a section
// category (section mode). SampleConfigurations() lists what is worth
// showing of them.

#include <cstdint>
#include <map>
#include <vector>

#include <QString>
#include <QStringList>

#include "varek/component/Records.h"

namespace varek::sample {

struct BuildResult {
    bool ok = false;
    QString message;      // why it failed, naming the file or the statement; empty when ok
    QString database;     // folder/archive.db
    QStringList bitmaps;  // the bitmap files written, relative to folder ("BATTERIE/BAT-PA-FR-A1.bmp")
};

// Writes into folder the archive archive.db (the schema and the sample's
// rows) and the category folders BATTERIE/ and SEZIONI/ with their bitmaps,
// creating folder when it is missing. An archive.db already there is
// replaced and bitmaps of the same names are overwritten; other files stay.
// Every build writes the same bytes.
//
// folder is the base folder as the host will give it to the component.
// The component composes bitmap names from the whole path, counting its
// dashes and inserting arrangement codes before its first ".", so a folder
// whose name contains "-" or "." is refused before anything is written.
BuildResult BuildSampleArchive(const QString& folder);

// One configuration of the sample archive: what the host sets before
// SetDrawingType and CreaElencoQuote, and the bitmap that it then loads.
struct SampleConfiguration {
    QString name;              // short, usable in a file name: "coil-front-4-circuits"
    QString title;             // what it shows
    int32_t category = 1;
    int32_t drawing = -1;      // -1: the category's standard drawing
    int32_t mode = 1;          // m_nModo: 1 coil mode, 0 section mode
    int32_t variant = 1;       // m_nVariante
    int32_t calculation = -1;  // the stored calculation to load values from, -1 none
    geom coil;
    SOpzioniDisegno options;
    bool protrusions = false;  // ImpostaSporgenzeCollettori after CreaElencoQuote
    QString bitmap;            // the file loaded, relative to the folder; the placeholder where none fits
};

std::vector<SampleConfiguration> SampleConfigurations();

// The host measures the configurations are meant to be shown with, by
// measure identifier (the rows' ID_DIMn, IDMISURASTD and [ID VALORE]).
std::map<int32_t, double> SampleMeasures();

}  // namespace varek::sample
