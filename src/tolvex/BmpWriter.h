#pragma once

// The one writer of BMP files: the file header and a BITMAPINFOHEADER, to
// which the caller appends the palette and the pixel data.
//
//   BmpInfo info;
//   info.width = 16; info.height = 15; info.bitCount = 4; info.colorsUsed = 16;
//   QByteArray file = BmpHeaders(info, 16 * 4, pixels.size());
//   file += palette;
//   file += pixels;

#include <cstdint>

#include <QByteArray>

struct BmpInfo {
    int32_t width = 0;
    int32_t height = 0;  // negative for rows from the top
    uint16_t bitCount = 0;
    uint32_t compression = 0;  // BI_RGB 0, BI_RLE8 1, BI_RLE4 2
    uint32_t imageSize = 0;    // biSizeImage; 0 is allowed for uncompressed data
    int32_t xPixelsPerMeter = 0;
    int32_t yPixelsPerMeter = 0;
    uint32_t colorsUsed = 0;  // palette entries; 0 for the full palette of bitCount
};

// The 14-byte file header and the 40-byte BITMAPINFOHEADER of a file whose
// palette takes paletteBytes and whose pixel data pixelBytes after them:
// the data offset is 54 + paletteBytes, the file size that plus pixelBytes.
QByteArray BmpHeaders(const BmpInfo& info, uint32_t paletteBytes, uint32_t pixelBytes);

// v appended in little-endian byte order, as BMP files store numbers.
void AppendU16(QByteArray& b, uint16_t v);
void AppendU32(QByteArray& b, uint32_t v);
