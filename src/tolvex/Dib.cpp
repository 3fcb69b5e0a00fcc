#include "tolvex/Dib.h"

#include "framework/DC.h"
#include "framework/Module.h"
#include "framework/Rect.h"
#include "tolvex/BmpWriter.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include <sys/stat.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QList>

namespace {

constexpr qint64 kFileHeaderSize = 14;

constexpr quint32 kCoreHeaderSize = 12;  // OS/2 1.x BITMAPCOREHEADER
constexpr quint32 kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr quint32 kOs2HeaderSize = 64;   // OS/2 2.x BITMAPINFOHEADER2
constexpr quint32 kV4HeaderSize = 108;
constexpr quint32 kV5HeaderSize = 124;

constexpr quint32 kRgb = 0;
constexpr quint32 kRle8 = 1;
constexpr quint32 kRle4 = 2;
constexpr quint32 kBitFields = 3;

constexpr QRgb kMissingPaletteEntry = 0xff000000;  // opaque black

quint8 U8(const QByteArray& b, qint64 at) { return quint8(b[at]); }
quint16 U16(const QByteArray& b, qint64 at) { return quint16(U8(b, at) | U8(b, at + 1) << 8); }
quint32 U32(const QByteArray& b, qint64 at) { return quint32(U16(b, at)) | quint32(U16(b, at + 2)) << 16; }
qint32 I32(const QByteArray& b, qint64 at) { return qint32(U32(b, at)); }

struct Header {
    quint32 dataOffset = 0;  // bfOffBits
    quint32 headerSize = 0;  // biSize
    qint64 width = 0;
    qint64 rows = 0;
    bool topDown = false;
    int bitCount = 0;
    quint32 compression = kRgb;
    quint32 colorsUsed = 0;
    qint32 xPixelsPerMeter = 0;
    qint32 yPixelsPerMeter = 0;

