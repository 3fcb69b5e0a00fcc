#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <tuple>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "fixtures/Archives.h"
#include "fixtures/TempDir.h"
#include "fixtures/Tool.h"

namespace {

// A coil category with one fault of each kind, each on a drawing of its
// own, beside the clean drawing 1 and the clean names of drawing 3; the
// section category 2 holds the display conditions: one the parser refuses,
// one for each kind of quantity nobody sets, and 507, whose words are all
// known.
const char* const kFaults = R"sql(
INSERT INTO CATEGORIA VALUES (1, 'Coils', 'C/'), (2, 'Sections', 'S/');
INSERT INTO [ARCHIVIO DISEGNI] (IDIMG, IDCATEGORIA, DESCR, NOMEFILE, STANDARD, SIZEX) VALUES
    (1, 1, 'clean', 'CLEAN.bmp', -1, 200),
    (2, 1, 'missing-bitmap', 'GONE.bmp', 0, 200),
    (3, 1, 'placeholder: no picture for four circuits', 'BAT-PA-FR-A1.bmp', 0, 200),
    (4, 1, 'formula', 'F.bmp', 0, 200),
    (5, 2, 'condition', 'K.bmp', -1, 200),
    (6, 1, 'outside', 'O.bmp', 0, 200),
    (7, 1, 'overlap', 'V.bmp', 0, 200);
INSERT INTO [QUOTE DISEGNO] (IDQUOTEDIS, FORMULA, COND, [TIPO QUOTA], [VALORE STD]) VALUES
    (500, NULL, 'NC>1)', 0, 3),
    (501, NULL, 'Ranghi>2', 0, 3),
    (502, NULL, 'BacinellaPiana', 0, 3),
    (503, NULL, 'IN_1>0', 0, 3),
    (504, NULL, 'ID_DIM17>0', 0, 3),
    (505, NULL, 'canale', 0, 3),
    (506, NULL, 'ISBACINELLA(1)', 0, 3),
    (507, NULL, 'SQR16>NC & CANALE2', 0, 3);
INSERT INTO [POSIZIONI QUOTE] (IDQUOTA, IDIMG, IDQUOTEDIS, [POS X], [POS Y]) VALUES
    (1, 5, 500, 20, 20), (2, 5, 501, 60, 20), (3, 5, 502, 100, 20), (4, 5, 503, 140, 20),
    (5, 5, 504, 20, 60), (6, 5, 505, 60, 60), (7, 5, 506, 100, 60), (8, 5, 507, 140, 60);
INSERT INTO [QUOTE PARAMETRICHE] (IDQUOTEPAR, IDIMG, IDQUOTEDIS, POSX, POSY, ORIENTAMENTO, EXPR, TYPE, VALSTD)
VALUES
    (1, 1, 100, 20, 20, 0, NULL, 0, 1250),
    (2, 1, 101, 20, 60, 0, 'IN_1 2 *', 1, 0),
    (3, 1, 102, 150, 20, 1, NULL, 0, 7),
    (4, 2, 200, 20, 20, 0, NULL, 0, 1),
    (5, 3, 300, 20, 20, 0, NULL, 0, 1),
    (6, 4, 400, 20, 20, 0, 'IN_9 1 +', 1, 0),
    (7, 4, 401, 20, 60, 0, NULL, 0, 2),
    (12, 4, 402, 100, 20, 0, 'IN_4 1 +', 1, 0),
    (13, 4, 403, 100, 60, 0, 'IN_3 2 *', 1, 0),
    (14, 4, 404, 150, 40, 0, '5 -3 +', 1, 0),
    (15, 4, 405, 150, 70, 0, 'IN_6 1 +', 1, 0),
    (9, 6, 600, 190, 50, 0, NULL, 0, 123456),
    (10, 7, 700, 20, 20, 0, NULL, 0, 1250),
    (11, 7, 701, 30, 24, 0, NULL, 0, 4321);
INSERT INTO QUOTE VALUES (1, 1, 100, 5, NULL), (1, 1, 999, 5, NULL);
DROP TABLE LINGUE;
CREATE TABLE LINGUE (LINGUA TEXT NOT NULL, IDDESCR TEXT NOT NULL, DESCRIZIONE TEXT);
)sql";

using Where = std::tuple<QString, int, int>;

const QColor kOverlapColour(80, 160, 255);

bool IsRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 90 && qBlue(p) < 90; }
bool IsOverlapColour(QRgb p) {
    return std::abs(qRed(p) - kOverlapColour.red()) < 12 && std::abs(qGreen(p) - kOverlapColour.green()) < 12 &&
           std::abs(qBlue(p) - kOverlapColour.blue()) < 12;
}

