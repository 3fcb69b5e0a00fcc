#pragma once

// The file test of the drawing load: whether a composed bitmap name stands
// for a readable file, and which. Archives carried over from Windows store
// folder and file names with "\" and in whatever letter case Windows
// tolerated; when the name as it stands finds no file, the name is tried as
// Windows would have found it.
//
//   BitmapFiles files(QStringLiteral("/srv/drawings/"));
//   BitmapMatch m = files.Find(QStringLiteral("/srv/drawings/Cat1\\Bat-PA.BMP"));
//   // m.found; m.file: "/srv/drawings/CAT1/BAT-PA.bmp"; m.windowsName: true
//
// The Windows way: the part of the name after the base folder, with "\"
// and "/" both separating folders, each folder and file name matched
// without regard to letter case (the exact spelling preferred), strictly
// inside the base folder: a name that is not below the base folder, that is
// absolute, or that has a ".." step is never followed. Each folder is
// listed once for the life of the object, so one object serves one load.

#include <map>

#include <QString>
#include <QStringList>

struct BitmapMatch {
    bool found = false;
    QString file;              // the file on disk; empty when none
    bool windowsName = false;  // found only the Windows way
};

class BitmapFiles {
public:
    explicit BitmapFiles(QString base);

    BitmapMatch Find(const QString& name);

private:
    const QStringList& Listing(const QString& folder);

    QString m_strBase;
    std::map<QString, QStringList> m_Listings;
};
