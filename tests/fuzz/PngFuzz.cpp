// The commands' PNG writer on arbitrary pages: the file reads back as the
// page, pixel for pixel, and a page of few colours is written in the bytes
// Qt's own writer gives the palette image it reads back as.
//
// The input: a width and a height (1 to 64), a count of colours, the
// colours (three bytes each) and one byte a pixel choosing among them; with
// a count of 0 each pixel takes three bytes of its own, mostly more colours
// than a palette holds.

#include "FuzzCheck.h"

#include <vector>

#include <QBuffer>
#include <QImage>

#include "Cli.h"

namespace {

QImage Page(const uint8_t* data, size_t size) {
    size_t at = 0;
    const auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    const int width = 1 + next() % 64;
    const int height = 1 + next() % 64;
    const int count = next();
    std::vector<QRgb> colours;
    for (int i = 0; i < count; ++i) {
        const uint8_t r = next(), g = next(), b = next();
        colours.push_back(qRgb(r, g, b));
    }
    QImage page(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (colours.empty()) {
                const uint8_t r = next(), g = next(), b = next();
                page.setPixel(x, y, qRgb(r, g, b));
            } else {
                page.setPixel(x, y, colours[next() % colours.size()]);
            }
        }
    return page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QImage page = Page(data, size);
    const QByteArray png = varek::cli::EncodePng(page);
    const QImage read = QImage::fromData(png, "PNG");
    FUZZ_CHECK(!read.isNull(), "the file reads back");
    FUZZ_CHECK(read.convertToFormat(QImage::Format_RGB32) == page, "every pixel as on the page");
    // Qt writes a palette that is the grey ramp from black as grey levels,
    // with filters of its own choosing: the one palette not compared.
    const QList<QRgb> table = read.colorTable();
    bool greyRamp = true;
    for (qsizetype i = 0; i < table.size() && greyRamp; ++i)
        greyRamp = table[i] == qRgb(int(i), int(i), int(i));
    if (read.format() == QImage::Format_Indexed8 && !greyRamp) {
        QByteArray again;
        QBuffer buffer(&again);
        buffer.open(QIODevice::WriteOnly);
        FUZZ_CHECK(read.save(&buffer, "PNG", 70), "Qt writes the palette image");
        FUZZ_CHECK(again == png, "the bytes Qt's writer gives the palette image");
    }
    return 0;
}
