#pragma once

// The dialog's bitmap resources, by resource number, as the framework's
// resource search finds them: 1003 an edit pencil (16 by 15), 1004 a save
// mark (14 by 15), 1005 an undo mark (15 by 15), each a 4-bit BMP. The
// library adds them to the resource chain (framework/Module.h) when it is
// loaded, by number and by the names "IDB_EDIT_QUOTE", "IDB_SALVA" and
// "IDB_ANNULLA".

#include <QByteArray>
#include <QImage>
#include <QString>

#include "varek/varek_export.h"

enum : int {
    IDB_EDIT_QUOTE = 1003,
    IDB_SALVA = 1004,
    IDB_ANNULLA = 1005,
};

// The BMP file of resource nID; empty for a number the library has no
// bitmap under.
VAREK_EXPORT QByteArray BitmapResource(int nID);

// Bitmap resource nID of the resource chain decoded, with its grey ground
// drawn in the button-face colour of the application's palette, as toolbar
// bitmaps are mapped to the system's colours; a null image for a number no
// module has a bitmap under.
VAREK_EXPORT QImage LoadBitmapResource(int nID);
// The same by resource name ("#1003" names number 1003).
VAREK_EXPORT QImage LoadBitmapResource(const QString& name);
