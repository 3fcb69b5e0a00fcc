// The commands' PNG writer, apart from the rest of Cli.cpp: it needs Qt Gui,
// which the varek program's own commands start without.

#include <algorithm>
#include <iterator>

#include <QBuffer>
#include <QImage>

#include "Cli.h"

namespace varek::cli {

namespace {

// image with the same pixels as a palette image, when it has at most 256
// colours; a null image otherwise. A page of a drawing has few colours (the
// bitmap's and the shades of its text), and a PNG of one byte a pixel is
// filtered and compressed several times faster than one of three.
QImage Palette(const QImage& image) {
    if (image.format() != QImage::Format_RGB32 || image.isNull())
        return {};
    // Open addressing on the colour; twice the slots a palette can fill.
    constexpr uint32_t kSlots = 512;
    uint32_t keys[kSlots];
    int16_t indices[kSlots];
    std::fill(std::begin(indices), std::end(indices), int16_t(-1));
    QList<QRgb> colours;
    QImage indexed(image.size(), QImage::Format_Indexed8);
    if (indexed.isNull())
        return {};
    QRgb last = 0;
    uchar lastIndex = 0;
    bool any = false;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb c = in[x];
            if (!any || c != last) {
                uint32_t slot = (c * 2654435761u) >> 23;
                while (indices[slot] >= 0 && keys[slot] != c)
                    slot = (slot + 1) % kSlots;
                if (indices[slot] < 0) {
                    if (colours.size() == 256)
                        return {};
                    keys[slot] = c;
                    indices[slot] = int16_t(colours.size());
                    colours.push_back(c);
                }
                last = c;
                lastIndex = uchar(indices[slot]);
                any = true;
            }
            out[x] = lastIndex;
        }
    }
    indexed.setColorTable(colours);
    return indexed;
}

}  // namespace

QByteArray EncodePng(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    const QImage palette = Palette(image);
    // Qt's PNG writer takes the quality for a compression level: 70 is zlib's
    // level 2, which deflates a drawing in half the time of the default
    // level, for a file about twice as large (15 KB for a 1000 by 700 page).
    constexpr int kQuality = 70;
    if (!(palette.isNull() ? image : palette).save(&buffer, "PNG", kQuality))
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
