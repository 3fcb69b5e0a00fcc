// CDib::Load on arbitrary files: a refused file leaves an empty object,
// and a loaded one has every pixel defined, which shows as the same image
// from two loads whose fresh memory was filled differently.

#include "FuzzCheck.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <QFile>
#include <QTemporaryDir>

#include "tolvex/Dib.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VAREK_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VAREK_FUZZ_ASAN 1
#endif

namespace {

// With the address sanitizer its allocator calls a hook on every
// allocation: while armed it fills fresh blocks with a byte of our choice,
// so that pixels nobody wrote differ between two loads. Without it the two
// loads still must agree, and memcheck flags the comparison of undefined
// pixels.
int g_nFill = -1;

#ifdef VAREK_FUZZ_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

void FillFresh(const volatile void* p, size_t size) {
    // Small blocks are headers and strings, never pixels; very large ones
    // are filled at their start, which is where short pixel data leaves off.
    if (g_nFill >= 0 && size >= 64)
        std::memset(const_cast<void*>(p), g_nFill, std::min<size_t>(size, 16 << 20));
}

// The sanitizer takes a pair of hooks only, never a lone malloc hook.
void IgnoreFree(const volatile void*) {}
#endif

struct Files {
    QTemporaryDir dir;
    QString input = dir.filePath(QStringLiteral("input.bmp"));
    QString valid = dir.filePath(QStringLiteral("valid.bmp"));

    Files() {
#ifdef VAREK_FUZZ_ASAN
        FUZZ_CHECK(__sanitizer_install_malloc_and_free_hooks(FillFresh, IgnoreFree) != 0, "no allocation hook");
#endif
        // A loadable bitmap to hold before each load: a refusal must empty it.
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        FUZZ_CHECK(image.save(valid, "BMP"), "cannot write " + valid);
    }
};

Files& TheFiles() {
    static Files files;
    return files;
}

int LoadFilled(CDib& dib, const QString& path, int fill) {
    g_nFill = fill;
    const int r = dib.Load(path);
    g_nFill = -1;
    return r;
}

// The bit count the file's header names, or 0 for a header too short to say.
int BitCount(const QByteArray& b) {
    if (b.size() < 30)
        return 0;
    const auto u16 = [&b](int at) { return int(quint8(b[at])) | int(quint8(b[at + 1])) << 8; };
    return b[14] == 12 && b[15] == 0 && b[16] == 0 && b[17] == 0 ? u16(24) : u16(28);
}

void CheckPixels(const QImage& image, int bitCount, const QString& what) {
    switch (image.format()) {
    case QImage::Format_Mono: FUZZ_CHECK(image.colorCount() >= 2, "a 1-bit image with a short palette: " + what); break;
    case QImage::Format_Indexed8: {
        // The palette is completed to the full 16 or 256 entries, so every
        // pixel written names an entry.
        const int full = bitCount == 4 ? 16 : 256;
        FUZZ_CHECK(image.colorCount() >= full,
                   QStringLiteral("%1 entries for %2 bits: ").arg(image.colorCount()).arg(bitCount) + what);
        for (int y = 0; y < image.height(); ++y) {
            const uchar* line = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x)
                if (line[x] >= image.colorCount()) {
                    FUZZ_CHECK(false, QStringLiteral("pixel %1,%2 names entry %3: ").arg(x).arg(y).arg(line[x]) + what);
                    return;
                }
        }
        break;
    }
    case QImage::Format_RGB32:
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(line[x]) != 255) {
                    FUZZ_CHECK(false, QStringLiteral("pixel %1,%2 is not opaque: ").arg(x).arg(y) + what);
                    return;
                }
        }
        break;
    case QImage::Format_ARGB32: break;
    default: FUZZ_CHECK(false, QStringLiteral("format %1: ").arg(int(image.format())) + what);
    }
}

// The pixels the header claims, 0 when too short to say.
qint64 ClaimedPixels(const QByteArray& b) {
    if (b.size() < 26)
        return 0;
    const auto u16 = [&b](int at) { return qint64(quint8(b[at])) | qint64(quint8(b[at + 1])) << 8; };
    const auto i32 = [&](int at) { return qint64(qint32(quint32(u16(at)) | quint32(u16(at + 2)) << 16)); };
    if (b[14] == 12 && b[15] == 0 && b[16] == 0 && b[17] == 0)
        return u16(18) * u16(20);
    return std::abs(i32(18)) * std::abs(i32(22));
}

// Claims from a megapixel up to the budget are real allocations of up to
// 256 MiB, a second's work each, which would starve the search; DibTest
// loads one at the budget. Claims over it are refused at once and stay in.
constexpr qint64 kLargestSearched = qint64(1) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Files& files = TheFiles();
    const QByteArray bytes = FuzzBytes(data, size);
    const qint64 claimed = ClaimedPixels(bytes);
    if (claimed > kLargestSearched && claimed <= CDib::kMaxPixels)
        return 0;
    {
        QFile f(files.input);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;
    }

    CDib first;
    CDib second;
    FUZZ_CHECK(first.Load(files.valid) && second.Load(files.valid), "cannot load " + files.valid);
    const int r1 = LoadFilled(first, files.input, 0x00);
    const int r2 = LoadFilled(second, files.input, 0xff);
    const QString what = QStringLiteral("%1 bytes starting %2").arg(size).arg(QString::fromLatin1(bytes.left(34).toHex()));

    FUZZ_CHECK((r1 != 0) == (r2 != 0), "two loads disagree: " + what);
    if (!bytes.startsWith("BM"))
        FUZZ_CHECK(r1 == 0, "a file that is not a BMP was loaded: " + what);
    if (r1 == 0) {
        FUZZ_CHECK(!first.IsLoaded() && first.GetSize() == QSize(0, 0) && first.Image().isNull(),
                   "a refused load left an image: " + what);
        return 0;
    }
    const QImage& image = first.Image();
    FUZZ_CHECK(first.IsLoaded() && image.width() > 0 && image.height() > 0 &&
                   qint64(image.width()) * image.height() <= CDib::kMaxPixels && first.GetSize() == image.size(),
               QStringLiteral("loaded as %1 by %2: ").arg(image.width()).arg(image.height()) + what);
    CheckPixels(image, BitCount(bytes), what);
    FUZZ_CHECK(image == second.Image(), "pixels differ between two loads: " + what);
    return 0;
}
