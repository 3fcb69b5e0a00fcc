#pragma once

// Where dark pixels lie in a picture: how the tests find written text.

#include <QImage>
#include <QRect>

// The bounding box of the pixels in region of image whose channels sum to
// less than 384 (text on a light ground); empty when there are none.
inline QRect InkBox(const QImage& image, const QRect& region) {
    QRect box;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() < 384)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Whether a and b differ by at most d on every edge.
inline bool Near(const QRect& a, const QRect& b, int d) {
    return std::abs(a.left() - b.left()) <= d && std::abs(a.top() - b.top()) <= d &&
           std::abs(a.right() - b.right()) <= d && std::abs(a.bottom() - b.bottom()) <= d;
}
