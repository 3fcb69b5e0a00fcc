// The commands' PNG writer, apart from the rest of Cli.cpp: it needs Qt Gui,
// which the varek program's own commands start without.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QBuffer>
#include <QImage>

#include "Cli.h"

namespace varek::cli {

namespace {

// The colours of a page, numbered as they first appear. Open addressing on
// the colour; twice the slots a palette can fill.
class Colours {
public:
    Colours() { std::fill(std::begin(m_Indices), std::end(m_Indices), int16_t(-1)); }

    // The index of c, or -1 once a 257th colour turns up.
    int IndexOf(QRgb c) {
        uint32_t slot = (c * 2654435761u) >> 23;
        while (m_Indices[slot] >= 0 && m_Keys[slot] != c)
            slot = (slot + 1) % kSlots;
        if (m_Indices[slot] < 0) {
            if (m_List.size() == 256)
                return -1;
            m_Keys[slot] = c;
            m_Indices[slot] = int16_t(m_List.size());
            m_List.push_back(c);
        }
        return m_Indices[slot];
    }
    const std::vector<QRgb>& List() const { return m_List; }

private:
    static constexpr uint32_t kSlots = 512;
    uint32_t m_Keys[kSlots];
    int16_t m_Indices[kSlots];
    std::vector<QRgb> m_List;
};

// Whether the sixteen pixels at in are all c.
bool SameSixteen(const QRgb* in, QRgb c) {
#if defined(__SSE2__)
    const __m128i key = _mm_set1_epi32(int(c));
    const auto same = [&](int at) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)), key);
    };
    const __m128i all = _mm_and_si128(_mm_and_si128(same(0), same(4)), _mm_and_si128(same(8), same(12)));
    return _mm_movemask_epi8(all) == 0xffff;
#else
    return std::all_of(in, in + 16, [c](QRgb p) { return p == c; });
#endif
}

// The Adler-32 checksum zlib's adler32 gives size bytes at data after
// adler, sixteen bytes at a time.
uint32_t Adler32(uint32_t adler, const Bytef* data, size_t size) {
#if defined(__SSE2__)
    constexpr uint64_t kBase = 65521;
    // The lanes below stay far from 2^32 over this many bytes.
    constexpr size_t kRound = 5552;
    uint64_t s1 = adler & 0xffff;
    uint64_t s2 = adler >> 16;
    const __m128i zero = _mm_setzero_si128();
    const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i lastWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    const auto sum = [](__m128i lanes) {
        uint32_t v[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v), lanes);
        return uint64_t(v[0]) + v[1] + v[2] + v[3];
    };
    while (size >= 16) {
        const size_t n = std::min(size, kRound) / 16 * 16;
        // Over blocks of sixteen bytes: their sums, the sums of the blocks
        // before each, and each block's bytes weighted 16 down to 1, which
        // is what the second sum adds of them beyond 16 times the first.
        __m128i sums = zero;
        __m128i sumsBefore = zero;
        __m128i weighted = zero;
        for (size_t at = 0; at < n; at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            sumsBefore = _mm_add_epi32(sumsBefore, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), firstWeights));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), lastWeights));
        }
        s2 = (s2 + s1 * n + 16 * sum(sumsBefore) + sum(weighted)) % kBase;
        s1 = (s1 + sum(sums)) % kBase;
        data += n;
        size -= n;
    }
    for (; size; --size) {
        s1 += *data++;
        s2 += s1;
    }
    return uint32_t((s2 % kBase) << 16 | (s1 % kBase));
#else
    return uint32_t(adler32_z(adler, data, size));
#endif
}

void Put32(QByteArray& bytes, uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    bytes.append(b, 4);
}

void PutChunk(QByteArray& png, const char* type, const char* data, qsizetype size) {
    Put32(png, uint32_t(size));
    const qsizetype start = png.size();
    png.append(type, 4);
    png.append(data, size);
    Put32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + start), uInt(png.size() - start))));
}

void PutChunk(QByteArray& png, const char* type, const QByteArray& data) {
    PutChunk(png, type, data.constData(), data.size());
}

