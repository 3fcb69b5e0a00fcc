#include "framework/DC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <optional>
#include <utility>
#include <vector>

#include <QFontMetrics>
#include <QHashFunctions>
#include <QImage>
#include <QMutex>
#include <QPaintDevice>

QColor ToQColor(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

bool CFont::CreatePointFont(int nPointSize, const QString& face, CDC* pDC) {
    const int dpi = pDC ? pDC->GetLogPixelsY() : 96;
    LOGFONT lf;
    lf.lfHeight = -int(std::lround(double(nPointSize) * dpi / 720.0));
    lf.lfFaceName = face;
    return CreateFontIndirect(lf);
}

bool CFont::CreateFontIndirect(const LOGFONT& lf) {
    m_LogFont = lf;
    m_bCreated = true;
    return true;
}

QFont CFont::ToQFont() const {
    QFont f(m_LogFont.lfFaceName);
    // A negative height is the character height, which is the em size Qt
    // calls the pixel size; a positive one includes the internal leading,
    // which fonts here keep near a sixth of the cell.
    const int h = m_LogFont.lfHeight;
    f.setPixelSize(std::max(1, h < 0 ? -h : int(std::lround(h * 0.86))));
    f.setWeight(m_LogFont.lfWeight >= 700 ? QFont::Bold : QFont::Normal);
    f.setItalic(m_LogFont.lfItalic);
    f.setStyleStrategy(QFont::PreferDefault);
    return f;
}

CDC::CDC(QPaintDevice* device) : m_pPainter(&m_OwnPainter) { m_OwnPainter.begin(device); }

CDC::CDC(QPainter* painter) : m_pPainter(painter) {}

CDC::~CDC() {
    if (m_OwnPainter.isActive())
        m_OwnPainter.end();
    else if (m_PainterFont && m_pPainter->isActive())
        m_pPainter->setFont(*m_PainterFont);
}

int CDC::GetLogPixelsY() const {
    const QPaintDevice* d = m_pPainter->device();
    return d ? d->logicalDpiY() : 96;
}

COLORREF CDC::SetTextColor(COLORREF c) { return std::exchange(m_TextColor, c); }

COLORREF CDC::SetBkColor(COLORREF c) { return std::exchange(m_BkColor, c); }

int CDC::SetBkMode(int mode) { return std::exchange(m_nBkMode, mode); }

unsigned CDC::SetTextAlign(unsigned align) { return std::exchange(m_nTextAlign, align); }

CFont* CDC::SelectObject(CFont* font) { return std::exchange(m_pFont, font); }

CDC::TextFont::TextFont(const LOGFONT& l, const QFont& f, const QPaintDevice* device)
    : lf(l), font(f), metrics(f, device), height(metrics.height()), ascent(metrics.ascent()) {}

const CDC::TextFont& CDC::FontOf(const CFont* font) const {
    if (!font) {
        if (!m_PainterTextFont || !(m_PainterTextFont->font == m_pPainter->font()))
            m_PainterTextFont.emplace(LOGFONT(), m_pPainter->font(), m_pPainter->device());
        return *m_PainterTextFont;
    }
    // The fields ToQFont reads: the escapement turns the painter instead.
    const LOGFONT& lf = font->GetLogFont();
    for (const TextFont& f : m_Fonts)
        if (f.lf.lfHeight == lf.lfHeight && f.lf.lfWeight == lf.lfWeight && f.lf.lfItalic == lf.lfItalic &&
            f.lf.lfFaceName == lf.lfFaceName)
            return f;
    return m_Fonts.emplace_back(lf, font->ToQFont(), m_pPainter->device());
}

void CDC::SetPainterFont(const QFont& font) {
    if (m_pPainter->font() == font)
        return;
    if (!m_PainterFont)
        m_PainterFont = m_pPainter->font();
    m_pPainter->setFont(font);
}

CSize CDC::GetTextExtent(const QString& text) const {
    const TextFont& f = FontOf(m_pFont);
    return {f.metrics.horizontalAdvance(text), f.height};
}

bool CDC::TextOut(int x, int y, const QString& text) {
    // A device the painter could not open (an image too large to allocate).
    if (!m_pPainter->isActive())
        return false;
    const TextFont& f = FontOf(m_pFont);
    // Shaping the text to measure it costs as much as painting it; only a
    // box to fill or an alignment to the right or centre needs the width.
    const bool needsWidth = m_nBkMode == OPAQUE || (m_nTextAlign & TA_RIGHT);
    const int w = needsWidth ? f.metrics.horizontalAdvance(text) : 0;
    const int h = f.height;
    // Where the text's box starts, in the text's own frame, from the
    // reference point.
    int dx = 0;
    if ((m_nTextAlign & TA_CENTER) == TA_CENTER)
        dx = -w / 2;
    else if (m_nTextAlign & TA_RIGHT)
        dx = -w;
    int dy = 0;
    if ((m_nTextAlign & TA_BASELINE) == TA_BASELINE)
        dy = -f.ascent;
    else if (m_nTextAlign & TA_BOTTOM)
        dy = -h;

    // The transform and the pen are given back, the font stays (see
    // m_Fonts): a restore would put back the painter's font, and the next
    // text's font would be looked up again.
    const QTransform transform = m_pPainter->worldTransform();
    const bool transformed = m_pPainter->worldMatrixEnabled();
    const QPen pen = m_pPainter->pen();
    m_pPainter->translate(x, y);
    const int escapement = m_pFont ? m_pFont->GetLogFont().lfEscapement : 0;
    if (escapement != 0)
        m_pPainter->rotate(-escapement / 10.0);
    if (m_nBkMode == OPAQUE)
        m_pPainter->fillRect(QRect(dx, dy, w, h), ToQColor(m_BkColor));
    SetPainterFont(f.font);
    m_pPainter->setPen(ToQColor(m_TextColor));
    m_pPainter->drawText(QPoint(dx, dy + f.ascent), text);
    m_pPainter->setPen(pen);
    m_pPainter->setWorldTransform(transform);
    m_pPainter->setWorldMatrixEnabled(transformed);
    return true;
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
    // As the framework draws it: the top-left colour stops one pixel short of
    // the far corners, which belong to the bottom-right colour.
    const QColor tl = ToQColor(topLeft);
    const QColor br = ToQColor(bottomRight);
    m_pPainter->fillRect(QRect(x, y, cx - 1, 1), tl);
    m_pPainter->fillRect(QRect(x, y, 1, cy - 1), tl);
    m_pPainter->fillRect(QRect(x + cx - 1, y, 1, cy), br);
    m_pPainter->fillRect(QRect(x, y + cy - 1, cx, 1), br);
}

void CDC::FillSolidRect(const CRect& r, COLORREF c) {
    m_pPainter->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), ToQColor(c));
}