// The pixels of image that pass test, and the rectangle around them.
std::pair<int, QRect> Count(const QImage& image, bool (*test)(QRgb)) {
    int n = 0;
    QRect around;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y))) {
                ++n;
                around |= QRect(x, y, 1, 1);
            }
    return {n, around};
}

// The pictures of an HTML page in the order they stand, each decoded from
// its data: address; a picture from anywhere else is a null image.
std::vector<QImage> Pictures(const QString& html) {
    std::vector<QImage> pictures;
    static const QRegularExpression img(QStringLiteral("<img src=\"([^\"]*)\""));
    const QString prefix = QStringLiteral("data:image/png;base64,");
    for (auto it = img.globalMatch(html); it.hasNext();) {
        const QString src = it.next().captured(1);
        pictures.push_back(src.startsWith(prefix)
                               ? QImage::fromData(QByteArray::fromBase64(src.mid(prefix.size()).toLatin1()), "PNG")
                               : QImage());
    }
    return pictures;
}  // kind, drawing, dimension (-1: none)

class CheckToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Db = NewArchive(m_Dir, QString::fromUtf8(kFaults));
        for (const char* name : {"CLEAN.bmp", "BAT-PA-FR-A1.bmp", "BAT-PA-2CIRC-FR-A1.bmp", "BAT-PA-2CIRCSOVR-FR-A1.bmp",
                                 "BAT-PA-3CIRC-FR-A1.bmp", "F.bmp", "K.bmp", "O.bmp", "V.bmp", "EXTRA.bmp"})
            m_Dir.WriteBitmap(QStringLiteral("C/") + QLatin1String(name), 200, 100, Qt::white);
        // Drawing 5's name takes the variant code: a file for each code.
        for (const char* arrangement : {"", "A2", "A5", "A6"})
            for (const char* plates : {"", "EST"})
                for (const char* flanges : {"", "FL1", "FL2"})
                    m_Dir.WriteBitmap(QStringLiteral("S/K%1%2%3.bmp").arg(arrangement, plates, flanges), 200, 100,
                                      Qt::white);
        // The overlap's picture in a colour of its own, to be told apart
        // from the page on a screenshot.
        m_Dir.WriteBitmap(QStringLiteral("C/V.bmp"), 200, 100, kOverlapColour);
        m_Base = m_Dir.Path() + QLatin1Char('/');
    }

    ToolRun Check(const QStringList& more = {}) const {
        return Varek(QStringList{QStringLiteral("check"), QStringLiteral("--db"), m_Db, QStringLiteral("--bitmaps"),
                                 m_Base, QStringLiteral("--json")} +
                     more);
    }

    TempDir m_Dir;
    QString m_Db;
    QString m_Base;
};

}  // namespace

