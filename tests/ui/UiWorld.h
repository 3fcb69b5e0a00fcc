#pragma once

// What the dialog tests share: an archive of section drawings (and a coil
// category) with their bitmaps, a component on it, and ways to drive and
// look at widgets as a user does.

#include <memory>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

#include "fixtures/Component.h"
#include "fixtures/TempDir.h"
#include "varek/data/Connection.h"

class QComboBox;
class QWidget;
class CSelDisegnoDlg;

// Category 1 (folder SEZ/), options 5 "Orizzontale" and 3 "Verticale":
//   10 "Base"       SEZ.bmp           option 5, no dash: variant names
//   11 "Vasca"      VAS-A-B-A1.bmp    option 5, standard, six dimensions
//   12 "Bordo"      BOR-A-B-A1.bmp    option 5, top edge
//   13 "Separatore" SEP-A-B-A1.bmp    option 5, standard, with a separator
//   15 "Bordo sep." BSE-A-B-A1.bmp    option 5, top edge, with a separator
//   14 "Verticale"  VER.bmp           option 3
// Category 2 (VEN/): 20 standard with option 6, 22 with option 7, which
// comes first in the option list. Category 4 (UMI/): 40 with option 5.
// Category 9 (BAT/): coils 30 and 31.
// Drawing 11's dimensions, in list order (Type, value, place):
//   0: 0, 1250, 100,50      1: 1, 'IN_1 2 *', 100,150   2: 0, 12.4, 400,50
//   3: 2, 300 'IN_6 1 +', 400,150   4: 1, 77, 600,50 vertical   5: 0, 50, 600,250
extern const char* const kSections;

// Every bitmap's size: larger than the pictures, so they are shrunk.
constexpr int kBitmapWidth = 800;
constexpr int kBitmapHeight = 400;

struct UiWorld {
    // An archive of rows with the placeholder in every category folder and
    // a component in mode; it has not chosen a drawing yet.
    explicit UiWorld(int32_t mode = 2, const QString& rows = QString::fromUtf8(kSections));

    // A bitmap of the given colour at name below the base folder, with a
    // black frame, so the picture shows which one is loaded.
    void Put(const QString& name, QColor colour) const;
    // The full path of name below the base folder.
    QString Base(const QString& name) const { return dir.Path() + QLatin1Char('/') + name; }

    TempDir dir;
    ADOConn conn;
    geom g;
    SOpzioniDisegno options;
    std::unique_ptr<TestComponent> component;
};

// Colours of the bitmaps kSections is usually given.
inline const QColor kPlaceholderColour(200, 200, 200);

// Shows the dialog (its initialisation runs) and waits until it can be
// painted and clicked.
void ShowDialog(CSelDisegnoDlg& dlg);

// Picks the entry with identifier id as a user does: opens the list and
// clicks the entry.
void Choose(QComboBox* combo, int32_t id);

// Clicks w near its right edge, away from a check box's box and text.
void ClickFarRight(QWidget* w);

// What w shows now.
QImage Grab(QWidget* w);

// The colour at p of what w shows.
QColor PixelAt(QWidget* w, QPoint p);
