#pragma once

// The framework's device context, over a QPainter: what the drawing code
// paints through, whatever the device (an image, a widget, a PDF page).
//
//   QImage page(1000, 700, QImage::Format_RGB32);
//   CDC dc(&page);
//   CFont font;
//   font.CreatePointFont(100, QStringLiteral("Arial"), &dc);   // 10 points
//   CFont* old = dc.SelectObject(&font);
//   dc.TextOut(20, 30, QStringLiteral("1250"));                  // top-left at 20, 30
//   dc.SelectObject(old);
//
// Coordinates are device pixels. Text is written as the framework writes it:
// its reference point is, by default, the top left of the text's box, and a
// font with an escapement turns the text counterclockwise about that point.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include "framework/Rect.h"
#include "varek/varek_export.h"

// Colours as the framework passes them: 0x00BBGGRR.
using COLORREF = uint32_t;
constexpr COLORREF RGB(int r, int g, int b) {
    return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
VAREK_EXPORT QColor ToQColor(COLORREF c);
VAREK_EXPORT COLORREF FromQColor(const QColor& c);

// Background modes.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };

// Text alignment flags; TA_TOP | TA_LEFT is 0.
enum : unsigned {
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};

// How CDC::StretchImage samples a bitmap into a rectangle of another size.
// Shrinking keeps lines either way: each source pixel counts in the one
// target pixel its centre falls in, and a target pixel takes the darkest of
// its pixels, by channel, where they hold a one-pixel line's worth of ink or
// more than any neighbour, else their average darkened by the share of ink.
// So dark lines and dots on a light ground stay as dark as drawn (averaging
// would fade them, sampling would drop them) while small holes and the gaps
// of dashed lines stay lighter than their ink. The modes differ in enlarging.
enum class StretchMode {
    Pixels,  // enlarging repeats pixels: crisp, as print and exports want
    Smooth,  // enlarging interpolates: softer on screen
};

// A logical font: height in device pixels (negative: character height,
// without internal leading, as point fonts are made), escapement in tenths
// of a degree counterclockwise, face name.
struct VAREK_EXPORT LOGFONT {
    int lfHeight = 0;
    int lfEscapement = 0;
    int lfWeight = 400;
    bool lfItalic = false;
    QString lfFaceName;
};

class VAREK_EXPORT CFont {
public:
    // A font of nPointSize tenths of a point for the device of pDC (its
    // vertical resolution; 96 dots per inch without a device): its height is
    // nPointSize / 10 * dpi / 72 pixels, rounded to the nearest.
    bool CreatePointFont(int nPointSize, const QString& face, class CDC* pDC);
    bool CreateFontIndirect(const LOGFONT& lf);
    void DeleteObject() { m_bCreated = false; }

    bool IsCreated() const { return m_bCreated; }
    const LOGFONT& GetLogFont() const { return m_LogFont; }
    // The Qt font of the same face, pixel size, weight and slant.
    QFont ToQFont() const;

private:
    LOGFONT m_LogFont;
    bool m_bCreated = false;
};

class VAREK_EXPORT CDC {
public:
    // Paints on device, until the context is destroyed.
    explicit CDC(QPaintDevice* device);
    // Paints through an active painter that the caller owns.
    explicit CDC(QPainter* painter);
    ~CDC();

    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    QPainter* GetPainter() { return m_pPainter; }
    QPaintDevice* GetDevice() const { return m_pPainter->device(); }
    // Vertical dots per inch of the device: the resolution point sizes refer to.
    int GetLogPixelsY() const;

    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const { return m_TextColor; }
    COLORREF SetBkColor(COLORREF c);
    int SetBkMode(int mode);
    int GetBkMode() const { return m_nBkMode; }
    unsigned SetTextAlign(unsigned align);
    unsigned GetTextAlign() const { return m_nTextAlign; }

    // Selects a font for TextOut and returns the one selected before (null
    // for the device's default font).
    CFont* SelectObject(CFont* font);

    // Writes text with its reference point at x, y, by the text alignment,
    // in the text colour, turned by the selected font's escapement. With
    // OPAQUE the text's box is filled with the background colour first.
    // False when nothing could be painted: the painter is not active.
    bool TextOut(int x, int y, const QString& text);
    // The width and height text takes in the selected font.
    CSize GetTextExtent(const QString& text) const;

    // The framework's one-pixel three-dimensional frame inside the
    // rectangle x, y, cx, cy: top and left in topLeft, right and bottom in
    // bottomRight.
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(const CRect& r, COLORREF topLeft, COLORREF bottomRight) {
        Draw3dRect(r.left, r.top, r.Width(), r.Height(), topLeft, bottomRight);
    }
    void FillSolidRect(const CRect& r, COLORREF c);

    // Selects the brush of pattern fills and returns the one selected before.
    QBrush SelectBrush(const QBrush& brush);
    // Fills x, y, w, h with the selected brush (a pattern copy).
    void PatBlt(int x, int y, int w, int h);

    // Paints the whole image stretched into target.
    void StretchImage(const CRect& target, const QImage& image, StretchMode mode);

    void SaveDC() { m_pPainter->save(); }
    void RestoreDC() { m_pPainter->restore(); }

private:
    // A Qt font and what its texts are placed by, on this context's device.
    struct TextFont {
        LOGFONT lf;
        QFont font;
        QFontMetrics metrics;
        int height;
        int ascent;
        TextFont(const LOGFONT& l, const QFont& f, const QPaintDevice* device);
    };
    // The Qt font of font, or the painter's for none.
    const TextFont& FontOf(const CFont* font) const;
    void SetPainterFont(const QFont& font);

    QPainter m_OwnPainter;
    QPainter* m_pPainter;
    // Qt finds a font's engine in its font database, behind one lock for the
    // whole process, for each QFont made afresh, and takes that lock again
    // for every metric asked: the fonts of a context and their metrics are
    // made once, and its texts leave the font on the painter, so that
    // painting threads do not queue for the lock text by text.
    mutable std::vector<TextFont> m_Fonts;
    // The painter's own font, for texts without a selected font; made again
    // whenever the painter's font changed.
    mutable std::optional<TextFont> m_PainterTextFont;
    // The painter's font before the first text changed it; given back when a
    // borrowed painter is returned.
    std::optional<QFont> m_PainterFont;
    COLORREF m_TextColor = RGB(0, 0, 0);
    COLORREF m_BkColor = RGB(255, 255, 255);
    int m_nBkMode = OPAQUE;
    unsigned m_nTextAlign = TA_TOP | TA_LEFT;
    CFont* m_pFont = nullptr;
    QBrush m_Brush = QBrush(Qt::white);
};
