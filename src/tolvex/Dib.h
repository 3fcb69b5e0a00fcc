#pragma once

// A device-independent bitmap, loaded from a BMP file.
//
//   CDib dib;
//   if (dib.Load(QStringLiteral("/srv/drawings/CAT1/BAT-A1.bmp")))
//       QSize size = dib.GetSize();
//
// Load reads a file as BMP by its content, whatever its name says: the
// Windows headers (BITMAPINFOHEADER, V4, V5), the OS/2 ones (1.x core header,
// 2.x header), 1, 4, 8, 16, 24 and 32 bits a pixel, bottom-up and top-down
// rows, RLE4, RLE8 and bit-field compression. Other image formats are
// refused: drawing archives hold BMP files only, and a refusal is plainer
// than whatever another decoder makes of a damaged file.
//
// Every pixel of a loaded image is defined, also for damaged files:
// - pixels the file does not supply (pixel data cut short, pixels an RLE
//   stream skips or never reaches) are white in 16, 24 and 32-bit files and
//   palette entry 0 in 1, 4 and 8-bit files;
// - a row that the end of the file cuts keeps the pixels whose bytes are
//   all there, and an RLE stream that ends inside a code keeps the pixels
//   that code has read (a run whose value is cut off supplies none);
// - pixels that name an entry past the end of a short palette are black.
//
// A palette whose colour count is 0 holds as many entries as fit between the
// headers and the data offset, at most 2, 16 or 256; when the data offset
// lies before the end of the headers, the full number is assumed. So a
// writer that stores only the colours it uses decodes as other viewers show
// it.
//
// Refused, with 0 and an empty object, before the image is allocated: a file
// that cannot be read, that is not a BMP, whose headers are malformed (an
// unknown header size, a width or height of 0, a bit count or compression
// that does not go together, more than 256 colours, an indexed file with no
// room for a palette, a data offset at or past the end of the file) or that
// claims more than kMaxPixels pixels.

#include <limits>

#include <QImage>
#include <QList>
#include <QRgb>
#include <QSize>
#include <QString>

#include "varek/varek_export.h"

class CDC;
struct CRect;

class VAREK_EXPORT CDib {
public:
    // The largest width times height that Load accepts: 8192 by 8192, up to
    // 256 MiB of pixels. Drawings are far smaller; a larger claim is a
    // damaged header, not a picture.
    static constexpr qint64 kMaxPixels = qint64(64) * 1024 * 1024;

    CDib() = default;
    virtual ~CDib() = default;

    // Reads the bitmap file at path. Nonzero when it was read; zero leaves
    // the object empty, also when it held a bitmap before.
    int Load(const QString& path);

    bool IsLoaded() const { return !m_Image.isNull(); }

    // Paints the bitmap, or the part pSrc names (null: all of it), stretched
    // into *pDest. bSmooth selects how an enlarged bitmap looks: false
    // repeats its pixels, true interpolates. A shrunk line drawing keeps its
    // one-pixel lines either way. Nothing is painted while empty.
    void Draw(CDC* pDC, const CRect* pDest, const CRect* pSrc, bool bSmooth) const;

    // Width and height in pixels; 0 by 0 when empty.
    QSize GetSize() const { return m_Image.size(); }

    // The pixels as Qt holds them: Format_Mono for 1-bit files and
    // Format_Indexed8 for 4 and 8-bit ones, their palettes at least 2, 16 or
    // 256 entries long; Format_ARGB32 for files with an alpha mask,
    // Format_RGB32 for the other direct-colour ones.
    const QImage& Image() const { return m_Image; }

    // The colour table of an indexed bitmap (1, 4 and 8 bits a pixel), as
    // long as Image() says; empty for a direct-colour bitmap or while empty.
    QList<QRgb> GetPalette() const { return m_Image.colorTable(); }

    // Reads bitmap resource nID from the resource chain (framework/Module.h),
    // as the framework's resource search finds a module's bitmaps. Nonzero
    // when it was read; zero, for a number no module has a bitmap under,
    // leaves the object empty, also when it held a bitmap before.
    int Load(unsigned nID);

private:
    // LoadFile, with an allocation that fails leaving the object empty.
    int LoadFileSafely(const QString& path);
    int LoadFile(const QString& path);

    QImage m_Image;
};

// While one lives, CDib::Load of a file it has decoded before, unchanged
// since (the same file, size, modification and change times), takes the
// pixels decoded then instead of reading the file again; threads share it
// behind a lock. For a program that loads the same few files for many
// configurations (varek check, batch, serve); a host loads a drawing once
// and needs none. It keeps at most maxBytes of pixels, giving up the files
// loaded longest ago first; a file larger than that is decoded each time.
// At most one lives at a time.
class VAREK_EXPORT CDibCache {
public:
    static constexpr qint64 kUnbounded = std::numeric_limits<qint64>::max();

    explicit CDibCache(qint64 maxBytes = kUnbounded);
    ~CDibCache();
    CDibCache(const CDibCache&) = delete;
    CDibCache& operator=(const CDibCache&) = delete;

    // How many times a file was decoded while it lived (hits are not
    // counted).
    int Decoded() const;
};