QBrush CDC::SelectBrush(const QBrush& brush) { return std::exchange(m_Brush, brush); }

void CDC::PatBlt(int x, int y, int w, int h) { m_pPainter->fillRect(QRect(x, y, w, h), m_Brush); }

namespace {

// For each of n target cells over a source of size s, the first source
// index and one past the last it takes. Shrinking, the cells partition the
// source: each source pixel belongs to the one cell its centre falls in, so
// that a one-pixel line lands whole on one target row or column and no
// pixel counts twice (overlapping cells thicken every line and close small
// holes and gaps). Enlarging, a cell takes the one pixel under its centre.
std::vector<std::pair<int, int>> Cells(int s, int n) {
    std::vector<std::pair<int, int>> cells(static_cast<size_t>(n));
    if (s < n) {
        for (int t = 0; t < n; ++t) {
            const int a = std::min(s - 1, int((2 * int64_t(t) + 1) * s / (2 * int64_t(n))));
            cells[size_t(t)] = {a, a + 1};
        }
        return cells;
    }
    auto first = [&](int t) { return int((2 * int64_t(t) * s + n - 1) / (2 * int64_t(n))); };
    for (int t = 0; t < n; ++t)
        cells[size_t(t)] = {first(t), first(t + 1)};
    return cells;
}

// Sum, darkest and lightest of each channel (blue, green, red, alpha) over
// the pixels of one cell. Most cells of a drawing are one colour, ground or
// fill; those only compare pixels, and the sums start once a second colour
// turns up.
struct CellInk {
    QRgb first = 0;
    int count = 0;  // pixels added while all were first
    bool mixed = false;
    uint32_t sum[4] = {};
    uint8_t low[4] = {};
    uint8_t high[4] = {};

