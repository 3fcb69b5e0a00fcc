#include "tolvex/BmpWriter.h"

void AppendU16(QByteArray& b, uint16_t v) {
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

void AppendU32(QByteArray& b, uint32_t v) {
    AppendU16(b, uint16_t(v & 0xffff));
    AppendU16(b, uint16_t(v >> 16));
}

QByteArray BmpHeaders(const BmpInfo& info, uint32_t paletteBytes, uint32_t pixelBytes) {
    constexpr uint32_t kHeaders = 14 + 40;
    const uint32_t dataOffset = kHeaders + paletteBytes;
    QByteArray b;
    b.reserve(int(kHeaders));
    b.append("BM", 2);
    AppendU32(b, dataOffset + pixelBytes);
    AppendU32(b, 0);
    AppendU32(b, dataOffset);
    AppendU32(b, 40);
    AppendU32(b, uint32_t(info.width));
    AppendU32(b, uint32_t(info.height));
    AppendU16(b, 1);
    AppendU16(b, info.bitCount);
    AppendU32(b, info.compression);
    AppendU32(b, info.imageSize);
    AppendU32(b, uint32_t(info.xPixelsPerMeter));
    AppendU32(b, uint32_t(info.yPixelsPerMeter));
    AppendU32(b, info.colorsUsed);
    AppendU32(b, 0);
    return b;
}
