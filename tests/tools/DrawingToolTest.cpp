#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fixtures/Archives.h"
#include "fixtures/TempDir.h"
#include "fixtures/Tool.h"

namespace {

// One coil drawing (category 1) with two parametric dimensions, and its
// bitmap for three circuits; calculation 5 stores a value.
const char* const kArchive = R"sql(
INSERT INTO CATEGORIA VALUES (1, 'Batterie', 'COIL/');
INSERT INTO [ARCHIVIO DISEGNI] (IDIMG, IDCATEGORIA, DESCR, NOMEFILE, STANDARD, OFFSETX, OFFSETY, SIZEX)
VALUES (7, 1, 'Coil', 'BAT-PA-R4-A2.bmp', -1, 0, 0, 400);
INSERT INTO [QUOTE PARAMETRICHE] (IDQUOTEPAR, IDIMG, IDQUOTEDIS, VARIABILE, IDMISURASTD, POSX, POSY, ORIENTAMENTO,
                                  EXPR, TYPE, VALSTD, [ORDER])
VALUES (1, 7, 100, 0, 0, 100, 100, 0, NULL, 0, 0, 1),
       (2, 7, 101, 0, 17, 300, 250, 1, NULL, 1, 0, 2);
INSERT INTO QUOTE VALUES (5, 1, 100, 1250, NULL);
)sql";

class DrawingToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Db = NewArchive(m_Dir, QString::fromUtf8(kArchive));
        m_Dir.WriteBitmap(QStringLiteral("COIL/BAT-PA-3CIRC-R4-A2.bmp"), 800, 500, Qt::white);
        m_Base = m_Dir.Path() + QLatin1Char('/');
    }

    QStringList Common() const {
        return {QStringLiteral("--db"), m_Db, QStringLiteral("--bitmaps"), m_Base, QStringLiteral("--category"),
                QStringLiteral("1"), QStringLiteral("--geom"), QStringLiteral("CircuitiPA=3")};
    }

    // bitmap as the drawing's file, rendered without dimensions at its own
    // width to the PNG png.
    ToolRun RenderBitmap(const QImage& bitmap, const QString& png) const {
        EXPECT_TRUE(bitmap.save(m_Dir.File(QStringLiteral("COIL/BAT-PA-3CIRC-R4-A2.bmp")), "BMP"));
        return Varek(QStringList{QStringLiteral("render")} + Common() +
                     QStringList{QStringLiteral("--no-dims"), QStringLiteral("--width"),
                                 QString::number(bitmap.width()), QStringLiteral("-o"), png});
    }

    TempDir m_Dir;
    QString m_Db;
    QString m_Base;
};

}  // namespace