    void Add(const QRgb* p, int n) {
        int i = 0;
        if (!mixed) {
            if (count == 0)
                first = p[0];
            while (i < n && p[i] == first)
                ++i;
            count += i;
            if (i == n)
                return;
            mixed = true;
            for (int ch = 0; ch < 4; ++ch) {
                const uint8_t v = uint8_t(first >> (8 * ch));
                sum[ch] = uint32_t(v) * uint32_t(count);
                low[ch] = high[ch] = v;
            }
        }
        for (; i < n; ++i)
            for (int ch = 0; ch < 4; ++ch) {
                const uint8_t v = uint8_t(p[i] >> (8 * ch));
                sum[ch] += v;
                low[ch] = std::min(low[ch], v);
                high[ch] = std::max(high[ch], v);
            }
    }
};

// What a target pixel can be, from its cell of count pixels, at most span
// wide or tall. By channel: the cell's average darkened toward its darkest
// pixel by how much of the cell the dark ink covers, (high - average) /
// (high - low), which is exact for two tones, times span. A one-pixel line
// across the cell covers at least 1 / span of it, so a line's cell takes
// the darkest value: lines stay as dark as drawn, where averaging fades
// them. Less ink than a line's (the rim of a circle clipping the cell, the
// end of a dash reaching into a gap) darkens the average in proportion, so
// holes and gaps stay lighter than the ink around them, where the plain
// darkest of each cell fills them.
struct Shade {
    QRgb proportional = 0;
    QRgb darkest = 0;
    float lineShare = 0;  // the largest channel's coverage times span, at most 1
};

Shade ShadeOf(const CellInk& ink, int count, int span) {
    Shade shade;
    if (!ink.mixed) {
        shade.proportional = shade.darkest = ink.first;
        return shade;
    }
    for (int ch = 0; ch < 4; ++ch) {
        const float average = float(ink.sum[ch]) / float(count);
        const float range = float(ink.high[ch]) - float(ink.low[ch]);
        const float coverage = range > 0 ? (float(ink.high[ch]) - average) / range : 0.0f;
        const float weight = std::min(1.0f, coverage * float(span));
        const float v = average + weight * (float(ink.low[ch]) - average);
        shade.proportional |= QRgb(std::lround(std::clamp(v, 0.0f, 255.0f))) << (8 * ch);
        shade.darkest |= QRgb(ink.low[ch]) << (8 * ch);
        shade.lineShare = std::max(shade.lineShare, weight);
    }
    return shade;
}

// The image at w by h, each pixel shaded from its cell of the source (see
// Cells, ShadeOf). A pixel with less ink than a line's still takes the
// darkest value where none of its eight neighbours holds more ink: so a dot
// or a short stroke that falls into one cell stays as dark as drawn, and
// every mark keeps at least one pixel at its full darkness. One pass over
// the source: each source row is reduced across to the target's cells once.
// A source in another format (a palette, 24 bits) is converted one band of
// rows at a time, the rows of one target row: the conversion is per pixel,
// so the bands give the pixels a whole copy would, without holding one.
// The ARGB32 colour of each index of a palette image, as Qt's conversion of
// the whole image gives it (a short table's missing entries, an empty
// table's grey ramp): Qt converts one row holding every index.
std::vector<QRgb> PaletteColours(const QImage& source) {
    QImage indices(256, 1, QImage::Format_Indexed8);
    indices.setColorTable(source.colorTable());
    for (int i = 0; i < 256; ++i)
        indices.scanLine(0)[i] = uchar(i);
    const QImage colours = indices.convertToFormat(QImage::Format_ARGB32);
    const QRgb* line = reinterpret_cast<const QRgb*>(colours.constScanLine(0));
    return std::vector<QRgb>(line, line + 256);
}

QImage KeepLinesScaled(const QImage& source, int w, int h) {
    const bool direct = source.format() == QImage::Format_ARGB32;
    // A palette image's rows are looked up in its colours, which is what
    // the conversion of a band does, at a fraction of its cost.
    const bool palette = source.format() == QImage::Format_Indexed8;
    const std::vector<QRgb> colours = palette ? PaletteColours(source) : std::vector<QRgb>();
    std::vector<QRgb> converted(palette ? size_t(source.width()) : 0);
    const auto xs = Cells(source.width(), w);
    const auto ys = Cells(source.height(), h);
    QImage band;
    std::vector<CellInk> row(static_cast<size_t>(w));
    // The shades of target row y into out.
    const auto shadeRow = [&](int y, Shade* out) {
        const auto [top, bottom] = ys[size_t(y)];
        std::fill(row.begin(), row.end(), CellInk());
        if (!direct && !palette)
            band = source.copy(0, top, source.width(), bottom - top).convertToFormat(QImage::Format_ARGB32);
        for (int j = top; j < bottom; ++j) {
            const QRgb* in;
            if (palette) {
                const uchar* indices = source.constScanLine(j);
                for (size_t x = 0; x < converted.size(); ++x)
                    converted[x] = colours[indices[x]];
                in = converted.data();
            } else {
                in = reinterpret_cast<const QRgb*>(direct ? source.constScanLine(j) : band.constScanLine(j - top));
            }
            for (int x = 0; x < w; ++x)
                row[size_t(x)].Add(in + xs[size_t(x)].first, xs[size_t(x)].second - xs[size_t(x)].first);
        }
        for (int x = 0; x < w; ++x) {
            const int cw = xs[size_t(x)].second - xs[size_t(x)].first;
            out[x] = ShadeOf(row[size_t(x)], cw * (bottom - top), std::max(cw, bottom - top));
        }
    };
    // A pixel looks at the rows above and below it only: three rows of
    // shades in turn, not one for every pixel of the target.
    std::vector<Shade> rows(3 * size_t(w));
    const auto shades = [&](int y) { return &rows[size_t(y % 3) * size_t(w)]; };
    const auto prepare = [&](int y) {
        // Enlarging, consecutive rows may take the same source row.
        if (y > 0 && ys[size_t(y - 1)].first == ys[size_t(y)].first)
            std::copy(shades(y - 1), shades(y - 1) + w, shades(y));
        else
            shadeRow(y, shades(y));
    };
    QImage result(w, h, QImage::Format_ARGB32);
    prepare(0);
    for (int y = 0; y < h; ++y) {
        if (y + 1 < h)
            prepare(y + 1);
        QRgb* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        const Shade* here = shades(y);
        for (int x = 0; x < w; ++x) {
            const Shade& s = here[x];
            bool mostInk = s.lineShare > 0;
            for (int dy = -1; dy <= 1 && mostInk && s.lineShare < 1; ++dy) {
                const int ny = y + dy;
                if (ny < 0 || ny >= h)
                    continue;
                const Shade* near = shades(ny);
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    if (nx >= 0 && nx < w && near[nx].lineShare > s.lineShare)
                        mostInk = false;
                }
            }
            out[x] = mostInk ? s.darkest : s.proportional;
        }
    }
    return result;
}

