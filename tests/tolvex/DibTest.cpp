#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QSize>

#include "fixtures/TempDir.h"
#include "tolvex/Dib.h"

void PrintTo(const QSize& size, std::ostream* os) { *os << size.width() << "x" << size.height(); }

namespace {

constexpr QRgb kRed = 0xff0000;
constexpr QRgb kGreen = 0x00ff00;
constexpr QRgb kBlue = 0x0000ff;
constexpr QRgb kWhite = 0xffffff;
constexpr QRgb kBlack = 0x000000;
constexpr QRgb kGray = 0x808080;
constexpr QRgb kNavy = 0x000080;
constexpr QRgb kYellow = 0xffff00;

void PutU16(QByteArray& b, quint32 v) {
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}
void PutU32(QByteArray& b, quint32 v) {
    PutU16(b, v & 0xffff);
    PutU16(b, v >> 16);
}

// A BMP file laid out field by field, so that a test can set any one of them.
struct BmpFile {
    quint32 headerSize = 40;
    qint32 width = 4;
    qint32 height = 3;  // negative: top-down
    quint16 planes = 1;
    quint16 bitCount = 24;
    quint32 compression = 0;
    quint32 colorsUsed = 0;
    quint32 masks[4] = {};  // red, green, blue, alpha: in V4 and V5 headers
    QByteArray afterHeader;  // the three masks of a 40-byte header with bit fields
    QByteArray palette;
    QByteArray pixels;
    qint64 dataOffset = -1;  // -1: right after the palette

