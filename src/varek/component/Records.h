#pragma once

// The host's records of the configured product. The host declares many more
// fields; these are the ones the library reads or writes, in the order they
// stand in the host's records. Each flag is on when nonzero.

#include <cstdint>

#include <QString>

#include "varek/varek_export.h"

// Geometry of the configured coil. The library only reads it.
struct VAREK_EXPORT geom {
    QString Nome;                  // caption of the selection dialog
    int32_t NC = 0;                // "NC" in display conditions
    int32_t Ranghi = 0;            // rows of the coil
    int32_t CodiceBatteria = 0;    // coil type code: 8, 9, 14 kind 2; 28 and above kind 3
    int32_t CircuitiPA = 0;        // circuits of the file name variants, compared unsigned
    int32_t DatoSporgenze = 0;     // passed on by the dialog, unused
    int32_t Collettore1 = 0;       // index of the first header
    int32_t NCOLL = 0;             // headers: "NCOLL" in display conditions, compared unsigned in file names
    int32_t ParametroQuote3 = 0;   // third parameter of the parametric dimension definitions
    int32_t Collettore2 = 0;       // index of the second header
    int32_t DisposizioneCircuiti = 0;  // arrangement of two circuits in file names
};

// Construction options of the unit.
struct VAREK_EXPORT SOpzioniDisegno {
    int32_t TipoSeparatore = 0;       // droplet separator type, 0 for none: "-SEP"
    int16_t DatoSeparatore = 0;       // a separator setting of the host
    int32_t PiastreEsterne = 0;       // external plates: "-EST"
    int32_t BordoAlto = 0;            // top edge: "-BA"
    int32_t UnCircuito = 0;           // one circuit: "-1CIRC"
    int32_t Box = 0;                  // box: "-BOX"
    int32_t Separatore = 0;           // the separator is selected
    int32_t BacinellaPiana = 0;       // flat drip pan: "-BAC"
    int32_t BacinellaInclinata = 0;   // inclined drip pan: "-BACINCL"
    int32_t BacinellaIntermedia = 0;  // intermediate drip pan: "-BI"
    int32_t Canale = 0;               // channel: "-BCA", and "CANALE" in display conditions
};