    bool Indexed() const { return bitCount <= 8; }
    qint64 FullPalette() const { return qint64(1) << bitCount; }
    qint64 PaletteEntrySize() const { return headerSize == kCoreHeaderSize ? 3 : 4; }
    // Where the palette begins: after the headers, and after the three
    // colour masks that follow a BITMAPINFOHEADER with bit fields.
    qint64 HeadersEnd() const {
        const bool masks = headerSize == kInfoHeaderSize && compression == kBitFields;
        return kFileHeaderSize + headerSize + (masks ? 12 : 0);
    }
};

// The headers at the start of bytes, or nothing when they are not those of
// a bitmap that Load accepts (see Dib.h). Only the header sizes Qt's reader
// knows are taken: it reads any other as a core header, from the wrong
// places.
std::optional<Header> ParseHeader(const QByteArray& bytes) {
    if (bytes.size() < kFileHeaderSize + 4 || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    Header h;
    h.dataOffset = U32(bytes, 10);
    h.headerSize = U32(bytes, 14);
    switch (h.headerSize) {
    case kCoreHeaderSize:
    case kInfoHeaderSize:
    case kOs2HeaderSize:
    case kV4HeaderSize:
    case kV5HeaderSize:
        break;
    default:
        return std::nullopt;
    }
    if (bytes.size() < kFileHeaderSize + h.headerSize)
        return std::nullopt;

    quint16 planes = 0;
    if (h.headerSize == kCoreHeaderSize) {
        h.width = U16(bytes, 18);
        h.rows = U16(bytes, 20);
        planes = U16(bytes, 22);
        h.bitCount = U16(bytes, 24);
        // The format's sizes are unsigned; Qt reads them as signed, so that
        // past 32767 it would refuse the width and turn the rows upside down.
        if (h.width > 32767 || h.rows > 32767)
            return std::nullopt;
    } else {
        h.width = I32(bytes, 18);
        const qint64 height = I32(bytes, 22);
        planes = U16(bytes, 26);
        h.bitCount = U16(bytes, 28);
        h.compression = U32(bytes, 30);
        h.xPixelsPerMeter = I32(bytes, 38);
        h.yPixelsPerMeter = I32(bytes, 42);
        h.colorsUsed = U32(bytes, 46);
        h.topDown = height < 0;
        h.rows = h.topDown ? -height : height;
    }
    if (h.width <= 0 || h.rows <= 0 || planes != 1)
        return std::nullopt;
    if (h.width * h.rows > CDib::kMaxPixels)
        return std::nullopt;

    switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return std::nullopt;
    }
    switch (h.compression) {
    case kRgb:
        break;
    case kRle8:
        if (h.bitCount != 8)
            return std::nullopt;
        break;
    case kRle4:
        if (h.bitCount != 4)
            return std::nullopt;
        break;
    case kBitFields:
        // OS/2 2.x gives 3 to Huffman coding, which Qt would take for bit fields.
        if ((h.bitCount != 16 && h.bitCount != 32) || h.headerSize == kOs2HeaderSize)
            return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    if (h.Indexed() && h.colorsUsed > 256)
        return std::nullopt;
    return h;
}

// The palette entries the file stores: its colour count when set; otherwise
// as many as fit before the data offset, at most the full palette. A data
// offset before the end of the headers is unset or bogus; Qt then reads the
// full palette with the pixel data after it, and so do we.
qint64 StoredPaletteEntries(const Header& h) {
    if (h.colorsUsed != 0)
        return h.colorsUsed;
    if (h.dataOffset < h.HeadersEnd())
        return h.FullPalette();
    return std::min(h.FullPalette(), (h.dataOffset - h.HeadersEnd()) / h.PaletteEntrySize());
}

// How many leading bytes of the file a decoder can use. Four bytes a pixel
// is at least what any row layout takes, and what an RLE stream takes when
// every code moves on by a pixel or more; the rest covers the row and image
// ends. Reading no further keeps a huge file with a small header from
// filling memory.
qint64 UsefulBytes(const Header& h) {
    const qint64 colours = h.colorsUsed != 0 ? h.colorsUsed : h.FullPalette();
    const qint64 palette = h.Indexed() ? colours * h.PaletteEntrySize() : 0;
    const qint64 dataStart = std::max<qint64>(h.dataOffset, h.HeadersEnd() + palette);
    return dataStart + 4 * h.width * h.rows + 2 * h.rows + 2;
}

// The file rewritten with a BITMAPINFOHEADER that counts the entries of its
// short palette, for Qt, which otherwise reads the full palette and takes
// pixel data for colours. Core headers have no colour count, so every such
// file gets the one layout: the headers, the entries (widened to four bytes
// where they have three), the pixel data from the data offset on.
QByteArray WithPaletteCount(const QByteArray& bytes, const Header& h, qint64 entries) {
    const qint64 pixels = bytes.size() - h.dataOffset;
    BmpInfo info;
    info.width = h.width;
    info.height = int32_t(h.topDown ? -h.rows : h.rows);
    info.bitCount = quint16(h.bitCount);
    info.compression = h.compression;
    info.xPixelsPerMeter = h.xPixelsPerMeter;
    info.yPixelsPerMeter = h.yPixelsPerMeter;
    info.colorsUsed = quint32(entries);
    QByteArray out = BmpHeaders(info, quint32(4 * entries), quint32(pixels));
    out.reserve(out.size() + 4 * entries + pixels);
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 at = h.HeadersEnd() + i * h.PaletteEntrySize();
        out.append(bytes.mid(at, 3));
        out.append('\0');
    }
    out.append(bytes.mid(h.dataOffset));
    return out;
}

// Where the pixel data begins: at the data offset, unless that lies inside
// the headers or the palette, where Qt reads on after the palette, and so
// do we.
qint64 PixelDataStart(const Header& h, qint64 paletteEntries) {
    const qint64 paletteEnd = h.HeadersEnd() + (h.Indexed() ? paletteEntries * h.PaletteEntrySize() : 0);
    return std::max<qint64>(h.dataOffset, paletteEnd);
}

// An RLE4 or RLE8 stream decoded into an 8-bit image filled with entry 0
// beforehand. A code that the end of the data cuts short supplies only the
// pixels whose bytes are there, a run without its value none: the decoding
// stops there. Pixels past the end of a row, from runs or jumps, are dropped,
// and a jump past the last row ends the image. The rows run from the bottom,
// or from the top for a negative height, as Qt reads the other formats.
QImage DecodeRle(const QByteArray& bytes, const Header& h, qint64 paletteEntries) {
    const qint64 start = PixelDataStart(h, paletteEntries);
    if (h.HeadersEnd() + paletteEntries * h.PaletteEntrySize() > bytes.size())
        return QImage();
    QImage image(int(h.width), int(h.rows), QImage::Format_Indexed8);
    if (image.isNull())
        return image;
    image.fill(0u);
    QList<QRgb> table;
    for (qint64 i = 0; i < paletteEntries; ++i) {
        const qint64 at = h.HeadersEnd() + i * h.PaletteEntrySize();
        table.append(qRgb(U8(bytes, at + 2), U8(bytes, at + 1), U8(bytes, at)));
    }
    image.setColorTable(table);
    image.setDotsPerMeterX(h.xPixelsPerMeter);
    image.setDotsPerMeterY(h.yPixelsPerMeter);

    const bool nibbles = h.compression == kRle4;
    const qint64 end = bytes.size();
    qint64 at = start;
    qint64 x = 0;
    qint64 y = 0;
    auto line = [&] { return image.scanLine(int(h.topDown ? y : h.rows - 1 - y)); };
    uchar* row = line();
    auto put = [&](quint8 index) {
        if (x < h.width)
            row[x] = index;
        ++x;
    };
    while (y < h.rows && at + 1 < end) {
        const int count = U8(bytes, at);
        const quint8 second = U8(bytes, at + 1);
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(!nibbles ? second : i % 2 == 0 ? second >> 4 : second & 0x0f);
            continue;
        }
        if (second == 0) {
            x = 0;
            ++y;
        } else if (second == 1) {
            break;
        } else if (second == 2) {
            if (at + 1 >= end)
                break;
            x += U8(bytes, at);
            y += U8(bytes, at + 1);
            at += 2;
        } else {
            // A literal run of `second` pixels, padded to a 16-bit boundary.
            const qint64 size = nibbles ? (second + 1) / 2 : second;
            const qint64 available = std::min(size, end - at);
            for (int i = 0; i < second && (nibbles ? i / 2 : i) < available; ++i) {
                const quint8 b = U8(bytes, at + (nibbles ? i / 2 : i));
                put(!nibbles ? b : i % 2 == 0 ? b >> 4 : b & 0x0f);
            }
            if (available < size)
                break;
            at += size + (size & 1);
        }
        if (y < h.rows)
            row = line();
    }
    return image;
}

