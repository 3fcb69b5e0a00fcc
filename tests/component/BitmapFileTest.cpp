#include <gtest/gtest.h>

#include "fixtures/TempDir.h"
#include "varek/component/BitmapFile.h"

// Names as archives from Windows store them, against real files: the name
// as it stands first, then "\" between folders and any letter case, never
// outside the base folder.
TEST(BitmapFileTest, WindowsNamesFindTheirFilesInsideTheBaseFolderOnly) {
    TempDir dir;
    const QString base = dir.Path() + QStringLiteral("/base/");
    dir.WriteBitmap(QStringLiteral("base/CAT1/BAT-PA-A1.bmp"), 4, 3, Qt::black);
    dir.WriteBitmap(QStringLiteral("base/CAT1/Sub/x.bmp"), 4, 3, Qt::black);
    dir.WriteBitmap(QStringLiteral("base/Same/a.bmp"), 4, 3, Qt::black);
    dir.WriteBitmap(QStringLiteral("base/Same/A.bmp"), 4, 3, Qt::black);
    dir.WriteBitmap(QStringLiteral("base/cat2"), 4, 3, Qt::black);  // a file where a folder is asked for
    dir.WriteBitmap(QStringLiteral("outside.bmp"), 4, 3, Qt::black);
    struct FindCase {
        const char* name;
        QString bitmap;
        QString file;  // relative to base; empty: not found
        bool windows;
    };
    const FindCase kCases[] = {
        {"the name as it stands", base + QStringLiteral("CAT1/BAT-PA-A1.bmp"), QStringLiteral("CAT1/BAT-PA-A1.bmp"),
         false},
        {"backslashes and other letter cases", base + QStringLiteral("cat1\\bat-pa-a1.BMP"),
         QStringLiteral("CAT1/BAT-PA-A1.bmp"), true},
        {"every folder matched", base + QStringLiteral("Cat1\\SUB\\X.bmp"), QStringLiteral("CAT1/Sub/x.bmp"), true},
        {"doubled separators as Windows takes them", base + QStringLiteral("CAT1\\\\Sub//x.bmp"),
         QStringLiteral("CAT1/Sub/x.bmp"), true},
        {"the exact spelling before another case", base + QStringLiteral("same\\A.bmp"), QStringLiteral("Same/A.bmp"),
         true},
        {"a file is no folder", base + QStringLiteral("CAT2\\x.bmp"), QString(), false},
        {"no such file in any case", base + QStringLiteral("CAT1\\BAT-PA-A2.bmp"), QString(), false},
        {"climbing out with ..", base + QStringLiteral("CAT1\\..\\..\\outside.bmp"), QString(), false},
        {"an absolute rest", base + QStringLiteral("\\outside.bmp"), QString(), false},
        {"a drive letter", base + QStringLiteral("C:\\outside.bmp"), QString(), false},
        {"not below the base folder", dir.Path() + QStringLiteral("/OUTSIDE.bmp"), QString(), false},
    };
    BitmapFiles files(base);
    for (const FindCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const BitmapMatch m = files.Find(c.bitmap);
        EXPECT_EQ(m.found, !c.file.isEmpty());
        EXPECT_EQ(m.file, c.file.isEmpty() ? QString() : base + c.file);
        EXPECT_EQ(m.windowsName, c.windows);
    }
}
