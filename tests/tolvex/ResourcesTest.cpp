#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

#include "fixtures/TempDir.h"
#include "framework/Module.h"
#include "tolvex/Dib.h"

namespace {

// The BMP file of a w by h image in one colour.
QByteArray Bmp(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

QByteArray RedSquare() { return Bmp(2, 2, 0xffff0000); }
QByteArray GreenBar() { return Bmp(5, 1, 0xff00ff00); }

}  // namespace

// The library's own bitmaps are in the chain from its loading on.
TEST(BitmapResourcesTest, DibLoadsTheLibrarysBitmapsByNumber) {
    struct Case {
        const char* name;
        unsigned id;
        QSize size;
    };
    const Case kCases[] = {
        {"edit pencil", 1003, {16, 15}},
        {"save mark", 1004, {14, 15}},
        {"undo mark", 1005, {15, 15}},
        {"a number no module has", 1006, {0, 0}},
        {"beyond the 16-bit resource numbers", 1003 + 0x10000, {0, 0}},
    };
    TempDir dir;
    const QString file = dir.WriteBitmap(QStringLiteral("held.bmp"), 3, 3, Qt::blue);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CDib dib;
        ASSERT_NE(dib.Load(file), 0);
        const bool found = !c.size.isEmpty();
        EXPECT_EQ(dib.Load(c.id) != 0, found);
        EXPECT_EQ(dib.IsLoaded(), found) << "a failed load empties the object";
        EXPECT_EQ(dib.GetSize(), c.size);
        if (found) {
            EXPECT_EQ(dib.Image().format(), QImage::Format_Indexed8) << "4 bits a pixel";
            EXPECT_EQ(dib.GetPalette().size(), 16);
            EXPECT_EQ(dib.Image().pixel(0, 14), dib.GetPalette()[0]) << "the bottom-left pixel is ground";
            EXPECT_EQ(qRgb(192, 192, 192), dib.GetPalette()[0]) << "the ground as stored, not mapped";
        }
    }
}

TEST(BitmapResourcesTest, TheTableRegisteredLastIsSearchedFirstUntilItGoes) {
    CDib dib;
    {
        const SBitmapResource kMine[] = {{1003, "Pencil", &RedSquare}, {2000, "IDB_SALVA", &GreenBar}};
        const CResourceTable table(kMine, 2);
        ASSERT_NE(dib.Load(1003u), 0);
        EXPECT_EQ(dib.GetSize(), QSize(2, 2));
        EXPECT_EQ(dib.Image().pixel(1, 1), 0xffff0000);
        EXPECT_EQ(FindBitmapResource(QStringLiteral("pencil")), RedSquare()) << "names regardless of case";
        EXPECT_EQ(FindBitmapResource(QStringLiteral("IDB_SALVA")), GreenBar());
        EXPECT_EQ(FindBitmapResource(QStringLiteral("#2000")), GreenBar()) << "a number written as a name";
    }
    ASSERT_NE(dib.Load(1003u), 0);
    EXPECT_EQ(dib.GetSize(), QSize(16, 15)) << "the library's own again";
    EXPECT_EQ(dib.Load(2000u), 0);
    EXPECT_EQ(FindBitmapResource(QStringLiteral("IDB_SALVA")).left(2), QByteArray("BM"));
    EXPECT_EQ(FindBitmapResource(QStringLiteral("IDB_SALVA")), FindBitmapResource(1004));
    EXPECT_TRUE(FindBitmapResource(QStringLiteral("Pencil")).isEmpty());
    EXPECT_TRUE(FindBitmapResource(QStringLiteral("#")).isEmpty());
    EXPECT_TRUE(FindBitmapResource(QString()).isEmpty());
}

TEST(DibPaletteTest, TheColourTableOfIndexedBitmapsOnly) {
    TempDir dir;
    QImage indexed(3, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 0, 0), qRgb(0, 0, 250)});
    for (int x = 0; x < 3; ++x)
        indexed.setPixel(x, 0, uint(x));
    const QString eightBit = dir.File(QStringLiteral("p8.bmp"));
    ASSERT_TRUE(indexed.save(eightBit, "BMP"));

    CDib dib;
    ASSERT_NE(dib.Load(eightBit), 0);
    const QList<QRgb> palette = dib.GetPalette();
    ASSERT_EQ(palette.size(), 16) << "Qt writes three colours as a 4-bit file";
    EXPECT_EQ(palette.mid(0, 3), (QList<QRgb>{qRgb(10, 20, 30), qRgb(200, 0, 0), qRgb(0, 0, 250)}));
    EXPECT_EQ(palette[3], qRgb(0, 0, 0)) << "entries past the stored ones";

    ASSERT_NE(dib.Load(dir.WriteBitmap(QStringLiteral("rgb.bmp"), 2, 2, Qt::red)), 0);
    EXPECT_TRUE(dib.GetPalette().isEmpty()) << "direct colour";
    dib.Load(dir.File(QStringLiteral("missing.bmp")));
    EXPECT_TRUE(dib.GetPalette().isEmpty());
}