// Pads pixel data that the end of the file cuts inside a row to the end of
// that row, so that the decoder keeps the pixels the row supplies (Qt drops
// an incomplete row of 4, 16, 24 and 32-bit files). Indexed rows are padded
// with entry 0; direct-colour padding does not decode to white in every
// layout, so the pixels it makes are whitened after decoding. Returns the
// image row that the end cuts and the first pixel in it that the file does
// not supply, or nothing when no row is cut.
struct CutRow {
    int y;
    int firstMissing;
};
std::optional<CutRow> PadCutRow(QByteArray& bytes, const Header& h, qint64 paletteEntries) {
    const qint64 stride = (h.width * h.bitCount + 31) / 32 * 4;
    const qint64 supplied = bytes.size() - PixelDataStart(h, paletteEntries);
    if (supplied <= 0 || supplied >= stride * h.rows || supplied % stride == 0)
        return std::nullopt;
    const qint64 fileRow = supplied / stride;
    const qint64 pixels = std::min(h.width, supplied % stride * 8 / h.bitCount);
    bytes.append(QByteArray(stride - supplied % stride, h.Indexed() ? '\0' : '\xff'));
    return CutRow{int(h.topDown ? fileRow : h.rows - 1 - fileRow), int(pixels)};
}

QImage Filled(QSize size, QImage::Format format) {
    QImage image(size, format);
    if (image.isNull())
        return image;
    if (image.depth() <= 8)
        image.fill(0u);
    else
        image.fill(Qt::white);
    return image;
}