    QByteArray Bytes() const {
        QByteArray header;
        PutU32(header, headerSize);
        if (headerSize == 12) {
            PutU16(header, quint32(width));
            PutU16(header, quint32(height));
            PutU16(header, planes);
            PutU16(header, bitCount);
        } else {
            PutU32(header, quint32(width));
            PutU32(header, quint32(height));
            PutU16(header, planes);
            PutU16(header, bitCount);
            PutU32(header, compression);
            PutU32(header, 0);
            PutU32(header, 2835);
            PutU32(header, 2835);
            PutU32(header, colorsUsed);
            PutU32(header, 0);
            if (headerSize >= 108)
                for (quint32 mask : masks)
                    PutU32(header, mask);
            header.resize(headerSize, '\0');
        }
        const qint64 offset =
            dataOffset >= 0 ? dataOffset : 14 + header.size() + afterHeader.size() + palette.size();
        const QByteArray body = header + afterHeader + palette + pixels;
        QByteArray file("BM");
        PutU32(file, quint32(14 + body.size()));
        PutU32(file, 0);
        PutU32(file, quint32(offset));
        return file + body;
    }
};

QByteArray Palette(std::vector<QRgb> colours, int entrySize = 4) {
    QByteArray b;
    for (QRgb c : colours) {
        b.append(char(qBlue(c)));
        b.append(char(qGreen(c)));
        b.append(char(qRed(c)));
        if (entrySize == 4)
            b.append('\0');
    }
    return b;
}

// The first colours given, then black up to 256 entries, and gray last.
QByteArray FullPalette(std::vector<QRgb> colours, int entrySize = 4) {
    colours.resize(255, kBlack);
    colours.push_back(kGray);
    return Palette(colours, entrySize);
}

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

QByteArray Bgr(std::initializer_list<QRgb> colours) {
    QByteArray b;
    for (QRgb c : colours) {
        b.append(char(qBlue(c)));
        b.append(char(qGreen(c)));
        b.append(char(qRed(c)));
    }
    return b;
}

// Four bytes a pixel; the fourth is the colour's alpha byte.
QByteArray Bgra(std::initializer_list<QRgb> colours) {
    QByteArray b;
    for (QRgb c : colours)
        PutU32(b, c);
    return b;
}

QByteArray Words(std::initializer_list<quint32> values) {
    QByteArray b;
    for (quint32 v : values)
        PutU16(b, v);
    return b;
}

std::string Hex(QRgb c) {
    char text[9];
    if (qAlpha(c) == 0xff)
        std::snprintf(text, sizeof text, "%06x", c & 0xffffff);
    else
        std::snprintf(text, sizeof text, "%08x", c);
    return text;
}

// The picture as a user sees it, rows from the top separated by " / ": each
// pixel as rrggbb (aarrggbb when not opaque), a run of equal ones as
// colour*count.
std::string Describe(const QImage& image) {
    std::string out;
    for (int y = 0; y < image.height(); ++y) {
        if (y > 0)
            out += " / ";
        for (int x = 0; x < image.width();) {
            const QRgb c = image.pixel(x, y);
            int run = 1;
            while (x + run < image.width() && image.pixel(x + run, y) == c)
                ++run;
            if (x > 0)
                out += ' ';
            out += Hex(c);
            if (run > 1)
                out += '*' + std::to_string(run);
            x += run;
        }
    }
    return out;
}

struct Loaded {
    int result = 0;
    QSize size;
    std::string picture;
};

Loaded LoadBytes(const QByteArray& bytes, const QString& name = QStringLiteral("drawing.bmp")) {
    TempDir dir;
    CDib dib;
    Loaded l;
    l.result = dib.Load(dir.Write(name, bytes));
    l.size = dib.GetSize();
    l.picture = Describe(dib.Image());
    return l;
}

// Top: red green blue white; middle: white blue green red; bottom: green
// green blue blue. The indexed files below use the palette red, green,
// blue, white for it.
const char* const kPicture =
    "ff0000 00ff00 0000ff ffffff / ffffff 0000ff 00ff00 ff0000 / 00ff00*2 0000ff*2";
const std::vector<QRgb> kPictureColours = {kRed, kGreen, kBlue, kWhite};

struct DecodeCase {
    const char* name;
    BmpFile file;
    const char* picture;
};

// One file of each layout with its picture.
std::vector<DecodeCase> EveryLayout() {
    BmpFile mono;
    mono.bitCount = 1;
    mono.pixels = Bytes({0x10, 0, 0, 0, 0xc0, 0, 0, 0, 0x50, 0, 0, 0});
    BmpFile monoDarkFirst = mono;
    monoDarkFirst.palette = Palette({kNavy, kYellow});
    BmpFile monoLightFirst = mono;
    monoLightFirst.palette = Palette({kYellow, kNavy});

    BmpFile four;
    four.bitCount = 4;
    four.colorsUsed = 4;
    four.palette = Palette(kPictureColours);
    four.pixels = Bytes({0x11, 0x22, 0, 0, 0x32, 0x10, 0, 0, 0x01, 0x23, 0, 0});

    BmpFile eight;
    eight.bitCount = 8;
    eight.palette = FullPalette(kPictureColours);
    eight.pixels = Bytes({1, 1, 2, 2, 3, 2, 1, 255, 0, 1, 2, 3});

    BmpFile rgb555;
    rgb555.bitCount = 16;
    rgb555.pixels = Words({0x03e0, 0x03e0, 0x001f, 0x001f, 0x7fff, 0x001f, 0x03e0, 0x7c00,
                           0x7c00, 0x03e0, 0x001f, 0x7fff});

    BmpFile rgb565 = rgb555;
    rgb565.compression = 3;
    rgb565.afterHeader = Bytes({0x00, 0xf8, 0, 0, 0xe0, 0x07, 0, 0, 0x1f, 0, 0, 0});
    rgb565.pixels = Words({0x07e0, 0x07e0, 0x001f, 0x001f, 0xffff, 0x001f, 0x07e0, 0xf800,
                           0xf800, 0x07e0, 0x001f, 0xffff});

    BmpFile rgb24;
    rgb24.pixels = Bgr({kGreen, kGreen, kBlue, kBlue, kWhite, kBlue, kGreen, kRed,
                        kRed, kGreen, kBlue, kWhite});

    BmpFile rgb32;
    rgb32.bitCount = 32;
    rgb32.pixels = Bgra({kGreen, kGreen, kBlue, kBlue, kWhite, kBlue, kGreen, kRed,
                         kRed, kGreen, kBlue, kWhite});

    BmpFile argb32;
    argb32.headerSize = 108;
    argb32.bitCount = 32;
    argb32.compression = 3;
    argb32.masks[0] = 0x00ff0000;
    argb32.masks[1] = 0x0000ff00;
    argb32.masks[2] = 0x000000ff;
    argb32.masks[3] = 0xff000000;
    argb32.pixels = Bgra({0xff00ff00, 0xff00ff00, 0xff0000ff, 0xff0000ff,
                          0xffffffff, 0xff0000ff, 0xff00ff00, 0xffff0000,
                          0x80ff0000, 0xff00ff00, 0xff0000ff, 0x00ffffff});

    BmpFile core8 = eight;
    core8.headerSize = 12;
    core8.palette = FullPalette(kPictureColours, 3);

    BmpFile core24 = rgb24;
    core24.headerSize = 12;

    BmpFile v5 = rgb24;
    v5.headerSize = 124;

    BmpFile topDown24 = rgb24;
    topDown24.height = -3;
    topDown24.pixels = Bgr({kRed, kGreen, kBlue, kWhite, kWhite, kBlue, kGreen, kRed,
                            kGreen, kGreen, kBlue, kBlue});

    BmpFile topDown8 = eight;
    topDown8.height = -3;
    topDown8.pixels = Bytes({0, 1, 2, 3, 3, 2, 1, 255, 1, 1, 2, 2});

    BmpFile rle8;
    rle8.bitCount = 8;
    rle8.compression = 1;
    rle8.colorsUsed = 4;
    rle8.palette = Palette(kPictureColours);
    rle8.pixels = Bytes({2, 1, 2, 2, 0, 0,              // runs, end of line
                         0, 4, 3, 2, 1, 0, 0, 0,        // four literal pixels, end of line
                         1, 0, 1, 1, 1, 2, 1, 3, 0, 1});  // runs of one, end of bitmap

    BmpFile rle4 = rle8;
    rle4.bitCount = 4;
    rle4.compression = 2;
    rle4.pixels = Bytes({2, 0x11, 2, 0x22, 0, 0,
                         2, 0x32, 2, 0x10, 0, 0,
                         0, 4, 0x01, 0x23, 0, 1});

    return {
        {"1 bit, darker entry first", monoDarkFirst,
         "000080 ffff00 000080 ffff00 / ffff00*2 000080*2 / 000080*3 ffff00"},
        {"1 bit, lighter entry first", monoLightFirst,
         "ffff00 000080 ffff00 000080 / 000080*2 ffff00*2 / ffff00*3 000080"},
        {"4 bit, 4 entries counted", four, kPicture},
        {"8 bit, full palette", eight, "ff0000 00ff00 0000ff ffffff / ffffff 0000ff 00ff00 808080 / 00ff00*2 0000ff*2"},
        {"16 bit, 5-5-5", rgb555, "f80000 00f800 0000f8 f8f8f8 / f8f8f8 0000f8 00f800 f80000 / 00f800*2 0000f8*2"},
        {"16 bit, 5-6-5 bit fields", rgb565,
         "f80000 00fc00 0000f8 f8fcf8 / f8fcf8 0000f8 00fc00 f80000 / 00fc00*2 0000f8*2"},
        {"24 bit", rgb24, kPicture},
        {"32 bit, fourth byte ignored", rgb32, kPicture},
        {"32 bit, alpha mask in a V4 header", argb32,
         "80ff0000 00ff00 0000ff 00ffffff / ffffff 0000ff 00ff00 ff0000 / 00ff00*2 0000ff*2"},
        {"OS/2 core header, 8 bit", core8,
         "ff0000 00ff00 0000ff ffffff / ffffff 0000ff 00ff00 808080 / 00ff00*2 0000ff*2"},
        {"OS/2 core header, 24 bit", core24, kPicture},
        {"V5 header, 24 bit", v5, kPicture},
        {"top-down, 24 bit", topDown24, kPicture},
        {"top-down, 8 bit", topDown8, "ff0000 00ff00 0000ff ffffff / ffffff 0000ff 00ff00 808080 / 00ff00*2 0000ff*2"},
        {"RLE8", rle8, kPicture},
        {"RLE4", rle4, kPicture},
    };
}

TEST(DibTest, DecodesEveryDepthRowOrderAndCompression) {
    for (const auto& c : EveryLayout()) {
        SCOPED_TRACE(c.name);
        const Loaded l = LoadBytes(c.file.Bytes());
        EXPECT_NE(l.result, 0);
        EXPECT_EQ(l.size, QSize(4, 3));
        EXPECT_EQ(l.picture, c.picture);
    }
}

TEST(DibTest, ReadsBmpContentWhateverTheFileName) {
    BmpFile rgb24;
    rgb24.pixels = Bgr({kGreen, kGreen, kBlue, kBlue, kWhite, kBlue, kGreen, kRed,
                        kRed, kGreen, kBlue, kWhite});
    for (const char* name : {"drawing.png", "drawing.BMP", "drawing"}) {
        SCOPED_TRACE(name);
        const Loaded l = LoadBytes(rgb24.Bytes(), QString::fromLatin1(name));
        EXPECT_NE(l.result, 0);
        EXPECT_EQ(l.picture, kPicture);
    }
}

// What the file does not supply comes out as the fill, the same on every
// load: white in direct-colour files, palette entry 0 (gray here) in indexed
// ones.
TEST(DibTest, FillsWhatTheFileDoesNotSupply) {
    const QByteArray indexedPalette = Palette({kGray, kRed, kGreen, kBlue});

    BmpFile cut24;
    cut24.pixels = Bgr({kGreen, kGreen, kBlue, kBlue});

    BmpFile cut8;
    cut8.bitCount = 8;
    cut8.colorsUsed = 4;
    cut8.palette = indexedPalette;
    cut8.pixels = Bytes({1, 1, 2, 2, 3, 3});

    BmpFile cut1;
    cut1.bitCount = 1;
    cut1.palette = Palette({kNavy, kYellow});
    cut1.pixels = Bytes({0x10, 0, 0, 0});

    // Qt's header query says RGB32 for this file, its decoder ARGB32.
    BmpFile cutAlpha;
    cutAlpha.headerSize = 108;
    cutAlpha.bitCount = 32;
    cutAlpha.masks[3] = 0xff000000;
    cutAlpha.pixels = Bgra({0x8000ff00, 0xff00ff00, 0xff0000ff, 0xff0000ff});

    BmpFile cutTopDown16;
    cutTopDown16.height = -3;
    cutTopDown16.bitCount = 16;
    cutTopDown16.pixels = Words({0x7c00, 0x7c00, 0x7c00, 0x7c00});

    BmpFile rle8;
    rle8.bitCount = 8;
    rle8.compression = 1;
    rle8.colorsUsed = 4;
    rle8.palette = indexedPalette;

    BmpFile rleDelta = rle8;
    rleDelta.pixels = Bytes({1, 1, 0, 2, 2, 1, 1, 2, 0, 0, 4, 3, 0, 1});
    BmpFile rleRunPastRow = rle8;
    rleRunPastRow.pixels = Bytes({6, 1, 0, 1});
    BmpFile rleJumpPastImage = rle8;
    rleJumpPastImage.pixels = Bytes({4, 1, 0, 2, 0, 5, 0, 1});
    BmpFile rleNoRunValue = rle8;
    rleNoRunValue.pixels = Bytes({2, 1, 3});
    BmpFile rleNoJumpEnd = rle8;
    rleNoJumpEnd.pixels = Bytes({1, 2, 0, 2, 1});
    BmpFile rleLiteralCut = rle8;
    rleLiteralCut.pixels = Bytes({0, 4, 3, 2});
    BmpFile rle4 = rle8;
    rle4.bitCount = 4;
    rle4.compression = 2;
    BmpFile rle4NoEnd = rle4;
    rle4NoEnd.pixels = Bytes({3, 0x12});
    BmpFile rle4NoRunValue = rle4;
    rle4NoRunValue.pixels = Bytes({2, 0x12, 3});
    BmpFile rle4NoJumpEnd = rle4;
    rle4NoJumpEnd.pixels = Bytes({1, 0x30, 0, 2});
    BmpFile rle4LiteralCut = rle4;
    rle4LiteralCut.pixels = Bytes({0, 6, 0x12});

    const DecodeCase cases[] = {
        {"24 bit, cut after the bottom row", cut24, "ffffff*4 / ffffff*4 / 00ff00*2 0000ff*2"},
        {"8 bit, cut inside the middle row", cut8, "808080*4 / 0000ff*2 808080*2 / ff0000*2 00ff00*2"},
        {"1 bit, cut after the bottom row", cut1, "000080*4 / 000080*4 / 000080*3 ffff00"},
        {"32 bit, plain RGB with a V4 alpha mask, cut short", cutAlpha,
         "ffffff*4 / ffffff*4 / 8000ff00 00ff00 0000ff*2"},
        {"16 bit, top-down, cut after the top row", cutTopDown16, "f80000*4 / ffffff*4 / ffffff*4"},
        {"RLE8, a jump skips pixels", rleDelta, "0000ff*4 / 808080*3 00ff00 / ff0000 808080*3"},
        {"RLE8, a run past the end of the row", rleRunPastRow, "808080*4 / 808080*4 / ff0000*4"},
        {"RLE8, a jump past the top of the image", rleJumpPastImage, "808080*4 / 808080*4 / ff0000*4"},
        {"RLE8, the stream ends between a run's length and its value", rleNoRunValue,
         "808080*4 / 808080*4 / ff0000*2 808080*2"},
        {"RLE8, the stream ends inside a jump", rleNoJumpEnd, "808080*4 / 808080*4 / 00ff00 808080*3"},
        {"RLE8, the stream ends inside a literal run", rleLiteralCut, "808080*4 / 808080*4 / 0000ff 00ff00 808080*2"},
        {"RLE4, the stream ends without an end code", rle4NoEnd, "808080*4 / 808080*4 / ff0000 00ff00 ff0000 808080"},
        {"RLE4, the stream ends between a run's length and its value", rle4NoRunValue,
         "808080*4 / 808080*4 / ff0000 00ff00 808080*2"},
        {"RLE4, the stream ends inside a jump", rle4NoJumpEnd, "808080*4 / 808080*4 / 0000ff 808080*3"},
        {"RLE4, the stream ends inside a literal run", rle4LiteralCut, "808080*4 / 808080*4 / ff0000 00ff00 808080*2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int load = 0; load < 2; ++load) {
            SCOPED_TRACE(load == 0 ? "first load" : "second load");
            const Loaded l = LoadBytes(c.file.Bytes());
            EXPECT_NE(l.result, 0);
            EXPECT_EQ(l.picture, c.picture);
        }
    }
}

// A row that the end of the file cuts keeps the pixels it supplies; the rest
// of it is the fill. A pixel whose bytes are cut is not supplied.
TEST(DibTest, KeepsThePixelsOfARowCutShort) {
    BmpFile rgb24;
    rgb24.pixels = Bgr({kGreen, kGreen, kBlue, kBlue, kRed, kBlue});
    BmpFile rgb24CutPixel = rgb24;
    rgb24CutPixel.pixels = Bgr({kGreen, kGreen, kBlue, kBlue, kRed}) + Bytes({0xff, 0});

    BmpFile rgb32;
    rgb32.bitCount = 32;
    rgb32.pixels = Bgra({kGreen, kBlue, kRed});

    BmpFile topDown16;
    topDown16.height = -3;
    topDown16.bitCount = 16;
    topDown16.pixels = Words({0x7c00, 0x7c00, 0x7c00, 0x7c00, 0x001f});

    BmpFile alpha;
    alpha.headerSize = 108;
    alpha.bitCount = 32;
    alpha.compression = 3;
    alpha.masks[0] = 0x00ff0000;
    alpha.masks[1] = 0x0000ff00;
    alpha.masks[2] = 0x000000ff;
    alpha.masks[3] = 0xff000000;
    alpha.pixels = Bgra({0xff00ff00, 0xff00ff00, 0xff0000ff, 0xff0000ff, 0x80ff0000});

    BmpFile four;
    four.bitCount = 4;
    four.colorsUsed = 4;
    four.palette = Palette({kGray, kRed, kGreen, kBlue});
    four.pixels = Bytes({0x12, 0x33, 0, 0, 0x31});

    const DecodeCase cases[] = {
        {"24 bit, two pixels of the middle row", rgb24, "ffffff*4 / ff0000 0000ff ffffff*2 / 00ff00*2 0000ff*2"},
        {"24 bit, a pixel and a part of the next", rgb24CutPixel, "ffffff*4 / ff0000 ffffff*3 / 00ff00*2 0000ff*2"},
        {"32 bit, three pixels of the bottom row", rgb32, "ffffff*4 / ffffff*4 / 00ff00 0000ff ff0000 ffffff"},
        {"16 bit, top-down, one pixel of the middle row", topDown16, "f80000*4 / 0000f8 ffffff*3 / ffffff*4"},
        {"32 bit, alpha mask in a V4 header, one pixel of the middle row", alpha,
         "ffffff*4 / 80ff0000 ffffff*3 / 00ff00*2 0000ff*2"},
        {"4 bit, two pixels of the middle row", four, "808080*4 / 0000ff ff0000 808080*2 / ff0000 00ff00 0000ff*2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded l = LoadBytes(c.file.Bytes());
        EXPECT_NE(l.result, 0);
        EXPECT_EQ(l.size, QSize(4, 3));
        EXPECT_EQ(l.picture, c.picture);
    }
}

// Wherever the end of the file falls in the pixel data, each pixel is the
// full file's or the fill: white in direct-colour files, the first palette
// entry in indexed ones. Under memcheck this shows each pixel defined, too.
TEST(DibTest, EveryCutKeepsWhatTheFileSupplies) {
    for (const auto& c : EveryLayout()) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.file.Bytes();
        TempDir dir;
        CDib full;
        ASSERT_NE(full.Load(dir.Write(QStringLiteral("full.bmp"), bytes)), 0);
        const QByteArray& palette = c.file.palette;
        const QRgb fill = c.file.bitCount <= 8 ? qRgb(quint8(palette[2]), quint8(palette[1]), quint8(palette[0]))
                                               : qRgb(255, 255, 255);
        const int dataOffset = quint8(bytes[10]) | quint8(bytes[11]) << 8;
        for (int cut = dataOffset + 1; cut < bytes.size(); ++cut) {
            SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
            CDib dib;
            ASSERT_NE(dib.Load(dir.Write(QStringLiteral("cut.bmp"), bytes.left(cut))), 0);
            ASSERT_EQ(dib.GetSize(), full.GetSize());
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x) {
                    const QRgb pixel = dib.Image().pixel(x, y);
                    if (pixel != fill) {
                        ASSERT_EQ(Hex(pixel), Hex(full.Image().pixel(x, y))) << "at " << x << ", " << y;
                    }
                }
        }
    }
}