TEST_F(CheckToolTest, FindsEachPlantedFaultWhereItWasPlanted) {
    const ToolRun r = Check({QStringLiteral("-j"), QStringLiteral("1")});
    ASSERT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // One configuration for each coil drawing, five geometries for drawing
    // 3, and the 24 variant codes of drawing 5.
    EXPECT_EQ(o[QStringLiteral("configurations")].toInt(), 34);
    std::set<Where> found;
    std::map<QString, QJsonObject> byKind;
    std::map<std::pair<QString, int>, QString> messages;  // the first of each kind and dimension
    for (const QJsonValue& v : o[QStringLiteral("findings")].toArray()) {
        const QJsonObject f = v.toObject();
        const QString kind = f[QStringLiteral("kind")].toString();
        found.insert({kind, f[QStringLiteral("drawing")].toInt(-1), f[QStringLiteral("dimension")].toInt(-1)});
        byKind.emplace(kind, f);
        messages.emplace(std::make_pair(kind, f[QStringLiteral("dimension")].toInt(-1)),
                         f[QStringLiteral("message")].toString());
    }
    const std::set<Where> planted{
        {QStringLiteral("schema"), -1, -1},     {QStringLiteral("missing-bitmap"), 2, -1},
        {QStringLiteral("placeholder"), 3, -1}, {QStringLiteral("orphan-bitmap"), -1, -1},
        {QStringLiteral("formula"), 4, 400},    {QStringLiteral("formula"), 4, 402},
        {QStringLiteral("formula"), 4, 404},    {QStringLiteral("formula"), 4, 405},
        {QStringLiteral("condition"), 5, 500},  {QStringLiteral("condition"), 5, 501},
        {QStringLiteral("condition"), 5, 502},  {QStringLiteral("condition"), 5, 503},
        {QStringLiteral("condition"), 5, 504},  {QStringLiteral("condition"), 5, 505},
        {QStringLiteral("condition"), 5, 506},  {QStringLiteral("outside"), 6, 600},
        {QStringLiteral("overlap"), 7, 700},    {QStringLiteral("stored"), -1, 999},
    };
    EXPECT_EQ(found, planted);

    const QString reads = QStringLiteral(" (a condition reads IDIMG, NCOLL, NC and CANALE)");
    const struct {
        const char* name;
        const char* kind;
        int dimension;
        QString message;
    } kMessages[] = {
        {"a column of the wrong type", "schema", -1,
         QStringLiteral("the column LINGUE.IDDESCR is declared TEXT and reads as a text; the library reads a 32-bit "
                        "integer (declare it LONG)")},
        {"a reference past the list", "formula", 400,
         QStringLiteral("\"IN_9 1 +\" refers to dimension IN_9, the drawing has 6")},
        {"a cycle names its dimensions", "formula", 402,
         QStringLiteral("the formulas of dimensions 402, 403 refer to each other in a cycle")},
        {"a reference to itself", "formula", 405, QStringLiteral("the formula of dimension 405 refers to itself")},
        {"a signed number is an unknown operator", "formula", 404,
         QStringLiteral("\"5 -3 +\": \"-3\" is no operator; the calculator leaves its stack as it is")},
        {"the parser refuses", "condition", 500, QStringLiteral("\"NC>1)\": position 4: Error an Position 4 gefunden!")},
        {"a geometry field", "condition", 501,
         QStringLiteral("\"Ranghi>2\": position 1: Ranghi is a field of the geometry, which conditions are not "
                        "given") +
             reads + QStringLiteral("; the parser: Error an Position 1 gefunden!")},
        {"an options field", "condition", 502,
         QStringLiteral("\"BacinellaPiana\": position 1: BacinellaPiana is a field of the options, which conditions "
                        "are not given") +
             reads + QStringLiteral("; the parser: Error an Position 1 gefunden!")},
        {"a dimension", "condition", 503,
         QStringLiteral("\"IN_1>0\": position 1: IN_1 refers to a dimension, whose values conditions are not given") +
             reads + QStringLiteral("; the parser: Error an Position 1 gefunden!")},
        {"a measure", "condition", 504,
         QStringLiteral("\"ID_DIM17>0\": position 1: ID_DIM17 refers to a measure, which conditions are not given") +
             reads + QStringLiteral("; the parser: Error an Position 1 gefunden!")},
        {"a quantity in small letters", "condition", 505,
         QStringLiteral("\"canale\": position 1: canale is not replaced: the component replaces CANALE in capitals "
                        "only") +
             reads + QStringLiteral("; the parser: Error an Position 1 gefunden!")},
        {"a section's data, which the parser accepts", "condition", 506,
         QStringLiteral("\"ISBACINELLA(1)\": position 1: ISBACINELLA would read a section's data, which no "
                        "configuration sets: it yields its argument") +
             reads},
        {"an orphan", "orphan-bitmap", -1, QStringLiteral("no configuration loads C/EXTRA.bmp")},
        {"a stored value", "stored", 999,
         QStringLiteral("calculation 1 stores a value of dimension 999, which no drawing of category 1 has")},
    };
    for (const auto& c : kMessages) {
        SCOPED_TRACE(c.name);
        const std::pair<QString, int> key(QLatin1String(c.kind), c.dimension);
        EXPECT_EQ(messages[key], c.message);
    }
    const auto message = [&](const char* kind) {
        return byKind[QLatin1String(kind)][QStringLiteral("message")].toString();
    };
    EXPECT_TRUE(
        message("overlap").startsWith(QStringLiteral("dimensions 700 and 701 at the archive's size overlap by ")))
        << message("overlap").toStdString();

    const QJsonObject placeholder = byKind[QStringLiteral("placeholder")];
    EXPECT_EQ(placeholder[QStringLiteral("variant")].toString(), QStringLiteral("--geom CircuitiPA=4"));
    EXPECT_EQ(placeholder[QStringLiteral("names")].toArray().first().toString(),
              m_Base + QStringLiteral("C/BAT-PA-4CIRC-FR-A1.bmp"));

    const ToolRun again = Check({QStringLiteral("-j"), QStringLiteral("3")});
    EXPECT_EQ(again.out, r.out) << "the same findings in the same order on three threads";
}