// Devices that keep the image as it is and scale it when shown (PDF, SVG,
// printers): the target gets the bitmap at its own resolution.
bool KeepsVectors(const QPaintDevice* d) {
    const int type = d ? d->devType() : QInternal::Image;
    return type != QInternal::Image && type != QInternal::Pixmap && type != QInternal::Widget;
}

// The bytes of a row that hold pixels, without the padding to 32 bits.
size_t RowBytes(const QImage& image) { return (size_t(image.width()) * size_t(image.depth()) + 7) / 8; }

// The scaled images painted last, and the indexed bitmaps converted to a
// page's format (see Converted). This is an optimization: a dialog repaints
// the same bitmap at the same size over and over, and scaling a large one
// costs far more than painting the result. An entry is found by the
// source's cache key, which Qt changes whenever the source's pixels may
// change, so a hit is the very image scaling would make again. A source
// loaded afresh (a component made again for the same drawing, the drawings
// of a batch) has a new key: it is found by its pixels instead, compared in
// full with the source the entry keeps, so such a hit is exact too.
// Painting may run on several threads; the lock guards only the list.
class ScaledImages {
public:
    // Small enough to be kept for comparing: the bitmaps of dialogs and
    // pages, not a poster-sized one, which would stay in memory after its
    // drawing is gone.
    static constexpr qint64 kMaxSourceBytes = qint64(8) * 1024 * 1024;