// A page of at most 256 colours as a PNG of one byte a pixel, or none for
// more. A page of a drawing has few colours (the bitmap's and the shades of
// its text), and one byte a pixel compresses several times faster than
// three; each row is looked up and compressed as it is read, with no
// palette image between. The bytes are those Qt's writer (libpng) gives the
// page's palette image at quality 70: rows unfiltered, zlib level 2, a
// window no larger than the data needs, IDAT chunks of 8 KiB. (Qt writes a
// palette that is the grey ramp from black, as of a page all black, as
// grey levels with filters of libpng's choosing; it stays a palette here,
// whose first colour on a drawing is the white of its frame anyway.)
std::optional<QByteArray> PalettePng(const QImage& image) {
    const int width = image.width();
    const int height = image.height();
    const uint64_t data = uint64_t(height) * (uint64_t(width) + 1);
    int windowBits = 15;
    if (data <= 16384) {
        while (windowBits > 9 && data + 262 <= (uint64_t(1) << (windowBits - 1)))
            --windowBits;
    }
    // The stream is zlib's at level 2, its header and checksum written here:
    // zlib would sum the rows a byte at a time.
    z_stream z{};
    if (deflateInit2(&z, 2, Z_DEFLATED, -windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, deflateEnd);
    // zlib takes no window under 512 bytes; the header names the smallest
    // window the data needs, as libpng writes it.
    int info = windowBits - 8;
    if (data <= 16384) {
        while (info > 0 && data <= (uint64_t(1) << (info + 7)))
            --info;
    }
    const int method = (info << 4) | 8;
    constexpr int kFastFlags = 1 << 6;  // zlib's mark for levels 2 to 5
    const int flags = kFastFlags + 31 - ((method << 8) + kFastFlags) % 31;
    QByteArray idat;
    idat.append(char(method)).append(char(flags));
    uint32_t adler = 1;
    // Compresses z's input into idat; with Z_FINISH, to the end of the stream.
    const auto compress = [&](int flush) {
        constexpr qsizetype kRoom = 64 * 1024;
        int result;
        do {
            const qsizetype done = idat.size();
            idat.resize(done + kRoom);
            z.next_out = reinterpret_cast<Bytef*>(idat.data() + done);
            z.avail_out = uInt(kRoom);
            result = deflate(&z, flush);
            idat.resize(done + kRoom - qsizetype(z.avail_out));
            if (result != Z_OK && result != Z_STREAM_END)
                return false;
        } while (flush == Z_FINISH ? result != Z_STREAM_END : z.avail_out == 0);
        return true;
    };
    Colours colours;
    std::vector<Bytef> row(size_t(width) + 1, 0);  // the filter byte, none, and the indices
    QRgb last = 0;
    int lastIndex = -1;
    for (int y = 0; y < height; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        Bytef* out = row.data() + 1;
        for (int x = 0; x < width;) {
            // A drawing's rows are long runs of white and of its few
            // colours: sixteen pixels of the colour before them take one
            // comparison, and others are looked up one by one.
            if (lastIndex >= 0 && x + 16 <= width && SameSixteen(in + x, last)) {
                std::memset(out + x, lastIndex, 16);
                x += 16;
                continue;
            }
            for (const int block = std::min(width, x + 16); x < block; ++x) {
                if (lastIndex < 0 || in[x] != last) {
                    last = in[x];
                    lastIndex = colours.IndexOf(last);
                    if (lastIndex < 0)
                        return std::nullopt;
                }
                out[x] = Bytef(lastIndex);
            }
        }
        adler = Adler32(adler, row.data(), row.size());
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        if (!compress(Z_NO_FLUSH))
            return std::nullopt;
    }
    if (!compress(Z_FINISH))
        return std::nullopt;
    Put32(idat, adler);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    Put32(header, uint32_t(width));
    Put32(header, uint32_t(height));
    header.append("\x08\x03\x00\x00\x00", 5);  // 8 bits of palette index, no interlace
    PutChunk(png, "IHDR", header);
    QByteArray palette;
    for (const QRgb c : colours.List())
        palette.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    PutChunk(png, "PLTE", palette);
    if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0) {
        QByteArray resolution;
        Put32(resolution, uint32_t(std::max(0, image.dotsPerMeterX())));
        Put32(resolution, uint32_t(std::max(0, image.dotsPerMeterY())));
        resolution.append('\x01');  // dots per metre
        PutChunk(png, "pHYs", resolution);
    }
    constexpr qsizetype kChunk = 8192;
    for (qsizetype at = 0; at < idat.size(); at += kChunk)
        PutChunk(png, "IDAT", idat.constData() + at, std::min(kChunk, idat.size() - at));
    PutChunk(png, "IEND", nullptr, 0);
    return png;
}

}  // namespace

QByteArray EncodePng(const QImage& image) {
    if (image.format() == QImage::Format_RGB32 && !image.isNull())
        if (std::optional<QByteArray> png = PalettePng(image))
            return *png;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Qt's PNG writer takes the quality for a compression level: 70 is zlib's
    // level 2, which deflates a drawing in half the time of the default
    // level, for a file about twice as large.
    constexpr int kQuality = 70;
    if (!image.save(&buffer, "PNG", kQuality))
        throw WorkFailure(QStringLiteral("the PNG encoder failed"));
    return png;
}

void SavePng(const QImage& image, const QString& path) {
    // Encoded in memory first: libpng reports a failed write of its own on
    // stderr, beside the command's one line.
    QByteArray png;
    try {
        png = EncodePng(image);
    } catch (const WorkFailure& e) {
        throw WorkFailure(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    OutputFile file(path);
    if (file.Device()->write(png) != png.size())
        file.Fail();
    file.Commit();
}

}  // namespace varek::cli
