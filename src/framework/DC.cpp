#include "framework/DC.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFontMetrics>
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

CSize CDC::GetTextExtent(const QString& text) const {
    const QFont f = m_pFont ? m_pFont->ToQFont() : m_pPainter->font();
    const QFontMetrics fm(f, m_pPainter->device());
    return {fm.horizontalAdvance(text), fm.height()};
}

bool CDC::TextOut(int x, int y, const QString& text) {
    const QFont f = m_pFont ? m_pFont->ToQFont() : m_pPainter->font();
    const QFontMetrics fm(f, m_pPainter->device());
    const int w = fm.horizontalAdvance(text);
    const int h = fm.height();
    // Where the text's box starts, in the text's own frame, from the
    // reference point.
    int dx = 0;
    if ((m_nTextAlign & TA_CENTER) == TA_CENTER)
        dx = -w / 2;
    else if (m_nTextAlign & TA_RIGHT)
        dx = -w;
    int dy = 0;
    if ((m_nTextAlign & TA_BASELINE) == TA_BASELINE)
        dy = -fm.ascent();
    else if (m_nTextAlign & TA_BOTTOM)
        dy = -h;

    m_pPainter->save();
    m_pPainter->translate(x, y);
    const int escapement = m_pFont ? m_pFont->GetLogFont().lfEscapement : 0;
    if (escapement != 0)
        m_pPainter->rotate(-escapement / 10.0);
    if (m_nBkMode == OPAQUE)
        m_pPainter->fillRect(QRect(dx, dy, w, h), ToQColor(m_BkColor));
    m_pPainter->setFont(f);
    m_pPainter->setPen(ToQColor(m_TextColor));
    m_pPainter->drawText(QPoint(dx, dy + fm.ascent()), text);
    m_pPainter->restore();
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
// index and one past the last it covers; every cell covers at least one.
std::vector<std::pair<int, int>> Cells(int s, int n) {
    std::vector<std::pair<int, int>> cells(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t) {
        const int a = int(int64_t(t) * s / n);
        const int b = std::max(a + 1, int((int64_t(t + 1) * s + n - 1) / n));
        cells[size_t(t)] = {a, std::min(b, s)};
    }
    return cells;
}

QRgb Darkest(QRgb a, QRgb b) {
    return qRgba(std::min(qRed(a), qRed(b)), std::min(qGreen(a), qGreen(b)), std::min(qBlue(a), qBlue(b)),
                 std::min(qAlpha(a), qAlpha(b)));
}

// The image at w by h, each pixel the darkest of the source pixels it
// covers (one pixel each, when enlarging). The minimum is separable: rows
// first, then columns.
QImage KeepLinesScaled(const QImage& source, int w, int h) {
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    const auto xs = Cells(src.width(), w);
    const auto ys = Cells(src.height(), h);
    QImage rows(w, src.height(), QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(rows.scanLine(y));
        for (int x = 0; x < w; ++x) {
            QRgb m = in[xs[size_t(x)].first];
            for (int i = xs[size_t(x)].first + 1; i < xs[size_t(x)].second; ++i)
                m = Darkest(m, in[i]);
            out[x] = m;
        }
    }
    QImage result(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        const QRgb* first = reinterpret_cast<const QRgb*>(rows.constScanLine(ys[size_t(y)].first));
        std::copy(first, first + w, out);
        for (int j = ys[size_t(y)].first + 1; j < ys[size_t(y)].second; ++j) {
            const QRgb* in = reinterpret_cast<const QRgb*>(rows.constScanLine(j));
            for (int x = 0; x < w; ++x)
                out[x] = Darkest(out[x], in[x]);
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

}  // namespace

void CDC::StretchImage(const CRect& target, const QImage& image, StretchMode mode) {
    const int w = target.Width();
    const int h = target.Height();
    if (image.isNull() || w <= 0 || h <= 0)
        return;
    const QRect rect(target.left, target.top, w, h);
    // Pre-scaling pays only where the painter draws pixels 1:1.
    if (KeepsVectors(m_pPainter->device()) || !m_pPainter->transform().isIdentity()) {
        m_pPainter->save();
        m_pPainter->setRenderHint(QPainter::SmoothPixmapTransform, mode == StretchMode::Smooth);
        m_pPainter->drawImage(rect, image);
        m_pPainter->restore();
        return;
    }
    if (image.width() == w && image.height() == h) {
        m_pPainter->drawImage(rect.topLeft(), image);
        return;
    }
    const bool enlarges = w > image.width() || h > image.height();
    const QImage scaled = mode == StretchMode::Smooth && enlarges
                              ? image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              : KeepLinesScaled(image, w, h);
    m_pPainter->drawImage(rect.topLeft(), scaled);
}
