#include "varek/ui/Bitmaps.h"

#include <cstdint>
#include <iterator>

#include <QApplication>
#include <QPalette>

#include "framework/Module.h"
#include "tolvex/BmpWriter.h"

namespace {

// The sixteen colours of the 4-bit palette, by the letter the pictures
// below draw them with. The ground, entry 0, is the classic 3D grey.
struct PaletteEntry {
    char letter;
    QRgb colour;
};
const PaletteEntry kPalette[16] = {
    {'.', 0xc0c0c0}, {'k', 0x000000}, {'m', 0x800000}, {'G', 0x008000}, {'o', 0x808000}, {'n', 0x000080},
    {'p', 0x800080}, {'t', 0x008080}, {'g', 0x808080}, {'r', 0xff0000}, {'l', 0x00ff00}, {'y', 0xffff00},
    {'b', 0x0000ff}, {'f', 0xff00ff}, {'c', 0x00ffff}, {'w', 0xffffff},
};

const char* const kEditQuote[] = {
    "............kk..",
    "...........krrk.",
    "..........krrmk.",
    ".........kwgmk..",
    "........kyywk...",
    ".......kyyok....",
    "......kyyok.....",
    ".....kyyok......",
    "....kyyok.......",
    "...kyyok........",
    "..kwyok.........",
    "..kwwk..........",
    ".kgwk...........",
    ".kkk............",
    "................",
};

const char* const kSalva[] = {
    "kkkkkkkkkkkkkk",
    "knnwwwwwwwwnnk",
    "knnwggggggwnnk",
    "knnwwwwwwwwnnk",
    "knnwggggggwnnk",
    "knnwwwwwwwwnnk",
    "knnnnnnnnnnnnk",
    "knnnnnnnnnnnnk",
    "knnnggggggnnnk",
    "knnnggkkggnnnk",
    "knnnggkkggnnnk",
    "knnnggkkggnnnk",
    "knnnggggggnnnk",
    ".knnnnnnnnnnnk",
    "..kkkkkkkkkkkk",
};

const char* const kAnnulla[] = {
    "...............",
    "...n...........",
    "..nbn..........",
    ".nbbnnnnnnnn...",
    "nbbbbbbbbbbbnn.",
    ".nbbbbbbbbbbbbn",
    "..nbn......nbbn",
    "...n........nbb",
    "............nbb",
    "............nbb",
    "...........nbbn",
    "..........nbbn.",
    "......nnnnbbn..",
    "......nbbbbn...",
    "......nnnnn....",
};

struct Picture {
    int id;
    int width;
    const char* const* rows;
};
const Picture kPictures[] = {
    {IDB_EDIT_QUOTE, 16, kEditQuote},
    {IDB_SALVA, 14, kSalva},
    {IDB_ANNULLA, 15, kAnnulla},
};
constexpr int kHeight = 15;

int PaletteIndex(char letter) {
    for (int i = 0; i < 16; ++i)
        if (kPalette[i].letter == letter)
            return i;
    return 0;
}

// A 4-bit BITMAPINFOHEADER file with a full palette, rows bottom-up.
QByteArray EncodeBmp(const Picture& p) {
    const int stride = ((p.width * 4 + 31) / 32) * 4;
    const uint32_t dataSize = uint32_t(stride * kHeight);
    BmpInfo info;
    info.width = p.width;
    info.height = kHeight;
    info.bitCount = 4;
    info.imageSize = dataSize;
    info.xPixelsPerMeter = 2835;  // 72 dots per inch
    info.yPixelsPerMeter = 2835;
    info.colorsUsed = 16;
    QByteArray b = BmpHeaders(info, 16 * 4, dataSize);
    for (const PaletteEntry& e : kPalette) {
        b.append(char(qBlue(e.colour)));
        b.append(char(qGreen(e.colour)));
        b.append(char(qRed(e.colour)));
        b.append('\0');
    }
    for (int y = kHeight - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < p.width; ++x) {
            const int index = PaletteIndex(p.rows[y][x]);
            row[x / 2] = char(row[x / 2] | (x % 2 == 0 ? index << 4 : index));
        }
        b.append(row);
    }
    return b;
}

template <int nID>
QByteArray File() {
    return BitmapResource(nID);
}

const SBitmapResource kResources[] = {
    {IDB_EDIT_QUOTE, "IDB_EDIT_QUOTE", &File<IDB_EDIT_QUOTE>},
    {IDB_SALVA, "IDB_SALVA", &File<IDB_SALVA>},
    {IDB_ANNULLA, "IDB_ANNULLA", &File<IDB_ANNULLA>},
};

// In the chain from the library's loading to its unloading, as the
// extension module's resources are.
const CResourceTable g_resources(kResources, std::size(kResources));

QImage MappedToButtonFace(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    QImage image = QImage::fromData(bytes, "BMP");
    if (image.format() == QImage::Format_Indexed8 && image.colorCount() > 0)
        image.setColor(0, QApplication::palette().color(QPalette::Normal, QPalette::Window).rgb());
    return image;
}

}  // namespace

QByteArray BitmapResource(int nID) {
    for (const Picture& p : kPictures)
        if (p.id == nID)
            return EncodeBmp(p);
    return {};
}

QImage LoadBitmapResource(int nID) { return MappedToButtonFace(FindBitmapResource(nID)); }

QImage LoadBitmapResource(const QString& name) { return MappedToButtonFace(FindBitmapResource(name)); }