// A palette with no colour count ends at the data offset; pixels that name
// an entry past it are black.
TEST(DibTest, ShortPaletteEndsAtTheDataOffset) {
    BmpFile eight;
    eight.bitCount = 8;
    eight.palette = Palette({kRed, kBlue});
    eight.pixels = Bytes({0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 7});
    const char* const eightPicture = "ff0000*3 000000 / 0000ff*2 ff0000*2 / ff0000 0000ff ff0000 0000ff";

    // Wide enough that Qt, reading 256 entries, would find pixels to read after them.
    BmpFile wide = eight;
    wide.width = 1100;
    wide.height = 1;
    wide.pixels = QByteArray(550, 0) + QByteArray(550, 1);

    BmpFile partEntry = eight;
    partEntry.palette = Palette({kRed, kBlue}) + Bytes({0x11, 0x22});

    BmpFile core = eight;
    core.headerSize = 12;
    core.palette = Palette({kRed, kBlue}, 3);

    BmpFile offsetUnset = eight;
    offsetUnset.palette = Palette({kRed, kBlue}) + QByteArray(254 * 4, 0);
    offsetUnset.dataOffset = 0;

    BmpFile four;
    four.bitCount = 4;
    four.palette = Palette({kRed, kGreen, kBlue});
    four.pixels = Bytes({0x01, 0x20, 0, 0, 0x22, 0x11, 0, 0, 0x00, 0x05, 0, 0});

    BmpFile mono;
    mono.bitCount = 1;
    mono.palette = Palette({kYellow});
    mono.pixels = Bytes({0x30, 0, 0, 0, 0x00, 0, 0, 0, 0xf0, 0, 0, 0});

    BmpFile rle8;
    rle8.bitCount = 8;
    rle8.compression = 1;
    rle8.palette = Palette({kRed, kGreen, kBlue});
    rle8.pixels = Bytes({4, 2, 0, 0, 2, 0, 2, 1, 0, 0, 4, 0, 0, 1});

    const std::string widePicture = "ff0000*550 0000ff*550";
    const DecodeCase cases[] = {
        {"8 bit, 2 entries", eight, eightPicture},
        {"8 bit, 2 entries, 1100 pixels wide", wide, widePicture.c_str()},
        {"8 bit, 2 entries and part of a third", partEntry, eightPicture},
        {"OS/2 core header, 8 bit, 2 entries", core, eightPicture},
        {"8 bit, data offset unset: the full palette", offsetUnset, eightPicture},
        {"4 bit, 3 entries", four, "ff0000*3 000000 / 0000ff*2 00ff00*2 / ff0000 00ff00 0000ff ff0000"},
        {"1 bit, 1 entry", mono, "000000*4 / ffff00*4 / ffff00*2 000000*2"},
        {"RLE8, 3 entries", rle8, "ff0000*4 / ff0000*2 00ff00*2 / 0000ff*4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded l = LoadBytes(c.file.Bytes());
        EXPECT_NE(l.result, 0);
        EXPECT_EQ(l.size, QSize(c.file.width, std::abs(c.file.height)));
        EXPECT_EQ(l.picture, c.picture);
    }
}

// The claim alone decides: each file is a header and a few bytes, and Qt's
// reader would take all but the first.
TEST(DibTest, RefusesAClaimOverThePixelBudget) {
    struct Case {
        const char* name;
        qint32 width;
        qint32 height;
        quint16 bitCount;
    };
    const Case cases[] = {
        {"100000 by 100000", 100000, 100000, 24},
        {"one row over the budget", 8192, 8193, 24},
        {"one row over the budget, top-down", 8192, -8193, 32},
        {"the most Qt takes, 16384 by 16384", 16384, 16384, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile file;
        file.width = c.width;
        file.height = c.height;
        file.bitCount = c.bitCount;
        file.palette = c.bitCount == 1 ? Palette({kBlack, kWhite}) : QByteArray();
        file.pixels = QByteArray(6, '\x55');
        const Loaded l = LoadBytes(file.Bytes());
        EXPECT_EQ(l.result, 0);
        EXPECT_EQ(l.size, QSize(0, 0));
    }
    ASSERT_EQ(qint64(8192) * 8192, CDib::kMaxPixels);
}

TEST(DibTest, LoadsAClaimAtThePixelBudget) {
    BmpFile file;
    file.width = 8192;
    file.height = 8192;
    file.bitCount = 1;
    file.palette = Palette({kNavy, kYellow});
    file.pixels = QByteArray(4, '\xff');
    TempDir dir;
    CDib dib;
    EXPECT_NE(dib.Load(dir.Write(QStringLiteral("big.bmp"), file.Bytes())), 0);
    EXPECT_EQ(dib.GetSize(), QSize(8192, 8192));
    EXPECT_EQ(Hex(dib.Image().pixel(0, 8191)), "ffff00");
    EXPECT_EQ(Hex(dib.Image().pixel(32, 8191)), "000080");
    EXPECT_EQ(Hex(dib.Image().pixel(8191, 0)), "000080");
}

QByteArray PngBytes() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each case follows a good load into the same object: a failed load leaves
// it empty.
TEST(DibTest, RefusesWhatIsNotALoadableBmp) {
    BmpFile good;
    good.pixels = Bgr({kGreen, kGreen, kBlue, kBlue, kWhite, kBlue, kGreen, kRed,
                       kRed, kGreen, kBlue, kWhite});
    auto with = [&](auto change) {
        BmpFile f = good;
        change(f);
        return f.Bytes();
    };
    const QByteArray goodBytes = good.Bytes();

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty file", QByteArray()},
        {"text", QByteArray("BMP drawings live in the archive\n")},
        {"PNG image", PngBytes()},
        {"the signature alone", QByteArray("BM")},
        {"headers cut short", goodBytes.left(30)},
        {"header size 52", with([](BmpFile& f) { f.headerSize = 52; })},
        {"width 0", with([](BmpFile& f) { f.width = 0; })},
        {"negative width", with([](BmpFile& f) { f.width = -4; })},
        {"height 0", with([](BmpFile& f) { f.height = 0; })},
        {"two planes", with([](BmpFile& f) { f.planes = 2; })},
        {"2 bits a pixel", with([](BmpFile& f) { f.bitCount = 2; })},
        {"RLE8 with 24 bits", with([](BmpFile& f) { f.compression = 1; })},
        {"RLE4 with 8 bits", with([](BmpFile& f) {
             f.bitCount = 8;
             f.compression = 2;
             f.palette = FullPalette({kRed});
         })},
        {"bit fields with 24 bits", with([](BmpFile& f) { f.compression = 3; })},
        {"JPEG compression", with([](BmpFile& f) { f.compression = 4; })},
        {"257 colours", with([](BmpFile& f) {
             f.bitCount = 8;
             f.colorsUsed = 257;
             f.palette = FullPalette({kRed}) + Palette({kRed});
         })},
        {"indexed, no room for a palette", with([](BmpFile& f) {
             f.bitCount = 8;
             f.pixels = QByteArray(12, 1);
         })},
        {"data offset at the end of the file", with([](BmpFile& f) { f.dataOffset = 54 + 36; })},
        {"data offset past the end of the file", with([](BmpFile& f) { f.dataOffset = 5000; })},
        {"OS/2 core header, 40000 rows", with([](BmpFile& f) {
             f.headerSize = 12;
             f.height = 40000;
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CDib dib;
        ASSERT_NE(dib.Load(dir.Write(QStringLiteral("good.bmp"), goodBytes)), 0);
        EXPECT_EQ(dib.Load(dir.Write(QStringLiteral("drawing.bmp"), c.bytes)), 0);
        EXPECT_FALSE(dib.IsLoaded());
        EXPECT_EQ(dib.GetSize(), QSize(0, 0));
        EXPECT_TRUE(dib.Image().isNull());
    }
}

TEST(DibTest, RefusesWhatCannotBeRead) {
    TempDir dir;
    BmpFile good;
    good.pixels = QByteArray(36, '\x40');
    const QString goodPath = dir.Write(QStringLiteral("good.bmp"), good.Bytes());
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"missing file", dir.File(QStringLiteral("missing.bmp"))},
        {"a folder", dir.Path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDib dib;
        EXPECT_FALSE(dib.IsLoaded());
        EXPECT_EQ(dib.GetSize(), QSize(0, 0));
        ASSERT_NE(dib.Load(goodPath), 0);
        EXPECT_EQ(dib.Load(c.path), 0);
        EXPECT_FALSE(dib.IsLoaded());
        EXPECT_EQ(dib.GetSize(), QSize(0, 0));
    }
}

// A cache that served a file rewritten since would show an old drawing.
TEST(DibTest, CacheDecodesAFileOnceUntilItIsRewritten) {
    BmpFile grey;
    grey.pixels = QByteArray(36, '\x40');
    BmpFile wider = grey;
    wider.width = 6;
    wider.pixels = QByteArray(60, '\x40');
    BmpFile white = grey;
    white.pixels = QByteArray(36, '\xff');
    const struct {
        const char* name;
        BmpFile rewritten;
        bool keepsModified;  // the old modification time put back, as cp -p does
        QSize size;
        QRgb pixel;
    } cases[] = {
        {"another size", wider, false, QSize(6, 3), 0xff404040},
        {"the same size, modified later", white, false, QSize(4, 3), 0xffffffff},
        {"the same size and modification time", white, true, QSize(4, 3), 0xffffffff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.Write(QStringLiteral("d.bmp"), grey.Bytes());
        const QByteArray name = QFile::encodeName(path);
        const CDibCache cache;
        CDib first, second;
        ASSERT_NE(first.Load(path), 0);
        ASSERT_NE(second.Load(path), 0);
        EXPECT_EQ(cache.Decoded(), 1);
        EXPECT_EQ(second.Image().pixel(0, 0), 0xff404040);
        struct stat before {};
        ASSERT_EQ(stat(name.constData(), &before), 0);
        dir.Write(QStringLiteral("d.bmp"), c.rewritten.Bytes());
        timespec times[2] = {before.st_atim, before.st_mtim};
        if (!c.keepsModified)
            times[1].tv_sec += 10;
        ASSERT_EQ(utimensat(AT_FDCWD, name.constData(), times, 0), 0);
        CDib third;
        ASSERT_NE(third.Load(path), 0);
        EXPECT_EQ(cache.Decoded(), 2);
        EXPECT_EQ(third.GetSize(), c.size);
        EXPECT_EQ(third.Image().pixel(0, 0), c.pixel);
        EXPECT_EQ(first.Image().pixel(0, 0), 0xff404040) << "a loaded bitmap keeps its pixels";
    }
}

// A server's cache stays within its budget however many drawings it is asked
// for: the file loaded longest ago goes first, one larger than the budget is
// never kept.
TEST(DibTest, CacheKeepsTheFilesUsedLastWithinItsBudget) {
    TempDir dir;
    BmpFile small;
    small.pixels = QByteArray(36, '\x40');
    const QString a = dir.Write(QStringLiteral("a.bmp"), small.Bytes());
    const QString b = dir.Write(QStringLiteral("b.bmp"), small.Bytes());
    const QString c = dir.Write(QStringLiteral("c.bmp"), small.Bytes());
    CDib probe;
    ASSERT_NE(probe.Load(a), 0);
    const qint64 bytes = probe.Image().sizeInBytes();
    CDib dib;
    {
        const CDibCache cache(2 * bytes);
        for (const QString& path : {a, b, a, c})
            ASSERT_NE(dib.Load(path), 0);
        EXPECT_EQ(cache.Decoded(), 3) << "a was used again before c came";
        ASSERT_NE(dib.Load(a), 0);
        EXPECT_EQ(cache.Decoded(), 3);
        ASSERT_NE(dib.Load(b), 0);
        EXPECT_EQ(cache.Decoded(), 4) << "b was the one given up";
    }
    const CDibCache none(bytes - 1);
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(dib.Load(a), 0);
    EXPECT_EQ(none.Decoded(), 2);
}

}  // namespace