TEST_F(DrawingToolTest, ResolveNamesWhatWasTriedAndLoaded) {
    const ToolRun r = Varek(QStringList{QStringLiteral("resolve")} + Common() +
                            QStringList{QStringLiteral("--opt"), QStringLiteral("BacinellaPiana=1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o[QStringLiteral("set")].toBool(), true);
    EXPECT_EQ(o[QStringLiteral("result")].toBool(), false);
    EXPECT_EQ(o[QStringLiteral("IDDisegno")].toInt(), -1) << "no placeholder in the folder";
    const QJsonArray tried = o[QStringLiteral("tried")].toArray();
    ASSERT_EQ(tried.size(), 2);
    EXPECT_EQ(tried[0].toString(), m_Base + QStringLiteral("COIL/BAT-PA-3CIRC-R4-BAC-A2.bmp"));
    EXPECT_EQ(tried[1].toString(), m_Base + QStringLiteral("COIL/BAT-PA-3CIRC-R4-BAC-A1.bmp"));
    EXPECT_TRUE(o[QStringLiteral("file")].isNull());
    EXPECT_TRUE(o[QStringLiteral("refused")].isNull()) << "the archive read as asked";
    EXPECT_EQ(o[QStringLiteral("options")].toObject()[QStringLiteral("BacinellaPiana")].toInt(), 1);
    EXPECT_TRUE(r.out.toUtf8().startsWith("{\"set\": true, \"result\": false, \"IDDisegno\": -1, \"IDOpzione\": -1, \"tried\": ["));
}

TEST_F(DrawingToolTest, ValuesAfterTheHostsCalls) {
    const ToolRun r = Varek(QStringList{QStringLiteral("values")} + Common() +
                            QStringList{QStringLiteral("--calc"), QStringLiteral("5"), QStringLiteral("--stored"),
                                        QStringLiteral("--measure"), QStringLiteral("17=12.96")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o[QStringLiteral("placement")].toObject()[QStringLiteral("SizeX")].toInt(), 400);
    const QJsonArray dims = o[QStringLiteral("dims")].toArray();
    ASSERT_EQ(dims.size(), 2);
    EXPECT_EQ(dims[0].toObject()[QStringLiteral("Valore")].toDouble(), 1250) << "the stored value";
    EXPECT_EQ(dims[0].toObject()[QStringLiteral("drawn")].toString(), QStringLiteral("1250"));
    EXPECT_EQ(dims[1].toObject()[QStringLiteral("Valore")].toDouble(), 12.96);
    EXPECT_EQ(dims[1].toObject()[QStringLiteral("drawn")].toString(), QStringLiteral("13.0"));
    EXPECT_EQ(dims[0].toObject().size(), 24) << "every field and the drawn text";
}

TEST_F(DrawingToolTest, RenderToEachFormat) {
    const QStringList values{QStringLiteral("--calc"), QStringLiteral("5"), QStringLiteral("--stored"),
                             QStringLiteral("--measure"), QStringLiteral("17=12.96")};
    const QString png = m_Dir.File(QStringLiteral("out.png"));
    ToolRun r = Varek(QStringList{QStringLiteral("render")} + Common() + values +
                      QStringList{QStringLiteral("--width"), QStringLiteral("400"), QStringLiteral("-o"), png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(400, 250));
    // "1250" at 100, 100 of the bitmap, drawn at half size: ink right of
    // and below 50, 50; nothing above or left of it.
    bool ink = false;
    for (int y = 50; y < 66; ++y)
        for (int x = 50; x < 80; ++x)
            ink = ink || qGray(image.pixel(x, y)) < 128;
    EXPECT_TRUE(ink);
    for (int x = 40; x < 80; ++x)
        EXPECT_EQ(qGray(image.pixel(x, 48)), 255);

    const QString svg = m_Dir.File(QStringLiteral("out.svg"));
    r = Varek(QStringList{QStringLiteral("render")} + Common() + values + QStringList{QStringLiteral("-o"), svg});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile svgFile(svg);
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    const QByteArray svgText = svgFile.readAll();
    EXPECT_TRUE(svgText.contains(">1250</text>")) << "values stay text";
    EXPECT_TRUE(svgText.contains(">13.0</text>"));
    EXPECT_TRUE(svgText.contains("<image")) << "over the bitmap";

    const QString pdf = m_Dir.File(QStringLiteral("out.pdf"));
    r = Varek(QStringList{QStringLiteral("render")} + Common() + values + QStringList{QStringLiteral("-o"), pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile pdfFile(pdf);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    const QByteArray pdfBytes = pdfFile.readAll();
    EXPECT_TRUE(pdfBytes.startsWith("%PDF"));
    EXPECT_TRUE(pdfBytes.contains("/Subtype /Image"));
    EXPECT_TRUE(pdfBytes.contains("/Width 800")) << "the bitmap at its own resolution";
    EXPECT_TRUE(pdfBytes.contains("LiberationSans")) << "text in an embedded font";

    r = Varek(QStringList{QStringLiteral("render")} + Common() + QStringList{QStringLiteral("-o"), m_Dir.File(QStringLiteral("x.gif"))});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("varek render: -o: the file must end in .png, .pdf or .svg: ") +
                                   m_Dir.File(QStringLiteral("x.gif")));
}

// The PNG file at path read by Qt, as a palette image, and written again by
// Qt's writer at the level of the commands' pages.
void ExpectQtWritesItAgain(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QImage read = QImage::fromData(bytes, "PNG");
    ASSERT_EQ(read.format(), QImage::Format_Indexed8);
    QByteArray again;
    QBuffer buffer(&again);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(read.save(&buffer, "PNG", 70));
    EXPECT_EQ(again, bytes);
}

// A page of few colours is written with a palette of one byte a pixel, in
// the very bytes Qt's PNG writer gives that palette image at the same level:
// the file read back and written again by Qt is the file, at every size
// (zlib narrows the window of small images, and the header says so).
TEST_F(DrawingToolTest, APngIsWhatQtsWriterMakesOfItsPalette) {
    for (const char* fit : {"1x1", "10x10", "45x45", "1000x700"}) {
        SCOPED_TRACE(fit);
        const QString png = m_Dir.File(QStringLiteral("fit-%1.png").arg(QLatin1String(fit)));
        const ToolRun r = Varek(QStringList{QStringLiteral("render")} + Common() +
                                QStringList{QStringLiteral("--fit"), QLatin1String(fit), QStringLiteral("-o"), png});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        ExpectQtWritesItAgain(png);
    }
}

// Rows longer than the checksum sums up in one round (5552 bytes) of a wide
// page of stripes.
TEST_F(DrawingToolTest, AWidePngIsWhatQtsWriterMakesOfItsPalette) {
    QImage stripes(7000, 3, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (x / 7 + y) % 3 ? qRgb(255, 255, 255) : qRgb(30, 60, 90 + x % 5));
    const QString png = m_Dir.File(QStringLiteral("wide.png"));
    const ToolRun r = RenderBitmap(stripes, png);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QImage(png).convertToFormat(QImage::Format_RGB32), stripes);
    ExpectQtWritesItAgain(png);
}

// More colours than a palette holds: the page is written in 24 bits, every
// pixel as painted.
TEST_F(DrawingToolTest, APageOfManyColoursKeepsThemAll) {
    QImage ramp(800, 500, QImage::Format_RGB32);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    const QString png = m_Dir.File(QStringLiteral("ramp.png"));
    const ToolRun r = RenderBitmap(ramp, png);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage read(png);
    ASSERT_EQ(read.size(), ramp.size());
    EXPECT_NE(read.format(), QImage::Format_Indexed8);
    EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), ramp);
}

TEST_F(DrawingToolTest, APlaceholderThatIsNoFileIsNeverOpened) {
    // Opened for loading, a FIFO without a writer would block for ever.
    const QString placeholder = m_Dir.File(QStringLiteral("COIL/CONFIGURATION NOT AVAILABLE.bmp"));
    ASSERT_EQ(mkfifo(QFile::encodeName(placeholder).constData(), 0600), 0);
    const ToolRun r = Varek(QStringList{QStringLiteral("resolve")} + Common() +
                                QStringList{QStringLiteral("--opt"), QStringLiteral("BacinellaPiana=1")},
                            {}, {}, {20000});
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o[QStringLiteral("result")].toBool(), false);
    EXPECT_EQ(o[QStringLiteral("IDDisegno")].toInt(), -1) << "a placeholder that cannot be loaded";
    EXPECT_EQ(o[QStringLiteral("placeholder")].toBool(), true);
    EXPECT_TRUE(o[QStringLiteral("file")].isNull());
}

TEST_F(DrawingToolTest, SelectAnswersAMessageBoxNoOneSeesOnStderr) {
    // Without its stored query the coil's dimensions cannot load, and the
    // library reports it in a message box, which on the offscreen platform
    // no one could close.
    const QString db = NewArchive(
        m_Dir,
        QString::fromUtf8(kArchive) + QStringLiteral("DELETE FROM STORED_QUERIES WHERE NAME = "
                                                     "'qry_FillDisegnoQuoteInfo-III';"),
        QStringLiteral("refusing.db"));
    const ToolRun r = Varek({QStringLiteral("select"), QStringLiteral("--db"), db, QStringLiteral("--bitmaps"), m_Base,
                             QStringLiteral("--category"), QStringLiteral("1"), QStringLiteral("--geom"),
                             QStringLiteral("CircuitiPA=3"), QStringLiteral("--answer"), QStringLiteral("ok")},
                            {}, {}, {20000});
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(r.err.startsWith(
        QStringLiteral("varek select: Error: -2147217865 Msg: IDispatch error #3127 Description: The archive has "
                       "no stored query named \"qry_FillDisegnoQuoteInfo-III\".\n")))
        << r.err.toStdString();
}

TEST_F(DrawingToolTest, RenderWritesItsFileWholeOrNotAtAll) {
    struct Case {
        const char* name;
        QString out;
        qint64 fileSizeLimit;
        const char* reason;
    };
    const QString notAFolder = m_Dir.Write(QStringLiteral("plain"), "x");
    const QString folder = m_Dir.File(QStringLiteral("pages"));
    // A limit on file sizes stands in for a full disk: a PNG, PDF or SVG of
    // this drawing is larger, and each write past it fails.
    const Case kCases[] = {
        {"a folder that is a file", notAFolder + QStringLiteral("/out.png"), 0, "Not a directory"},
        {"a folder that does not exist", m_Dir.File(QStringLiteral("none/out.pdf")), 0, "No such file or directory"},
        {"PNG on a full disk", folder + QStringLiteral("/out.png"), 1024, "File too large"},
        {"PDF on a full disk", folder + QStringLiteral("/out.pdf"), 1024, "File too large"},
        {"SVG on a full disk", folder + QStringLiteral("/out.svg"), 1024, "File too large"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The file of an earlier render stays as it was.
        const bool earlier = c.out.startsWith(folder);
        if (earlier)
            m_Dir.Write(QStringLiteral("pages/") + QFileInfo(c.out).fileName(), "earlier");
        const ToolRun r = Varek(
            QStringList{QStringLiteral("render")} + Common() + QStringList{QStringLiteral("-o"), c.out}, {}, {},
            {60000, c.fileSizeLimit});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, QString());
        EXPECT_EQ(r.err, QStringLiteral("varek render: cannot write %1: %2\n").arg(c.out, QLatin1String(c.reason)));
        const QDir dir = QFileInfo(c.out).dir();
        if (earlier) {
            EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(c.out).fileName()});
            QFile f(c.out);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("earlier"));
            f.remove();
        } else {
            EXPECT_FALSE(QFileInfo::exists(c.out));
        }
    }
}

