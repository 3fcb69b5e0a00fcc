// varek render: a drawing painted as the host paints it, to PNG, PDF or
// SVG. In PDF and SVG the values stay text over the bitmap at its own
// resolution, so they are selectable and sharp at any zoom.
//
//   varek render --db archive.db --bitmaps /srv/drawings/ --category 1 --fit 1000x700 -o coil.pdf

#include <optional>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QTemporaryDir>

#include "Commands.h"
#include "Drawing.h"

#include "framework/DC.h"
#include "framework/Profile.h"
#include "varek/expr/Numbers.h"

namespace varek::cli {

namespace {

// Vector pages are laid out at the resolution fonts are sized for on
// screen, so a page shows what a PNG of the same size shows.
constexpr int kDpi = 96;

QSize ParseSize(const QString& text, const QString& option) {
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2)
        throw UsageError(option + QStringLiteral(": expected WxH, got \"") + text + QLatin1Char('"'));
    const int w = ParseInt(parts[0], option);
    const int h = ParseInt(parts[1], option);
    if (w <= 0 || h <= 0 || w > 20000 || h > 20000)
        throw UsageError(option + QStringLiteral(": sizes from 1 to 20000, got ") + text);
    return {w, h};
}

// Paints the drawing through paint on a page of size and returns the page
// encoded in format (png, pdf or svg, which the caller has checked).
template <typename Paint>
QByteArray EncodePage(const QString& format, QSize size, Paint paint) {
    if (format == QLatin1String("png")) {
        QImage page(size, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            CDC dc(&page);
            paint(dc);
        }
        return EncodePng(page);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == QLatin1String("pdf")) {
        QPdfWriter pdf(&buffer);
        BeginVectorPage(pdf, size);
        CDC dc(&pdf);
        if (!dc.GetPainter()->isActive())
            throw WorkFailure(QStringLiteral("the PDF writer failed"));
        dc.GetPainter()->fillRect(QRect(QPoint(), size), Qt::white);
        paint(dc);
    } else {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(), size));
        svg.setResolution(kDpi);
        CDC dc(&svg);
        if (!dc.GetPainter()->isActive())
            throw WorkFailure(QStringLiteral("the SVG writer failed"));
        dc.GetPainter()->fillRect(QRect(QPoint(), size), Qt::white);
        paint(dc);
    }
    // The PDF and SVG writers finish the page when their painter ends, with
    // the CDC above.
    return bytes;
}

int RunRender(const Invocation& call) {
    if (!call.Operands().isEmpty())
        throw UsageError(QStringLiteral("unknown argument ") + call.Operands().front());
    Drawing d;
    Values values;
    d.Read(call);
    values.Read(call);
    const QString out = call.Value("o");
    const Page page = ReadPage(call);
    const std::optional<int> fontH = call.IntValue("font-h");
    if (out.isEmpty())
        throw UsageError(QStringLiteral("missing -o FILE"));

    // The profile is the host's; a temporary one carries --font-h.
    std::optional<QTemporaryDir> profileDir;
    if (fontH) {
        const QString ini = profileDir.emplace().filePath(QStringLiteral("profile.ini"));
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly) || f.write(QStringLiteral("[Options]\nFontH=%1\n").arg(*fontH).toUtf8()) < 0)
            throw WorkFailure(QStringLiteral("cannot write a temporary profile"));
        f.close();
        SetProfileFile(ini);
    }

    d.Set();
    values.Calculate(d);
    // No picture of a drawing read from an archive that refused a statement.
    if (d.ReportRefusal("render"))
        return 1;
    WritePicture(d, page, out);
    SetProfileFile(QString());
    PrintLine(out);
    return 0;
}

}  // namespace

Page ReadPage(const Invocation& call) {
    Page page;
    page.width = call.IntValue("width");
    for (const QString& size : call.Values("fit"))
        page.fit = ParseSize(size, QStringLiteral("--fit"));
    if (page.width && (*page.width <= 0 || *page.width > 20000))
        throw UsageError(QStringLiteral("--width: from 1 to 20000, got ") + QString::number(*page.width));
    return page;
}

QSize PageSize(const Drawing& d, const Page& page) {
    if (!page.width)
        return page.fit;
    // Drawn with a rectangle of that width at the origin: the archive's left
    // offset still applies to a left of 0, and the height follows the bitmap.
    const CVarekTRQ& c = *d.component;
    const QSize bmp = c.m_Dib.GetSize();
    if (bmp.isEmpty())
        throw UsageError(QStringLiteral("no bitmap was loaded, nothing to draw at a width"));
    const int left = c.m_nOffsetX;
    return {*page.width, std::max(1, varek::TruncToInt32(double(*page.width - left) / bmp.width() * bmp.height()))};
}

void PaintPage(Drawing& d, const Page& page, CDC& dc) {
    CVarekTRQ& c = *d.component;
    const bool dims = !d.noDims;
    if (page.width) {
        CRect rect(0, 0, *page.width, 0);
        c.Draw(&dc, &rect, dims, 1);
    } else {
        CRect rect(0, 0, page.fit.width(), page.fit.height());
        c.DrawInRect(&dc, &rect, dims, 1);
    }
}

QByteArray EncodePicture(Drawing& d, const Page& page, const QString& format) {
    return EncodePage(format, PageSize(d, page), [&](CDC& dc) { PaintPage(d, page, dc); });
}

void WritePicture(Drawing& d, const Page& page, const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("pdf") && suffix != QLatin1String("svg"))
        throw UsageError(QStringLiteral("-o: the file must end in .png, .pdf or .svg: ") + path);
    QByteArray bytes;
    try {
        bytes = EncodePicture(d, page, suffix);
    } catch (const WorkFailure& e) {
        throw WorkFailure(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    OutputFile file(path);
    if (file.Device()->write(bytes) != bytes.size())
        file.Fail();
    file.Commit();
}

void BeginVectorPage(QPdfWriter& pdf, QSize size) {
    pdf.setResolution(kDpi);
    pdf.setPageMargins(QMarginsF());
    pdf.setPageSize(QPageSize(QSizeF(size) * 72.0 / kDpi, QPageSize::Point));
}

Command RenderCommand() {
    std::vector<Option> options = DrawingOptions();
    for (const Option& o : ValuesOptions())
        options.push_back(o);
    options.push_back({"o", ValueKind::File, "FILE", "the picture to write: .png, .pdf or .svg"});
    options.push_back(
        {"width", ValueKind::Text, "W", "draw at width W from the origin, the height following the bitmap"});
    options.push_back(
        {"fit", ValueKind::Text, "WxH", "fit the drawing into W by H, as a host's picture does (1000x700)"});
    options.push_back({"font-h", ValueKind::Text, "N", "the values' font height, as the host's profile gives it"});
    return {
        "render",     nullptr, "",       "paint a drawing with its values as the host paints it, to PNG, PDF or SVG",
        Needs::Fonts, options, RunRender};
}

}  // namespace varek::cli
