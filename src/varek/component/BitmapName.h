#pragma once

// The file name of a drawing's bitmap for a configuration, composed from the
// stored name alone: no file is looked at here.
//
//   BitmapName b = ComposeBitmapName(QStringLiteral("C:/DIS/CAT1/BAT-PA-R4-A2.bmp"),
//                                    1, &options, &coil, false);
//   // b.name: the first name to look for; b.suffix: the ending the
//   // fallbacks put back ("-A2.bmp")
//
// Names are composed by position: a name's n-th dash is searched from 0 and
// then each time from one past the previous result, so after a search that
// found nothing the next starts again at 0. The archive's names are expected
// to have the dashes the rules count; where they have fewer, the cut is
// whatever that search gives (possibly -1, which keeps nothing).

#include <cstdint>

#include <QString>

#include "varek/component/Records.h"

// What the variant code says: the arrangement number and three flags.
struct VariantCode {
    int32_t arrangement = 1;
    bool externalPlates = false;
    bool weldedFlanges = false;
    bool threadedFlanges = false;
};

// Decodes m_nVariante. The options' PiastreEsterne flag, when on, also sets
// external plates.
VariantCode DecodeVariant(int32_t variante, const SOpzioniDisegno* options);

struct BitmapName {
    QString name;      // the name to look for first
    QString suffix;    // the stored name's ending from its last dash, at most 100 characters
    qsizetype cut = -1;  // where the stored name was cut; -1 also for a name without dashes
    bool dashForm = false;
    bool externalPlatesInName = false;  // the stored name carries "-EST"
};

// name: base folder + category folder + stored file name, as they stand.
// options and g may be null. When the stored name carries "-EST" the
// composition reads the options as if their PiastreEsterne flag were on;
// setting the host's flag is the caller's part.
BitmapName ComposeBitmapName(const QString& name, int32_t variante, const SOpzioniDisegno* options, const geom* g,
                             bool withoutDimensions);

// The position of the n-th dash of text, by the counted search above.
qsizetype NthDash(const QString& text, int n);