TEST(DemoToolTest, APictureThatCannotBeWrittenLeavesNothing) {
    TempDir dir;
    const QString out = dir.File(QStringLiteral("demo"));
    // A first run makes the sample archive and its bitmaps, which a second
    // run only reads.
    ASSERT_EQ(Varek({QStringLiteral("demo"), QStringLiteral("--out"), out}).exitCode, 0);
    QDir pictures(out);
    for (const QString& name : pictures.entryList(QDir::Files))
        ASSERT_TRUE(pictures.remove(name));
    const ToolRun r = Varek({QStringLiteral("demo"), QStringLiteral("--out"), out}, {}, {}, {60000, 1024});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        r.err.endsWith(QStringLiteral("\nvarek demo: cannot write %1/coil-front-stored.png: File too large\n").arg(out)))
        << r.err.toStdString();
    EXPECT_EQ(pictures.entryList(QDir::Files | QDir::Hidden), QStringList())
        << "no picture and no sheet, whole or part";
}

TEST_F(DrawingToolTest, SelectWithoutAScreenNeedsAnAnswer) {
    // The child runs on the test's platform, where no one could close the
    // dialog.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "a dialog can be seen on " << QGuiApplication::platformName().toStdString();
    const ToolRun r = Varek(QStringList{QStringLiteral("select")} + Common(), {}, {}, {20000});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, QStringLiteral("varek select: no screen to show the dialog on: give --answer ok or cancel\n"));
    EXPECT_EQ(r.out, QString());
}