    // What an entry holds: its source scaled to size, smoothly or keeping
    // lines, for a format of Format_Invalid; else its source converted to
    // format, at its own size.
    struct Made {
        QSize size;
        bool smooth = false;
        QImage::Format format = QImage::Format_Invalid;
        bool operator==(const Made& o) const { return size == o.size && smooth == o.smooth && format == o.format; }
    };

    std::optional<QImage> Find(qint64 source, const Made& made) {
        const QMutexLocker lock(&m_Mutex);
        for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
            if (it->source == source && it->made == made) {
                m_Entries.splice(m_Entries.begin(), m_Entries, it);
                return m_Entries.front().image;
            }
        return std::nullopt;
    }

    // The entry of a source with the same pixels as source, whose
    // fingerprint is given; it is found by source's key from then on.
    std::optional<QImage> FindSame(const QImage& source, size_t fingerprint, const Made& made) {
        // The pixels are compared without the lock, which the paints of
        // other threads would wait for meanwhile: with copies of the
        // candidates, which keep their images whatever the list does.
        std::vector<std::pair<QImage, QImage>> candidates;  // original, image
        {
            const QMutexLocker lock(&m_Mutex);
            for (const Entry& e : m_Entries)
                if (e.fingerprint == fingerprint && e.made == made && !e.original.isNull())
                    candidates.emplace_back(e.original, e.image);
        }
        for (const auto& [original, image] : candidates) {
            if (!SamePixels(original, source))
                continue;
            const QMutexLocker lock(&m_Mutex);
            for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
                if (it->made == made && it->original.cacheKey() == original.cacheKey()) {
                    it->source = source.cacheKey();
                    it->original = source;
                    m_Entries.splice(m_Entries.begin(), m_Entries, it);
                    break;
                }
            return image;
        }
        return std::nullopt;
    }

    // original is kept only with a fingerprint, for FindSame.
    void Insert(const QImage& original, std::optional<size_t> fingerprint, const Made& made, const QImage& image) {
        const qint64 bytes = image.sizeInBytes();
        if (bytes > kMaxBytes)
            return;
        const QMutexLocker lock(&m_Mutex);
        m_Entries.push_front(
            {original.cacheKey(), made, image, fingerprint ? original : QImage(), fingerprint.value_or(0)});
        m_Bytes += bytes;
        while (m_Entries.size() > kMaxEntries || m_Bytes > kMaxBytes) {
            m_Bytes -= m_Entries.back().image.sizeInBytes();
            m_Entries.pop_back();
        }
        // The sources kept for comparing may outlive their drawings: the
        // oldest give theirs up first.
        qint64 kept = 0;
        for (Entry& e : m_Entries) {
            kept += e.original.sizeInBytes();
            if (kept > kMaxKeptSourceBytes) {
                kept -= e.original.sizeInBytes();
                e.original = QImage();
                e.fingerprint = 0;
            }
        }
    }

private:
    // Enough for the few bitmaps a dialog and a host show at once, at
    // screen sizes; a page-sized enlargement for a print is scaled afresh.
    static constexpr size_t kMaxEntries = 8;
    static constexpr qint64 kMaxBytes = qint64(64) * 1024 * 1024;
    static constexpr qint64 kMaxKeptSourceBytes = qint64(16) * 1024 * 1024;

    // Whether scaling a and b gives the same image: the same format, size,
    // pixel ratio, colours and pixel bytes (the padding of rows aside).
    static bool SamePixels(const QImage& a, const QImage& b) {
        if (a.isNull() || a.format() != b.format() || a.size() != b.size() ||
            a.devicePixelRatio() != b.devicePixelRatio() || a.colorTable() != b.colorTable())
            return false;
        const size_t row = RowBytes(a);
        for (int y = 0; y < a.height(); ++y)
            if (std::memcmp(a.constScanLine(y), b.constScanLine(y), row) != 0)
                return false;
        return true;
    }

    struct Entry {
        qint64 source;
        Made made;
        QImage image;
        QImage original;  // null when the source was too large to keep
        size_t fingerprint;
    };
    QMutex m_Mutex;
    std::list<Entry> m_Entries;
    qint64 m_Bytes = 0;
};