// Decodes bytes into an image filled beforehand, so that the pixels Qt's
// decoder leaves alone (it reports success on cut-short data and on RLE
// streams that skip pixels) keep the fill. The decoder writes into the image
// it is given when size and format match; where its header query names
// another format than it decodes to (a 32-bit file with a V4 header, plain
// RGB and an alpha mask comes out as ARGB32), it makes an image of its own
// whose untouched pixels are undefined, so that result is dropped and the
// bytes are decoded again into a filled image of the decoder's format.
QImage Decode(const QByteArray& bytes, QSize size) {
    QImage::Format format = QImage::Format_Invalid;
    for (int attempt = 0; attempt < 2; ++attempt) {
        QBuffer device;
        device.setData(bytes);
        device.open(QIODevice::ReadOnly);
        QImageReader reader(&device, "bmp");
        reader.setAutoDetectImageFormat(false);
        if (attempt == 0)
            format = reader.imageFormat();
        QImage image = Filled(size, format);
        if (image.isNull())
            return QImage();
        const uchar* filled = image.constBits();
        if (!reader.read(&image))
            return QImage();
        if (image.constBits() == filled)
            return image;
        size = image.size();
        format = image.format();
    }
    return QImage();
}

// Pixels can name entries past a short palette; without a colour of their
// own QImage::pixel warns and painting falls back on a colour of Qt's choice.
void CompletePalette(QImage& image, qint64 fullPalette) {
    QList<QRgb> table = image.colorTable();
    if (table.size() >= fullPalette)
        return;
    table.resize(fullPalette, kMissingPaletteEntry);
    image.setColorTable(table);
}

// The decoded files of the living CDibCache, by path. A file rewritten
// since is told by its stat: another file under the name, another size or
// modification time, or another change time, which a copy that keeps the
// modification time (cp -p, rsync -t) still moves.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;  // since the epoch, as stat gives it: no time zone, no rounding to milliseconds
    qint64 changedNs = 0;

    static FileStamp Of(const struct stat& st) {
        return {st.st_dev, st.st_ino, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
    }
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs &&
               changedNs == o.changedNs;
    }
};

struct DecodedFile {
    FileStamp stamp;
    QImage image;       // implicitly shared: a hit copies no pixels
    uint64_t used = 0;  // when it was last loaded, in loads
};

struct DecodedFiles {
    std::mutex mutex;
    bool active = false;
    int decoded = 0;
    qint64 maxBytes = 0;
    qint64 bytes = 0;
    uint64_t loads = 0;
    std::map<QString, DecodedFile> files;