TEST_F(CheckToolTest, HtmlPageShowsEachFindingWithItsConfigurationAndEveryConfiguration) {
    const QString folder = m_Dir.File(QStringLiteral("page"));
    const ToolRun r = Check({QStringLiteral("--html"), folder});
    ASSERT_EQ(r.exitCode, 1) << r.err.toStdString();
    QFile file(folder + QStringLiteral("/index.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    for (const char* outside : {"<script", "http:", "https:", "<link", "url("})
        EXPECT_FALSE(html.contains(QLatin1String(outside))) << outside;
    const std::vector<QImage> pictures = Pictures(html);
    for (const QImage& p : pictures)
        EXPECT_FALSE(p.isNull()) << "every picture is a PNG inside the page";
    // A picture for each finding of a configuration (the 16 of the coil and
    // section drawings but the missing bitmap's and the stored value's, the
    // orphan's own file), then the contact sheet's 34.
    const qsizetype sheet = html.indexOf(QLatin1String("<section id=\"contact-sheet\">"));
    ASSERT_GT(sheet, 0);
    EXPECT_EQ(Pictures(html.mid(sheet)).size(), 34u);
    EXPECT_EQ(pictures.size(), 34u + 8u);
    for (const char* kind : {"condition (7)", "formula (4)", "overlap (2)", "outside (2)", "placeholder (1)",
                             "missing-bitmap (1)", "orphan-bitmap (2)", "schema (1)", "stored (1)"})
        EXPECT_TRUE(html.contains(QLatin1String("<h2>") + QLatin1String(kind))) << kind;

    // The overlap's picture outlines its two values in red over the bitmap;
    // the clean drawing's on the contact sheet has no red.
    const qsizetype overlap = html.indexOf(QLatin1String("<section id=\"overlap\">"));
    ASSERT_GT(overlap, 0);
    const QImage marked = Pictures(html.mid(overlap)).front();
    const auto [red, redAround] = Count(marked, IsRed);
    const auto [bitmap, bitmapAround] = Count(marked, IsOverlapColour);
    EXPECT_GT(red, 100);
    EXPECT_GT(bitmap, marked.width() * marked.height() / 3);
    EXPECT_TRUE(bitmapAround.contains(redAround));
    EXPECT_EQ(Count(Pictures(html.mid(sheet)).front(), IsRed).first, 0);
}

// The page as a browser shows it: the pictures and their red outlines are
// on the screen, not only in the file.
TEST_F(CheckToolTest, BrowserShowsTheOutlinedPicture) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    const QString folder = m_Dir.File(QStringLiteral("page"));
    const ToolRun r = Check({QStringLiteral("--drawing"), QStringLiteral("7"), QStringLiteral("--html"), folder});
    ASSERT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QString shot = m_Dir.File(QStringLiteral("shot.png"));
    QProcess browser;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_Dir.File(QStringLiteral("home")));
    browser.setProcessEnvironment(env);
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(chromium,
                  {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                   QStringLiteral("--disable-dev-shm-usage"), QStringLiteral("--hide-scrollbars"),
                   QStringLiteral("--user-data-dir=") + m_Dir.File(QStringLiteral("profile")),
                   QStringLiteral("--screenshot=") + shot, QStringLiteral("--window-size=1000,900"),
                   QStringLiteral("file://") + folder + QStringLiteral("/index.html")});
    ASSERT_TRUE(browser.waitForFinished(60000)) << "chromium did not finish in a minute";
    ASSERT_EQ(browser.exitCode(), 0) << browser.readAll().toStdString();
    const QImage screen(shot);
    ASSERT_FALSE(screen.isNull()) << browser.readAll().toStdString();
    const auto [bitmap, bitmapAround] = Count(screen, IsOverlapColour);
    const auto [red, redAround] = Count(screen, IsRed);
    // The overlap's picture and its thumbnail on the contact sheet.
    EXPECT_GT(bitmap, 480 * 240 / 2);
    EXPECT_GT(red, 100);
    EXPECT_TRUE(bitmapAround.contains(redAround)) << "the outlines are on the picture";
}

TEST_F(CheckToolTest, SampleArchiveChecksClean) {
    const ToolRun demo = Varek({QStringLiteral("demo"), QStringLiteral("--out"), m_Dir.File(QStringLiteral("s"))});
    ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    const QString folder = m_Dir.File(QStringLiteral("s/archive/"));
    const ToolRun r = Varek({QStringLiteral("check"), QStringLiteral("--db"), folder + QStringLiteral("archive.db"),
                             QStringLiteral("--bitmaps"), folder, QStringLiteral("--json")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("varek check: 160 configurations, 0 findings"))) << r.err.toStdString();
}

TEST_F(CheckToolTest, BadInputExitsTwo) {
    const QString none = m_Dir.File(QStringLiteral("none.db"));
    const struct {
        const char* name;
        QStringList args;
        QString err;
    } cases[] = {
        {"an archive that is not there", {QStringLiteral("--db"), none}, QStringLiteral("--db: no such file: ") + none},
        {"no threads",
         {QStringLiteral("--db"), m_Db, QStringLiteral("-j"), QStringLiteral("0")},
         QStringLiteral("-j: from 1 to 1024, got 0")},
        {"a page in a folder that cannot be made",
         {QStringLiteral("--db"), m_Db, QStringLiteral("--html"), m_Db + QStringLiteral("/page")},
         QStringLiteral("--html: cannot make the folder ") + m_Db + QStringLiteral("/page")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = Varek(QStringList{QStringLiteral("check")} + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, QStringLiteral("varek check: ") + c.err + QLatin1Char('\n'));
    }
}
