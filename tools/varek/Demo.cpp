// varek demo: the sample archive, and a set of its configurations painted
// as a host paints them, to PNG pictures and one PDF sheet of them all.
//
//   varek demo --out varek_demo

#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>

#include "Commands.h"
#include "Drawing.h"

#include "SampleArchive.h"
#include "framework/DC.h"

namespace varek::cli {

namespace {

// What the demo shows: a coil in two header counts and with values from
// the header tables and a stored calculation, a section without and with
// drip pan and separator, flanged connections, and a configuration that
// has no picture.
const char* const kShown[] = {
    "coil-headers-2", "coil-headers-4", "coil-front-stored", "section",
    "section-separator", "connections-a2-plates-welded", "section-plates", "coil-headers-3-unavailable",
};

const QSize kPicture(1000, 700);

const char* const kDefaultOut = "varek_demo";

// The component of one configuration on the archive in folder, with the
// sample's measures and its values calculated.
std::unique_ptr<Drawing> Prepare(const QString& folder, const varek::sample::SampleConfiguration& c) {
    auto d = std::make_unique<Drawing>();
    d->db = folder + QStringLiteral("/archive.db");
    d->bitmaps = folder + QLatin1Char('/');
    d->category = c.category;
    d->drawing = c.drawing;
    d->mode = c.mode;
    d->variant = c.variant;
    d->calc = c.calculation;
    d->g = c.coil;
    d->options = c.options;
    d->Set();
    Values values;
    for (const auto& [id, value] : varek::sample::SampleMeasures())
        values.provider.Set(id, value);
    values.stored = c.calculation != -1;
    values.protrusions = c.protrusions;
    values.Calculate(*d);
    return d;
}

// Paints as a host paints into a picture of kPicture: fitted, framed and
// centred. Where the configuration has no picture, DrawInRect shows only
// its frame; the demo paints the placeholder itself at its own width, so
// that one sees what the host's users would be told.
void Paint(CDC& dc, CVarekTRQ& c) {
    if (c.m_bDisegnoDisponibile) {
        CRect rect(0, 0, kPicture.width(), kPicture.height());
        c.DrawInRect(&dc, &rect, true, 1);
    } else {
        CRect rect(10, 10, 10 + c.m_Dib.GetSize().width(), 0);
        c.Draw(&dc, &rect, false, 1);
    }
}

}  // namespace

QString EnsureSampleArchive(const QString& out) {
    // Relative as given: the component counts the dashes and finds the first
    // dot of the whole bitmap path, so a parent folder's name must not count.
    const QString base = out.isEmpty() ? QString::fromLatin1(kDefaultOut) : out;
    const QString folder = QDir::cleanPath(base + QStringLiteral("/archive"));
    if (!QFileInfo::exists(folder + QStringLiteral("/archive.db"))) {
        std::fprintf(stderr, "Making the sample archive in %s\n", qPrintable(folder));
        const varek::sample::BuildResult built = varek::sample::BuildSampleArchive(folder);
        if (!built.ok)
            throw WorkFailure(QStringLiteral("the sample archive: ") + built.message);
    }
    return folder;
}

namespace {

int RunDemo(const Invocation& call) {
    if (!call.Operands().isEmpty())
        throw UsageError(QStringLiteral("unknown argument ") + call.Operands().front());
    const QString out = call.IsSet("out") ? call.Value("out") : QString::fromLatin1(kDefaultOut);
    const QString folder = EnsureSampleArchive(out);

    std::vector<varek::sample::SampleConfiguration> shown;
    for (const auto& c : varek::sample::SampleConfigurations()) {
        for (const char* name : kShown) {
            if (c.name == QLatin1String(name))
                shown.push_back(c);
        }
    }

    const QString sheet = QDir(out).filePath(QStringLiteral("sheet.pdf"));
    OutputFile sheetFile(sheet);
    QPdfWriter pdf(sheetFile.Device());
    pdf.setResolution(96);
    pdf.setPageMargins(QMarginsF());
    pdf.setTitle(QStringLiteral("Varek sample drawings"));
    // Two columns of pictures, each with its title above it.
    const int columns = 2;
    const int rows = int(shown.size() + columns - 1) / columns;
    const int titleHeight = 36;
    const QSize page(columns * kPicture.width(), rows * (kPicture.height() + titleHeight));
    pdf.setPageSize(QPageSize(QSizeF(page) * 72.0 / 96, QPageSize::Point));
    QPainter sheetPainter(&pdf);
    if (!sheetPainter.isActive())
        sheetFile.Fail();
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(18);

    for (size_t i = 0; i < shown.size(); ++i) {
        const varek::sample::SampleConfiguration& c = shown[i];
        std::fprintf(stderr, "[%zu/%zu] %s\n", i + 1, shown.size(), qPrintable(c.title));
        const std::unique_ptr<Drawing> d = Prepare(folder, c);

        const QString png = QDir(out).filePath(c.name + QStringLiteral(".png"));
        QImage picture(kPicture, QImage::Format_RGB32);
        picture.fill(Qt::white);
        {
            CDC dc(&picture);
            Paint(dc, *d->component);
        }
        SavePng(picture, png);
        PrintLine(png);

        sheetPainter.save();
        sheetPainter.translate(int(i % columns) * kPicture.width(),
                               int(i / columns) * (kPicture.height() + titleHeight));
        sheetPainter.setFont(titleFont);
        sheetPainter.drawText(QRect(12, 0, kPicture.width() - 24, titleHeight), Qt::AlignVCenter, c.title);
        sheetPainter.translate(0, titleHeight);
        {
            CDC dc(&sheetPainter);
            Paint(dc, *d->component);
        }
        sheetPainter.restore();
    }
    sheetPainter.end();
    sheetFile.Commit();
    PrintLine(sheet);
    return 0;
}

}  // namespace

Command DemoCommand() {
    return {
        "demo",       nullptr,
        "",           "make the sample archive and paint its configurations to PNG and a PDF sheet",
        Needs::Fonts, {{"out", ValueKind::Folder, "DIR", "the folder for the pictures and the archive (varek_demo)"}},
        RunDemo};
}

}  // namespace varek::cli