// A hash of image's pixels for ScaledImages::FindSame, or none for a source
// too large to keep.
std::optional<size_t> Fingerprint(const QImage& image) {
    if (image.sizeInBytes() > ScaledImages::kMaxSourceBytes)
        return std::nullopt;
    const size_t row = RowBytes(image);
    size_t hash = qHashMulti(0, image.width(), image.height(), int(image.format()));
    for (int y = 0; y < image.height(); ++y)
        hash = qHashBits(image.constScanLine(y), row, hash);
    return hash;
}

ScaledImages& Scaled() {
    static ScaledImages cache;
    return cache;
}

// The format an image is converted to before it is painted unscaled on
// device, or Format_Invalid when it is painted as it is. Qt paints an
// indexed image without transparent colours on a page of direct colour by
// converting all of it, on every paint, on its shared pool's threads: a
// request of a server then waits for threads that other requests keep
// busy. Converted once, it is copied onto the page, pixel for pixel what
// Qt's conversion gives.
QImage::Format Converted(const QImage& image, const QPaintDevice* device) {
    if (!device || device->devType() != QInternal::Image || image.format() != QImage::Format_Indexed8 ||
        image.hasAlphaChannel())
        return QImage::Format_Invalid;
    const QImage::Format page = static_cast<const QImage*>(device)->format();
    return page == QImage::Format_RGB32 || page == QImage::Format_ARGB32_Premultiplied ? page : QImage::Format_Invalid;
}

}  // namespace

void CDC::StretchImage(const CRect& target, const QImage& image, StretchMode mode) {
    const int w = target.Width();
    const int h = target.Height();
    if (image.isNull() || w <= 0 || h <= 0)
        return;
    const QRect rect(target.left, target.top, w, h);
    // Pre-scaling pays only where the painter draws device pixels. A painter
    // that moves or scales (a host painting through a translated painter)
    // covers a rectangle of device pixels, scaled to directly; one that
    // turns or mirrors the bitmap scales it itself.
    const QTransform toDevice = m_pPainter->combinedTransform();
    const bool upright = toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0;
    if (KeepsVectors(m_pPainter->device()) || !upright) {
        m_pPainter->save();
        m_pPainter->setRenderHint(QPainter::SmoothPixmapTransform, mode == StretchMode::Smooth);
        m_pPainter->drawImage(rect, image);
        m_pPainter->restore();
        return;
    }
    QRect pixels = rect;
    const bool moved = toDevice.type() != QTransform::TxNone;
    if (moved) {
        const QRectF mapped = toDevice.mapRect(QRectF(rect));
        const QPoint topLeft(qRound(mapped.left()), qRound(mapped.top()));
        pixels = QRect(topLeft, QSize(qRound(mapped.right()) - topLeft.x(), qRound(mapped.bottom()) - topLeft.y()));
        if (pixels.isEmpty())
            return;
        m_pPainter->save();
        m_pPainter->setWorldTransform(QTransform());
        m_pPainter->setViewTransformEnabled(false);
    }
    const QSize size = pixels.size();
    ScaledImages::Made made{size};
    if (image.size() == size)
        made.format = Converted(image, m_pPainter->device());
    else
        made.smooth = mode == StretchMode::Smooth && (size.width() > image.width() || size.height() > image.height());
    if (image.size() == size && made.format == QImage::Format_Invalid) {
        m_pPainter->drawImage(pixels.topLeft(), image);
    } else {
        std::optional<QImage> kept = Scaled().Find(image.cacheKey(), made);
        if (!kept) {
            const std::optional<size_t> fingerprint = Fingerprint(image);
            if (fingerprint)
                kept = Scaled().FindSame(image, *fingerprint, made);
            if (!kept) {
                kept = made.format != QImage::Format_Invalid ? image.convertToFormat(made.format)
                       : made.smooth ? image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                     : KeepLinesScaled(image, size.width(), size.height());
                Scaled().Insert(image, fingerprint, made, *kept);
            }
        }
        m_pPainter->drawImage(pixels.topLeft(), *kept);
    }
    if (moved)
        m_pPainter->restore();
}