    // Keeps image for path, giving up the files used longest ago to stay
    // within maxBytes. The scan is linear: a budget holds some hundred
    // drawings, and each costs far more to decode than to pass over.
    void Keep(const QString& path, const FileStamp& stamp, const QImage& image) {
        const qint64 size = image.sizeInBytes();
        Forget(path);
        if (size > maxBytes)
            return;
        while (bytes + size > maxBytes) {
            auto oldest = std::min_element(files.begin(), files.end(),
                                           [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
            Forget(oldest->first);
        }
        files[path] = {stamp, image, ++loads};
        bytes += size;
    }

    void Forget(const QString& path) {
        const auto it = files.find(path);
        if (it == files.end())
            return;
        bytes -= it->second.image.sizeInBytes();
        files.erase(it);
    }
};

DecodedFiles& TheDecodedFiles() {
    static DecodedFiles files;
    return files;
}

}  // namespace

CDibCache::CDibCache(qint64 maxBytes) {
    DecodedFiles& d = TheDecodedFiles();
    const std::lock_guard<std::mutex> lock(d.mutex);
    d.active = true;
    d.decoded = 0;
    d.maxBytes = maxBytes;
}

CDibCache::~CDibCache() {
    DecodedFiles& d = TheDecodedFiles();
    const std::lock_guard<std::mutex> lock(d.mutex);
    d.active = false;
    d.files.clear();
    d.bytes = 0;
}

int CDibCache::Decoded() const {
    DecodedFiles& d = TheDecodedFiles();
    const std::lock_guard<std::mutex> lock(d.mutex);
    return d.decoded;
}

int CDib::Load(const QString& path) {
    m_Image = QImage();
    DecodedFiles& cache = TheDecodedFiles();
    bool cached = false;
    {
        const std::lock_guard<std::mutex> lock(cache.mutex);
        cached = cache.active;
    }
    struct stat st {};
    if (cached && stat(QFile::encodeName(path).constData(), &st) == 0) {
        const FileStamp stamp = FileStamp::Of(st);
        {
            const std::lock_guard<std::mutex> lock(cache.mutex);
            const auto it = cache.files.find(path);
            if (it != cache.files.end() && it->second.stamp == stamp) {
                it->second.used = ++cache.loads;
                m_Image = it->second.image;
                return 1;
            }
        }
        const int loaded = LoadFileSafely(path);
        const std::lock_guard<std::mutex> lock(cache.mutex);
        if (!loaded)
            cache.Forget(path);
        else if (cache.active) {
            cache.Keep(path, stamp, m_Image);
            ++cache.decoded;
        }
        return loaded;
    }
    return LoadFileSafely(path);
}

int CDib::LoadFileSafely(const QString& path) {
    try {
        return LoadFile(path);
    } catch (const std::bad_alloc&) {
        // A file within the pixel budget can still exceed the memory at hand.
        m_Image = QImage();
        return 0;
    }
}

int CDib::LoadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QByteArray bytes = file.read(kFileHeaderSize + kV5HeaderSize);
    const std::optional<Header> header = ParseHeader(bytes);
    if (!header)
        return 0;
    const qint64 wanted = std::min(file.size(), UsefulBytes(*header));
    if (wanted > bytes.size())
        bytes.append(file.read(wanted - bytes.size()));
    // Pixel data that starts at or past the end is none at all; Qt would
    // read the bytes after the palette in its place.
    if (header->dataOffset >= bytes.size())
        return 0;

    const qint64 entries = header->Indexed() ? StoredPaletteEntries(*header) : 0;
    if (header->Indexed() && entries == 0)
        return 0;

    QImage image;
    if (header->compression == kRle8 || header->compression == kRle4) {
        // Qt's RLE decoders write values they never read where a stream
        // ends inside a code; ours reads every pixel it writes.
        image = DecodeRle(bytes, *header, entries);
    } else {
        const std::optional<CutRow> cut = PadCutRow(bytes, *header, entries);
        if (header->Indexed() && header->colorsUsed == 0 && entries < header->FullPalette())
            bytes = WithPaletteCount(bytes, *header, entries);
        image = Decode(bytes, QSize(int(header->width), int(header->rows)));
        if (cut && !header->Indexed() && !image.isNull()) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(cut->y));
            std::fill(row + cut->firstMissing, row + image.width(), QRgb(0xffffffff));
        }
    }
    if (image.isNull())
        return 0;
    if (header->Indexed())
        CompletePalette(image, header->FullPalette());
    m_Image = std::move(image);
    return 1;
}

void CDib::Draw(CDC* pDC, const CRect* pDest, const CRect* pSrc, bool bSmooth) const {
    if (!pDC || !pDest || m_Image.isNull())
        return;
    const QImage part = pSrc ? m_Image.copy(pSrc->left, pSrc->top, pSrc->Width(), pSrc->Height()) : m_Image;
    pDC->StretchImage(*pDest, part, bSmooth ? StretchMode::Smooth : StretchMode::Pixels);
}

int CDib::Load(unsigned nID) {
    m_Image = QImage();
    // Resource numbers are 16 bits wide; a larger one names no resource.
    if (nID > 0xFFFF)
        return 0;
    const QByteArray bytes = FindBitmapResource(int(nID));
    if (bytes.isEmpty())
        return 0;
    // Resources are the library's own well-formed files, which Qt's reader
    // reads as Load does a file: the defences against damaged files are not
    // needed here.
    m_Image = QImage::fromData(bytes, "BMP");
    return IsLoaded() ? 1 : 0;
}
