#pragma once

// The host's sequence on an archive, as resolve, values and render play it:
// the options they share, the component they build, and its values.

#include <memory>
#include <optional>
#include <vector>

#include <QPdfWriter>
#include <QSize>
#include <QString>

#include "Cli.h"
#include "CommandLine.h"
#include "Fields.h"

#include "framework/DC.h"
#include "varek/component/VarekTRQ.h"
#include "varek/data/Connection.h"

namespace varek::cli {

// The archives a thread keeps open from one Drawing to the next, as a host
// keeps its connections: each is opened, and its schema read, once, and the
// statements its drawings ran stay prepared for the next. Every Drawing
// still reads what a connection opened as it began would read: in a
// snapshot of its own, begun at its first statement, and from the file in
// place then, an archive file replaced by another since being opened anew.
class KeptArchives {
public:
    // The connection to path; UsageError naming option when it cannot be
    // opened (and the next call tries again).
    ADOConn& Open(const QString& path, const char* option);

private:
    // Which file a path names: its device and inode. An open connection
    // keeps its file's inode from being freed, so a file put in its place
    // always has another.
    using FileId = std::pair<uint64_t, uint64_t>;
    static std::optional<FileId> IdOf(const QString& path);

    struct Kept {
        QString path;
        std::optional<FileId> file;  // none for an archive on a server
        std::unique_ptr<ADOConn> conn;
    };
    std::vector<Kept> m_Kept;
};

struct Drawing {
    QString db, calcDb, headersDb, bitmaps;
    std::optional<int32_t> category;
    int32_t drawing = -1;
    int32_t calc = -1;
    int32_t mode = 1;
    int32_t variant = 1;
    bool noDims = false;
    geom g;
    SOpzioniDisegno options;

    // Set opens the archives through kept when it is given, or else in the
    // Drawing's own connections.
    KeptArchives* kept = nullptr;
    ADOConn drawings, calcs, headers;
    std::unique_ptr<CVarekTRQ> component;
    // Held from the opening to the end of the run, as a host holds one
    // across its calls: everything the command prints is of one version of
    // each archive, and a locked archive is waited for once.
    std::optional<CSnapshot> drawingsSnapshot, calcsSnapshot, headersSnapshot;

    // The options of DrawingOptions.
    void Read(const Invocation& call);

    // Opens the databases (the one --db for all three unless --calc-db or
    // --headers-db name others), builds the component and chooses the
    // drawing; with --no-dims loads the current drawing once more without
    // dimensions. Returns what SetDrawingType returned.
    bool Set();

    // The last statement an archive refused since Set: printed on one line
    // of stderr as "varek <command>: <archive>: <reason>", and true; false
    // when none was refused.
    bool ReportRefusal(const char* command) const;
    // The same as "<archive>: <reason>", or none.
    std::optional<QString> Refusal() const;
};

// What values and render add: the host's measures and what to load.
struct Values {
    MeasureProvider provider;
    bool stored = false;
    bool protrusions = false;

    // The options of ValuesOptions.
    void Read(const Invocation& call);

    // CreaElencoQuote with the provider (and stored values when asked),
    // the header protrusions when asked, then GetElencoQuote.
    CQuotaList& Calculate(Drawing& d);
};

// The page render paints on: --width W from the origin, or else the drawing
// fitted into --fit (1000 by 700).
struct Page {
    std::optional<int> width;
    QSize fit{1000, 700};
};

// The page of the options; UsageError for a size out of 1 to 20000 or a
// --fit that is not WxH.
Page ReadPage(const Invocation& call);

// Paints d's drawing, with its values unless --no-dims, on page and writes
// it to path in the format its extension names (.png, .pdf or .svg), in full
// or not at all. Throws UsageError for another extension, or a width without
// a bitmap; WorkFailure when the file cannot be written.
void WritePicture(Drawing& d, const Page& page, const QString& path);
// The bytes WritePicture writes, in format png, pdf or svg (which the
// caller has checked). Throws UsageError as WritePicture does; WorkFailure
// when an encoder fails.
QByteArray EncodePicture(Drawing& d, const Page& page, const QString& format);

// The JSON text varek resolve prints for d after Set, which returned set.
QString ResolveJson(Drawing& d, bool set);
// The JSON text varek values prints for d after Values::Calculate gave dims.
QString ValuesJson(const Drawing& d, CQuotaList& dims);

// WritePicture's two halves: the size of d's page (UsageError for a width
// without a bitmap), and its painting on dc, which the caller has filled
// white.
QSize PageSize(const Drawing& d, const Page& page);
void PaintPage(Drawing& d, const Page& page, CDC& dc);

// Sets pdf's next page to size at the resolution render lays pages out at,
// without margins: before the first page is painted, or before newPage.
void BeginVectorPage(QPdfWriter& pdf, QSize size);

// The decoded bitmaps batch and serve keep for the configurations that
// follow (CDibCache): a few hundred drawings of a configurator's size, far
// more than a quotation or a web page shows at once.
constexpr qint64 kKeptBitmapBytes = qint64(256) * 1024 * 1024;

// The options that choose the drawing (Drawing) and what values and render
// add (Values), for the tables of the commands that read them.
std::vector<Option> DrawingOptions();
std::vector<Option> ValuesOptions();

}  // namespace varek::cli
